/*
 * Pairs an APInt with a signedness flag and checks that the flag, not the bits, decides what the
 * number means. The first test sends equal 8-bit patterns through comparison, arithmetic, widening
 * and printing under both flags. The second orders values of different widths and flags by their
 * mathematical value, and the third parses decimal text and checks the width and flag picked for
 * it. The tests share no state.
 */
#include "wrax/ADT/APSInt.h"

#include "wrax/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace wrax;

namespace {

TEST(APSIntTest, SignednessDrivesComparisonDivisionAndPrinting) {
  APSInt minusOne(APInt::getAllOnes(8), /*isUnsigned=*/false);
  // These are the same eight one bits as minusOne, which reads as -1; with the unsigned flag they
  // read as 255.
  APSInt max(APInt::getAllOnes(8), /*isUnsigned=*/true);
  APSInt one(APInt(8, 1), false), oneUnsigned(APInt(8, 1), true);
  EXPECT_TRUE(minusOne < one);
  EXPECT_TRUE(max > oneUnsigned);
  EXPECT_TRUE(minusOne.isNegative());
  EXPECT_FALSE(max.isNegative());
  EXPECT_EQ(minusOne.getExtValue(), -1);
  EXPECT_EQ(max.getExtValue(), 255);
  EXPECT_EQ(minusOne.toString(), "-1");
  EXPECT_EQ(max.toString(), "255");
  EXPECT_EQ(max.toString(16), "FF");
  // Signed division truncates toward zero, so -1 / 2 is 0, while the arithmetic shift below keeps
  // -1 at -1.
  EXPECT_EQ((minusOne / APSInt(APInt(8, 2), false)).getExtValue(), 0);
  EXPECT_EQ((max / APSInt(APInt(8, 2), true)).getExtValue(), 127);
  // The remainder takes the sign of the dividend: -7 is -3 * 2 - 1.
  EXPECT_EQ((APSInt(APInt(8, -7, true), false) % APSInt(APInt(8, 2), false)).getExtValue(), -1);
  EXPECT_EQ((minusOne >> 1).getExtValue(), -1);
  EXPECT_EQ((max >> 1).getExtValue(), 127);
  EXPECT_EQ(minusOne.extend(16).getExtValue(), -1);
  EXPECT_EQ(max.extend(16).getExtValue(), 255);
  EXPECT_EQ(max.extOrTrunc(4).getExtValue(), 15);
  EXPECT_TRUE(max.trunc(4).isUnsigned());
  EXPECT_EQ((one + one).getExtValue(), 2);
  EXPECT_EQ((-one).getExtValue(), -1);

  std::string printed;
  raw_string_ostream os(printed);
  os << minusOne << " " << max;
  EXPECT_EQ(printed, "-1 255");
}

TEST(APSIntTest, CompareValuesAcrossWidthsAndSignedness) {
  // The order field is the sign of a compared with b. The loop also swaps the operands and expects
  // the negated order, so one row covers both directions.
  struct Case { APSInt a, b; int order; } cases[] = {
      {APSInt(APInt::getAllOnes(8), false), APSInt(APInt::getAllOnes(8), true), -1}, // -1 < 255
      {APSInt(APInt(8, 5), true), APSInt(APInt(64, 5), false), 0},
      {APSInt(APInt(64, -3, true), false), APSInt(APInt(8, 0), true), -1},
      {APSInt(APInt::getAllOnes(64), true), APSInt(APInt::getSignedMaxValue(128), false), -1},
      {APSInt(APInt::getAllOnes(64), true), APSInt(APInt::getAllOnes(128), false), 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(APSInt::compareValues(c.a, c.b), c.order);
    EXPECT_EQ(APSInt::compareValues(c.b, c.a), -c.order);
    EXPECT_EQ(APSInt::isSameValue(c.a, c.b), c.order == 0);
  }
  EXPECT_TRUE(APSInt::get(-5) == -5);
  EXPECT_EQ(APSInt::getUnsigned(7).getExtValue(), 7);
  EXPECT_EQ(APSInt::getMaxValue(8, false).getExtValue(), 127);
  EXPECT_EQ(APSInt::getMinValue(8, false).getExtValue(), -128);
  EXPECT_EQ(APSInt::getMaxValue(8, true).getExtValue(), 255);
  // 2^64 - 1 does not fit int64_t, so there is no value; the same bits read as signed are -1 and
  // do fit.
  EXPECT_FALSE(APSInt(APInt::getAllOnes(64), true).tryExtValue().has_value());
  EXPECT_EQ(APSInt(APInt::getAllOnes(64), false).tryExtValue(), std::optional<int64_t>(-1));
}

TEST(APSIntTest, FromStringPicksTheFewestBits) {
  struct Case { const char *text; bool ok; unsigned width; bool isUnsigned; int64_t value; } cases[] = {
      {"0", true, 1, true, 0},       {"255", true, 8, true, 255},     {"256", true, 9, true, 256},
      {"-1", true, 1, false, -1},    {"-128", true, 8, false, -128}, {"-129", true, 9, false, -129},
      {"", false, 0, false, 0},      {"12x", false, 0, false, 0},    {"-", false, 0, false, 0},
  };
  for (const Case &c : cases) {
    std::optional<APSInt> parsed = APSInt::fromString(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    // A failed parse holds no value, so the dereferences below must not be reached.
    if (!c.ok) continue;
    EXPECT_EQ(parsed->getBitWidth(), c.width) << c.text;
    EXPECT_EQ(parsed->isUnsigned(), c.isUnsigned) << c.text;
    EXPECT_EQ(parsed->getExtValue(), c.value) << c.text;
  }
  std::optional<APSInt> big = APSInt::fromString("340282366920938463463374607431768211456"); // 2^128
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->getBitWidth(), 129u);
  EXPECT_TRUE(big->isPowerOf2());
}

} // namespace
