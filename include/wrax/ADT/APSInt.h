/*
 * Pairs the bits of an APInt with a signedness flag and lets that flag choose between the signed
 * and unsigned base operation. Arithmetic calls the base class and wraps its result with the left
 * operand's flag, so the flag travels through a chain of expressions. Ordering goes through
 * `compare`, which expects operands alike in width and signedness. Numbers that differ in either
 * go through `compareValues`, which `isSameValue` and the comparison with an int64_t use.
 */
#ifndef WRAX_ADT_APSINT_H
#define WRAX_ADT_APSINT_H

#include "wrax/ADT/APInt.h"

#include <string>
#include <utility>

namespace wrax {

/// An APInt that knows whether it is signed: comparisons, division, extension and printing
/// follow that signedness. Binary operations expect operands of the same width and signedness.
class [[nodiscard]] APSInt : public APInt {
public:
  /// A 1-bit signed zero.
  APSInt() = default;
  /// A zero of `bitWidth` bits.
  explicit APSInt(unsigned bitWidth, bool isUnsigned = true) : APInt(bitWidth, 0), IsUnsigned(isUnsigned) {}
  // Explicit, because a plain APInt has no sign of its own: the caller has to accept the unsigned
  // default or pass false.
  explicit APSInt(APInt value, bool isUnsigned = true) : APInt(std::move(value)), IsUnsigned(isUnsigned) {}

  /// The value of `str` (decimal, optional '-') in the fewest bits that hold it, signed if it
  /// is negative; nullopt for malformed text.
  static std::optional<APSInt> fromString(StringRef str);

  static APSInt get(int64_t value) { return APSInt(APInt(64, static_cast<uint64_t>(value), true), false); }
  static APSInt getUnsigned(uint64_t value) { return APSInt(APInt(64, value), true); }
  // For 8 bits this is 255 when unsigned and 127 when signed; `getMinValue` gives 0 and -128.
  static APSInt getMaxValue(unsigned numBits, bool isUnsigned) {
    return APSInt(isUnsigned ? APInt::getMaxValue(numBits) : APInt::getSignedMaxValue(numBits), isUnsigned);
  }
  static APSInt getMinValue(unsigned numBits, bool isUnsigned) {
    return APSInt(isUnsigned ? APInt::getMinValue(numBits) : APInt::getSignedMinValue(numBits), isUnsigned);
  }

  // Replaces the bits and keeps this object's signedness. Assigning another APSInt takes the
  // implicit copy or move assignment instead, which brings the other's flag along.
  APSInt &operator=(APInt rhs) {
    APInt::operator=(std::move(rhs));
    return *this;
  }
  APSInt &operator=(uint64_t rhs) {
    APInt::operator=(rhs);
    return *this;
  }

  bool isSigned() const { return !IsUnsigned; }
  bool isUnsigned() const { return IsUnsigned; }
  // Changes only how the bits are read, never the bits: an 8-bit 0xFF goes from 255 to -1 when it
  // becomes signed.
  void setIsUnsigned(bool value) { IsUnsigned = value; }
  void setIsSigned(bool value) { IsUnsigned = !value; }
  // The top bit counts as a sign only when signed, so an unsigned 8-bit 0xFF is non-negative and
  // strictly positive.
  bool isNegative() const { return isSigned() && APInt::isNegative(); }
  bool isNonNegative() const { return !isNegative(); }
  bool isStrictlyPositive() const { return isNonNegative() && !isZero(); }

  /// The value as a 64-bit integer, extended by the signedness.
  int64_t getExtValue() const { return isSigned() ? getSExtValue() : static_cast<int64_t>(getZExtValue()); }
  std::optional<int64_t> tryExtValue() const {
    if (isSigned()) return trySExtValue();
    std::optional<uint64_t> value = tryZExtValue();
    // An unsigned value above INT64_MAX has no int64_t equal to it and yields nullopt.
    // `getExtValue` casts instead, so there the unsigned 64-bit maximum comes out as -1.
    if (!value || *value > uint64_t(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(*value);
  }
  /// The number of bits needed for the value under its signedness.
  unsigned getMinSignedBits() const { return isSigned() ? getSignificantBits() : getActiveBits() + 1; }

  APSInt trunc(unsigned width) const { return APSInt(APInt::trunc(width), IsUnsigned); }
  // Widening by the flag keeps the number: 8-bit 0xFF becomes 0x00FF (255) in 16 bits when
  // unsigned and 0xFFFF (-1) when signed.
  APSInt extend(unsigned width) const {
    return APSInt(IsUnsigned ? APInt::zext(width) : APInt::sext(width), IsUnsigned);
  }
  APSInt extOrTrunc(unsigned width) const {
    return APSInt(IsUnsigned ? zextOrTrunc(width) : sextOrTrunc(width), IsUnsigned);
  }

  std::string toString(unsigned radix = 10) const { return APInt::toString(radix, isSigned()); }
  void toString(SmallVectorImpl<char> &str, unsigned radix = 10) const { APInt::toString(str, radix, isSigned()); }
  void print(raw_ostream &os) const { APInt::print(os, isSigned()); }

  // The left operand's flag decides for both sides: 8-bit 0xFF against 0x01 is greater when
  // unsigned (255) and less when signed (-1).
  int compare(const APSInt &rhs) const { return IsUnsigned ? APInt::compare(rhs) : compareSigned(rhs); }
  // Hands over only the APInt part, so signedness plays no role; use `isSameValue` when it may
  // differ.
  bool operator==(const APSInt &rhs) const { return APInt::operator==(rhs); }
  // `get` makes a signed 64-bit operand, which may differ from this value in width and sign, hence
  // `compareValues` rather than `compare`.
  bool operator==(int64_t rhs) const { return compareValues(*this, get(rhs)) == 0; }
  bool operator<(const APSInt &rhs) const { return compare(rhs) < 0; }
  bool operator>(const APSInt &rhs) const { return compare(rhs) > 0; }
  bool operator<=(const APSInt &rhs) const { return compare(rhs) <= 0; }
  bool operator>=(const APSInt &rhs) const { return compare(rhs) >= 0; }

  APSInt operator-() const { return APSInt(APInt::operator-(), IsUnsigned); }
  APSInt operator~() const { return APSInt(APInt::operator~(), IsUnsigned); }
  // The cast selects the APInt operator; without it this operator would call itself forever.
  // Addition, subtraction and multiplication need no choice by sign, since two's complement gives
  // the same low bits for both.
  APSInt operator+(const APSInt &rhs) const { return APSInt(static_cast<const APInt &>(*this) + rhs, IsUnsigned); }
  APSInt operator-(const APSInt &rhs) const { return APSInt(static_cast<const APInt &>(*this) - rhs, IsUnsigned); }
  APSInt operator*(const APSInt &rhs) const { return APSInt(static_cast<const APInt &>(*this) * rhs, IsUnsigned); }
  // Here the sign changes the result bits: 8-bit 0xF8 divided by 2 is 124 (0x7C) as unsigned 248,
  // but -4 (0xFC) as signed -8.
  APSInt operator/(const APSInt &rhs) const { return APSInt(IsUnsigned ? udiv(rhs) : sdiv(rhs), IsUnsigned); }
  APSInt operator%(const APSInt &rhs) const { return APSInt(IsUnsigned ? urem(rhs) : srem(rhs), IsUnsigned); }
  // The arithmetic shift copies the sign bit in from the left, so a signed -8 shifted by 1 stays
  // negative, at -4.
  APSInt operator>>(unsigned amount) const { return APSInt(IsUnsigned ? lshr(amount) : ashr(amount), IsUnsigned); }
  APSInt operator<<(unsigned amount) const { return APSInt(shl(amount), IsUnsigned); }
  APSInt operator&(const APSInt &rhs) const { return APSInt(static_cast<const APInt &>(*this) & rhs, IsUnsigned); }
  APSInt operator|(const APSInt &rhs) const { return APSInt(static_cast<const APInt &>(*this) | rhs, IsUnsigned); }
  APSInt operator^(const APSInt &rhs) const { return APSInt(static_cast<const APInt &>(*this) ^ rhs, IsUnsigned); }

  /// Equal as numbers, whatever the widths and signedness.
  static bool isSameValue(const APSInt &a, const APSInt &b) { return compareValues(a, b) == 0; }
  /// -1, 0 or 1 comparing the numbers, whatever the widths and signedness.
  static int compareValues(const APSInt &a, const APSInt &b);

private:
  // This initialiser matters only to the default constructor, which is therefore signed; the other
  // two constructors set the flag and default to unsigned.
  bool IsUnsigned = false;
};

inline raw_ostream &operator<<(raw_ostream &os, const APSInt &value) {
  value.print(os);
  return os;
}

} // namespace wrax

#endif // WRAX_ADT_APSINT_H
