#ifndef WRAX_SUPPORT_FORMAT_H
#define WRAX_SUPPORT_FORMAT_H

#include "wrax/ADT/StringRef.h"

#include <cstdint>

namespace wrax {

class raw_ostream;

/// A number to print in a fixed layout; made by the format_* functions below.
struct FormattedNumber {
  enum class Style { Hex, HexNoPrefix, Decimal };
  uint64_t value;
  unsigned width;
  Style style;
  bool upperCase;
  bool negative; // for Decimal
};

/// `value` as "0x" and hexadecimal digits, zero-padded so that the whole text (prefix included)
/// is at least `width` characters: `format_hex(255, 6)` prints "0x00ff".
inline FormattedNumber format_hex(uint64_t value, unsigned width, bool upperCase = false) {
  return {value, width, FormattedNumber::Style::Hex, upperCase, false};
}
/// Hexadecimal digits without a prefix, zero-padded to `width`.
inline FormattedNumber format_hex_no_prefix(uint64_t value, unsigned width, bool upperCase = false) {
  return {value, width, FormattedNumber::Style::HexNoPrefix, upperCase, false};
}
/// A decimal number right-justified in `width` columns.
inline FormattedNumber format_decimal(int64_t value, unsigned width) {
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return {magnitude, width, FormattedNumber::Style::Decimal, false, negative};
}

/// A string padded with spaces to `width` columns.
struct FormattedString {
  enum class Justify { Left, Right, Center };
  StringRef text;
  unsigned width;
  Justify justify;
};
inline FormattedString left_justify(StringRef text, unsigned width) { return {text, width, FormattedString::Justify::Left}; }
inline FormattedString right_justify(StringRef text, unsigned width) { return {text, width, FormattedString::Justify::Right}; }
inline FormattedString center_justify(StringRef text, unsigned width) { return {text, width, FormattedString::Justify::Center}; }

raw_ostream &operator<<(raw_ostream &os, const FormattedNumber &number);
raw_ostream &operator<<(raw_ostream &os, const FormattedString &text);

} // namespace wrax

#endif // WRAX_SUPPORT_FORMAT_H
