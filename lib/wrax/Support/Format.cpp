/*
 * Writes numbers and strings padded to a minimum width; longer text is written whole, not cut.
 * Decimals are padded with spaces and hex with zeros, while strings place their spaces by
 * justification.
 */
#include "wrax/Support/Format.h"

#include "wrax/Support/raw_ostream.h"

#include <string>

using namespace wrax;

raw_ostream &wrax::operator<<(raw_ostream &os, const FormattedNumber &number) {
  std::string digits;
  uint64_t value = number.value;
  if (number.style == FormattedNumber::Style::Decimal) {
    digits = std::to_string(value);
    if (number.negative) digits.insert(digits.begin(), '-');
    if (digits.size() < number.width) os.indent(unsigned(number.width - digits.size()));
    return os << digits;
  }
  const char *alphabet = number.upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits.insert(digits.begin(), alphabet[value & 15]);
    value >>= 4;
  } while (value);
  bool prefix = number.style == FormattedNumber::Style::Hex;
  // The 0x counts towards the width: 255 at width 6 uses 2 digits plus 2, so two zeros go in and
  // 0x00ff comes out.
  size_t used = digits.size() + (prefix ? 2 : 0);
  if (used < number.width) digits.insert(digits.begin(), number.width - used, '0');
  if (prefix) os << "0x";
  return os << digits;
}

raw_ostream &wrax::operator<<(raw_ostream &os, const FormattedString &text) {
  size_t padding = text.text.size() < text.width ? text.width - text.text.size() : 0;
  size_t before = 0;
  switch (text.justify) {
  case FormattedString::Justify::Left: break;
  case FormattedString::Justify::Right: before = padding; break;
  // An odd space goes to the right: padding 5 puts 2 before and 3 after.
  case FormattedString::Justify::Center: before = padding / 2; break;
  }
  os.indent(unsigned(before));
  os << text.text;
  return os.indent(unsigned(padding - before));
}
