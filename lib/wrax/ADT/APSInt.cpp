#include "wrax/ADT/APSInt.h"

using namespace wrax;

std::optional<APSInt> APSInt::fromString(StringRef str) {
  bool negative = str.starts_with('-');
  // Decimal digits need at most 4 bits each; one more bit for the sign.
  unsigned width = unsigned(str.size()) * 4 + 2;
  std::optional<APInt> parsed = APInt::fromString(width, str, 10);
  if (!parsed) return std::nullopt;
  if (negative) {
    unsigned bits = parsed->getSignificantBits();
    return APSInt(parsed->trunc(bits), /*isUnsigned=*/false);
  }
  unsigned bits = std::max(parsed->getActiveBits(), 1u);
  return APSInt(parsed->trunc(bits), /*isUnsigned=*/true);
}

int APSInt::compareValues(const APSInt &a, const APSInt &b) {
  if (a.getBitWidth() == b.getBitWidth() && a.isUnsigned() == b.isUnsigned()) return a.compare(b);
  // Widen both, each by its own signedness, into a signed width that holds either exactly.
  unsigned width = std::max(a.getBitWidth(), b.getBitWidth()) + 1;
  APInt wideA = a.isUnsigned() ? a.APInt::zext(width) : a.APInt::sext(width);
  APInt wideB = b.isUnsigned() ? b.APInt::zext(width) : b.APInt::sext(width);
  return wideA.compareSigned(wideB);
}
