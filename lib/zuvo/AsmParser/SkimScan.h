#ifndef ZUVO_LIB_ASMPARSER_SKIMSCAN_H
#define ZUVO_LIB_ASMPARSER_SKIMSCAN_H

// The byte scan shared by the lexer's skim for a closing brace and the index of a buffer's braces
// (SkimIndex): the braces that stand outside strings and comments, found from the bytes alone.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zuvo::skim {

namespace detail {
#if !defined(__SSE2__)
/// The bits 0x80 of the bytes of `word` that equal the byte in every byte of `pattern`. Exact up
/// to the first such byte, which is all a search for the first one needs.
inline uint64_t bytesEqual(uint64_t word, uint64_t pattern) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  uint64_t x = word ^ pattern;
  return (x - kOnes) & ~x & kHighs;
}

/// The bits 0x80 of the bytes of `word` that equal the byte in every byte of `pattern`, all of
/// them exactly, for counting.
inline uint64_t everyByteEqual(uint64_t word, uint64_t pattern) {
  constexpr uint64_t kLows = 0x7f7f7f7f7f7f7f7fULL;
  uint64_t x = word ^ pattern;
  return ~(((x & kLows) + kLows) | x | kLows);
}
#else
/// The bytes of `bytes` that are a brace, a quote or a slash, as 0xff (the others 0).
inline __m128i braceQuoteOrSlashBytes(__m128i bytes) {
  __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}')));
  __m128i others = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
  return _mm_or_si128(braces, others);
}

/// One bit for each byte of `bytes` that is a line break.
inline uint32_t lineBreakBits(__m128i bytes) {
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}
#endif

/// The number of bits set in `bits`, one step for each: line breaks are few among the bytes, and
/// a population count without a processor instruction for it costs more than a few steps.
inline size_t countFewBits(uint64_t bits) {
  size_t count = 0;
  for (; bits; bits &= bits - 1) ++count;
  return count;
}
} // namespace detail

/// The first byte from `p` on that is a brace, a quote or a slash, or `end`; adds the line breaks
/// before it to `lineBreaks`. Text is mostly other bytes, deep indentation above all, so the
/// search reads sixteen bytes at a time (eight without SSE2) and passes over thirty-two spaces
/// (eight) with one test.
inline const char *findBraceQuoteOrSlash(const char *p, const char *end, size_t &lineBreaks) {
  using namespace detail;
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  for (; end - p >= 32; p += 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(low, spaces), _mm_cmpeq_epi8(high, spaces))) == 0xffff)
      continue;
    uint32_t found = uint32_t(_mm_movemask_epi8(braceQuoteOrSlashBytes(low))) |
                     uint32_t(_mm_movemask_epi8(braceQuoteOrSlashBytes(high))) << 16;
    uint32_t breaks = lineBreakBits(low) | lineBreakBits(high) << 16;
    if (found) {
      lineBreaks += countFewBits(breaks & ((found & -found) - 1));
      return p + std::countr_zero(found);
    }
    lineBreaks += countFewBits(breaks);
  }
  if (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    uint32_t found = uint32_t(_mm_movemask_epi8(braceQuoteOrSlashBytes(bytes)));
    uint32_t breaks = lineBreakBits(bytes);
    if (found) {
      lineBreaks += countFewBits(breaks & ((found & -found) - 1));
      return p + std::countr_zero(found);
    }
    lineBreaks += countFewBits(breaks);
    p += 16;
  }
#else
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word == kOnes * ' ') continue;
      uint64_t found = bytesEqual(word, kOnes * '{') | bytesEqual(word, kOnes * '}') |
                       bytesEqual(word, kOnes * '"') | bytesEqual(word, kOnes * '/');
      uint64_t breaks = everyByteEqual(word, kOnes * '\n');
      if (found) {
        lineBreaks += countFewBits(breaks & ((found & -found) - 1));
        return p + std::countr_zero(found) / 8;
      }
      lineBreaks += countFewBits(breaks);
    }
  }
#endif
  for (; p < end && *p != '{' && *p != '}' && *p != '"' && *p != '/'; ++p) lineBreaks += *p == '\n';
  return p;
}

/// The first byte from `p` on that may end or nest an operation's text (a brace, bracket or
/// parenthesis, a quote, a slash or a line break), or `end`. Sixteen bytes at a time with SSE2.
inline const char *findOperationByte(const char *p, const char *end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    __m128i found = _mm_or_si128(_mm_or_si128(_mm_or_si128(is('{'), is('}')), _mm_or_si128(is('('), is(')'))),
                                 _mm_or_si128(_mm_or_si128(is('['), is(']')), _mm_or_si128(is('"'), is('/'))));
    found = _mm_or_si128(found, is('\n'));
    if (unsigned bits = unsigned(_mm_movemask_epi8(found))) return p + std::countr_zero(bits);
  }
#endif
  for (; p < end; ++p) {
    switch (*p) {
    case '{': case '}': case '(': case ')': case '[': case ']': case '"': case '/': case '\n': return p;
    default: break;
    }
  }
  return p;
}

/// What the scan stops at: a brace outside strings and comments, a string that a line break or
/// the end of the bytes cuts off (which no skim passes over), or the end.
enum class StopKind : uint8_t { Open, Close, BrokenString, End };
struct Stop {
  StopKind kind;
  /// The brace, the quote that opens the broken string, or the end.
  const char *at;
  /// Where the scan goes on: past the brace, at the line break that cuts the string off.
  const char *resume;
};

/// The first stop from `p` on, which must stand outside strings and comments (at the start of a
/// line, or at a token); adds the line breaks before it to `lineBreaks`. A string holds no line
/// break, and a comment ends at one, which is left for the next call to count.
inline Stop nextStop(const char *p, const char *end, size_t &lineBreaks) {
  while (true) {
    p = findBraceQuoteOrSlash(p, end, lineBreaks);
    if (p >= end) return {StopKind::End, end, end};
    switch (*p) {
    case '{': return {StopKind::Open, p, p + 1};
    case '}': return {StopKind::Close, p, p + 1};
    case '"': {
      // To the closing quote; a backslash hides the byte after it.
      const char *q = p + 1;
      for (; q < end && *q != '"'; ++q) {
        if (*q == '\\') ++q;
        if (q >= end || *q == '\n') return {StopKind::BrokenString, p, q < end ? q : end};
      }
      if (q >= end) return {StopKind::BrokenString, p, end};
      p = q + 1;
      break;
    }
    default: // '/'
      if (p + 1 < end && p[1] == '/') {
        const void *lineBreak = std::memchr(p, '\n', size_t(end - p));
        p = lineBreak ? static_cast<const char *>(lineBreak) : end;
      } else {
        ++p;
      }
      break;
    }
  }
}

} // namespace zuvo::skim

#endif // ZUVO_LIB_ASMPARSER_SKIMSCAN_H
