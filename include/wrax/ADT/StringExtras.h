#ifndef WRAX_ADT_STRINGEXTRAS_H
#define WRAX_ADT_STRINGEXTRAS_H

#include "wrax/ADT/StringRef.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace wrax {

class APInt;

// Character classes of the "C" locale, independent of the process locale.
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isAlpha(char c) { return isLower(c) || isUpper(c); }
inline bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
inline bool isPrint(char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f; }
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isPunct(char c) { return isPrint(c) && !isAlnum(c) && c != ' '; }
inline char toLower(char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; }
inline char toUpper(char c) { return isLower(c) ? char(c - 'a' + 'A') : c; }
std::string toLower(StringRef str);
std::string toUpper(StringRef str);

/// The hexadecimal digit for `value` (0 to 15).
inline char hexdigit(unsigned value, bool lowerCase = false) {
  return char(value < 10 ? '0' + value : (lowerCase ? 'a' : 'A') + value - 10);
}
/// The value of a hexadecimal digit, or -1 for any other character.
inline int hexDigitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Two hexadecimal digits per byte of `input`.
std::string toHex(StringRef input, bool lowerCase = false);
/// The bytes spelled by pairs of hexadecimal digits; nullopt for an odd length or a non-digit.
std::optional<std::string> fromHex(StringRef input);
/// `value` in hexadecimal without a prefix, at least `width` digits (zero-padded).
std::string utohexstr(uint64_t value, bool lowerCase = false, unsigned width = 0);
std::string utostr(uint64_t value, bool negative = false);
std::string itostr(int64_t value);
/// `value` in `radix`, with a '-' for negative values when `isSigned`.
std::string toString(const APInt &value, unsigned radix, bool isSigned, bool formatAsCLiteral = false);

/// The elements of `range` (strings or anything convertible to StringRef) with `separator`
/// between them.
template <typename Range> std::string join(const Range &range, StringRef separator) {
  std::string result;
  bool first = true;
  for (const auto &element : range) {
    if (!first) result += separator;
    first = false;
    result += StringRef(element);
  }
  return result;
}
template <typename It> std::string join(It first, It last, StringRef separator) {
  std::string result;
  for (It it = first; it != last; ++it) {
    if (it != first) result += separator;
    result += StringRef(*it);
  }
  return result;
}

/// Splits `source` at the first character of `delimiters` after skipping leading delimiters:
/// the token and the rest (which starts at the delimiter).
std::pair<StringRef, StringRef> getToken(StringRef source, StringRef delimiters = " \t\n\v\f\r");

} // namespace wrax

#endif // WRAX_ADT_STRINGEXTRAS_H
