/*
 * Checks APInt arithmetic, bit editing, width changes, parsing, printing and hashing with
 * GoogleTest. Expected results come from four sources: the tables in APIntTables.h, case lists
 * written inside a test, native 64-bit and 128-bit integers, and identities such as q*b + r == a
 * where a width is too large for the others. Table rows hold numbers as hexadecimal text, which
 * hex() turns into values through APInt::fromString, so a parsing error also shows up in the
 * arithmetic tests. The random tests use fixed seeds and mask native results down to the width
 * under test. Tests share no mutable state, so they can run in any order.
 */
#include "wrax/ADT/APInt.h"

#include "APIntTables.h"

#include "wrax/ADT/SmallVector.h"
#include "wrax/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <unordered_set>

namespace wrax {
// Lets GoogleTest print APInt values in failure messages.
void PrintTo(const APInt &value, std::ostream *os) {
  *os << "APInt(" << value.getBitWidth() << ", 0x" << value.toString(16, false) << ")";
}
} // namespace wrax

using namespace wrax;
using namespace wrax_test;

namespace {

// Parses unsigned hexadecimal table text at the given width. A parse failure is recorded with the
// offending text, and zero is returned so that the caller can carry on without dereferencing an
// empty optional.
APInt hex(unsigned width, const char *text) {
  std::optional<APInt> value = APInt::fromString(width, text, 16);
  EXPECT_TRUE(value.has_value()) << text << " at width " << width;
  return value ? *value : APInt::getZero(width);
}

// Goes through the buffer overload because that one can turn upper case off; the result can then
// be compared directly with the lower-case text in the tables.
std::string lowerHex(const APInt &value) {
  SmallVector<char, 64> text;
  value.toString(text, 16, /*isSigned=*/false, /*formatAsCLiteral=*/false, /*upperCase=*/false);
  return std::string(text.data(), text.size());
}

// Gives a mask of the low width bits, for example 255 for width 8. Width 64 needs its own branch
// because shifting a 64-bit value by 64 is undefined.
uint64_t lowMask(unsigned width) { return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1; }

// Moves the sign bit of a width-bit value up to bit 63, then shifts back arithmetically so that
// copies of it fill the upper bits. For 0x80 at width 8 the shift is 56 and the result is -128.
// Width must not exceed 64, and zero returns early because it would ask for a shift by 64.
int64_t signExtend(uint64_t value, unsigned width) {
  if (width == 0) return 0;
  unsigned shift = 64 - width;
  return static_cast<int64_t>(value << shift) >> shift;
}

// Runs each table row through the plain, combined, overflow-reporting, saturating and comparing
// forms of an operation, so all of them are held to one set of expected values.
TEST(APIntTest, BinaryOperationsFollowTheTable) {
  for (const BinaryCase &c : kBinaryCases) {
    // All rows share the same assertion lines, so the trace is what tells which row failed.
    SCOPED_TRACE(testing::Message() << "width " << c.width << " a=" << c.a << " b=" << c.b);
    APInt a = hex(c.width, c.a), b = hex(c.width, c.b);
    EXPECT_EQ(a + b, hex(c.width, c.add));
    EXPECT_EQ(a - b, hex(c.width, c.sub));
    EXPECT_EQ(a * b, hex(c.width, c.mul));
    EXPECT_EQ(a.udiv(b), hex(c.width, c.udiv));
    EXPECT_EQ(a.urem(b), hex(c.width, c.urem));
    EXPECT_EQ(a.sdiv(b), hex(c.width, c.sdiv));
    EXPECT_EQ(a.srem(b), hex(c.width, c.srem));

    // Both outputs start as default values, which are one bit wide, so the call has to give them
    // the operands' width as well as the right bits.
    APInt quotient, remainder;
    APInt::udivrem(a, b, quotient, remainder);
    EXPECT_EQ(quotient, hex(c.width, c.udiv));
    EXPECT_EQ(remainder, hex(c.width, c.urem));
    // The same two objects are passed again and still hold the unsigned results, so this also
    // covers overwriting outputs that are already in use.
    APInt::sdivrem(a, b, quotient, remainder);
    EXPECT_EQ(quotient, hex(c.width, c.sdiv));
    EXPECT_EQ(remainder, hex(c.width, c.srem));

    // The compound forms agree with the binary operators.
    APInt accumulated = a;
    // With a=3 and b=5 at 8 bits the steps give 8, then 40, then 37, which matches (3+5)*5-3. All
    // steps wrap at the width, so the comparison holds for overflowing rows too.
    accumulated += b;
    accumulated *= b;
    accumulated -= a;
    EXPECT_EQ(accumulated, (a + b) * b - a);

    // One flag is reused by all the calls below. Each call has to write it both when it overflows
    // and when it does not, or a leftover true from the previous call would fail the next check.
    bool overflow = false;
    EXPECT_EQ(a.uadd_ov(b, overflow), hex(c.width, c.add));
    EXPECT_EQ(overflow, c.uaddOverflow);
    EXPECT_EQ(a.sadd_ov(b, overflow), hex(c.width, c.add));
    EXPECT_EQ(overflow, c.saddOverflow);
    EXPECT_EQ(a.usub_ov(b, overflow), hex(c.width, c.sub));
    EXPECT_EQ(overflow, c.usubOverflow);
    EXPECT_EQ(a.ssub_ov(b, overflow), hex(c.width, c.sub));
    EXPECT_EQ(overflow, c.ssubOverflow);
    EXPECT_EQ(a.umul_ov(b, overflow), hex(c.width, c.mul));
    EXPECT_EQ(overflow, c.umulOverflow);
    EXPECT_EQ(a.smul_ov(b, overflow), hex(c.width, c.mul));
    EXPECT_EQ(overflow, c.smulOverflow);
    EXPECT_EQ(a.sdiv_ov(b, overflow), hex(c.width, c.sdiv));
    EXPECT_EQ(overflow, c.sdivOverflow);

    // Saturating forms clamp exactly when the overflow form reports overflow.
    EXPECT_EQ(a.uadd_sat(b), c.uaddOverflow ? APInt::getMaxValue(c.width) : a + b);
    // An unsigned difference can only leave the range below zero, so the clamp is zero here and
    // not the maximum value.
    EXPECT_EQ(a.usub_sat(b), c.usubOverflow ? APInt::getZero(c.width) : a - b);
    EXPECT_EQ(a.umul_sat(b), c.umulOverflow ? APInt::getMaxValue(c.width) : a * b);
    // The sign of the left operand picks the limit for both addition and subtraction. A sum
    // overflows only when both signs agree, and a difference only when they differ, and in both
    // cases the true result lies on a's side. At 8 bits, 100+100 clamps to 127 and -100-100 clamps
    // to -128.
    APInt signedLimit = a.isNegative() ? APInt::getSignedMinValue(c.width) : APInt::getSignedMaxValue(c.width);
    EXPECT_EQ(a.sadd_sat(b), c.saddOverflow ? signedLimit : a + b);
    EXPECT_EQ(a.ssub_sat(b), c.ssubOverflow ? signedLimit : a - b);
    // A product that overflows is negative exactly when the operand signs differ, so looking at a
    // alone is not enough: -100*2 clamps to -128, but -100*-2 clamps to 127.
    APInt productLimit = a.isNegative() != b.isNegative() ? APInt::getSignedMinValue(c.width)
                                                          : APInt::getSignedMaxValue(c.width);
    EXPECT_EQ(a.smul_sat(b), c.smulOverflow ? productLimit : a * b);

    // The result is tested for equality with the table, so its exact value matters and not just
    // its sign.
    EXPECT_EQ(a.compare(b), c.unsignedOrder);
    EXPECT_EQ(a.compareSigned(b), c.signedOrder);
    EXPECT_EQ(a.ult(b), c.unsignedOrder < 0);
    EXPECT_EQ(a.ule(b), c.unsignedOrder <= 0);
    EXPECT_EQ(a.ugt(b), c.unsignedOrder > 0);
    EXPECT_EQ(a.uge(b), c.unsignedOrder >= 0);
    EXPECT_EQ(a.slt(b), c.signedOrder < 0);
    EXPECT_EQ(a.sle(b), c.signedOrder <= 0);
    EXPECT_EQ(a.sgt(b), c.signedOrder > 0);
    EXPECT_EQ(a.sge(b), c.signedOrder >= 0);
    EXPECT_EQ(a.eq(b), c.unsignedOrder == 0);
    EXPECT_EQ(a.ne(b), c.unsignedOrder != 0);
    EXPECT_EQ(a == b, c.unsignedOrder == 0);
    EXPECT_EQ(a != b, c.unsignedOrder != 0);
    // The 64-bit overloads agree whenever the right operand fits in them.
    if (b.getActiveBits() <= 64) {
      // The guard above keeps getZExtValue from dropping high bits, which would compare a with a
      // different number than b.
      uint64_t rhs = b.getZExtValue();
      EXPECT_EQ(a.ult(rhs), c.unsignedOrder < 0);
      EXPECT_EQ(a.ule(rhs), c.unsignedOrder <= 0);
      EXPECT_EQ(a.ugt(rhs), c.unsignedOrder > 0);
      EXPECT_EQ(a.uge(rhs), c.unsignedOrder >= 0);
      EXPECT_EQ(a == rhs, c.unsignedOrder == 0);
    }
    // The signed overloads need a different guard from the unsigned ones. At 128 bits, -1 has 128
    // active bits but only one significant bit, so it is skipped above and still tested here.
    if (b.getSignificantBits() <= 64) {
      int64_t rhs = b.getSExtValue();
      EXPECT_EQ(a.slt(rhs), c.signedOrder < 0);
      EXPECT_EQ(a.sle(rhs), c.signedOrder <= 0);
      EXPECT_EQ(a.sgt(rhs), c.signedOrder > 0);
      EXPECT_EQ(a.sge(rhs), c.signedOrder >= 0);
    }

    // When the operands are equal it makes no difference which one is returned, so the ties in
    // these four checks do not fix a choice of operand.
    EXPECT_EQ(APIntOps::umin(a, b), c.unsignedOrder <= 0 ? a : b);
    EXPECT_EQ(APIntOps::umax(a, b), c.unsignedOrder >= 0 ? a : b);
    EXPECT_EQ(APIntOps::smin(a, b), c.signedOrder <= 0 ? a : b);
    EXPECT_EQ(APIntOps::smax(a, b), c.signedOrder >= 0 ? a : b);
  }
}

// Uses only the operands of each row and checks identities between operators, so no expected bit
// patterns are needed in the table.
TEST(APIntTest, BitwiseOperationsAtEveryTableWidth) {
  for (const BinaryCase &c : kBinaryCases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " a=" << c.a << " b=" << c.b);
    APInt a = hex(c.width, c.a), b = hex(c.width, c.b);
    // Splits the bits into those set in both operands and those set in exactly one. For 1100 and
    // 1010 that gives 1000 and 0110, which do not overlap and together make the union 1110.
    APInt both = a & b, either = a | b, exactlyOne = a ^ b;
    EXPECT_EQ(both | exactlyOne, either);
    EXPECT_EQ(both & exactlyOne, APInt::getZero(c.width));
    EXPECT_EQ(~(a & b), ~a | ~b);
    EXPECT_EQ(~~a, a);
    EXPECT_EQ((~a).popcount(), c.width - a.popcount());
    // Two's complement negation: 6 at 8 bits inverts to 0xf9, and adding one gives 0xfa, which is
    // -6. The sum in the next check then wraps to zero.
    EXPECT_EQ(-a, ~a + 1);
    EXPECT_EQ(a + (-a), APInt::getZero(c.width));
    EXPECT_EQ(both.isSubsetOf(a), true);
    EXPECT_EQ(a.intersects(b), !both.isZero());
  }
}

// Checks every shift with a plain integer amount and again with an APInt amount, and the in-place
// forms against the same expected values.
TEST(APIntTest, ShiftsAndRotationsFollowTheTable) {
  for (const ShiftCase &c : kShiftCases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " a=" << c.a << " amount=" << c.amount);
    APInt a = hex(c.width, c.a);
    EXPECT_EQ(a.shl(c.amount), hex(c.width, c.shl));
    EXPECT_EQ(a << c.amount, hex(c.width, c.shl));
    EXPECT_EQ(a.lshr(c.amount), hex(c.width, c.lshr));
    EXPECT_EQ(a.ashr(c.amount), hex(c.width, c.ashr));
    EXPECT_EQ(a.rotl(c.amount), hex(c.width, c.rotl));
    EXPECT_EQ(a.rotr(c.amount), hex(c.width, c.rotr));
    // Shift amounts given as APInts, including ones wider than the value.
    APInt amount(128, c.amount);
    EXPECT_EQ(a.shl(amount), hex(c.width, c.shl));
    EXPECT_EQ(a.lshr(amount), hex(c.width, c.lshr));
    EXPECT_EQ(a.ashr(amount), hex(c.width, c.ashr));
    EXPECT_EQ(a.rotl(amount), hex(c.width, c.rotl));
    EXPECT_EQ(a.rotr(amount), hex(c.width, c.rotr));

    // The in-place forms overwrite their operand, so it is set back to a before each one;
    // otherwise the shifts would add up.
    APInt inPlace = a;
    inPlace <<= c.amount;
    EXPECT_EQ(inPlace, hex(c.width, c.shl));
    inPlace = a;
    inPlace.lshrInPlace(c.amount);
    EXPECT_EQ(inPlace, hex(c.width, c.lshr));
    inPlace = a;
    inPlace.ashrInPlace(c.amount);
    EXPECT_EQ(inPlace, hex(c.width, c.ashr));

    bool overflow = false;
    APInt shifted = a.ushl_ov(c.amount, overflow);
    EXPECT_EQ(overflow, c.ushlOverflow);
    // The shifted bits are compared only when no overflow is reported. On overflow the test fixes
    // the flag alone and leaves the returned bits open.
    if (!overflow) {
      EXPECT_EQ(shifted, hex(c.width, c.shl));
    }
    shifted = a.sshl_ov(c.amount, overflow);
    EXPECT_EQ(overflow, c.sshlOverflow);
    if (!overflow) {
      EXPECT_EQ(shifted, hex(c.width, c.shl));
    }
    (void)a.ushl_ov(amount, overflow);
    EXPECT_EQ(overflow, c.ushlOverflow);
    (void)a.sshl_ov(amount, overflow);
    EXPECT_EQ(overflow, c.sshlOverflow);
    EXPECT_EQ(a.ushl_sat(amount), c.ushlOverflow ? APInt::getMaxValue(c.width) : hex(c.width, c.shl));
    // A left shift that overflows clamps towards the sign of the value being shifted: at 8 bits,
    // 64 shifted by 2 gives 127 and -64 shifted by 2 gives -128.
    APInt signedLimit = a.isNegative() ? APInt::getSignedMinValue(c.width) : APInt::getSignedMaxValue(c.width);
    EXPECT_EQ(a.sshl_sat(amount), c.sshlOverflow ? signedLimit : hex(c.width, c.shl));
  }
}

// Checks bit counts and printing against the table, then parses each printed form again to show
// that no bits are lost on the way.
TEST(APIntTest, CountsAndTextFollowTheTable) {
  for (const UnaryCase &c : kUnaryCases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " a=" << c.a);
    APInt a = hex(c.width, c.a);
    EXPECT_EQ(a.popcount(), c.popcount);
    EXPECT_EQ(a.countl_zero(), c.leadingZeros);
    EXPECT_EQ(a.countLeadingZeros(), c.leadingZeros);
    EXPECT_EQ(a.countr_zero(), c.trailingZeros);
    EXPECT_EQ(a.countTrailingZeros(), c.trailingZeros);
    EXPECT_EQ(a.getActiveBits(), c.activeBits);
    EXPECT_EQ(a.getSignificantBits(), c.significantBits);
    // Inverting turns leading and trailing zeros into ones, so the same table columns serve both
    // counts. For 0x0f at 8 bits, the four leading zeros become the four leading ones of 0xf0.
    EXPECT_EQ((~a).countl_one(), c.leadingZeros);
    EXPECT_EQ((~a).countr_one(), c.trailingZeros);

    EXPECT_EQ(a.toString(10, false), c.unsignedDecimal);
    EXPECT_EQ(a.toString(10, true), c.signedDecimal);
    EXPECT_EQ(a.toString(2, false), c.binary);
    EXPECT_EQ(a.toString(8, false), c.octal);
    EXPECT_EQ(a.toString(36, false), c.base36);
    // This comparison needs the operand text in the table to be in the form toString produces:
    // lower case and without leading zeros.
    EXPECT_EQ(lowerHex(a), c.a);

    std::string printed;
    raw_string_ostream os(printed);
    a.print(os, /*isSigned=*/true);
    os << ' ';
    a.print(os, /*isSigned=*/false);
    os << ' ' << a;
    // The last part comes from the stream operator, which has to print the signed reading.
    EXPECT_EQ(printed, std::string(c.signedDecimal) + " " + c.unsignedDecimal + " " + c.signedDecimal);

    // Every text form reads back to the same bits.
    struct Form { const char *text; uint8_t radix; } forms[] = {
        {c.unsignedDecimal, 10}, {c.signedDecimal, 10}, {c.binary, 2}, {c.octal, 8}, {c.a, 16}, {c.base36, 36}};
    for (const Form &form : forms) {
      std::optional<APInt> parsed = APInt::fromString(c.width, form.text, form.radix);
      // The assertion leaves the test on failure, so the dereference on the next line is never
      // reached with an empty optional.
      ASSERT_TRUE(parsed.has_value()) << form.text;
      EXPECT_EQ(*parsed, a) << form.text;
      EXPECT_EQ(APInt(c.width, form.text, form.radix), a) << form.text;
    }
    // Negative values print with a sign in every radix when asked to.
    if (a.isNegative()) {
      // This also holds for the signed minimum. Negating 0x80 at 8 bits gives 0x80 again, and its
      // unsigned text "80" is the right magnitude for "-80".
      EXPECT_EQ(a.toString(16, true), "-" + (-a).toString(16, false));
    }
  }
}

// Fixes the exact characters of prefixes, signs and letter case. The buffer is cleared between
// calls so that each check sees the text of one call only.
TEST(APIntTest, ToStringFormatsLiteralsAndCase) {
  APInt value(32, 0xbeef);
  SmallVector<char, 16> text;
  value.toString(text, 16, false, /*formatAsCLiteral=*/true);
  EXPECT_EQ(StringRef(text.data(), text.size()), "0xBEEF");
  text.clear();
  value.toString(text, 16, false, false, /*upperCase=*/false);
  EXPECT_EQ(StringRef(text.data(), text.size()), "beef");
  text.clear();
  APInt(8, 5).toString(text, 2, false, true);
  EXPECT_EQ(StringRef(text.data(), text.size()), "0b101");
  text.clear();
  // The octal prefix is a single leading zero, so 8 prints as "010". The value zero in the next
  // case must stay "0" and not become "00".
  APInt(8, 8).toString(text, 8, false, true);
  EXPECT_EQ(StringRef(text.data(), text.size()), "010");
  text.clear();
  APInt(8, 0).toString(text, 8, false, true);
  EXPECT_EQ(StringRef(text.data(), text.size()), "0");
  text.clear();
  // The sign goes in front of the prefix. The next two calls print the same bits, 0xf0, in
  // decimal: -16 when read as signed and 240 when read as unsigned.
  APInt(8, -16, true).toString(text, 16, true, true);
  EXPECT_EQ(StringRef(text.data(), text.size()), "-0x10");
  text.clear();
  APInt(8, -16, true).toStringSigned(text);
  EXPECT_EQ(StringRef(text.data(), text.size()), "-16");
  text.clear();
  APInt(8, -16, true).toStringUnsigned(text);
  EXPECT_EQ(StringRef(text.data(), text.size()), "240");
  // Long values: 2^200 - 1 and 10^60 in decimal.
  EXPECT_EQ(APInt::getAllOnes(200).toString(10, false),
            "1606938044258990275541962092341162602522202993782792835301375");
  // 10^60 needs 200 bits, so at width 256 the sign bit stays clear and the signed and unsigned
  // texts must be equal.
  std::optional<APInt> big = APInt::fromString(256, "1" + std::string(60, '0'), 10);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->toString(10, false), "1" + std::string(60, '0'));
  EXPECT_EQ(big->toString(10, true), "1" + std::string(60, '0'));
  EXPECT_EQ((-*big).toString(10, true), "-1" + std::string(60, '0'));
}

TEST(APIntTest, FromStringRejectsMalformedAndOversizedText) {
  // The ok field says whether parsing must succeed, and value holds the expected bits. Accepted
  // numbers run from the signed minimum to the unsigned maximum, so -128 to 255 at 8 bits and -1
  // to 1 at 1 bit. Signs need a digit after them, and spaces, a "0x" prefix and the radices 0 and
  // 3 are refused. Leading zeros do not count towards the range.
  struct Case { unsigned width; const char *text; uint8_t radix; bool ok; uint64_t value; } cases[] = {
      {8, "", 10, false, 0},       {8, "-", 10, false, 0},      {8, "+", 10, false, 0},
      {8, "12a", 10, false, 0},    {8, "0x10", 16, false, 0},   {8, "19", 8, false, 0},
      {8, "2", 2, false, 0},       {8, " 1", 10, false, 0},     {8, "1 ", 10, false, 0},
      {8, "--1", 10, false, 0},    {8, "10", 3, false, 0},      {8, "10", 0, false, 0},
      {8, "255", 10, true, 255},   {8, "256", 10, false, 0},    {8, "-128", 10, true, 0x80},
      {8, "-129", 10, false, 0},   {8, "+7", 10, true, 7},      {8, "-0", 10, true, 0},
      {8, "ff", 16, true, 0xff},   {8, "FF", 16, true, 0xff},   {8, "100", 16, false, 0},
      {8, "-80", 16, true, 0x80},  {8, "-81", 16, false, 0},    {1, "1", 10, true, 1},
      {1, "-1", 10, true, 1},      {1, "2", 10, false, 0},      {1, "-2", 10, false, 0},
      {64, "18446744073709551615", 10, true, ~uint64_t(0)},     {64, "18446744073709551616", 10, false, 0},
      {64, "-9223372036854775808", 10, true, uint64_t(1) << 63}, {64, "-9223372036854775809", 10, false, 0},
      {65, "18446744073709551616", 10, true, 0},                {8, "00000000000000000000000255", 10, true, 255},
      {8, "zz", 36, false, 0},     {16, "zz", 36, true, 35 * 36 + 35},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " radix " << int(c.radix) << " width " << c.width);
    std::optional<APInt> parsed = APInt::fromString(c.width, c.text, c.radix);
    ASSERT_EQ(parsed.has_value(), c.ok);
    // Wider rows are left out because their result may not fit in a uint64_t. The 65-bit row
    // parses 2^64, which is checked as a whole value after the loop.
    if (c.ok && c.width <= 64) {
      EXPECT_EQ(parsed->getZExtValue(), c.value);
    }
  }
  std::optional<APInt> wide = APInt::fromString(65, "18446744073709551616", 10);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, APInt::getOneBitSet(65, 64));
  // The unchecked constructor truncates what does not fit.
  EXPECT_EQ(APInt(8, "257", 10), APInt(8, 1));
  // The sign is applied in this constructor too, so -1 sets all eight bits.
  EXPECT_EQ(APInt(8, "-1", 10), APInt::getAllOnes(8));
}

TEST(APIntTest, NamedValuesAtSeveralWidths) {
  // The widths lie on both sides of the 64-bit word boundary. Width 1 is the extreme case: its
  // only bit is the sign bit, so the signed maximum is 0, the signed minimum is -1, and all ones
  // is also the value one.
  for (unsigned width : {1u, 7u, 8u, 32u, 63u, 64u, 65u, 128u, 200u}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    APInt zero = APInt::getZero(width), ones = APInt::getAllOnes(width);
    APInt smax = APInt::getSignedMaxValue(width), smin = APInt::getSignedMinValue(width);
    EXPECT_TRUE(zero.isZero());
    EXPECT_TRUE(zero.isMinValue());
    EXPECT_TRUE(APInt::getMinValue(width).isZero());
    EXPECT_TRUE(ones.isAllOnes());
    EXPECT_TRUE(ones.isMaxValue());
    EXPECT_EQ(APInt::getMaxValue(width), ones);
    EXPECT_EQ(ones.popcount(), width);
    EXPECT_TRUE(smax.isMaxSignedValue());
    EXPECT_TRUE(smin.isMinSignedValue());
    EXPECT_TRUE(smin.isSignMask());
    EXPECT_TRUE(smin.isNegative());
    EXPECT_EQ(smax + 1, smin);
    EXPECT_EQ(smin - 1, smax);
    EXPECT_EQ(ones + 1, zero);
    EXPECT_EQ(zero - 1, ones);
    // The signed minimum has no positive counterpart at its own width. At 8 bits, negating -128
    // gives 128, which wraps back to -128, and abs() behaves the same way.
    EXPECT_EQ(-smin, smin);
    EXPECT_EQ(smin.abs(), smin);
    EXPECT_EQ(APInt::getSignMask(width), smin);
    EXPECT_TRUE(ones.isNegative() && !ones.isNonNegative() && !ones.isStrictlyPositive());
    EXPECT_EQ(ones.getSExtValue(), -1);
    EXPECT_EQ(APInt(width, 1).isOne(), true);
    // At width 1 the value one has its sign bit set and therefore counts as negative.
    EXPECT_EQ(APInt(width, 1).isStrictlyPositive(), width > 1);
    EXPECT_EQ(ones.isOne(), width == 1);
    EXPECT_FALSE(zero.isPowerOf2());
    EXPECT_TRUE(smin.isPowerOf2());
    EXPECT_EQ(smin.logBase2(), width - 1);
    EXPECT_EQ(smin.exactLogBase2(), int(width - 1));
    EXPECT_EQ(ones.isPowerOf2(), width == 1);
    EXPECT_EQ(smax.isMaxSignedValue() && smax.isNonNegative(), true);
    EXPECT_EQ(smax.getActiveBits(), width - 1);
    EXPECT_EQ(smin.getSignificantBits(), width);
    EXPECT_EQ(ones.getSignificantBits(), 1u);
    // Significant bits include one sign bit, so zero still needs one, while its active bits are
    // zero.
    EXPECT_EQ(zero.getSignificantBits(), 1u);
    EXPECT_EQ(zero.getActiveBits(), 0u);

    // Covers the lowest, a middle and the top bit. At width 1 all three are bit 0.
    for (unsigned bit : {0u, width / 2, width - 1}) {
      APInt one = APInt::getOneBitSet(width, bit);
      EXPECT_TRUE(one.isPowerOf2());
      EXPECT_EQ(one.logBase2(), bit);
      EXPECT_EQ(one.countr_zero(), bit);
      EXPECT_TRUE(one[bit]);
      EXPECT_TRUE(one.getBit(bit));
      APInt low = APInt::getLowBitsSet(width, bit + 1);
      EXPECT_EQ(low.popcount(), bit + 1);
      EXPECT_EQ(low, (one << 1) - 1); // wraps to all ones for the top bit
      EXPECT_TRUE(low.isMask(bit + 1));
      EXPECT_TRUE(low.isMask());
      // Ones filling the top of a value are the negative of a power of two. At width 8 and bit 2
      // the value is 0xe0, which is -32, and with every bit set it is -1, the negative of 2^0.
      APInt high = APInt::getHighBitsSet(width, bit + 1);
      EXPECT_EQ(high.popcount(), bit + 1);
      EXPECT_EQ(high.countl_one(), bit + 1);
      EXPECT_TRUE(high.isShiftedMask());
      EXPECT_EQ(high.isNegatedPowerOf2(), true);
    }
  }
}

// Each step in the loop starts from the value left by the one before it, so the order of the edits
// matters and a new step has to leave the state the next one expects.
TEST(APIntTest, SingleBitEditing) {
  for (unsigned width : {1u, 8u, 64u, 65u, 200u}) {
    APInt value = APInt::getZero(width);
    value.setBit(width - 1);
    EXPECT_TRUE(value.isSignMask());
    value.clearBit(width - 1);
    EXPECT_TRUE(value.isZero());
    value.flipBit(0);
    EXPECT_TRUE(value.isOne());
    value.setBitVal(0, false);
    EXPECT_TRUE(value.isZero());
    value.setAllBits();
    EXPECT_TRUE(value.isAllOnes());
    value.clearSignBit();
    EXPECT_TRUE(value.isMaxSignedValue());
    // Starting from the signed maximum, setting the sign bit makes every bit one, which is why the
    // flip that follows must give zero.
    value.setSignBit();
    value.flipAllBits();
    EXPECT_TRUE(value.isZero());
    value.setBits(0, width);
    EXPECT_TRUE(value.isAllOnes());
    value.clearAllBits();
    value.setHighBits(1);
    EXPECT_TRUE(value.isSignMask());
    // A count equal to the full width must work as well as a smaller one. Clearing all but one of
    // the bits then leaves just the top bit; at width 1 that clears nothing.
    value.setLowBits(width);
    value.clearLowBits(width - 1);
    EXPECT_TRUE(value.isSignMask());
    value.setAllBits();
    value.clearHighBits(width);
    EXPECT_TRUE(value.isZero());
  }
  APInt value = APInt::getZero(130);
  // The end position is excluded, so bits 60 to 69 are set. The run crosses the word boundary at
  // bit 64 and leaves 130-70=60 zeros above it.
  value.setBits(60, 70);
  EXPECT_EQ(value.popcount(), 10u);
  EXPECT_EQ(value.countr_zero(), 60u);
  EXPECT_EQ(value.countl_zero(), 60u);
  // Bit 59 is clear and bits 60 to 69 are set, so the 12 bits read from position 59 are ten ones
  // shifted up by one, 0x7fe.
  EXPECT_EQ(value.extractBitsAsZExtValue(12, 59), 0x7feu);
  // Bits 122 to 129 are the top eight of the 130, so getHiBits(8) below must return the same 0xa5,
  // moved down to bit 0.
  value.insertBits(APInt(8, 0xa5), 122);
  EXPECT_EQ(value.extractBits(8, 122), APInt(8, 0xa5));
  EXPECT_EQ(value.getHiBits(8), APInt(130, 0xa5));
  EXPECT_EQ(value.getLoBits(64), APInt::getBitsSet(130, 60, 64));
  // The value that concat is called on becomes the high part. In the next check the repeated
  // pattern 0x5a5a5a is cut to 20 bits, which leaves 0xa5a5a.
  EXPECT_EQ(APInt(8, 0xab).concat(APInt(4, 0xc)), APInt(12, 0xabc));
  EXPECT_EQ(APInt::getSplat(20, APInt(8, 0x5a)), APInt(20, 0xa5a5a));
}

TEST(APIntTest, WidthChanges) {
  // Each row gives a value with its zero-extended and sign-extended forms at the wider width. The
  // difference shows when the top bit is set: 0x4000000000000000 at 63 bits is negative, so
  // extending it to 64 bits gives 0xc000000000000000.
  struct Case { unsigned from; const char *value; unsigned to; const char *zext, *sext; } cases[] = {
      {1, "1", 8, "1", "ff"},
      {1, "0", 65, "0", "0"},
      {1, "1", 65, "1", "1ffffffffffffffff"},
      {7, "40", 64, "40", "ffffffffffffffc0"},
      {8, "7f", 200, "7f", "7f"},
      {8, "80", 128, "80", "ffffffffffffffffffffffffffffff80"},
      {63, "4000000000000000", 64, "4000000000000000", "c000000000000000"},
      {64, "8000000000000000", 65, "8000000000000000", "18000000000000000"},
      {65, "10000000000000000", 128, "10000000000000000", "ffffffffffffffff0000000000000000"},
      {128, "ffffffffffffffffffffffffffffffff", 200, "ffffffffffffffffffffffffffffffff",
       "ffffffffffffffffffffffffffffffffffffffffffffffffff"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " of " << c.value);
    APInt value = hex(c.from, c.value);
    APInt zext = value.zext(c.to), sext = value.sext(c.to);
    EXPECT_EQ(zext, hex(c.to, c.zext));
    EXPECT_EQ(sext, hex(c.to, c.sext));
    EXPECT_EQ(value.zextOrTrunc(c.to), zext);
    EXPECT_EQ(value.sextOrTrunc(c.to), sext);
    // Truncating back recovers the original.
    EXPECT_EQ(zext.trunc(c.from), value);
    EXPECT_EQ(sext.trunc(c.from), value);
    EXPECT_EQ(sext.zextOrTrunc(c.from), value);
    EXPECT_EQ(sext.sextOrTrunc(c.from), value);
    EXPECT_EQ(value.zextOrTrunc(c.from), value);
    EXPECT_EQ(sext.getSignificantBits(), value.getSignificantBits());
    EXPECT_EQ(zext.getActiveBits(), value.getActiveBits());
    // Values of different widths are compared as unsigned numbers. The last check of this test
    // shows the limit: 0xff and 0xffff are both -1 when signed, yet they do not count as the same
    // value.
    EXPECT_TRUE(APInt::isSameValue(value, zext));
  }
  EXPECT_EQ(APInt(16, 0x1234).trunc(8), APInt(8, 0x34));
  EXPECT_EQ(APInt(200, 0x1234).trunc(1), APInt(1, 0));
  // Saturating truncation clamps where trunc would cut. 0x1234 is above both 255 and 127, so the
  // results are 0xff and 0x7f; -300 is below -128 and gives 0x80, while -100 fits and is kept.
  EXPECT_EQ(APInt(16, 0x1234).truncUSat(8), APInt(8, 0xff));
  EXPECT_EQ(APInt(16, 0x0034).truncUSat(8), APInt(8, 0x34));
  EXPECT_EQ(APInt(16, 0x1234).truncSSat(8), APInt(8, 0x7f));
  EXPECT_EQ(APInt(16, -300, true).truncSSat(8), APInt(8, 0x80));
  EXPECT_EQ(APInt(16, -100, true).truncSSat(8), APInt(8, -100, true));
  EXPECT_FALSE(APInt::isSameValue(APInt(8, 0xff), APInt(16, 0xffff)));
}

TEST(APIntTest, ConstructionFromWordsAndSigned64BitValues) {
  // The least significant word comes first. At 144 bits the third word contributes 16 bits, and
  // 0x9999 fits them exactly.
  uint64_t words[] = {0x1111222233334444ull, 0x5555666677778888ull, 0x9999ull};
  APInt value(144, words);
  EXPECT_EQ(value.getNumWords(), 3u);
  EXPECT_EQ(value.getRawData()[0], words[0]);
  EXPECT_EQ(value.getRawData()[2], 0x9999ull);
  // A 70-bit value needs two words, so the third word passed here must be ignored. The next check
  // shows that the second word keeps only its low six bits.
  EXPECT_EQ(APInt(70, 3, words), APInt(70, ArrayRef<uint64_t>(words, 2)));
  EXPECT_EQ(APInt(70, words).getRawData()[1], 0x5555666677778888ull & 0x3f);
  EXPECT_EQ(APInt(200, ArrayRef<uint64_t>()), APInt::getZero(200));
  // The third argument asks for sign extension, which makes this -2 across all 128 bits. Without
  // it, in the next check, the upper word stays zero.
  EXPECT_EQ(APInt(128, -2, true), APInt::getAllOnes(128) - 1);
  EXPECT_EQ(APInt(128, uint64_t(-2)), APInt(128, ~uint64_t(1)));
  EXPECT_EQ(APInt(8, 0x1ff), APInt(8, 0xff));
  EXPECT_EQ(APInt().getBitWidth(), 1u);

  // The 64-bit views: exact when they fit, the low 64 bits otherwise.
  APInt wide = APInt::getOneBitSet(100, 80) + 5;
  EXPECT_EQ(wide.getZExtValue(), 5u);
  EXPECT_FALSE(wide.tryZExtValue().has_value());
  EXPECT_FALSE(wide.trySExtValue().has_value());
  EXPECT_EQ(wide.getLimitedValue(), UINT64_MAX);
  EXPECT_EQ(wide.getLimitedValue(1000), 1000u);
  EXPECT_EQ(APInt(100, 7).getLimitedValue(1000), 7u);
  // All 100 bits of the range up to the sign are in use for -7, but it still fits in an int64_t,
  // so the signed accessor has to look at significant bits.
  EXPECT_EQ(APInt(100, -7, true).trySExtValue(), std::optional<int64_t>(-7));
  EXPECT_EQ(APInt(8, 0x80).getSExtValue(), -128);
  EXPECT_EQ(APInt(8, 0x80).getZExtValue(), 128u);
  EXPECT_EQ(APInt(8, 0x80).tryZExtValue(), std::optional<uint64_t>(128));

  // Copies and moves keep wide values independent.
  APInt copy = wide;
  copy += 1;
  EXPECT_NE(copy, wide);
  APInt moved = std::move(copy);
  EXPECT_EQ(moved, wide + 1);
  // Assigning to an object that has been moved from must bring it back to a usable value.
  copy = moved;
  EXPECT_EQ(copy, moved);
  // These assignments go from 100 bits to 8 and back, so they cover replacing a two-word value by
  // a one-word value and the reverse.
  copy = APInt(8, 3);
  EXPECT_EQ(copy.getBitWidth(), 8u);
  copy = wide;
  EXPECT_EQ(copy, wide);
  // Assigning a plain integer keeps the current width of 100 bits; only the value changes.
  copy = 9;
  EXPECT_EQ(copy, APInt(100, 9));
}

// Uses native 64-bit arithmetic as the reference for every width up to 64. Masking the wrapped
// 64-bit result is enough because the low bits of a sum, difference or product depend only on the
// low bits of the operands.
TEST(APIntTest, SmallWidthsMatchNativeArithmetic) {
  std::mt19937_64 rng(12345);
  for (unsigned width = 1; width <= 64; ++width) {
    uint64_t mask = lowMask(width);
    for (int i = 0; i < 40; ++i) {
      uint64_t x = rng() & mask, y = rng() & mask;
      if (i % 4 == 1) y >>= (rng() % width); // vary the magnitude of divisors
      APInt a(width, x), b(width, y);
      SCOPED_TRACE(testing::Message() << "width " << width << " x=" << x << " y=" << y);
      EXPECT_EQ((a + b).getZExtValue(), (x + y) & mask);
      EXPECT_EQ((a - b).getZExtValue(), (x - y) & mask);
      EXPECT_EQ((a * b).getZExtValue(), (x * y) & mask);
      // Native division by zero is undefined, so the expected results are written out: a quotient
      // of all ones and the dividend as remainder.
      EXPECT_EQ(a.udiv(b).getZExtValue(), y ? x / y : mask);
      EXPECT_EQ(a.urem(b).getZExtValue(), y ? x % y : x);
      int64_t sx = signExtend(x, width), sy = signExtend(y, width);
      // True for the signed minimum divided by -1, such as -128 / -1 at 8 bits. The quotient does
      // not fit, and at 64 bits the native division would be undefined, so this pair is skipped
      // here.
      bool signedOverflowDivision = sy == -1 && sx == signExtend(uint64_t(1) << (width - 1), width);
      if (sy != 0 && !signedOverflowDivision) {
        EXPECT_EQ(a.sdiv(b).getSExtValue(), signExtend(uint64_t(sx / sy), width));
        EXPECT_EQ(a.srem(b).getSExtValue(), sx % sy);
      }
      EXPECT_EQ(a.ult(b), x < y);
      EXPECT_EQ(a.slt(b), sx < sy);
      EXPECT_EQ(a.getSExtValue(), sx);
      // Amounts reach width+1, so shifts by the full width or more are included. The native side
      // must avoid such shifts: left and logical right shifts expect zero, and the arithmetic
      // shift is capped at width-1, which already leaves only copies of the sign.
      unsigned amount = unsigned(rng() % (width + 2));
      EXPECT_EQ(a.shl(amount).getZExtValue(), amount >= width ? 0 : (x << amount) & mask);
      EXPECT_EQ(a.lshr(amount).getZExtValue(), amount >= width ? 0 : x >> amount);
      EXPECT_EQ(a.ashr(amount).getSExtValue(), sx >> std::min(amount, width - 1));
    }
  }
}

#if defined(__SIZEOF_INT128__)
// The __extension__ keyword keeps GCC and Clang from warning about the non-standard 128-bit type
// in pedantic builds.
__extension__ typedef unsigned __int128 Native128;

// Splits the number into two words, low word first, which is the order the APInt constructor
// expects.
APInt fromNative128(unsigned width, Native128 value) {
  uint64_t words[2] = {uint64_t(value), uint64_t(value >> 64)};
  return APInt(width, words);
}

TEST(APIntTest, WidthsUpTo128MatchNativeArithmetic) {
  std::mt19937_64 rng(777);
  for (unsigned width = 65; width <= 128; ++width) {
    // Width 128 is handled apart because shifting a 128-bit value by 128 is undefined.
    Native128 mask = width == 128 ? ~Native128(0) : (Native128(1) << width) - 1;
    for (int i = 0; i < 25; ++i) {
      Native128 x = ((Native128(rng()) << 64) | rng()) & mask;
      Native128 y = ((Native128(rng()) << 64) | rng()) & mask;
      if (i % 3 == 1) y >>= (rng() % width);
      if (i % 5 == 2) y &= 0xffffffffu; // single-digit divisors take their own path
      APInt a = fromNative128(width, x), b = fromNative128(width, y);
      SCOPED_TRACE(testing::Message() << "width " << width << " a=" << a.toString(16, false)
                                      << " b=" << b.toString(16, false));
      EXPECT_EQ(a + b, fromNative128(width, (x + y) & mask));
      EXPECT_EQ(a - b, fromNative128(width, (x - y) & mask));
      EXPECT_EQ(a * b, fromNative128(width, (x * y) & mask));
      // Native division by zero is undefined, so a zero divisor is left out here; the test of
      // defined division results covers it.
      if (y != 0) {
        EXPECT_EQ(a.udiv(b), fromNative128(width, x / y));
        EXPECT_EQ(a.urem(b), fromNative128(width, x % y));
      }
      EXPECT_EQ(a.ult(b), x < y);
      // The amount stays below the width, so the native 128-bit shifts are always defined.
      unsigned amount = unsigned(rng() % width);
      EXPECT_EQ(a.shl(amount), fromNative128(width, (x << amount) & mask));
      EXPECT_EQ(a.lshr(amount), fromNative128(width, x >> amount));
      // The single-word overload returns a plain uint64_t. The first divisor fits in 32 bits,
      // while the second needs all 64.
      EXPECT_EQ(a.urem(uint64_t(1000000007)), uint64_t(x % 1000000007u));
      EXPECT_EQ(a.urem(uint64_t(0xfffffffffffffffbull)), uint64_t(x % 0xfffffffffffffffbull));
    }
  }
}
#endif

TEST(APIntTest, LongDivisionCornerCases) {
  // Dividend, divisor, quotient, remainder at 192 bits: estimates that need correcting, the
  // add-back step, and a product that must not be treated as signed.
  struct Case { const char *a, *b, *q, *r; } cases[] = {
      {"7fffffff800000000000000000000000", "800000000000000000000001", "fffffffe", "7fffffffffffffff00000002"},
      {"8000000000000000fffffffe00000000", "80000000000000000000ffff", "100000000", "fffeffff00000000"},
      {"7fff000080000000000000000000", "80000000000000000001", "fffe0000", "7fffffffffff00020000"},
      {"800000000000000000000003", "200000000000000000000001", "3", "200000000000000000000000"},
      {"70000000500007fff000080000000000000000000", "80000000000000000001", "e0000000a0000fffdffe4",
       "7ffffff5ffff0002001c"},
  };
  // In the fourth row the leading digits suggest 8/2=4, but four times the divisor ends in 4 and
  // exceeds the dividend, which ends in 3. The quotient must drop to 3, leaving
  // 0x200000000000000000000000.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a);
    APInt a = hex(192, c.a), b = hex(192, c.b);
    EXPECT_EQ(a.udiv(b), hex(192, c.q));
    EXPECT_EQ(a.urem(b), hex(192, c.r));
  }
}

// Checks division through its identities, since these widths are beyond any native type.
TEST(APIntTest, DivisionIdentitiesAtLargeWidths) {
  std::mt19937_64 rng(99);
  for (unsigned width : {200u, 1000u, 4096u, 1u << 16}) {
    unsigned numWords = APInt::getNumWords(width);
    // A 65536-bit value has 1024 words, so that width runs only three rounds.
    int rounds = width > 5000 ? 3 : 20;
    for (int i = 0; i < rounds; ++i) {
      SmallVector<uint64_t, 16> words(numWords), divisorWords(numWords, 0);
      for (uint64_t &w : words) w = rng();
      // The divisor gets between one and numWords random words and zeros above them, so short
      // divisors meet full-length dividends.
      unsigned divisorLength = 1 + unsigned(rng() % numWords);
      for (unsigned j = 0; j < divisorLength; ++j) divisorWords[j] = rng();
      if (i % 4 == 0) divisorWords[divisorLength - 1] |= uint64_t(1) << 63; // normalised top digit
      APInt a(width, words), b(width, divisorWords);
      if (b.isZero()) continue;
      APInt quotient, remainder;
      APInt::udivrem(a, b, quotient, remainder);
      EXPECT_TRUE(remainder.ult(b)) << "width " << width;
      EXPECT_EQ(quotient * b + remainder, a) << "width " << width;
      // Signed division: |r| < |b|, the remainder takes the dividend's sign, q*b + r == a.
      APInt::sdivrem(a, b, quotient, remainder);
      EXPECT_EQ(quotient * b + remainder, a) << "width " << width;
      EXPECT_TRUE(remainder.abs().ult(b.abs()) || b.isMinSignedValue());
      // A zero remainder carries no sign and is let through; any other remainder must have the
      // sign of the dividend.
      EXPECT_TRUE(remainder.isZero() || remainder.isNegative() == a.isNegative());
    }
  }
  // Multiplication undone by division when the product fits.
  APInt x = APInt::getOneBitSet(1u << 16, 30000) + 12345, y = APInt::getOneBitSet(1u << 16, 20000) - 1;
  // Starts as true so that the check below passes only if the call really clears it.
  bool overflow = true;
  APInt product = x.umul_ov(y, overflow);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(product.udiv(y), x);
  EXPECT_EQ(product.urem(x), APInt::getZero(1u << 16));
  EXPECT_EQ(product.getActiveBits(), 50000u); // just below 2^50000
}

TEST(APIntTest, DivisionByZeroAndSignedOverflowAreDefined) {
  for (unsigned width : {1u, 8u, 64u, 65u, 200u}) {
    // Gives a negative value that is not the minimum itself, for example -125 at 8 bits. At width
    // 1 nothing is added, because adding 3 would wrap the value to zero.
    APInt value = APInt::getSignedMinValue(width) + (width > 1 ? 3 : 0);
    APInt zero = APInt::getZero(width);
    // Dividing by zero gives an all-ones quotient and leaves the dividend as remainder, so q*b + r
    // == a still holds.
    EXPECT_EQ(value.udiv(zero), APInt::getAllOnes(width));
    EXPECT_EQ(value.urem(zero), value);
    EXPECT_EQ(value.sdiv(zero), APInt::getAllOnes(width));
    EXPECT_EQ(value.srem(zero), value);
    // The single-word form can return only 64 bits, so for wider values the expected remainder is
    // the low word.
    EXPECT_EQ(value.urem(uint64_t(0)), value.getZExtValue());
    bool overflow = false;
    (void)value.sdiv_ov(zero, overflow);
    EXPECT_TRUE(overflow);

    // At 8 bits, -128 / -1 would be 128, which wraps back to -128 with remainder zero and is
    // reported as overflow.
    APInt smin = APInt::getSignedMinValue(width), minusOne = APInt::getAllOnes(width);
    EXPECT_EQ(smin.sdiv(minusOne), smin);
    EXPECT_EQ(smin.srem(minusOne), zero);
    EXPECT_EQ(smin.sdiv_ov(minusOne, overflow), smin);
    EXPECT_TRUE(overflow);
  }
  EXPECT_EQ(APInt(8, 100).udiv(uint64_t(1000)), APInt(8, 0));
  EXPECT_EQ(APInt(8, 100).udiv(uint64_t(7)), APInt(8, 14));
  // Signed division rounds towards zero: -100/7 gives -14, and the remainder -2 takes the
  // dividend's sign.
  EXPECT_EQ(APInt(8, -100, true).sdiv(int64_t(7)), APInt(8, -14, true));
  EXPECT_EQ(APInt(8, -100, true).srem(int64_t(7)), -2);
  EXPECT_EQ(APInt(8, 100).urem(uint64_t(1000)), 100u);
}

TEST(APIntTest, IncrementsAndDecrementsCarryAcrossWords) {
  // The low word is all ones, so the increment has to carry into bit 64 and the decrement has to
  // borrow back from it.
  APInt value(130, ~uint64_t(0));
  ++value;
  EXPECT_EQ(value, APInt::getOneBitSet(130, 64));
  --value;
  EXPECT_EQ(value, APInt(130, ~uint64_t(0)));
  APInt ones = APInt::getAllOnes(130);
  // The postfix forms return the value from before the change, while the object itself wraps from
  // all ones to zero and back.
  EXPECT_TRUE((ones++).isAllOnes());
  EXPECT_TRUE(ones.isZero());
  EXPECT_TRUE((ones--).isZero());
  EXPECT_TRUE(ones.isAllOnes());
  // All ones is -1, so adding 2 gives 1, and subtracting 3 from that gives -2, which is one less
  // than all ones.
  ones += uint64_t(2);
  EXPECT_TRUE(ones.isOne());
  ones -= uint64_t(3);
  EXPECT_EQ(ones, APInt::getAllOnes(130) - 1);
  EXPECT_EQ(uint64_t(5) - APInt(130, 7), APInt(130, -2, true));
  EXPECT_EQ(APInt(130, 6) * uint64_t(7), APInt(130, 42));
}

TEST(APIntTest, RangeAnalysisHelpers) {
  EXPECT_EQ(APIntOps::GreatestCommonDivisor(APInt(64, 84), APInt(64, 36)), APInt(64, 12));
  EXPECT_EQ(APIntOps::GreatestCommonDivisor(APInt(64, 0), APInt(64, 36)), APInt(64, 36));
  // Returns the upper half of the double-width product: 200*200 is 40000, or 0x9c40, so the result
  // is 0x9c. In the signed case below, -6 is 0xfffa and its upper byte is 0xff.
  EXPECT_EQ(APIntOps::mulhu(APInt(8, 200), APInt(8, 200)), APInt(8, 40000 >> 8));
  EXPECT_EQ(APIntOps::mulhs(APInt(8, -2, true), APInt(8, 3)), APInt::getAllOnes(8));
  // This pair and the next have the same bits, since -6 is 250 when unsigned. The unsigned
  // distance is 247 and the signed one is 9.
  EXPECT_EQ(APIntOps::abdu(APInt(8, 3), APInt(8, 250)), APInt(8, 247));
  EXPECT_EQ(APIntOps::abds(APInt(8, 3), APInt(8, -6, true)), APInt(8, 9));
  EXPECT_EQ(APIntOps::RoundingUDivCeil(APInt(8, 7), APInt(8, 2)), APInt(8, 4));
  EXPECT_EQ(APIntOps::RoundingUDivCeil(APInt(8, 8), APInt(8, 2)), APInt(8, 4));
  // -7/2 is -3.5. Plain signed division cuts it to -3, so the floor form has to step down to -4,
  // while the ceiling form below gives -3.
  EXPECT_EQ(APIntOps::RoundingSDivFloor(APInt(8, -7, true), APInt(8, 2)), APInt(8, -4, true));
  EXPECT_EQ(APIntOps::RoundingSDivFloor(APInt(8, 7, true), APInt(8, 2)), APInt(8, 3));
  EXPECT_EQ(APIntOps::RoundingSDivCeil(APInt(8, -7, true), APInt(8, 2)), APInt(8, -3, true));
  EXPECT_EQ(APIntOps::RoundingSDivCeil(APInt(8, 7, true), APInt(8, 2)), APInt(8, 4));
  EXPECT_EQ(APInt(8, 1).ceilLogBase2(), 0u);
  EXPECT_EQ(APInt(8, 5).ceilLogBase2(), 3u);
  EXPECT_EQ(APInt(8, 8).ceilLogBase2(), 3u);
  // A value that is not a power of two is reported as -1, which is why the result is signed.
  EXPECT_EQ(APInt(8, 6).exactLogBase2(), -1);
  // 0x38 is 111000, one unbroken run of ones, while 0x29 is 101001 and has gaps.
  EXPECT_TRUE(APInt(8, 0x38).isShiftedMask());
  EXPECT_FALSE(APInt(8, 0x29).isShiftedMask());
  EXPECT_TRUE(APInt(8, 0x7f).isIntN(7));
  EXPECT_FALSE(APInt(8, 0x80).isIntN(7));
  // Seven signed bits hold -64 to 63, so -64 is the last value that fits.
  EXPECT_TRUE(APInt(8, -64, true).isSignedIntN(7));
  EXPECT_FALSE(APInt(8, -65, true).isSignedIntN(7));
  // 0xf8 is -8, the negative of a power of two; 0xf9 is -7 and is not.
  EXPECT_TRUE(APInt(8, 0xf8).isNegatedPowerOf2());
  EXPECT_FALSE(APInt(8, 0xf9).isNegatedPowerOf2());
}

TEST(APIntTest, HashingFollowsValueAndWidth) {
  EXPECT_EQ(hash_value(APInt(200, 12345)), hash_value(APInt(200, 12345)));
  // Equal values must hash alike however they were built, here from a named constant and from a
  // sign-extended -1.
  EXPECT_EQ(hash_value(APInt::getAllOnes(77)), hash_value(APInt(77, -1, true)));
  std::unordered_set<size_t> hashes;
  for (unsigned width : {8u, 16u, 64u, 65u, 128u})
    for (uint64_t value : {0ull, 1ull, 2ull, 255ull})
      hashes.insert(hash_value(APInt(width, value)));
  // Five widths times four values give 20 hashes that must all differ. If only the number were
  // hashed, just four would remain.
  EXPECT_EQ(hashes.size(), 20u); // width is part of the value
}

TEST(APIntTest, SmallWidthsStayInline) {
  // A value of at most 64 bits keeps its word inside the object.
  APInt value(64, 42);
  const void *object = &value;
  const void *data = value.getRawData();
  // The word's address must fall between the start of the object and its end, which shows that it
  // is not stored elsewhere. From 65 bits on, needsCleanup() has to report true.
  EXPECT_GE(static_cast<const char *>(data), static_cast<const char *>(object));
  EXPECT_LT(static_cast<const char *>(data), static_cast<const char *>(object) + sizeof(APInt));
  EXPECT_FALSE(value.needsCleanup());
  EXPECT_TRUE(APInt(65, 0).needsCleanup());
}

} // namespace
