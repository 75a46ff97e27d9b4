#include "zuvo/AsmParser/SkimIndex.h"

#include "SkimScan.h"

#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

using namespace zuvo;

namespace {

/// Past this many stops per byte of a piece, the text is dense in them: the index would be large
/// and spare little reading.
constexpr size_t kMaxBytesPerStop = 16;

/// The stops of one piece of the buffer, with the line breaks before each counted from the
/// piece's start.
struct Piece {
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lineBreaks;
  std::vector<SkimIndex::Kind> kinds;
  uint32_t totalLineBreaks = 0;
  bool dense = false;
};

/// The first line start at or after `p` in [begin, end): `p` itself when a line starts there,
/// else just past the next line break (or `end`).
const char *lineStartAtOrAfter(const char *begin, const char *end, const char *p) {
  if (p <= begin) return begin;
  if (p >= end) return end;
  if (p[-1] == '\n') return p;
  const void *lineBreak = std::memchr(p, '\n', size_t(end - p));
  return lineBreak ? static_cast<const char *>(lineBreak) + 1 : end;
}

/// Scans the lines [begin, end) of the buffer that starts at `base`; `begin` is a line start.
void scanPiece(const char *base, const char *begin, const char *end, Piece &piece) {
  size_t maxStops = size_t(end - begin) / kMaxBytesPerStop + 64;
  size_t lines = 0;
  for (const char *p = begin;;) {
    skim::Stop stop = skim::nextStop(p, end, lines);
    if (stop.kind == skim::StopKind::End) break;
    piece.offsets.push_back(uint32_t(stop.at - base));
    piece.lineBreaks.push_back(uint32_t(lines));
    piece.kinds.push_back(stop.kind == skim::StopKind::Open    ? SkimIndex::Kind::Open
                          : stop.kind == skim::StopKind::Close ? SkimIndex::Kind::Close
                                                               : SkimIndex::Kind::BrokenString);
    if (piece.offsets.size() > maxStops) {
      piece.dense = true;
      return;
    }
    p = stop.resume;
  }
  piece.totalLineBreaks = uint32_t(lines);
}

} // namespace

void SkimIndex::build(wrax::StringRef buffer, wrax::ThreadPool *pool, size_t chunkBytes) {
  *this = SkimIndex();
  if (buffer.empty() || buffer.size() >= std::numeric_limits<uint32_t>::max()) return;
  chunkBytes = std::max<size_t>(chunkBytes, 1);
  const char *begin = buffer.data(), *end = begin + buffer.size();
  size_t numPieces = (buffer.size() + chunkBytes - 1) / chunkBytes;
  std::vector<Piece> pieces(numPieces);
  // Piece `i` holds the lines that start within its stretch of `chunkBytes`; a line longer than
  // a stretch leaves the pieces it covers empty.
  auto scan = [&](size_t i) {
    const char *pieceBegin = lineStartAtOrAfter(begin, end, begin + i * chunkBytes);
    const char *pieceEnd = i + 1 == numPieces ? end : lineStartAtOrAfter(begin, end, begin + (i + 1) * chunkBytes);
    if (pieceBegin < pieceEnd) scanPiece(begin, pieceBegin, pieceEnd, pieces[i]);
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
  kinds.reserve(total);
  uint32_t linesBefore = 0;
  for (const Piece &piece : pieces) {
    offsets.insert(offsets.end(), piece.offsets.begin(), piece.offsets.end());
    kinds.insert(kinds.end(), piece.kinds.begin(), piece.kinds.end());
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

size_t SkimIndex::firstAtOrAfter(const char *p, size_t hint) const {
  uint32_t offset = uint32_t(p - base);
  auto first = offsets.begin(), last = offsets.end();
  // The answer lies past `hint` when its stop is before `p`; it is found within the first step
  // that reaches `p`.
  if (hint < offsets.size() && offsets[hint] < offset) {
    size_t step = 1;
    while (hint + step < offsets.size() && offsets[hint + step] < offset) {
      hint += step;
      step *= 2;
    }
    first = offsets.begin() + ptrdiff_t(hint + 1);
    last = offsets.begin() + ptrdiff_t(std::min(offsets.size(), hint + step + 1));
  }
  return size_t(std::lower_bound(first, last, offset) - offsets.begin());
}

size_t SkimIndex::findClose(size_t open, const char *end) const {
  // Past `end` nothing is looked at: the offsets of the stops before it are below this.
  uint64_t limit = uint64_t(end - base);
  size_t depth = 1;
  for (size_t i = open + 1; i < offsets.size() && offsets[i] < limit; ++i) {
    switch (kinds[i]) {
    case Kind::Open: ++depth; break;
    case Kind::Close:
      if (--depth == 0) return i;
      break;
    case Kind::BrokenString: return offsets.size();
    }
  }
  return offsets.size();
}
