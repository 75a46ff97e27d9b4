#ifndef WRAX_ADT_APINT_H
#define WRAX_ADT_APINT_H

#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/Hashing.h"
#include "wrax/ADT/StringRef.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace wrax {

class raw_ostream;
template <typename T> class SmallVectorImpl;

/// A fixed-width two's-complement integer of any number of bits. The width is part of the value
/// and is chosen at construction; arithmetic wraps modulo 2^width, and whether the bits mean a
/// signed or an unsigned number is decided by the operation (`slt` against `ult`, `sdiv` against
/// `udiv`). Widths up to 64 bits are held inline and never allocate; wider values hold a heap
/// array of 64-bit words, least significant first. The bits above the width in the top word are
/// always zero.
///
/// Binary operations expect operands of the same width (asserted); in builds without
/// assertions a mismatched right operand is zero-extended or truncated to the left width, so a
/// mistake never reads out of bounds.
///
/// Division by zero is defined rather than trapping: `udiv` gives all ones, `urem` gives the
/// dividend, `sdiv` gives -1 (all ones), `srem` gives the dividend. `sdiv` of the signed minimum
/// by -1 wraps to the signed minimum (with `srem` 0); `sdiv_ov` reports it.
///
/// Shifts by an amount of at least the width are defined: `shl` and `lshr` give zero, `ashr`
/// gives all copies of the sign bit.
class [[nodiscard]] APInt {
public:
  using WordType = uint64_t;
  static constexpr unsigned APINT_WORD_SIZE = sizeof(WordType);
  static constexpr unsigned APINT_BITS_PER_WORD = APINT_WORD_SIZE * 8;
  static constexpr WordType WORDTYPE_MAX = ~WordType(0);

  /// A 1-bit zero.
  APInt() : BitWidth(1) { U.VAL = 0; }

  /// `val` at `numBits` bits: truncated when narrower than 64 bits; when wider, zero-extended, or
  /// sign-extended if `isSigned` (so `APInt(128, -1, true)` is all ones).
  APInt(unsigned numBits, uint64_t val, bool isSigned = false) : BitWidth(numBits) {
    if (isSingleWord()) {
      U.VAL = val;
      clearUnusedBits();
    } else {
      initSlowCase(val, isSigned);
    }
  }

  /// The value made of `bigVal`'s words, least significant first, truncated or zero-extended
  /// to `numBits`.
  APInt(unsigned numBits, ArrayRef<uint64_t> bigVal);
  APInt(unsigned numBits, unsigned numWords, const uint64_t bigVal[]);

  /// Parses `str` (an optional '-' or '+' then digits of `radix`: 2, 8, 10, 16 or 36). A value
  /// too big for `numBits` is truncated. Text that is not a number asserts and gives zero: use
  /// `fromString` for text that comes from input.
  APInt(unsigned numBits, StringRef str, uint8_t radix);

  APInt(const APInt &that) : BitWidth(that.BitWidth) {
    if (isSingleWord()) U.VAL = that.U.VAL;
    else initSlowCase(that);
  }
  APInt(APInt &&that) noexcept : BitWidth(that.BitWidth) {
    U = that.U;
    that.BitWidth = 0;
  }
  ~APInt() {
    if (needsCleanup()) delete[] U.pVal;
  }

  APInt &operator=(const APInt &rhs) {
    if (isSingleWord() && rhs.isSingleWord()) {
      U.VAL = rhs.U.VAL;
      BitWidth = rhs.BitWidth;
      return *this;
    }
    assignSlowCase(rhs);
    return *this;
  }
  APInt &operator=(APInt &&rhs) noexcept {
    if (this == &rhs) return *this;
    if (needsCleanup()) delete[] U.pVal;
    U = rhs.U;
    BitWidth = rhs.BitWidth;
    rhs.BitWidth = 0;
    return *this;
  }
  /// Keeps the width; the value becomes `rhs` truncated to it.
  APInt &operator=(uint64_t rhs) {
    if (isSingleWord()) {
      U.VAL = rhs;
      return clearUnusedBits();
    }
    U.pVal[0] = rhs;
    std::fill(U.pVal + 1, U.pVal + getNumWords(), 0);
    return *this;
  }

  /// Parses text from input: nullopt when it is empty, holds a character that is not a digit of
  /// `radix`, has an unsupported radix, or names a value outside [-2^(numBits-1), 2^numBits - 1]
  /// (either the signed or the unsigned reading must hold it).
  static std::optional<APInt> fromString(unsigned numBits, StringRef str, uint8_t radix);

  // --- Named values ----------------------------------------------------------------------------

  static APInt getZero(unsigned numBits) { return APInt(numBits, 0); }
  static APInt getNullValue(unsigned numBits) { return getZero(numBits); }
  static APInt getAllOnes(unsigned numBits) { return APInt(numBits, WORDTYPE_MAX, true); }
  static APInt getMaxValue(unsigned numBits) { return getAllOnes(numBits); }
  static APInt getMinValue(unsigned numBits) { return getZero(numBits); }
  static APInt getSignedMaxValue(unsigned numBits) {
    APInt result = getAllOnes(numBits);
    if (numBits) result.clearBit(numBits - 1);
    return result;
  }
  static APInt getSignedMinValue(unsigned numBits) {
    APInt result = getZero(numBits);
    if (numBits) result.setBit(numBits - 1);
    return result;
  }
  static APInt getSignMask(unsigned numBits) { return getSignedMinValue(numBits); }
  static APInt getOneBitSet(unsigned numBits, unsigned bitNo) {
    APInt result = getZero(numBits);
    result.setBit(bitNo);
    return result;
  }
  /// Bits [loBit, hiBit) set; `hiBit` may equal the width.
  static APInt getBitsSet(unsigned numBits, unsigned loBit, unsigned hiBit) {
    APInt result = getZero(numBits);
    result.setBits(loBit, hiBit);
    return result;
  }
  static APInt getLowBitsSet(unsigned numBits, unsigned loBitsSet) {
    return getBitsSet(numBits, 0, std::min(loBitsSet, numBits));
  }
  static APInt getHighBitsSet(unsigned numBits, unsigned hiBitsSet) {
    hiBitsSet = std::min(hiBitsSet, numBits);
    return getBitsSet(numBits, numBits - hiBitsSet, numBits);
  }
  /// `value` repeated to fill `newLen` bits.
  static APInt getSplat(unsigned newLen, const APInt &value);

  // --- Shape and raw access --------------------------------------------------------------------

  unsigned getBitWidth() const { return BitWidth; }
  bool isSingleWord() const { return BitWidth <= APINT_BITS_PER_WORD; }
  unsigned getNumWords() const { return getNumWords(BitWidth); }
  static unsigned getNumWords(unsigned bitWidth) {
    return bitWidth == 0 ? 1 : (bitWidth + APINT_BITS_PER_WORD - 1) / APINT_BITS_PER_WORD;
  }
  /// The words, least significant first; `getNumWords()` of them.
  const uint64_t *getRawData() const { return isSingleWord() ? &U.VAL : U.pVal; }
  bool needsCleanup() const { return !isSingleWord(); }

  // --- Queries ---------------------------------------------------------------------------------

  bool isNegative() const { return BitWidth != 0 && (*this)[BitWidth - 1]; }
  bool isNonNegative() const { return !isNegative(); }
  bool isSignBitSet() const { return isNegative(); }
  bool isSignBitClear() const { return !isNegative(); }
  bool isStrictlyPositive() const { return isNonNegative() && !isZero(); }
  bool isNonPositive() const { return !isStrictlyPositive(); }

  bool isZero() const {
    if (isSingleWord()) return U.VAL == 0;
    return countl_zeroSlowCase() == BitWidth;
  }
  bool isNullValue() const { return isZero(); }
  bool isOne() const {
    if (isSingleWord()) return U.VAL == 1;
    return countl_zeroSlowCase() == BitWidth - 1;
  }
  bool isAllOnes() const {
    if (BitWidth == 0) return true;
    if (isSingleWord()) return U.VAL == WORDTYPE_MAX >> (APINT_BITS_PER_WORD - BitWidth);
    return countTrailingOnesSlowCase() == BitWidth;
  }
  bool isMaxValue() const { return isAllOnes(); }
  bool isMinValue() const { return isZero(); }
  bool isMaxSignedValue() const {
    if (BitWidth == 0) return true;
    return !isNegative() && countr_one() == BitWidth - 1;
  }
  bool isMinSignedValue() const {
    if (BitWidth == 0) return true;
    return isNegative() && countr_zero() == BitWidth - 1;
  }
  /// Only the sign bit set.
  bool isSignMask() const { return BitWidth != 0 && isMinSignedValue(); }
  /// Exactly one bit set.
  bool isPowerOf2() const {
    if (isSingleWord()) return std::has_single_bit(U.VAL);
    return popcount() == 1;
  }
  /// The negation of a power of two: ones from the top down to one bit, then zeros.
  bool isNegatedPowerOf2() const {
    if (isNonNegative()) return false;
    unsigned leadingOnes = countl_one();
    unsigned trailingZeros = countr_zero();
    return leadingOnes + trailingZeros == BitWidth;
  }
  /// The value fits in `n` bits as an unsigned number.
  bool isIntN(unsigned n) const { return getActiveBits() <= n; }
  /// The value fits in `n` bits as a signed number.
  bool isSignedIntN(unsigned n) const { return getSignificantBits() <= n; }
  /// The low `numBits` bits are set and nothing else.
  bool isMask(unsigned numBits) const {
    return numBits != 0 && numBits <= BitWidth && countr_one() == numBits && getActiveBits() == numBits;
  }
  /// Some low bits set and nothing else (a non-empty mask).
  bool isMask() const { return !isZero() && countr_one() == getActiveBits(); }
  /// One contiguous run of set bits.
  bool isShiftedMask() const {
    if (isZero()) return false;
    unsigned trailingZeros = countr_zero();
    return getActiveBits() - trailingZeros == popcount();
  }

  /// The number of bits needed for the unsigned value: width minus leading zeros.
  unsigned getActiveBits() const { return BitWidth - countl_zero(); }
  unsigned getActiveWords() const {
    unsigned active = getActiveBits();
    return active ? getNumWords(active) : 1;
  }
  /// The number of bits needed for the signed value, sign bit included (at least 1).
  unsigned getSignificantBits() const { return BitWidth - getNumSignBits() + 1; }
  unsigned getMinSignedBits() const { return getSignificantBits(); }
  /// Copies of the sign bit at the top (the sign bit included).
  unsigned getNumSignBits() const { return isNegative() ? countl_one() : countl_zero(); }

  /// The low 64 bits, zero-extended. Values that need more bits lose the upper ones: check
  /// `getActiveBits() <= 64` (or use `tryZExtValue`) when that matters.
  uint64_t getZExtValue() const { return isSingleWord() ? U.VAL : U.pVal[0]; }
  /// The value sign-extended from its width to 64 bits; for wider values, the low 64 bits as a
  /// signed number. Check `getSignificantBits() <= 64` (or use `trySExtValue`) when that matters.
  int64_t getSExtValue() const {
    if (isSingleWord()) {
      if (BitWidth == 0) return 0;
      unsigned shift = APINT_BITS_PER_WORD - BitWidth;
      return static_cast<int64_t>(U.VAL << shift) >> shift;
    }
    return static_cast<int64_t>(U.pVal[0]);
  }
  std::optional<uint64_t> tryZExtValue() const {
    if (getActiveBits() > 64) return std::nullopt;
    return getZExtValue();
  }
  std::optional<int64_t> trySExtValue() const {
    if (getSignificantBits() > 64) return std::nullopt;
    return getSExtValue();
  }
  /// The unsigned value, or `limit` if it is larger.
  uint64_t getLimitedValue(uint64_t limit = UINT64_MAX) const {
    return ugt(limit) ? limit : getZExtValue();
  }

  // --- Bit counts ------------------------------------------------------------------------------

  unsigned countl_zero() const {
    if (isSingleWord()) {
      if (BitWidth == 0) return 0;
      unsigned unusedBits = APINT_BITS_PER_WORD - BitWidth;
      return unsigned(std::countl_zero(U.VAL)) - unusedBits;
    }
    return countl_zeroSlowCase();
  }
  unsigned countLeadingZeros() const { return countl_zero(); }
  unsigned countl_one() const {
    if (isSingleWord()) {
      if (BitWidth == 0) return 0;
      return unsigned(std::countl_one(U.VAL << (APINT_BITS_PER_WORD - BitWidth)));
    }
    return countLeadingOnesSlowCase();
  }
  unsigned countLeadingOnes() const { return countl_one(); }
  unsigned countr_zero() const {
    if (isSingleWord()) {
      unsigned trailingZeros = unsigned(std::countr_zero(U.VAL));
      return trailingZeros > BitWidth ? BitWidth : trailingZeros;
    }
    return countTrailingZerosSlowCase();
  }
  unsigned countTrailingZeros() const { return countr_zero(); }
  unsigned countr_one() const {
    if (isSingleWord()) return unsigned(std::countr_one(U.VAL));
    return countTrailingOnesSlowCase();
  }
  unsigned countTrailingOnes() const { return countr_one(); }
  unsigned popcount() const {
    if (isSingleWord()) return unsigned(std::popcount(U.VAL));
    return popcountSlowCase();
  }
  unsigned countPopulation() const { return popcount(); }

  /// Floor of the base-2 logarithm; -1 (as unsigned, UINT_MAX) for zero.
  unsigned logBase2() const { return getActiveBits() - 1; }
  /// Ceiling of the base-2 logarithm; the width for zero.
  unsigned ceilLogBase2() const;
  /// The exponent when the value is a power of two, else -1.
  int32_t exactLogBase2() const {
    if (!isPowerOf2()) return -1;
    return static_cast<int32_t>(logBase2());
  }

  // --- Single bits -----------------------------------------------------------------------------

  bool operator[](unsigned bitPosition) const {
    assert(bitPosition < BitWidth && "bit position out of range");
    return (maskBit(bitPosition) & getWord(bitPosition)) != 0;
  }
  bool getBit(unsigned bitPosition) const { return (*this)[bitPosition]; }
  void setBit(unsigned bitPosition) {
    assert(bitPosition < BitWidth && "bit position out of range");
    WordType mask = maskBit(bitPosition);
    if (isSingleWord()) U.VAL |= mask;
    else U.pVal[whichWord(bitPosition)] |= mask;
  }
  void clearBit(unsigned bitPosition) {
    assert(bitPosition < BitWidth && "bit position out of range");
    WordType mask = ~maskBit(bitPosition);
    if (isSingleWord()) U.VAL &= mask;
    else U.pVal[whichWord(bitPosition)] &= mask;
  }
  void flipBit(unsigned bitPosition) {
    assert(bitPosition < BitWidth && "bit position out of range");
    setBitVal(bitPosition, !(*this)[bitPosition]);
  }
  void setBitVal(unsigned bitPosition, bool value) {
    if (value) setBit(bitPosition);
    else clearBit(bitPosition);
  }
  void setSignBit() { if (BitWidth) setBit(BitWidth - 1); }
  void clearSignBit() { if (BitWidth) clearBit(BitWidth - 1); }
  void setAllBits() {
    if (isSingleWord()) U.VAL = WORDTYPE_MAX;
    else std::fill(U.pVal, U.pVal + getNumWords(), WORDTYPE_MAX);
    clearUnusedBits();
  }
  void clearAllBits() {
    if (isSingleWord()) U.VAL = 0;
    else std::fill(U.pVal, U.pVal + getNumWords(), 0);
  }
  void flipAllBits() {
    if (isSingleWord()) {
      U.VAL ^= WORDTYPE_MAX;
      clearUnusedBits();
    } else {
      flipAllBitsSlowCase();
    }
  }
  /// Sets bits [loBit, hiBit); `loBit <= hiBit <= width`.
  void setBits(unsigned loBit, unsigned hiBit);
  void setLowBits(unsigned loBits) { setBits(0, loBits); }
  void setHighBits(unsigned hiBits) { setBits(BitWidth - hiBits, BitWidth); }
  void clearLowBits(unsigned loBits);
  void clearHighBits(unsigned hiBits);

  /// Replaces bits [bitPosition, bitPosition + subBits.width) with `subBits`.
  void insertBits(const APInt &subBits, unsigned bitPosition);
  /// Bits [bitPosition, bitPosition + numBits) as a `numBits`-wide value.
  APInt extractBits(unsigned numBits, unsigned bitPosition) const;
  uint64_t extractBitsAsZExtValue(unsigned numBits, unsigned bitPosition) const;
  /// The top or bottom `numBits` bits, moved to the bottom, at the same width.
  APInt getHiBits(unsigned numBits) const;
  APInt getLoBits(unsigned numBits) const;
  /// `*this` in the high bits and `newLSB` in the low bits.
  APInt concat(const APInt &newLSB) const;

  // --- Width changes ---------------------------------------------------------------------------

  /// Truncates to `width` (at most the current width).
  APInt trunc(unsigned width) const;
  /// Zero-extends to `width` (at least the current width).
  APInt zext(unsigned width) const;
  /// Sign-extends to `width` (at least the current width).
  APInt sext(unsigned width) const;
  APInt zextOrTrunc(unsigned width) const {
    if (width > BitWidth) return zext(width);
    if (width < BitWidth) return trunc(width);
    return *this;
  }
  APInt sextOrTrunc(unsigned width) const {
    if (width > BitWidth) return sext(width);
    if (width < BitWidth) return trunc(width);
    return *this;
  }
  /// Truncates, saturating to the unsigned (or signed) extremes of `width` when the value does
  /// not fit.
  APInt truncUSat(unsigned width) const;
  APInt truncSSat(unsigned width) const;

  // --- Arithmetic ------------------------------------------------------------------------------

  APInt &operator++() {
    if (isSingleWord()) {
      ++U.VAL;
      return clearUnusedBits();
    }
    return addWord(1);
  }
  APInt operator++(int) { APInt old(*this); ++*this; return old; }
  APInt &operator--() {
    if (isSingleWord()) {
      --U.VAL;
      return clearUnusedBits();
    }
    return subWord(1);
  }
  APInt operator--(int) { APInt old(*this); --*this; return old; }

  APInt &operator+=(const APInt &rhs);
  APInt &operator+=(uint64_t rhs) {
    if (isSingleWord()) {
      U.VAL += rhs;
      return clearUnusedBits();
    }
    return addWord(rhs);
  }
  APInt &operator-=(const APInt &rhs);
  APInt &operator-=(uint64_t rhs) {
    if (isSingleWord()) {
      U.VAL -= rhs;
      return clearUnusedBits();
    }
    return subWord(rhs);
  }
  APInt &operator*=(const APInt &rhs);
  APInt &operator*=(uint64_t rhs);

  APInt &operator&=(const APInt &rhs) {
    if (isSingleWord() && rhs.isSingleWord()) {
      U.VAL &= rhs.U.VAL;
      return *this;
    }
    return bitwiseSlowCase(rhs, BitwiseOp::And);
  }
  APInt &operator&=(uint64_t rhs) {
    if (isSingleWord()) {
      U.VAL &= rhs;
      return *this;
    }
    U.pVal[0] &= rhs;
    std::fill(U.pVal + 1, U.pVal + getNumWords(), 0);
    return *this;
  }
  APInt &operator|=(const APInt &rhs) {
    if (isSingleWord() && rhs.isSingleWord()) {
      U.VAL |= rhs.U.VAL;
      return clearUnusedBits();
    }
    return bitwiseSlowCase(rhs, BitwiseOp::Or);
  }
  APInt &operator|=(uint64_t rhs) {
    if (isSingleWord()) {
      U.VAL |= rhs;
      return clearUnusedBits();
    }
    U.pVal[0] |= rhs;
    return *this;
  }
  APInt &operator^=(const APInt &rhs) {
    if (isSingleWord() && rhs.isSingleWord()) {
      U.VAL ^= rhs.U.VAL;
      return clearUnusedBits();
    }
    return bitwiseSlowCase(rhs, BitwiseOp::Xor);
  }
  APInt &operator^=(uint64_t rhs) {
    if (isSingleWord()) {
      U.VAL ^= rhs;
      return clearUnusedBits();
    }
    U.pVal[0] ^= rhs;
    return *this;
  }

  APInt &operator<<=(unsigned shiftAmt) {
    if (isSingleWord()) {
      U.VAL = shiftAmt >= BitWidth ? 0 : U.VAL << shiftAmt;
      return clearUnusedBits();
    }
    shlSlowCase(shiftAmt);
    return *this;
  }
  APInt &operator<<=(const APInt &shiftAmt) { return *this <<= clampShift(shiftAmt); }

  APInt operator<<(unsigned shiftAmt) const { return shl(shiftAmt); }
  APInt operator<<(const APInt &shiftAmt) const { return shl(shiftAmt); }
  APInt shl(unsigned shiftAmt) const { APInt result(*this); result <<= shiftAmt; return result; }
  APInt shl(const APInt &shiftAmt) const { return shl(clampShift(shiftAmt)); }
  APInt lshr(unsigned shiftAmt) const { APInt result(*this); result.lshrInPlace(shiftAmt); return result; }
  APInt lshr(const APInt &shiftAmt) const { return lshr(clampShift(shiftAmt)); }
  APInt ashr(unsigned shiftAmt) const { APInt result(*this); result.ashrInPlace(shiftAmt); return result; }
  APInt ashr(const APInt &shiftAmt) const { return ashr(clampShift(shiftAmt)); }
  void lshrInPlace(unsigned shiftAmt) {
    if (isSingleWord()) {
      U.VAL = shiftAmt >= BitWidth ? 0 : U.VAL >> shiftAmt;
      return;
    }
    lshrSlowCase(shiftAmt);
  }
  void ashrInPlace(unsigned shiftAmt) {
    if (isSingleWord()) {
      int64_t extended = getSExtValue();
      unsigned amount = std::min(shiftAmt, BitWidth ? BitWidth - 1 : 0u);
      U.VAL = static_cast<uint64_t>(extended >> amount);
      clearUnusedBits();
      return;
    }
    ashrSlowCase(shiftAmt);
  }
  /// Rotations by any amount (taken modulo the width).
  APInt rotl(unsigned rotateAmt) const;
  APInt rotr(unsigned rotateAmt) const;
  APInt rotl(const APInt &rotateAmt) const;
  APInt rotr(const APInt &rotateAmt) const;

  APInt operator-() const { APInt result(*this); result.negate(); return result; }
  void negate() { flipAllBits(); ++*this; }
  APInt operator~() const { APInt result(*this); result.flipAllBits(); return result; }

  APInt udiv(const APInt &rhs) const;
  APInt udiv(uint64_t rhs) const;
  APInt sdiv(const APInt &rhs) const;
  APInt sdiv(int64_t rhs) const;
  APInt urem(const APInt &rhs) const;
  uint64_t urem(uint64_t rhs) const;
  APInt srem(const APInt &rhs) const;
  int64_t srem(int64_t rhs) const;
  /// Quotient and remainder at once; same zero-divisor results as `udiv`/`urem`.
  static void udivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);
  static void sdivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);

  /// The absolute value; the signed minimum stays itself.
  APInt abs() const { return isNegative() ? -*this : *this; }

  // --- Overflow-reporting and saturating arithmetic --------------------------------------------
  // Each `_ov` form returns the wrapped result and sets `overflow` to whether the exact result
  // does not fit in the width under the named signedness.

  APInt sadd_ov(const APInt &rhs, bool &overflow) const;
  APInt uadd_ov(const APInt &rhs, bool &overflow) const;
  APInt ssub_ov(const APInt &rhs, bool &overflow) const;
  APInt usub_ov(const APInt &rhs, bool &overflow) const;
  APInt smul_ov(const APInt &rhs, bool &overflow) const;
  APInt umul_ov(const APInt &rhs, bool &overflow) const;
  /// Overflows only for the signed minimum divided by -1; a zero divisor sets `overflow` too.
  APInt sdiv_ov(const APInt &rhs, bool &overflow) const;
  /// Overflow when the shift is at least the width or pushes out bits that differ from the
  /// result's sign (signed) or any set bit (unsigned).
  APInt sshl_ov(const APInt &amt, bool &overflow) const;
  APInt sshl_ov(unsigned amt, bool &overflow) const;
  APInt ushl_ov(const APInt &amt, bool &overflow) const;
  APInt ushl_ov(unsigned amt, bool &overflow) const;

  APInt sadd_sat(const APInt &rhs) const;
  APInt uadd_sat(const APInt &rhs) const;
  APInt ssub_sat(const APInt &rhs) const;
  APInt usub_sat(const APInt &rhs) const;
  APInt smul_sat(const APInt &rhs) const;
  APInt umul_sat(const APInt &rhs) const;
  APInt sshl_sat(const APInt &rhs) const;
  APInt ushl_sat(const APInt &rhs) const;

  // --- Comparisons -----------------------------------------------------------------------------

  bool operator==(const APInt &rhs) const {
    if (isSingleWord() && rhs.isSingleWord() && BitWidth == rhs.BitWidth) return U.VAL == rhs.U.VAL;
    return equalSlowCase(rhs);
  }
  /// Compares the unsigned value with `val`.
  bool operator==(uint64_t val) const {
    return (isSingleWord() || getActiveBits() <= 64) && getZExtValue() == val;
  }
  bool eq(const APInt &rhs) const { return *this == rhs; }
  bool ne(const APInt &rhs) const { return !(*this == rhs); }

  bool ult(const APInt &rhs) const { return compare(rhs) < 0; }
  bool ult(uint64_t rhs) const { return (isSingleWord() || getActiveBits() <= 64) && getZExtValue() < rhs; }
  bool ule(const APInt &rhs) const { return compare(rhs) <= 0; }
  bool ule(uint64_t rhs) const { return !ugt(rhs); }
  bool ugt(const APInt &rhs) const { return !ule(rhs); }
  bool ugt(uint64_t rhs) const { return (!isSingleWord() && getActiveBits() > 64) || getZExtValue() > rhs; }
  bool uge(const APInt &rhs) const { return !ult(rhs); }
  bool uge(uint64_t rhs) const { return !ult(rhs); }

  bool slt(const APInt &rhs) const { return compareSigned(rhs) < 0; }
  bool slt(int64_t rhs) const {
    return !isSingleWord() && getSignificantBits() > 64 ? isNegative() : getSExtValue() < rhs;
  }
  bool sle(const APInt &rhs) const { return compareSigned(rhs) <= 0; }
  bool sle(int64_t rhs) const { return !sgt(rhs); }
  bool sgt(const APInt &rhs) const { return !sle(rhs); }
  bool sgt(int64_t rhs) const {
    return !isSingleWord() && getSignificantBits() > 64 ? !isNegative() : getSExtValue() > rhs;
  }
  bool sge(const APInt &rhs) const { return !slt(rhs); }
  bool sge(int64_t rhs) const { return !slt(rhs); }

  /// -1, 0 or 1 as the unsigned (signed) value is below, equal to or above `rhs`'s.
  int compare(const APInt &rhs) const;
  int compareSigned(const APInt &rhs) const;
  /// True when the two values are equal as unsigned numbers, whatever their widths.
  static bool isSameValue(const APInt &a, const APInt &b);
  /// The unsigned value is a subset of `rhs`'s bits / shares a set bit with it.
  bool isSubsetOf(const APInt &rhs) const;
  bool intersects(const APInt &rhs) const;

  // --- Text ------------------------------------------------------------------------------------

  /// Appends the value in `radix` (2, 8, 10, 16 or 36) to `str`, with a '-' for negative values
  /// when `isSigned`. `formatAsCLiteral` adds the 0b/0/0x prefix; `upperCase` picks the case of
  /// letter digits.
  void toString(SmallVectorImpl<char> &str, unsigned radix, bool isSigned,
                bool formatAsCLiteral = false, bool upperCase = true) const;
  std::string toString(unsigned radix, bool isSigned) const;
  void toStringUnsigned(SmallVectorImpl<char> &str, unsigned radix = 10) const { toString(str, radix, false); }
  void toStringSigned(SmallVectorImpl<char> &str, unsigned radix = 10) const { toString(str, radix, true); }
  /// Writes the decimal value, signed or unsigned.
  void print(raw_ostream &os, bool isSigned) const;
  void dump() const;

  friend hash_code hash_value(const APInt &value);

private:
  enum class BitwiseOp { And, Or, Xor };

  static unsigned whichWord(unsigned bitPosition) { return bitPosition / APINT_BITS_PER_WORD; }
  static unsigned whichBit(unsigned bitPosition) { return bitPosition % APINT_BITS_PER_WORD; }
  static WordType maskBit(unsigned bitPosition) { return WordType(1) << whichBit(bitPosition); }
  WordType getWord(unsigned bitPosition) const {
    return isSingleWord() ? U.VAL : U.pVal[whichWord(bitPosition)];
  }
  /// A shift amount held in an APInt, clamped so that it fits in `unsigned`.
  unsigned clampShift(const APInt &amount) const {
    return static_cast<unsigned>(amount.getLimitedValue(BitWidth));
  }

  /// Clears the bits above the width in the top word (the invariant every operation keeps).
  APInt &clearUnusedBits() {
    if (BitWidth == 0) {
      U.VAL = 0;
      return *this;
    }
    unsigned wordBits = ((BitWidth - 1) % APINT_BITS_PER_WORD) + 1;
    WordType mask = WORDTYPE_MAX >> (APINT_BITS_PER_WORD - wordBits);
    if (isSingleWord()) U.VAL &= mask;
    else U.pVal[getNumWords() - 1] &= mask;
    return *this;
  }

  void initSlowCase(uint64_t val, bool isSigned);
  void initSlowCase(const APInt &that);
  void initFromArray(ArrayRef<uint64_t> bigVal);
  void assignSlowCase(const APInt &rhs);
  bool equalSlowCase(const APInt &rhs) const;
  unsigned countl_zeroSlowCase() const;
  unsigned countLeadingOnesSlowCase() const;
  unsigned countTrailingZerosSlowCase() const;
  unsigned countTrailingOnesSlowCase() const;
  unsigned popcountSlowCase() const;
  void flipAllBitsSlowCase();
  APInt &bitwiseSlowCase(const APInt &rhs, BitwiseOp op);
  APInt &addWord(uint64_t rhs);
  APInt &subWord(uint64_t rhs);
  void shlSlowCase(unsigned shiftAmt);
  void lshrSlowCase(unsigned shiftAmt);
  void ashrSlowCase(unsigned shiftAmt);
  /// `rhs` at this value's width (a copy only when the widths differ).
  const APInt &matchWidth(const APInt &rhs, APInt &scratch) const;

  union {
    uint64_t VAL;   // widths up to 64 bits
    uint64_t *pVal; // wider: getNumWords() words
  } U;
  unsigned BitWidth;
};

inline APInt operator+(APInt lhs, const APInt &rhs) { lhs += rhs; return lhs; }
inline APInt operator+(APInt lhs, uint64_t rhs) { lhs += rhs; return lhs; }
inline APInt operator+(uint64_t lhs, APInt rhs) { rhs += lhs; return rhs; }
inline APInt operator-(APInt lhs, const APInt &rhs) { lhs -= rhs; return lhs; }
inline APInt operator-(APInt lhs, uint64_t rhs) { lhs -= rhs; return lhs; }
inline APInt operator-(uint64_t lhs, APInt rhs) { rhs.negate(); rhs += lhs; return rhs; }
inline APInt operator*(APInt lhs, const APInt &rhs) { lhs *= rhs; return lhs; }
inline APInt operator*(APInt lhs, uint64_t rhs) { lhs *= rhs; return lhs; }
inline APInt operator*(uint64_t lhs, APInt rhs) { rhs *= lhs; return rhs; }
inline APInt operator&(APInt lhs, const APInt &rhs) { lhs &= rhs; return lhs; }
inline APInt operator&(APInt lhs, uint64_t rhs) { lhs &= rhs; return lhs; }
inline APInt operator|(APInt lhs, const APInt &rhs) { lhs |= rhs; return lhs; }
inline APInt operator|(APInt lhs, uint64_t rhs) { lhs |= rhs; return lhs; }
inline APInt operator^(APInt lhs, const APInt &rhs) { lhs ^= rhs; return lhs; }
inline APInt operator^(APInt lhs, uint64_t rhs) { lhs ^= rhs; return lhs; }

/// Prints the value as a signed decimal.
raw_ostream &operator<<(raw_ostream &os, const APInt &value);

hash_code hash_value(const APInt &value);

namespace APIntOps {
inline const APInt &smin(const APInt &a, const APInt &b) { return a.slt(b) ? a : b; }
inline const APInt &smax(const APInt &a, const APInt &b) { return a.sgt(b) ? a : b; }
inline const APInt &umin(const APInt &a, const APInt &b) { return a.ult(b) ? a : b; }
inline const APInt &umax(const APInt &a, const APInt &b) { return a.ugt(b) ? a : b; }
/// |a - b| of the unsigned and of the signed readings.
inline APInt abdu(const APInt &a, const APInt &b) { return a.uge(b) ? a - b : b - a; }
inline APInt abds(const APInt &a, const APInt &b) { return a.sge(b) ? a - b : b - a; }
/// The greatest common divisor of the unsigned values (gcd(0, x) = x).
APInt GreatestCommonDivisor(APInt a, APInt b);
/// The high half of the full product, signed and unsigned.
APInt mulhs(const APInt &a, const APInt &b);
APInt mulhu(const APInt &a, const APInt &b);
/// Unsigned and signed division rounding toward positive infinity; zero divisors as `udiv`/`sdiv`.
APInt RoundingUDivCeil(const APInt &a, const APInt &b);
APInt RoundingSDivFloor(const APInt &a, const APInt &b);
APInt RoundingSDivCeil(const APInt &a, const APInt &b);
} // namespace APIntOps

} // namespace wrax

#endif // WRAX_ADT_APINT_H
