/*
 * Parses integers in a radix up to 36, returning true on failure and then leaving result
 * untouched. The signed form strips the minus sign and hands the rest to the unsigned one, so a
 * radix prefix follows the sign: with radix 0, "-0x10" gives -16.
 */
#include "wrax/ADT/StringRef.h"

#include <limits>

using namespace wrax;

namespace {
unsigned pickRadix(StringRef &str, unsigned radix) {
  if (radix != 0) return radix;
  if (str.consume_front("0x") || str.consume_front("0X")) return 16;
  if (str.consume_front("0b") || str.consume_front("0B")) return 2;
  if (str.consume_front("0o")) return 8;
  // A lone "0" keeps its digit, or nothing would be left to parse.
  if (str.size() > 1 && str.front() == '0') { str = str.drop_front(); return 8; }
  return 10;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}
} // namespace

bool StringRef::getAsInteger(unsigned radix, unsigned long long &result) const {
  StringRef str = *this;
  radix = pickRadix(str, radix);
  if (str.empty() || radix > 36) return true;
  unsigned long long value = 0;
  for (char c : str) {
    int digit = digitValue(c);
    if (digit >= static_cast<int>(radix)) return true;
    // Tests value * radix + digit > max in a rearranged form, since computing the left side could
    // itself overflow.
    if (value > (std::numeric_limits<unsigned long long>::max() - digit) / radix) return true;
    value = value * radix + digit;
  }
  result = value;
  return false;
}

bool StringRef::getAsInteger(unsigned radix, long long &result) const {
  StringRef str = *this;
  bool negative = str.consume_front("-");
  unsigned long long magnitude;
  if (str.getAsInteger(radix, magnitude)) return true;
  constexpr unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (negative) {
    if (magnitude > limit + 1) return true;
    // The minimum's magnitude is one more than the maximum, so it does not fit in a long long and
    // cannot be formed by negation.
    result = magnitude == limit + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
  } else {
    if (magnitude > limit) return true;
    result = static_cast<long long>(magnitude);
  }
  return false;
}
