#include "zuvo/AsmParser/SkimIndex.h"

#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace zuvo;

namespace {

/// Past this many stops per byte of a piece, the text is dense in them: the index would be large
/// and spare little reading.
constexpr size_t kMaxBytesPerStop = 16;

bool isStop(char c) { return c == '{' || c == '}' || c == '"' || c == '/'; }

/// The number of bits set in the sixteen bits of `bits`, without the processor's instruction
/// (which the baseline target lacks, and a library call for it costs more than this).
uint32_t countBits16(unsigned bits) {
  bits = bits - ((bits >> 1) & 0x5555u);
  bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
  bits = (bits + (bits >> 4)) & 0x0f0fu;
  return (bits + (bits >> 8)) & 0x1fu;
}

/// The stops of one piece of the buffer, with the line breaks before each counted from the
/// piece's start.
struct Piece {
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lineBreaks;
  uint32_t totalLineBreaks = 0;
  bool dense = false;
};

void scanPiece(const char *base, const char *begin, const char *end, Piece &piece) {
  size_t maxStops = size_t(end - begin) / kMaxBytesPerStop + 64;
  uint32_t lines = 0;
  const char *p = begin;
  auto add = [&](const char *at, uint32_t linesBefore) {
    piece.offsets.push_back(uint32_t(at - base));
    piece.lineBreaks.push_back(linesBefore);
  };
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), quote = _mm_set1_epi8('"'),
                slash = _mm_set1_epi8('/'), newline = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    unsigned stops = unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, slash)))));
    unsigned breaks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
    for (; stops; stops &= stops - 1) {
      unsigned bit = unsigned(std::countr_zero(stops));
      add(p + bit, lines + countBits16(breaks & ((1u << bit) - 1)));
    }
    lines += countBits16(breaks);
    if (piece.offsets.size() > maxStops) {
      piece.dense = true;
      return;
    }
  }
#endif
  for (; p < end; ++p) {
    if (isStop(*p)) add(p, lines);
    lines += *p == '\n';
  }
  piece.totalLineBreaks = lines;
  piece.dense = piece.offsets.size() > maxStops;
}

} // namespace

void SkimIndex::build(wrax::StringRef buffer, wrax::ThreadPool *pool, size_t chunkBytes) {
  *this = SkimIndex();
  if (buffer.empty() || buffer.size() >= std::numeric_limits<uint32_t>::max()) return;
  chunkBytes = std::max<size_t>(chunkBytes, 1);
  const char *begin = buffer.data(), *end = begin + buffer.size();
  size_t numPieces = (buffer.size() + chunkBytes - 1) / chunkBytes;
  std::vector<Piece> pieces(numPieces);
  auto scan = [&](size_t i) {
    const char *pieceBegin = begin + i * chunkBytes;
    scanPiece(begin, pieceBegin, std::min(end, pieceBegin + chunkBytes), pieces[i]);
  };
  if (pool && numPieces > 1) pool->parallelFor(numPieces, scan);
  else
    for (size_t i = 0; i < numPieces; ++i) scan(i);
  size_t total = 0;
  for (const Piece &piece : pieces) {
    if (piece.dense) return;
    total += piece.offsets.size();
  }
  offsets.reserve(total);
  lineBreaks.reserve(total);
  uint32_t linesBefore = 0;
  for (const Piece &piece : pieces) {
    offsets.insert(offsets.end(), piece.offsets.begin(), piece.offsets.end());
    for (uint32_t lines : piece.lineBreaks) lineBreaks.push_back(linesBefore + lines);
    linesBefore += piece.totalLineBreaks;
  }
  base = begin;
  indexedEnd = end;
}

bool SkimIndex::covers(const char *begin, const char *end) const {
  std::less_equal<const char *> notAfter;
  return indexedEnd && notAfter(base, begin) && notAfter(end, indexedEnd);
}

size_t SkimIndex::firstAtOrAfter(const char *p) const {
  uint32_t offset = uint32_t(p - base);
  return size_t(std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
}
