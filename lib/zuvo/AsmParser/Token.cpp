/*
 * Turns the spelling of a token into values: numbers, string contents, symbol names, `#` numbers
 * and the width and sign of integer types. Each value getter tests the token's kind first, then
 * works on the spelling alone and changes no state. Failure comes back as nullopt, or as an empty
 * string from the two string getters, where it looks the same as an empty literal. The two tables
 * at the top are indexed by kind, so their order must stay that of the kinds.
 */
#include "zuvo/AsmParser/Token.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

using namespace zuvo;
using wrax::StringRef;

namespace {

constexpr const char *tokenSpellings[] = {
#define TOK_ANY(NAME) nullptr,
#define TOK_PUNCTUATION(NAME, SPELLING) SPELLING,
#define TOK_KEYWORD(SPELLING) #SPELLING,
#include "zuvo/AsmParser/TokenKinds.def"
};

constexpr const char *tokenNames[] = {
#define TOK_ANY(NAME) #NAME,
#include "zuvo/AsmParser/TokenKinds.def"
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAllDigits(StringRef text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

/// Decodes the escapes of a string literal's contents. The lexer has checked them; an escape it
/// would not have accepted is kept as written.
std::string unescape(StringRef body) {
  // Most strings hold no escape: the bytes before the first backslash go in one piece.
  const void *backslash = std::memchr(body.data(), '\\', body.size());
  if (!backslash) return std::string(body.data(), body.size());
  size_t plain = size_t(static_cast<const char *>(backslash) - body.data());
  std::string result;
  // An escape takes two or three bytes and gives one, so the result never outgrows the body.
  result.reserve(body.size());
  result.append(body.data(), plain);
  for (size_t i = plain; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\' || i + 1 == body.size()) {
      result.push_back(c);
      continue;
    }
    char next = body[i + 1];
    switch (next) {
    case '"':
    case '\\':
      result.push_back(next);
      ++i;
      continue;
    case 'n':
      result.push_back('\n');
      ++i;
      continue;
    case 't':
      result.push_back('\t');
      ++i;
      continue;
    default:
      break;
    }
    // Two hex digits give one byte: in `a\41b` the digits 4 and 1 make 65, `A`, and the scan goes
    // on at `b`. Neither `n` nor `t` is a hex digit, so the cases above hide no hex escape.
    int high = hexDigitValue(next);
    int low = i + 2 < body.size() ? hexDigitValue(body[i + 2]) : -1;
    // Only the backslash is emitted here; the bytes after it are read afresh by the next rounds.
    if (high < 0 || low < 0) {
      result.push_back(c);
      continue;
    }
    result.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return result;
}

/// The contents of a quoted spelling `"..."`, without the quotes.
StringRef quotedBody(StringRef quoted) {
  // The size test matters for a lone quote, which is both front and back.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return {};
  return quoted.drop_front().drop_back();
}

/// Whether a float spelling whose value is out of the range of double is too small (rather
/// than too large): the decimal exponent of its leading non-zero digit is negative.
bool isTooSmallForDouble(StringRef spelling) {
  size_t expPos = spelling.find_first_of("eE");
  StringRef mantissa = spelling.substr(0, expPos);
  long long exponent = 0;
  if (expPos != StringRef::npos) {
    StringRef expText = spelling.substr(expPos + 1);
    bool negative = expText.consume_front("-");
    expText.consume_front("+");
    // Saturate: any exponent this large decides the answer by its sign alone.
    for (char c : expText)
      exponent = std::min<long long>(exponent * 10 + (c - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  auto [integerPart, fraction] = mantissa.split('.');
  size_t integerStart = integerPart.find_first_not_of("0");
  // With an integer part, `12.5e-400` gives -400 + 2 - 1 = -399: too small.
  if (integerStart != StringRef::npos)
    return exponent + static_cast<long long>(integerPart.size() - integerStart) - 1 < 0;
  // Zeros after the point lower the exponent: `0.001e-400` gives -400 - 2 - 1 = -403.
  size_t fractionStart = fraction.find_first_not_of("0");
  if (fractionStart == StringRef::npos) return true;
  return exponent - static_cast<long long>(fractionStart) - 1 < 0;
}

} // namespace

std::optional<uint64_t> Token::getUnsignedIntegerValue() const {
  if (kind != integer) return std::nullopt;
  StringRef digits = spelling;
  unsigned radix = digits.consume_front("0x") ? 16 : 10;
  unsigned long long value;
  // A true result means failure, such as a value beyond 64 bits.
  if (digits.getAsInteger(radix, value)) return std::nullopt;
  return static_cast<uint64_t>(value);
}

std::optional<double> Token::getFloatingPointValue() const {
  if (kind != floatliteral && kind != integer) return std::nullopt;
  StringRef text = spelling;
  auto format = std::chars_format::general;
  // The hex format of from_chars takes no `0x`, so the prefix goes first; `0x10` reads as 16.0.
  if (kind == integer && text.consume_front("0x")) format = std::chars_format::hex;
  double value = 0;
  auto [end, error] = std::from_chars(text.begin(), text.end(), value, format);
  // An out-of-range result leaves `value` unset by from_chars, so the two directions are told
  // apart here: `1e-400` becomes 0.0, while `1e400` gives nullopt.
  if (error == std::errc::result_out_of_range && format == std::chars_format::general &&
      isTooSmallForDouble(text))
    return 0.0;
  if (error != std::errc() || end != text.end()) return std::nullopt;
  return value;
}

std::string Token::getStringValue() const {
  if (kind != string) return {};
  return unescape(quotedBody(spelling));
}

std::string Token::getSymbolReference() const {
  if (kind != at_identifier || spelling.empty()) return {};
  StringRef name = spelling.drop_front();
  if (name.starts_with('"')) return unescape(quotedBody(name));
  return name.str();
}

std::optional<unsigned> Token::getHashIdentifierNumber() const {
  if (kind != hash_identifier || spelling.empty()) return std::nullopt;
  StringRef digits = spelling.drop_front();
  unsigned value;
  if (!isAllDigits(digits) || digits.getAsInteger(10, value)) return std::nullopt;
  return value;
}

// A spelling that lost no prefix is no integer type, which the size comparison detects. A width
// that overflows `unsigned` also gives nullopt; parseUncachedIntegerType reports that as too
// large, having had the shape checked before.
std::optional<unsigned> Token::getIntTypeBitwidth() const {
  if (kind != bare_identifier) return std::nullopt;
  StringRef digits = spelling;
  if (!digits.consume_front("si") && !digits.consume_front("ui")) digits.consume_front("i");
  unsigned width;
  if (digits.size() == spelling.size() || !isAllDigits(digits) || digits.getAsInteger(10, width))
    return std::nullopt;
  return width;
}

// Nullopt has two meanings: not an integer type, or a signless one such as `i32`.
std::optional<bool> Token::getIntTypeSignedness() const {
  if (!getIntTypeBitwidth()) return std::nullopt;
  if (spelling.starts_with("si")) return true;
  if (spelling.starts_with("ui")) return false;
  return std::nullopt;
}

const char *Token::getTokenSpelling(Kind kind) { return tokenSpellings[kind]; }

const char *Token::getTokenName(Kind kind) { return tokenNames[kind]; }
