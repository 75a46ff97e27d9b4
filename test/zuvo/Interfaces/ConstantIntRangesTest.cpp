/*
 * Checks the arithmetic of ConstantIntRanges, which holds an unsigned and a signed interval over
 * the same bit width. A range is mostly built from one pair of bounds, and the tests compare the
 * pair derived from it with numbers worked out by hand. A table drives the unsigned-to-signed
 * direction as a parameterised suite, while a loop inside one test covers the opposite direction.
 * The remaining tests combine ranges, ask for a constant value, print and compare. Derived bounds
 * depend on the width, so each expected value is built at the width of the range under test.
 */
#include "zuvo/Interfaces/ConstantIntRanges.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo {
namespace {

APInt u(unsigned width, uint64_t value) { return APInt(width, value); }
// The signed flag makes APInt read the 64 bits as two's complement, so s(8, -56) has the same bits
// as u(8, 200).
APInt s(unsigned width, int64_t value) { return APInt(width, uint64_t(value), true); }

std::string text(const ConstantIntRanges &range) {
  std::string result;
  raw_string_ostream os(result);
  range.print(os);
  return result;
}

// One row for FromUnsignedTest. The name ends up in the test's name, so rows must stay distinct
// after punctuation and spaces have become underscores.
struct UnsignedCase {
  const char *name;
  unsigned width;
  uint64_t umin, umax;
  // The expected signed interval, as signed numbers.
  int64_t smin, smax;
};

// The signed interval copies the unsigned one while it stays on one side of the sign boundary,
// and becomes the whole signed range when it crosses it.
const UnsignedCase kUnsignedCases[] = {
    {"small", 64, 0, 127, 0, 127},
    {"singleton", 64, 256, 256, 256, 256},
    {"below the sign bit", 64, 0, 0x7FFFFFFFFFFFFFFF, 0, INT64_MAX},
    {"crossing the sign bit", 64, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, INT64_MIN, INT64_MAX},
    {"whole unsigned range", 64, 0, UINT64_MAX, INT64_MIN, INT64_MAX},
    {"upper half only", 64, 0x8000000000000000, UINT64_MAX, INT64_MIN, -1},
    {"thread id default", 64, 0, 0xFFFFFFFE, 0, 0xFFFFFFFE},
    {"product of two 32-bit sizes", 64, 0, 0xFFFFFFFE00000000, INT64_MIN, INT64_MAX},
    {"minimum above maximum, same half", 64, 1, 0, 0, 1},
    {"minimum above maximum, upper half", 64, UINT64_MAX, 0x8000000000000000, INT64_MIN, -1},
    {"minimum above maximum, both halves", 64, UINT64_MAX, 0, INT64_MIN, INT64_MAX},
    {"narrow crossing", 8, 100, 200, -128, 127},
    {"narrow upper half", 8, 200, 255, -56, -1},
    {"one bit", 1, 0, 1, -1, 0},
    {"one bit zero", 1, 0, 0, 0, 0},
};

class FromUnsignedTest : public ::testing::TestWithParam<UnsignedCase> {};

// With 8 bits, 100 has a clear sign bit and 200 a set one, so [100, 200] yields the signed range
// [-128, 127]. For [200, 255] both bits are set and the same patterns read as [-56, -1]. Rows
// whose minimum exceeds the maximum show that the unsigned pair is kept as given while the signed
// pair comes out ordered: 1 and 0 give [0, 1].
TEST_P(FromUnsignedTest, KeepsTheUnsignedPairAndDerivesTheSignedOne) {
  const UnsignedCase &c = GetParam();
  ConstantIntRanges range = ConstantIntRanges::fromUnsigned(u(c.width, c.umin), u(c.width, c.umax));
  EXPECT_EQ(range.getBitWidth(), c.width);
  EXPECT_EQ(range.umin(), u(c.width, c.umin));
  EXPECT_EQ(range.umax(), u(c.width, c.umax));
  EXPECT_EQ(range.smin(), s(c.width, c.smin)) << range.smin().toString(10, true);
  EXPECT_EQ(range.smax(), s(c.width, c.smax)) << range.smax().toString(10, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromUnsignedTest, ::testing::ValuesIn(kUnsignedCases),
                         [](const auto &info) {
                           // GoogleTest accepts letters, digits and underscores in a parameter
                           // name, so "one bit" becomes "one_bit".
                           std::string name = info.param.name;
                           // The cast matters because isalnum is undefined for negative values,
                           // which a plain char may hold.
                           for (char &ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

struct SignedCase {
  unsigned width;
  int64_t smin, smax;
  uint64_t umin, umax;
};

// The mirror of the unsigned rule: bounds of one sign map directly, so 8-bit [-128, -100] becomes
// [128, 156]. An interval holding both -1 and 0 contains both ends of the unsigned order, so [-5,
// 5] widens to everything.
TEST(ConstantIntRangesTest, FromSignedDerivesTheUnsignedPairAcrossZero) {
  const SignedCase cases[] = {
      {64, 0, 10, 0, 10},
      {64, -10, -1, uint64_t(-10), UINT64_MAX},
      {64, -1, 0, 0, UINT64_MAX},
      {64, INT64_MIN, INT64_MAX, 0, UINT64_MAX},
      {32, -5, 5, 0, 0xFFFFFFFF},
      {8, -128, -100, 128, 156},
  };
  for (const SignedCase &c : cases) {
    ConstantIntRanges range = ConstantIntRanges::fromSigned(s(c.width, c.smin), s(c.width, c.smax));
    EXPECT_EQ(range.smin(), s(c.width, c.smin));
    EXPECT_EQ(range.smax(), s(c.width, c.smax));
    EXPECT_EQ(range.umin(), u(c.width, c.umin)) << c.smin << " " << c.smax;
    EXPECT_EQ(range.umax(), u(c.width, c.umax)) << c.smin << " " << c.smax;
  }
}

TEST(ConstantIntRangesTest, RangeDispatchesOnSignedness) {
  // Taking the wrong branch would show: read as unsigned, -3 is 65533 and the pair would be kept
  // as [65533, 3].
  EXPECT_EQ(ConstantIntRanges::range(s(16, -3), s(16, 3), true), ConstantIntRanges::fromSigned(s(16, -3), s(16, 3)));
  EXPECT_EQ(ConstantIntRanges::range(u(16, 3), u(16, 0xFFFF), false),
            ConstantIntRanges::fromUnsigned(u(16, 3), u(16, 0xFFFF)));
}

TEST(ConstantIntRangesTest, MaxRangeAndConstantAtSeveralWidths) {
  // Widths above 64 need more than one 64-bit word, and width 1 is the smallest case, where the
  // full range still holds two values and so is no constant.
  for (unsigned width : {1u, 8u, 32u, 64u, 65u, 128u, 200u}) {
    ConstantIntRanges all = ConstantIntRanges::maxRange(width);
    EXPECT_TRUE(all.umin().isZero());
    EXPECT_TRUE(all.umax().isAllOnes());
    EXPECT_TRUE(all.smin().isMinSignedValue());
    EXPECT_TRUE(all.smax().isMaxSignedValue());
    EXPECT_FALSE(all.getConstantValue().has_value()) << width;

    // The smallest signed value has just its top bit set, so at 65 bits and above that bit lies
    // beyond the first 64-bit word.
    APInt value = APInt::getSignedMinValue(width);
    ConstantIntRanges single = ConstantIntRanges::constant(value);
    ASSERT_TRUE(single.getConstantValue().has_value());
    EXPECT_EQ(*single.getConstantValue(), value);
  }
}

TEST(ConstantIntRangesTest, UnionWidensAndIntersectionNarrowsEachPair) {
  ConstantIntRanges a = ConstantIntRanges::fromUnsigned(u(32, 10), u(32, 20));
  ConstantIntRanges b = ConstantIntRanges::fromUnsigned(u(32, 15), u(32, 40));
  EXPECT_EQ(a.rangeUnion(b), ConstantIntRanges::fromUnsigned(u(32, 10), u(32, 40)));
  EXPECT_EQ(a.intersection(b), ConstantIntRanges::fromUnsigned(u(32, 15), u(32, 20)));

  // Across the sign boundary the two pairs move independently.
  ConstantIntRanges negative = ConstantIntRanges::fromSigned(s(32, -4), s(32, -2));
  // As unsigned numbers -4 and -2 are 4294967292 and 4294967294, so the union is [10, 4294967294]
  // unsigned but [-4, 20] signed.
  ConstantIntRanges joined = a.rangeUnion(negative);
  EXPECT_EQ(joined.umin(), u(32, 10));
  EXPECT_EQ(joined.umax(), s(32, -2));
  EXPECT_EQ(joined.smin(), s(32, -4));
  EXPECT_EQ(joined.smax(), s(32, 20));

  // Disjoint ranges intersect to an empty one, kept as computed.
  ConstantIntRanges c = ConstantIntRanges::fromUnsigned(u(32, 50), u(32, 60));
  // The larger minimum is 50 and the smaller maximum is 20, which leaves the minimum above the
  // maximum.
  ConstantIntRanges empty = a.intersection(c);
  EXPECT_TRUE(empty.umin().ugt(empty.umax()));
}

TEST(ConstantIntRangesTest, ConstantValueFromEitherPair) {
  EXPECT_EQ(ConstantIntRanges::fromUnsigned(u(64, 7), u(64, 7)).getConstantValue(), u(64, 7));
  EXPECT_FALSE(ConstantIntRanges::fromUnsigned(u(64, 7), u(64, 8)).getConstantValue().has_value());
  // An unsigned pair that says little, with an exact signed one.
  ConstantIntRanges mixed(u(8, 0), u(8, 255), s(8, -1), s(8, -1));
  // The signed pair alone fixes the value here: -1, whose 8-bit pattern is 255.
  EXPECT_EQ(mixed.getConstantValue(), s(8, -1));
}

TEST(ConstantIntRangesTest, PrintsUnsignedThenSignedInDecimal) {
  EXPECT_EQ(text(ConstantIntRanges::fromUnsigned(u(64, 0), u(64, 1023))), "unsigned : [0, 1023] signed : [0, 1023]");
  EXPECT_EQ(text(ConstantIntRanges::maxRange(64)),
            "unsigned : [0, 18446744073709551615] signed : [-9223372036854775808, 9223372036854775807]");
  EXPECT_EQ(text(ConstantIntRanges::maxRange(128)),
            "unsigned : [0, 340282366920938463463374607431768211455] signed : "
            "[-170141183460469231731687303715884105728, 170141183460469231731687303715884105727]");
  // The printer shows bounds in stored order, so the reversed unsigned pair stays visible beside
  // its ordered signed one.
  EXPECT_EQ(text(ConstantIntRanges::fromUnsigned(u(8, 1), u(8, 0))), "unsigned : [1, 0] signed : [0, 1]");
}

TEST(ConstantIntRangesTest, EqualityComparesWidthAndAllBounds) {
  ConstantIntRanges a = ConstantIntRanges::fromUnsigned(u(32, 1), u(32, 2));
  EXPECT_EQ(a, ConstantIntRanges::fromUnsigned(u(32, 1), u(32, 2)));
  EXPECT_FALSE(a == ConstantIntRanges::fromUnsigned(u(64, 1), u(64, 2)));
  // Both unsigned bounds match here, so the differing signed minimum, 0 against 1, has to decide.
  EXPECT_FALSE(a == ConstantIntRanges(u(32, 1), u(32, 2), s(32, 0), s(32, 2)));
}

} // namespace
} // namespace zuvo
