#include "zuvo/AsmParser/Lexer.h"

#include "zuvo/AsmParser/SkimIndex.h"

#include "SkimScan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace zuvo;
using wrax::StringRef;

namespace {

/// The classes of the bytes, one bit each, looked up in a table: the lexer asks for every byte.
enum CharClass : uint8_t { kDigit = 1, kHexDigit = 2, kLetter = 4, kBareChar = 8, kSuffixChar = 16, kSpace = 32 };
constexpr std::array<uint8_t, 256> makeCharClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    bool digit = c >= '0' && c <= '9';
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    bool bare = letter || digit || c == '_' || c == '$' || c == '.';
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    classes[size_t(c)] = uint8_t((digit ? kDigit : 0) | (hex ? kHexDigit : 0) | (letter ? kLetter : 0) |
                                 (bare ? kBareChar : 0) | (bare || c == '-' ? kSuffixChar : 0) | (space ? kSpace : 0));
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();
bool hasClass(char c, CharClass cls) { return (kCharClasses[static_cast<unsigned char>(c)] & cls) != 0; }

/// The first byte from `p` on that is not a space, or `end`. Deep indentation runs to hundreds
/// of spaces: with SSE2 they go sixteen at a time, and a long run sixty-four at a time, the
/// byte that ends the run found from the mask of the last sixteen; without, eight at a time.
const char *skipSpaces(const char *p, const char *end) {
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  auto spaceBits = [&](const char *at) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), spaces)));
  };
  if (end - p >= 16) {
    if (unsigned bits = spaceBits(p); bits != 0xffff) return p + std::countr_one(bits);
    for (p += 16; end - p >= 64; p += 64) {
      __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), spaces);
      __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)), spaces);
      __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32)), spaces);
      __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48)), spaces);
      if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d))) != 0xffff) break;
    }
    for (; end - p >= 16; p += 16)
      if (unsigned bits = spaceBits(p); bits != 0xffff) return p + std::countr_one(bits);
  }
#else
  constexpr uint64_t kSpaces = 0x2020202020202020ULL;
  for (uint64_t word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, 8);
    if (word != kSpaces) break;
  }
#endif
  while (p != end && *p == ' ') ++p;
  return p;
}

bool isDigit(char c) { return hasClass(c, kDigit); }
bool isHexDigit(char c) { return hasClass(c, kHexDigit); }
bool isLetter(char c) { return hasClass(c, kLetter); }

/// A keyword's spelling and kind.
struct Keyword {
  std::string_view spelling;
  Token::Kind kind;
};
constexpr Keyword kKeywords[] = {
#define TOK_KEYWORD(SPELLING) {#SPELLING, Token::kw_##SPELLING},
#include "zuvo/AsmParser/TokenKinds.def"
};
static_assert([] {
  for (const Keyword &keyword : kKeywords)
    if (keyword.spelling.size() < 2 || keyword.spelling[0] < 'a' || keyword.spelling[0] > 'z') return false;
  return true;
}(), "keywords start with a lower-case letter and have two bytes at least");
constexpr size_t kMaxKeywordLength = [] {
  size_t longest = 0;
  for (const Keyword &keyword : kKeywords) longest = keyword.spelling.size() > longest ? keyword.spelling.size() : longest;
  return longest;
}();

/// The keywords by their first letter (lower case; no keyword starts otherwise): the few a
/// word is compared with.
struct KeywordsByLetter {
  std::vector<Keyword> byLetter[26];
  KeywordsByLetter() {
    for (const Keyword &keyword : kKeywords) byLetter[keyword.spelling[0] - 'a'].push_back(keyword);
  }
};

/// The kind of a bare word: its kw_ kind when it is listed as a keyword.
Token::Kind classifyBareWord(StringRef word) {
  static const KeywordsByLetter keywords;
  if (word.size() < 2 || word.size() > kMaxKeywordLength || word[0] < 'a' || word[0] > 'z')
    return Token::bare_identifier;
  // Every keyword has two bytes at least; comparing the second first spares most calls.
  for (const Keyword &keyword : keywords.byLetter[word[0] - 'a'])
    if (keyword.spelling.size() == word.size() && keyword.spelling[1] == word[1] &&
        std::memcmp(keyword.spelling.data(), word.data(), word.size()) == 0)
      return keyword.kind;
  return Token::bare_identifier;
}

const char *missingNameMessage(Token::Kind kind) {
  switch (kind) {
  case Token::at_identifier:
    return "expected a symbol name or a quoted string after '@'";
  case Token::hash_identifier:
    return "expected an attribute name after '#'";
  case Token::percent_identifier:
    return "expected a value name after '%'";
  case Token::caret_identifier:
    return "expected a block name after '^'";
  default:
    return "expected a type name after '!'";
  }
}

} // namespace

Lexer::Lexer(StringRef buffer, const char *codeCompletePos)
    : bufferBegin(buffer.begin()), bufferEnd(buffer.end()), curPtr(bufferBegin),
      codeCompletePos(nullptr) {
  // A position outside the buffer could never be reached; ignore it rather than compare
  // unrelated pointers on every token.
  if (codeCompletePos && std::less_equal<>()(bufferBegin, codeCompletePos) &&
      std::less_equal<>()(codeCompletePos, bufferEnd))
    this->codeCompletePos = codeCompletePos;
}

void Lexer::resetPointer(const char *ptr) {
  if (std::less<>()(ptr, bufferBegin))
    curPtr = bufferBegin;
  else if (std::less<>()(bufferEnd, ptr))
    curPtr = bufferEnd;
  else
    curPtr = ptr;
}

Token Lexer::lexToken() {
  while (true) {
    // Blanks first: most tokens follow some, and indentation and line breaks come in runs. The
    // run is skipped in one tight loop, so that each token costs one trip through the switch
    // below, on its first byte. A local pointer stays in a register (the bytes read might alias
    // the member). Runs of spaces (deep indentation) go many at a time, short of a completion
    // position, at which the run stops.
    const char *p = curPtr;
    for (;; ++p) {
      if (p != bufferEnd && *p == ' ' && !codeCompletePos) p = skipSpaces(p, bufferEnd);
      if (p == bufferEnd || p == codeCompletePos || !hasClass(*p, kSpace)) break;
    }
    curPtr = p;
    const char *tokStart = p;
    if (codeCompletePos && p == codeCompletePos) return formToken(Token::code_complete, tokStart);
    if (p == bufferEnd) return formToken(Token::eof, tokStart);

    char c = *curPtr++;
    // Value names and words are most of the tokens: they are told apart before the switch.
    if (c == '%') return lexSigilIdentifier(tokStart, Token::percent_identifier);
    if (isLetter(c) || c == '_') return lexBareIdentifierOrKeyword(tokStart);
    switch (c) {
    case '"':
      return lexString(tokStart, Token::string);
    case '@':
      if (peek() == '"') {
        ++curPtr;
        return lexString(tokStart, Token::at_identifier);
      }
      return lexSigilIdentifier(tokStart, Token::at_identifier);
    case '#':
      if (peek() == '-' && peek(1) == '}') {
        curPtr += 2;
        return formToken(Token::file_metadata_end, tokStart);
      }
      return lexSigilIdentifier(tokStart, Token::hash_identifier);
    case '^':
      return lexSigilIdentifier(tokStart, Token::caret_identifier);
    case '!':
      return lexSigilIdentifier(tokStart, Token::exclamation_identifier);

    case '-':
      if (peek() == '>') {
        ++curPtr;
        return formToken(Token::arrow, tokStart);
      }
      return formToken(Token::minus, tokStart);
    case ':':
      if (peek() == ':') {
        ++curPtr;
        return formToken(Token::colon_colon, tokStart);
      }
      return formToken(Token::colon, tokStart);
    case '{':
      if (peek() == '-' && peek(1) == '#') {
        curPtr += 2;
        return formToken(Token::file_metadata_begin, tokStart);
      }
      return formToken(Token::l_brace, tokStart);
    case '.':
      if (peek() == '.' && peek(1) == '.') {
        curPtr += 2;
        return formToken(Token::ellipsis, tokStart);
      }
      return emitError(tokStart, "expected three consecutive dots for an ellipsis");
    case '/':
      if (peek() == '/') {
        skipComment();
        continue;
      }
      return emitError(tokStart, "unexpected character");

    case ',': return formToken(Token::comma, tokStart);
    case '=': return formToken(Token::equal, tokStart);
    case '>': return formToken(Token::greater, tokStart);
    case '(': return formToken(Token::l_paren, tokStart);
    case '[': return formToken(Token::l_square, tokStart);
    case '<': return formToken(Token::less, tokStart);
    case '+': return formToken(Token::plus, tokStart);
    case '?': return formToken(Token::question, tokStart);
    case '}': return formToken(Token::r_brace, tokStart);
    case ')': return formToken(Token::r_paren, tokStart);
    case ']': return formToken(Token::r_square, tokStart);
    case '*': return formToken(Token::star, tokStart);
    case '|': return formToken(Token::vertical_bar, tokStart);

    default:
      if (isDigit(c)) return lexNumber(tokStart);
      return emitError(tokStart, "unexpected character");
    }
  }
}

const char *Lexer::skipWhile(const char *p, unsigned cls) const {
  while (p != bufferEnd && (kCharClasses[static_cast<unsigned char>(*p)] & cls)) ++p;
  return p;
}

void Lexer::skipComment() {
  // Stop at the newline itself, so that a completion position there is still seen.
  const void *newline = std::memchr(curPtr, '\n', size_t(bufferEnd - curPtr));
  curPtr = newline ? static_cast<const char *>(newline) : bufferEnd;
}

Token Lexer::lexBareIdentifierOrKeyword(const char *tokStart) {
  curPtr = skipWhile(curPtr, kBareChar);
  StringRef word(tokStart, size_t(curPtr - tokStart));
  return Token(classifyBareWord(word), word);
}

Token Lexer::lexSigilIdentifier(const char *tokStart, Token::Kind kind) {
  if (isDigit(peek())) {
    curPtr = skipWhile(curPtr, kDigit);
    return formToken(kind, tokStart);
  }
  // A `-` directly followed by `>` is an arrow, not part of the name.
  const char *p = curPtr;
  while (p != bufferEnd && hasClass(*p, kSuffixChar) && !(*p == '-' && p + 1 != bufferEnd && p[1] == '>')) ++p;
  curPtr = p;
  if (curPtr == tokStart + 1) return emitError(tokStart, missingNameMessage(kind));
  return formToken(kind, tokStart);
}

Token Lexer::lexNumber(const char *tokStart) {
  if (*tokStart == '0' && peek() == 'x' && isHexDigit(peek(1))) {
    curPtr = skipWhile(curPtr + 2, kHexDigit);
    return formToken(Token::integer, tokStart);
  }
  curPtr = skipWhile(curPtr, kDigit);
  if (peek() != '.') return formToken(Token::integer, tokStart);

  curPtr = skipWhile(curPtr + 1, kDigit);
  if ((peek() == 'e' || peek() == 'E') &&
      (isDigit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && isDigit(peek(2))))) {
    curPtr = skipWhile(curPtr + (isDigit(peek(1)) ? 1 : 2), kDigit);
  }
  return formToken(Token::floatliteral, tokStart);
}

namespace {
/// From `p` on, past the `}` that closes the braces open at `p`, one deep, read from the bytes
/// before `bufferEnd`; null when they run out first, or a string breaks off.
const char *findClosingBraceInBytes(const char *p, const char *bufferEnd, size_t &lineBreaks) {
  unsigned depth = 1;
  while (true) {
    skim::Stop stop = skim::nextStop(p, bufferEnd, lineBreaks);
    switch (stop.kind) {
    case skim::StopKind::Open: ++depth; break;
    case skim::StopKind::Close:
      if (--depth == 0) return stop.resume;
      break;
    case skim::StopKind::BrokenString:
    case skim::StopKind::End: return nullptr;
    }
    p = stop.resume;
  }
}

/// Lexer::findClosingBrace, over the bytes before `bufferEnd`, with the stops from `index` when
/// it covers them.
const char *findClosingBraceBefore(const char *open, const char *bufferEnd, bool &onlyBlanks, size_t &lineBreaks,
                                   const SkimIndex *index, size_t &indexHint) {
  lineBreaks = 0;
  // Blanks and comments first, to tell an empty body.
  const char *p = open + 1;
  while (p < bufferEnd) {
    if (hasClass(*p, kSpace)) {
      for (; p < bufferEnd && hasClass(*p, kSpace); ++p) lineBreaks += *p == '\n';
    } else if (*p == '/' && p + 1 < bufferEnd && p[1] == '/') {
      while (p < bufferEnd && *p != '\n') ++p;
    } else {
      break;
    }
  }
  onlyBlanks = p < bufferEnd && *p == '}';
  if (onlyBlanks) return p + 1;
  if (index && index->covers(open, bufferEnd)) {
    size_t at = index->firstAtOrAfter(open, indexHint);
    if (at < index->size() && index->stop(at) == open && index->kind(at) == SkimIndex::Kind::Open) {
      indexHint = at;
      size_t close = index->findClose(at, bufferEnd);
      if (close == index->size()) return nullptr;
      lineBreaks = index->lineBreaksBefore(close) - index->lineBreaksBefore(at);
      return index->stop(close) + 1;
    }
  }
  return findClosingBraceInBytes(p, bufferEnd, lineBreaks);
}
} // namespace

const char *Lexer::findClosingBrace(const char *open, bool &onlyBlanks, size_t *lineBreaks) const {
  size_t counted = 0;
  const char *end = findClosingBraceBefore(open, bufferEnd, onlyBlanks, counted, skimIndex, skimHint);
  if (lineBreaks) *lineBreaks = counted;
  return end;
}

const char *Lexer::findOperationEnd(const char *start, size_t maxBytes, BraceSpan *firstBraces,
                                    size_t *lineBreaksBefore) const {
  // Past `maxBytes`, the bytes are not looked at: the end is not found.
  const char *bufferEnd = size_t(this->bufferEnd - start) > maxBytes ? start + maxBytes : this->bufferEnd;
  const char *lineStart = start;
  while (lineStart > bufferBegin && lineStart[-1] != '\n') --lineStart;
  size_t column = size_t(start - lineStart);
  unsigned depth = 0;
  size_t lines = 0;
  // The end found, with the line breaks before it noted.
  auto found = [&](const char *end) {
    if (lineBreaksBefore) *lineBreaksBefore = lines;
    return end;
  };
  const char *p = start;
  while ((p = skim::findOperationByte(p, bufferEnd)) < bufferEnd) {
    switch (*p) {
    case '{': {
      const char *open = p;
      bool onlyBlanks = false;
      size_t lineBreaks = 0;
      p = findClosingBraceBefore(p, bufferEnd, onlyBlanks, lineBreaks, skimIndex, skimHint);
      if (!p) return nullptr;
      lines += lineBreaks;
      if (firstBraces && depth == 0 && !firstBraces->open) *firstBraces = {open, p, onlyBlanks, lineBreaks};
      continue;
    }
    case '}':
      return depth == 0 ? found(p) : nullptr;
    case '(':
    case '[': ++depth; break;
    case ')':
    case ']':
      if (depth-- == 0) return nullptr;
      break;
    case '"':
      for (++p; p < bufferEnd && *p != '"'; ++p) {
        if (*p == '\\') ++p;
        if (p >= bufferEnd || *p == '\n') return nullptr;
      }
      if (p >= bufferEnd) return nullptr;
      break;
    case '/':
      if (p + 1 < bufferEnd && p[1] == '/')
        while (p + 1 < bufferEnd && p[1] != '\n') ++p;
      break;
    case '\n': {
      ++lines;
      if (depth) break;
      // The next line that holds a token tells whether the operation goes on there.
      const char *next = p + 1;
      while (true) {
        const char *first = next;
        while (first < bufferEnd && (*first == ' ' || *first == '\t' || *first == '\r')) ++first;
        if (first < bufferEnd && *first == '\n') {
          ++lines;
          next = first + 1;
          continue;
        }
        if (first + 1 < bufferEnd && first[0] == '/' && first[1] == '/') {
          const void *lineBreak = std::memchr(first, '\n', size_t(bufferEnd - first));
          if (!lineBreak) return found(bufferEnd);
          ++lines;
          next = static_cast<const char *>(lineBreak) + 1;
          continue;
        }
        if (first >= bufferEnd || *first == '}' || size_t(first - next) <= column) return found(first);
        p = first;
        break;
      }
      continue;
    }
    default: break;
    }
    ++p;
  }
  return depth == 0 && bufferEnd == this->bufferEnd ? found(bufferEnd) : nullptr;
}

Token Lexer::lexString(const char *tokStart, Token::Kind kind) {
  while (true) {
    if (atEnd()) return emitError(tokStart, "unterminated string literal");
    switch (*curPtr) {
    case '"':
      ++curPtr;
      return formToken(kind, tokStart);
    case '\n':
      // Resume at the newline, so that the next line lexes on its own.
      return emitError(tokStart, "string literal not terminated before the end of the line");
    case '\\': {
      char next = peek(1);
      if (next == '"' || next == '\\' || next == 'n' || next == 't') {
        curPtr += 2;
        continue;
      }
      if (isHexDigit(next) && isHexDigit(peek(2))) {
        curPtr += 3;
        continue;
      }
      // Report at the escape, then skip the rest of the literal so that lexing resumes after
      // it rather than inside it.
      const char *escapeStart = curPtr++;
      while (!atEnd() && *curPtr != '\n') {
        char c = *curPtr++;
        if (c == '"') break;
        if (c == '\\' && !atEnd() && *curPtr != '\n') ++curPtr;
      }
      return emitError(escapeStart, "invalid escape sequence in string literal");
    }
    default:
      ++curPtr;
    }
  }
}
