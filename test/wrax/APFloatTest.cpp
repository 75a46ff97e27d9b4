/*
 * Checks floating-point values of several formats against fixed bit patterns, against the host's
 * own float and double, and against their own printed text. fromBits and bitsOf turn an integer
 * pattern into a value and back, and parseBits goes from text to a pattern, so most results are
 * compared as bits, where -0 differs from +0 and a single wrong rounding step shows. The tests
 * share only these helpers and the format references, and the random ones start from fixed seeds.
 * Within a test a value is sometimes reused, and there the order of the steps matters.
 */
#include "wrax/ADT/APFloat.h"

#include "APFloatTables.h"

#include "wrax/ADT/APSInt.h"
#include "wrax/ADT/SmallVector.h"
#include "wrax/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace wrax;
using namespace wrax_test;

namespace {

// Bound as references because tests tell formats apart by address, as in `semantics == &half` and
// the getSemantics check after a conversion; a copy would have another address.
const fltSemantics &half = APFloat::IEEEhalf();
const fltSemantics &bf16 = APFloat::BFloat();
const fltSemantics &single = APFloat::IEEEsingle();
const fltSemantics &dbl = APFloat::IEEEdouble();

uint64_t bitsOf(const APFloat &value) { return value.bitcastToAPInt().getZExtValue(); }

APFloat fromBits(const fltSemantics &semantics, uint64_t bits) {
  return APFloat(semantics, APInt(APFloat::getSizeInBits(semantics), bits));
}

// Text that fails to parse is reported here without ending the test. The all-ones result is wider
// than a 16- or 32-bit pattern and is a NaN pattern for dbl, so comparing it with the bits of a
// number fails too.
uint64_t parseBits(const fltSemantics &semantics, const char *text,
                   RoundingMode rounding = RoundingMode::NearestTiesToEven) {
  std::optional<APFloat> value = APFloat::fromString(semantics, text, rounding);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? bitsOf(*value) : ~uint64_t(0);
}

/// The significant digits of a printed value (the mantissa part, without leading zeros).
unsigned significantDigits(const std::string &text) {
  // Cutting at 'e' keeps exponent digits out of the count. "6.104e-05" leaves 6104 and counts 4;
  // "65500.0" leaves 655000 and counts 3 once the zeros at the end are dropped.
  std::string mantissa = text.substr(0, text.find('e'));
  std::string digits;
  for (char c : mantissa)
    if (c >= '0' && c <= '9') digits.push_back(c);
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  size_t last = digits.find_last_not_of('0');
  // Trailing zeros before the point are significant only as placeholders; count them out too.
  return unsigned(last - first + 1);
}

/// The printed form must suit the IR lexer: digits, a '.', digits, then an optional exponent.
bool isPlainFloatLiteral(const std::string &text) {
  size_t pos = text[0] == '-' ? 1 : 0;
  // Moves `p` past a run of digits and tells whether there was at least one, so "1." and ".5" both
  // fail. As `p` is a reference, `pos` ends on the first character after the run, ready for the
  // next check.
  auto digitsFrom = [&](size_t &p) {
    size_t start = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    return p > start;
  };
  if (!digitsFrom(pos) || pos >= text.size() || text[pos] != '.') return false;
  ++pos;
  if (!digitsFrom(pos)) return false;
  if (pos == text.size()) return true;
  // The exponent needs an explicit sign: "1.0e+16" passes, "1.0e16" does not.
  if (text[pos] != 'e' || pos + 1 >= text.size() || (text[pos + 1] != '+' && text[pos + 1] != '-')) return false;
  pos += 2;
  return digitsFrom(pos) && pos == text.size();
}

// Each format parses the text itself instead of narrowing a double, since rounding twice can end
// on a different neighbour than rounding once. The last check holds the constructor that takes
// text to the same result as fromString.
TEST(APFloatTest, DecimalTextRoundsCorrectlyInEveryFormat) {
  for (const DecimalCase &c : kDecimalCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseBits(half, c.text), c.half);
    EXPECT_EQ(parseBits(bf16, c.text), c.bfloat);
    EXPECT_EQ(parseBits(single, c.text), c.single);
    EXPECT_EQ(parseBits(dbl, c.text), c.dbl);
    EXPECT_EQ(bitsOf(APFloat(dbl, c.text)), c.dbl);
  }
}

TEST(APFloatTest, EveryHalfAndBFloatValueRoundTripsThroughShortestText) {
  for (const fltSemantics *semantics : {&half, &bf16}) {
    // With p bits of precision, ceil(1 + p * log10(2)) digits are enough to identify a value: 4.31
    // rounds up to 5 for half (p = 11), and 3.41 to 4 for bf16 (p = 8).
    unsigned maxDigits = semantics == &half ? 5 : 4;
    // Sixteen bits give 65536 patterns, few enough to try them all, including subnormals, both
    // zeros, infinities and NaNs.
    for (uint64_t bits = 0; bits < 0x10000; ++bits) {
      APFloat value = fromBits(*semantics, bits);
      std::string text = value.toString();
      std::optional<APFloat> back = APFloat::fromString(*semantics, text);
      ASSERT_TRUE(back.has_value()) << text;
      // The text need not carry a NaN's payload: "nan" reads as 0x7e00 in half, so 0x7e01 may come
      // back changed. Only the class and the sign are compared, and the exact check below is
      // skipped.
      if (value.isNaN()) {
        EXPECT_TRUE(back->isNaN()) << bits;
        EXPECT_EQ(back->isNegative(), value.isNegative());
        continue;
      }
      ASSERT_EQ(bitsOf(*back), bits) << semantics->name << " " << text;
      if (!value.isInfinity()) {
        EXPECT_TRUE(isPlainFloatLiteral(text)) << text;
        EXPECT_LE(significantDigits(text), maxDigits) << text;
      }
    }
  }
}

TEST(APFloatTest, ShortestTextForKnownValues) {
  // The text is the shortest that reads back to the same bits, not the exact value. Half 0x7bff is
  // 65504, yet "65500.0" is enough because the next value down is 65472. The rows also fix where
  // the notation changes: 0.0001 and 9999999999999998.0 are written out, while 1.0e-05 and 1.0e+16
  // take an exponent.
  struct Case { const fltSemantics *semantics; uint64_t bits; const char *text; } cases[] = {
      {&half, 0x3c00, "1.0"},         {&half, 0x2e66, "0.1"},       {&half, 0x7bff, "65500.0"},
      {&half, 0x0001, "6.0e-08"},     {&half, 0x0400, "6.104e-05"}, {&half, 0x3555, "0.3333"},
      {&half, 0xc500, "-5.0"},        {&half, 0x8000, "-0.0"},      {&half, 0x7c00, "inf"},
      {&half, 0xfc00, "-inf"},        {&half, 0x7e00, "nan"},       {&half, 0x3e00, "1.5"},
      {&bf16, 0x3f80, "1.0"},         {&bf16, 0x3dcd, "0.1"},    {&bf16, 0x7f7f, "3.39e+38"},
      {&bf16, 0x0001, "9.0e-41"},     {&bf16, 0x4049, "3.14"},     {&bf16, 0x4780, "65500.0"},
      {&single, 0x3dcccccd, "0.1"},   {&single, 0x7f7fffff, "3.4028235e+38"},
      {&single, 0x00000001, "1.0e-45"}, {&single, 0x4b800000, "16777216.0"},
      {&single, 0x5a0e1bca, "1.0e+16"}, {&single, 0x38d1b717, "0.0001"},
      {&single, 0x3727c5ac, "1.0e-05"},
      {&dbl, 0x3fb999999999999aull, "0.1"}, {&dbl, 0x3fd5555555555555ull, "0.3333333333333333"},
      {&dbl, 0x7fefffffffffffffull, "1.7976931348623157e+308"}, {&dbl, 0x0000000000000001ull, "5.0e-324"},
      {&dbl, 0x4341c37937e08000ull, "1.0e+16"}, {&dbl, 0x4341c37937e07fffull, "9999999999999998.0"},
      {&dbl, 0x3ff0000000000000ull, "1.0"}, {&dbl, 0x4059000000000000ull, "100.0"},
      {&dbl, 0xfff8000000000000ull, "-nan"},
  };
  for (const Case &c : cases) {
    APFloat value = fromBits(*c.semantics, c.bits);
    EXPECT_EQ(value.toString(), c.text) << c.semantics->name << " 0x" << std::hex << c.bits;
    SmallVector<char, 16> buffer;
    value.toString(buffer);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), c.text);
    std::string printed;
    raw_string_ostream os(printed);
    value.print(os);
    EXPECT_EQ(printed, c.text);
  }
}

TEST(APFloatTest, SingleAndDoubleRoundTripAndAgreeWithTheHost) {
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns, unlike random numbers from a range, spread the inputs over all
    // exponents and can also give subnormals, infinities and NaNs.
    uint32_t bits32 = uint32_t(rng());
    APFloat f = fromBits(single, bits32);
    float native = std::bit_cast<float>(bits32);
    if (f.isNaN()) {
      EXPECT_TRUE(std::isnan(f.convertToFloat()));
      continue;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(f.convertToFloat()), bits32);
    EXPECT_EQ(std::bit_cast<uint64_t>(f.convertToDouble()), std::bit_cast<uint64_t>(double(native)));
    std::string text = f.toString();
    ASSERT_EQ(parseBits(single, text.c_str()), bits32) << text;

    uint64_t bits64 = rng();
    APFloat d = fromBits(dbl, bits64);
    if (d.isNaN()) continue;
    text = d.toString();
    ASSERT_EQ(parseBits(dbl, text.c_str()), bits64) << text;
    if (d.isFinite()) {
      EXPECT_TRUE(isPlainFloatLiteral(text)) << text;
      // For 53 bits of precision, 1 + 53 * log10(2) is 16.95, hence the limit of 17.
      EXPECT_LE(significantDigits(text), 17u) << text;
    }
  }
}

TEST(APFloatTest, RandomDecimalTextMatchesTheHostParser) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 5000; ++i) {
    // Random digit strings with random exponents, including long ones.
    std::string text = std::to_string(rng() % 1000000000);
    // Up to 29 further digits make texts of as many as 38, more than the 17 that identify a
    // double, so the surplus digits must still count in the rounding.
    unsigned extraDigits = unsigned(rng() % 30);
    for (unsigned j = 0; j < extraDigits; ++j) text.push_back(char('0' + rng() % 10));
    text.insert(1, ".");
    text += "e" + std::to_string(int(rng() % 80) - 40);
    double nativeDouble;
    float nativeFloat;
    auto doubleResult = std::from_chars(text.data(), text.data() + text.size(), nativeDouble);
    auto floatResult = std::from_chars(text.data(), text.data() + text.size(), nativeFloat);
    // When a number is out of range, from_chars reports an error and leaves its output unset, so
    // there is no host value to compare with. 9.9e39, for example, fits a double but not a float.
    if (doubleResult.ec == std::errc()) {
      EXPECT_EQ(parseBits(dbl, text.c_str()), std::bit_cast<uint64_t>(nativeDouble)) << text;
    }
    if (floatResult.ec == std::errc()) {
      EXPECT_EQ(parseBits(single, text.c_str()), std::bit_cast<uint32_t>(nativeFloat)) << text;
    }
  }
}

TEST(APFloatTest, SpecialAndHexadecimalText) {
  // Hexadecimal digits are scaled by a power of two: "0x.8p1" is 0.5 * 2 and "0x10p-4" is 16 / 16,
  // both 1.0. "0x1p-150" is half the smallest single and ties to zero; "0x1.000002p-150" lies just
  // above and becomes 0x1. The longest row keeps 1.23456789abcde, and the f that follows rounds
  // the final e up to f. Huge exponents end in zero or infinity, but a zero mantissa stays zero
  // whatever the exponent.
  struct Case { const char *text; const fltSemantics *semantics; uint64_t bits; } cases[] = {
      {"inf", &half, 0x7c00},          {"-inf", &half, 0xfc00},          {"+Infinity", &single, 0x7f800000},
      {"INF", &bf16, 0x7f80},          {"nan", &half, 0x7e00},           {"-NaN", &single, 0xffc00000},
      {"0x1.8p1", &dbl, 0x4008000000000000ull},                          {"0X1P-24", &half, 0x0001},
      {"0x1.ffcp15", &half, 0x7bff},   {"0x1p16", &half, 0x7c00},        {"-0x0p0", &single, 0x80000000},
      {"0x.8p1", &single, 0x3f800000}, {"0x10p-4", &bf16, 0x3f80},       {"0x1.fffffep127", &single, 0x7f7fffff},
      {"0x1.ffffffp127", &single, 0x7f800000}, // halfway to the next binade rounds up to infinity
      {"0x1p-149", &single, 0x1},      {"0x1p-150", &single, 0x0},       {"0x1.000002p-150", &single, 0x1},
      {"0x123456789abcdef0123456789abcdefp0", &dbl, 0x47723456789abcdfull},
      {"0x1p-100000", &dbl, 0x0},      {"0x1p100000", &dbl, 0x7ff0000000000000ull},
      {"1e-100000", &dbl, 0x0},        {"1e100000", &half, 0x7c00},      {"-1e999999999999999999", &bf16, 0xff80},
      {"0e999999", &dbl, 0x0},         {"0.000e-5", &half, 0x0},         {"-0.0", &bf16, 0x8000},
  };
  for (const Case &c : cases) EXPECT_EQ(parseBits(*c.semantics, c.text), c.bits) << c.text;

  // A very long digit string: only the first digits matter, the rest tip halfway cases.
  std::string halfwayPlus = "1.00048828125" + std::string(2000, '0') + "1";
  // 1.00048828125 is 1 + 2^-11, halfway between 0x3c00 and 0x3c01. The 1 after 2000 zeros lifts
  // the text above the middle, so a parser may stop storing digits but has to remember that a
  // nonzero one followed.
  EXPECT_EQ(parseBits(half, halfwayPlus.c_str()), 0x3c01u);
  std::string halfwayExact = "1.00048828125" + std::string(2000, '0');
  EXPECT_EQ(parseBits(half, halfwayExact.c_str()), 0x3c00u);
  // Integer digits that are not stored must still raise the decimal exponent, or the result would
  // fall short of 1e300.
  std::string manyIntegerDigits = "1" + std::string(300, '0');
  EXPECT_EQ(parseBits(dbl, manyIntegerDigits.c_str()), std::bit_cast<uint64_t>(1e300));
}

TEST(APFloatTest, MalformedTextIsRejected) {
  // The whole text has to be the number, so spaces, suffixes and a second sign are refused.
  // Hexadecimal text also needs a 'p' exponent with digits: "0x1.8" fails although "0x1.8p1"
  // parses.
  const char *malformed[] = {"",     "-",     "+",     ".",      "e5",    "1e",    "1e+",  "1.2.3", "1..2",
                             "abc",  " 1",    "1 ",    "1f",     "--1",   "+-1",   "in",   "nanx",  "infinit",
                             "0x",   "0x1",   "0x1.8", "0xp3",   "0x1p",  "0x1p+", "0x.p1", "0xg1p0", "1e5.5",
                             "1,5",  "0x1.8p1.0", "NaN(1)", "1e--5"};
  for (const char *text : malformed) {
    EXPECT_FALSE(APFloat::fromString(dbl, text).has_value()) << "'" << text << "'";
    EXPECT_FALSE(APFloat::fromString(half, text).has_value()) << "'" << text << "'";
    APFloat value(half);
    EXPECT_TRUE(failed(value.convertFromString(text, APFloat::rmNearestTiesToEven)));
  }
  // Embedded NUL bytes are not part of any number.
  EXPECT_FALSE(APFloat::fromString(dbl, StringRef("1\0", 2)).has_value());
}

TEST(APFloatTest, RoundingModesAndStatus) {
  // 1 + 2^-11 lies halfway between the f16 neighbours 1.0 and 1 + 2^-10.
  struct Case { const char *text; RoundingMode mode; uint64_t bits; } cases[] = {
      {"1.00048828125", RoundingMode::NearestTiesToEven, 0x3c00},
      {"1.00048828125", RoundingMode::NearestTiesToAway, 0x3c01},
      {"1.00048828125", RoundingMode::TowardZero, 0x3c00},
      {"1.00048828125", RoundingMode::TowardPositive, 0x3c01},
      {"1.00048828125", RoundingMode::TowardNegative, 0x3c00},
      {"-1.00048828125", RoundingMode::TowardPositive, 0xbc00},
      {"-1.00048828125", RoundingMode::TowardNegative, 0xbc01},
      {"-1.00048828125", RoundingMode::NearestTiesToAway, 0xbc01},
      {"1.0014648437", RoundingMode::NearestTiesToEven, 0x3c01}, // just below 1 + 3*2^-11
      {"1.00146484375", RoundingMode::NearestTiesToEven, 0x3c02}, // ties to the even neighbour
      {"1e10", RoundingMode::TowardZero, 0x7bff},
      {"1e10", RoundingMode::TowardNegative, 0x7bff},
      {"-1e10", RoundingMode::TowardPositive, 0xfbff},
      {"1e10", RoundingMode::TowardPositive, 0x7c00},
      {"1e-30", RoundingMode::TowardPositive, 0x0001},
      {"1e-30", RoundingMode::NearestTiesToEven, 0x0000},
      {"-1e-30", RoundingMode::TowardNegative, 0x8001},
  };
  // The directed modes also decide overflow and underflow. 1e10 exceeds the largest half, 65504:
  // rounding up gives infinity (0x7c00), rounding down or toward zero stops at 0x7bff, and -1e10
  // rounded up stops at 0xfbff. 1e-30 becomes the smallest subnormal, 0x0001, when rounded up and
  // zero when rounded to nearest.
  for (const Case &c : cases) EXPECT_EQ(parseBits(half, c.text, c.mode), c.bits) << c.text << " " << int(c.mode);

  APFloat value(half);
  EXPECT_EQ(*value.convertFromString("1.5", APFloat::rmNearestTiesToEven), APFloat::opOK);
  EXPECT_EQ(*value.convertFromString("0.1", APFloat::rmNearestTiesToEven), APFloat::opInexact);
  EXPECT_EQ(*value.convertFromString("1e10", APFloat::rmNearestTiesToEven), APFloat::opOverflow | APFloat::opInexact);
  EXPECT_EQ(*value.convertFromString("1e-30", APFloat::rmNearestTiesToEven), APFloat::opUnderflow | APFloat::opInexact);
  // Underflow means a tiny result that is also inexact. 3e-8 lies just above 2^-25 (about
  // 2.98e-8), so it rounds up to the subnormal 2^-24 and raises the flag; the next line parses
  // 2^-24 itself, which is exact, and gets opOK.
  EXPECT_EQ(*value.convertFromString("3e-8", APFloat::rmNearestTiesToEven), APFloat::opUnderflow | APFloat::opInexact);
  EXPECT_EQ(*value.convertFromString("0x1p-24", APFloat::rmNearestTiesToEven), APFloat::opOK);
  // Looks at what the parse just above left in `value`, so that parse has to stay last.
  EXPECT_TRUE(value.isSmallest() && value.isDenormal());
}

TEST(APFloatTest, ConversionsBetweenFormats) {
  // NaN payloads stay aligned with the top of the fraction: half has 10 fraction bits and single
  // has 23, so 0x201 moves up by 13 to 0x402000, which gives 0x7fc02000.
  struct Case { const fltSemantics *from; uint64_t bits; const fltSemantics *to; uint64_t expected; bool losesInfo; }
  cases[] = {
      {&dbl, 0x3fb999999999999aull, &half, 0x2e66, true},      // 0.1
      {&dbl, 0x3fe0000000000000ull, &half, 0x3800, false},     // 0.5
      {&dbl, 0x4202a05f20000000ull, &half, 0x7c00, true},      // 1e10 overflows
      {&dbl, 0x3e70000000000000ull, &half, 0x0001, false},     // 2^-24, the smallest subnormal
      {&dbl, 0x3e60000000000000ull, &half, 0x0000, true},      // 2^-25 ties to even: zero
      {&dbl, 0x3e60000000000001ull, &half, 0x0001, true},      // just above: rounds up
      {&half, 0x0001, &dbl, 0x3e70000000000000ull, false},
      {&half, 0x7bff, &single, 0x477fe000, false},
      {&half, 0xfc00, &bf16, 0xff80, false},
      {&bf16, 0x3dcd, &single, 0x3dcd0000, false},
      {&bf16, 0x0001, &single, 0x00010000, false},             // same exponent range: subnormal stays
      {&single, 0x3dcccccd, &bf16, 0x3dcd, true},
      {&single, 0x00000001, &half, 0x0000, true},
      {&single, 0x80000000, &half, 0x8000, false},
      {&dbl, 0x36a0000000000000ull, &single, 0x00000001, false}, // 2^-149
      {&dbl, 0x3810000000000000ull, &single, 0x00800000, false}, // 2^-126
      {&single, 0x7f7fffff, &bf16, 0x7f80, true},               // rounds past the largest bf16
      {&half, 0x7e01, &single, 0x7fc02000, false},              // quiet NaN payload moves up
      {&single, 0x7fc02001, &half, 0x7e01, true},               // and loses its low bits coming down
      {&dbl, 0x7ff0000000000001ull, &single, 0x7fc00000, true}, // signaling NaN becomes quiet
  };
  for (const Case &c : cases) {
    APFloat value = fromBits(*c.from, c.bits);
    // Starts as the opposite of the expected answer, so the check fails if convert leaves it
    // untouched.
    bool losesInfo = !c.losesInfo;
    (void)value.convert(*c.to, APFloat::rmNearestTiesToEven, &losesInfo);
    EXPECT_EQ(bitsOf(value), c.expected) << c.from->name << " 0x" << std::hex << c.bits << " to " << c.to->name;
    EXPECT_EQ(losesInfo, c.losesInfo) << c.from->name << " 0x" << std::hex << c.bits << " to " << c.to->name;
    EXPECT_EQ(&value.getSemantics(), c.to);
  }

  APFloat nan = APFloat::getSNaN(dbl);
  // A signaling NaN makes the conversion invalid. The null pointer shows that a caller may leave
  // out `losesInfo` and still get the status.
  EXPECT_EQ(nan.convert(single, APFloat::rmNearestTiesToEven, nullptr), APFloat::opInvalidOp);
  APFloat big(1e10);
  EXPECT_EQ(big.convert(half, APFloat::rmNearestTiesToEven, nullptr), APFloat::opOverflow | APFloat::opInexact);
  APFloat same(0.1);
  bool losesInfo = true;
  EXPECT_EQ(same.convert(dbl, APFloat::rmNearestTiesToEven, &losesInfo), APFloat::opOK);
  EXPECT_FALSE(losesInfo);

  bool rounded = false;
  EXPECT_EQ(bitsOf(APFloat::get(half, 0.1, &rounded)), 0x2e66u);
  EXPECT_TRUE(rounded);
  // `rounded` is still true from the call above; 1.0 is exact in bf16, so this call has to reset
  // it.
  EXPECT_EQ(bitsOf(APFloat::get(bf16, 1.0, &rounded)), 0x3f80u);
  EXPECT_FALSE(rounded);
  EXPECT_EQ(APFloat(0.25f).convertToDouble(), 0.25);
  EXPECT_EQ(APFloat(0.1).convertToFloat(), 0.1f);
  EXPECT_EQ(fromBits(half, 0x7bff).convertToDouble(), 65504.0);
  EXPECT_EQ(fromBits(bf16, 0x0001).convertToDouble(), std::ldexp(1.0, -133));
  EXPECT_EQ(fromBits(half, 0x3555).convertToFloat(), 0.333251953125f);
}

TEST(APFloatTest, NamedValuesAndClassification) {
  for (const fltSemantics *semantics : {&half, &bf16, &single, &dbl, &APFloat::FloatTF32()}) {
    SCOPED_TRACE(semantics->name);
    APFloat zero = APFloat::getZero(*semantics), negZero = APFloat::getZero(*semantics, true);
    APFloat inf = APFloat::getInf(*semantics), largest = APFloat::getLargest(*semantics);
    APFloat smallest = APFloat::getSmallest(*semantics), normal = APFloat::getSmallestNormalized(*semantics);
    APFloat qnan = APFloat::getQNaN(*semantics), snan = APFloat::getSNaN(*semantics);
    EXPECT_TRUE(zero.isZero() && zero.isPosZero() && !zero.isNegative());
    EXPECT_TRUE(negZero.isZero() && negZero.isNegZero() && negZero.isNegative());
    EXPECT_TRUE(inf.isInfinity() && !inf.isFinite() && !inf.isNaN());
    EXPECT_TRUE(largest.isLargest() && largest.isFinite() && largest.isNormal());
    EXPECT_TRUE(smallest.isSmallest() && smallest.isDenormal() && !smallest.isNormal());
    EXPECT_TRUE(normal.isSmallestNormalized() && normal.isNormal());
    EXPECT_TRUE(qnan.isNaN() && !qnan.isSignaling());
    EXPECT_TRUE(snan.isNaN() && snan.isSignaling());
    EXPECT_TRUE(APFloat::getInf(*semantics, true).isNegative());
    EXPECT_TRUE(APFloat::getLargest(*semantics, true).isLargest());
    EXPECT_TRUE(APFloat::getNaN(*semantics, true, 5).isNaN());
    EXPECT_FALSE(APFloat::getNaN(*semantics, true, 5).isSignaling());
    // For half, precision 11 and maxExponent 15 give (2 - 2^-10) * 2^15 = 65504, and the next
    // check gives 2^(-14 - 10) = 2^-24. A double holds such values exactly, so plain equality is
    // enough.
    EXPECT_EQ(largest.convertToDouble(),
              std::ldexp(2.0 - std::ldexp(1.0, 1 - int(semantics->precision)), semantics->maxExponent));
    EXPECT_EQ(smallest.convertToDouble(), std::ldexp(1.0, semantics->minExponent - int(semantics->precision - 1)));
    // Stepping from the extremes.
    APFloat step = largest;
    (void)step.next(false);
    EXPECT_TRUE(step.isInfinity());
    step = APFloat::getInf(*semantics, true);
    (void)step.next(false);
    EXPECT_TRUE(step.isLargest() && step.isNegative());
    step = negZero;
    (void)step.next(false);
    // next(false) moves up and next(true) moves down, with both zeros treated as one point: up
    // from -0 is the smallest positive value, not +0. The steps below continue from here, down to
    // +0 and then past -0 to the negative smallest.
    EXPECT_TRUE(step.isSmallest() && !step.isNegative());
    (void)step.next(true);
    EXPECT_TRUE(step.isPosZero());
    (void)step.next(true);
    EXPECT_TRUE(step.isSmallest() && step.isNegative());
    // Text round trip of the extremes.
    for (const APFloat &value : {largest, smallest, normal, negZero, APFloat::getLargest(*semantics, true)}) {
      std::optional<APFloat> back = APFloat::fromString(*semantics, value.toString());
      ASSERT_TRUE(back.has_value());
      // Compared by bits because == holds between +0 and -0 and would hide a lost sign on
      // `negZero`.
      EXPECT_TRUE(back->bitwiseIsEqual(value)) << value.toString();
    }
  }
  EXPECT_TRUE(APFloat(3.0).isInteger());
  EXPECT_FALSE(APFloat(3.5).isInteger());
  EXPECT_FALSE(APFloat::getInf(dbl).isInteger());
  EXPECT_TRUE(fromBits(half, 0x3e00).isExactlyValue(1.5));
  // 0x2e66 is what 0.1 rounds to in half, but its value is 0.0999755859375. The comparison must
  // not round the double to half first, or it would hold.
  EXPECT_FALSE(fromBits(half, 0x2e66).isExactlyValue(0.1));
  EXPECT_FALSE(APFloat::getNaN(dbl).isExactlyValue(std::nan("")));
}

TEST(APFloatTest, ComparisonsAndIdentity) {
  APFloat one(1.0), two(2.0), nan = APFloat::getNaN(dbl), zero(0.0), negZero(-0.0);
  EXPECT_EQ(one.compare(two), APFloat::cmpLessThan);
  EXPECT_EQ(two.compare(one), APFloat::cmpGreaterThan);
  EXPECT_EQ(one.compare(one), APFloat::cmpEqual);
  EXPECT_EQ(nan.compare(nan), APFloat::cmpUnordered);
  EXPECT_EQ(one.compare(nan), APFloat::cmpUnordered);
  // compare and == follow the numeric value, while bitwiseIsEqual looks at format and bits. So +0
  // and -0 are equal only in the first sense, and a NaN equals itself only in the second.
  EXPECT_EQ(zero.compare(negZero), APFloat::cmpEqual);
  EXPECT_TRUE(zero == negZero);
  EXPECT_FALSE(zero.bitwiseIsEqual(negZero));
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan.bitwiseIsEqual(nan));
  EXPECT_TRUE(one < two && two > one && one <= one && one >= one);
  EXPECT_FALSE(APFloat(1.0).bitwiseIsEqual(APFloat(1.0f))); // different formats
  EXPECT_EQ(APFloat(1.0).compare(APFloat(1.0f)), APFloat::cmpEqual);

  EXPECT_EQ(hash_value(APFloat(0.1)), hash_value(APFloat(0.1)));
  // The hash goes with bitwiseIsEqual, not with ==: +0 and -0 compare equal yet hash apart, so a
  // hash table that matched keys with == could miss one of them.
  EXPECT_NE(hash_value(zero), hash_value(negZero));
  EXPECT_NE(hash_value(APFloat(1.0)), hash_value(APFloat(1.0f)));

  APFloat value(2.5);
  value.changeSign();
  EXPECT_EQ(value.convertToDouble(), -2.5);
  // abs, neg and unary minus return a new value and leave `value` at -2.5, so all three give 2.5;
  // changeSign, copySign and clearSign alter it in place.
  EXPECT_EQ(abs(value).convertToDouble(), 2.5);
  EXPECT_EQ(neg(value).convertToDouble(), 2.5);
  EXPECT_EQ((-value).convertToDouble(), 2.5);
  value.copySign(APFloat(1.0));
  EXPECT_EQ(value.convertToDouble(), 2.5);
  value.clearSign();
  EXPECT_FALSE(value.isNegative());
}

TEST(APFloatTest, ArithmeticMatchesTheHostAndReportsStatus) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> distribution(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) {
    float a = float(distribution(rng)), b = float(distribution(rng));
    APFloat x(a), y(b);
    // No tolerance is needed: IEEE operations are correctly rounded, so rounding to nearest even
    // leaves one possible result.
    EXPECT_EQ((x + y).convertToFloat(), a + b);
    EXPECT_EQ((x - y).convertToFloat(), a - b);
    EXPECT_EQ((x * y).convertToFloat(), a * b);
    EXPECT_EQ((x / y).convertToFloat(), a / b);
    double c = distribution(rng) * 1e-3, d = distribution(rng);
    EXPECT_EQ((APFloat(c) + APFloat(d)).convertToDouble(), c + d);
    EXPECT_EQ((APFloat(c) * APFloat(d)).convertToDouble(), c * d);
    EXPECT_EQ((APFloat(c) / APFloat(d)).convertToDouble(), c / d);
  }

  auto status = [](double a, double b, char op) {
    APFloat x(a);
    APFloat y(b);
    switch (op) {
    case '+': return x.add(y, APFloat::rmNearestTiesToEven);
    case '-': return x.subtract(y, APFloat::rmNearestTiesToEven);
    case '*': return x.multiply(y, APFloat::rmNearestTiesToEven);
    default: return x.divide(y, APFloat::rmNearestTiesToEven);
    }
  };
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(status(1.5, 2.25, '+'), APFloat::opOK);
  EXPECT_EQ(status(0.1, 0.2, '+'), APFloat::opInexact);
  EXPECT_EQ(status(1e308, 1e308, '+'), APFloat::opOverflow | APFloat::opInexact);
  EXPECT_EQ(status(inf, inf, '-'), APFloat::opInvalidOp);
  EXPECT_EQ(status(inf, 0, '*'), APFloat::opInvalidOp);
  EXPECT_EQ(status(3, 4, '*'), APFloat::opOK);
  EXPECT_EQ(status(0.1, 3, '*'), APFloat::opInexact);
  EXPECT_EQ(status(1, 3, '/'), APFloat::opInexact);
  EXPECT_EQ(status(1, 4, '/'), APFloat::opOK);
  // A finite nonzero number over zero has an infinite result and a flag of its own; 0 / 0 and inf
  // / inf have no defined value and are invalid.
  EXPECT_EQ(status(1, 0, '/'), APFloat::opDivByZero);
  EXPECT_EQ(status(0, 0, '/'), APFloat::opInvalidOp);
  EXPECT_EQ(status(inf, inf, '/'), APFloat::opInvalidOp);
  EXPECT_EQ(status(1e-300, 1e-300, '*'), APFloat::opUnderflow | APFloat::opInexact);
  EXPECT_EQ(status(3e-308, 0.3, '*'), APFloat::opUnderflow | APFloat::opInexact); // subnormal, rounded
  // 2^-1000 * 2^-60 = 2^-1060 is below the normal range but needs no rounding, so no flag is
  // raised. In the next line, 2^-1074 * 0.5 = 2^-1075 is half the smallest subnormal and has to
  // round.
  EXPECT_EQ(status(0x1p-1000, 0x1p-60, '*'), APFloat::opOK);                       // subnormal, exact
  EXPECT_EQ(status(0x1p-1074, 0.5, '*'), APFloat::opUnderflow | APFloat::opInexact);
  EXPECT_EQ(status(0x1p-1074, 3, '/'), APFloat::opUnderflow | APFloat::opInexact);
  EXPECT_EQ(status(0x1p-1060, 0x1p10, '/'), APFloat::opOK);
  EXPECT_EQ(status(1e-300, 1e300, '/'), APFloat::opUnderflow | APFloat::opInexact);

  // Narrow formats round the exact result once.
  APFloat big = fromBits(half, 0x7a00); // 49152
  // 98304 exceeds the largest half, 65504. The operand is the object being changed, so add must be
  // done reading it before the result overwrites it.
  EXPECT_EQ(big.add(big, APFloat::rmNearestTiesToEven), APFloat::opOverflow | APFloat::opInexact);
  EXPECT_TRUE(big.isInfinity());
  APFloat third = fromBits(half, 0x3c00);
  EXPECT_EQ(third.divide(fromBits(half, 0x4200), APFloat::rmNearestTiesToEven), APFloat::opInexact);
  EXPECT_EQ(bitsOf(third), 0x3555u);
  APFloat nanSum = APFloat::getNaN(half, false, 3);
  EXPECT_EQ(nanSum.add(fromBits(half, 0x3c00), APFloat::rmNearestTiesToEven), APFloat::opOK);
  EXPECT_TRUE(nanSum.isNaN());
  APFloat signaling = APFloat::getSNaN(single);
  // Unlike the quiet NaN above, which passes through with opOK, a signaling one raises opInvalidOp
  // and comes out quiet.
  EXPECT_EQ(signaling.multiply(APFloat(1.0f), APFloat::rmNearestTiesToEven), APFloat::opInvalidOp);
  EXPECT_TRUE(signaling.isNaN() && !signaling.isSignaling());
}

TEST(APFloatTest, IntegerConversions) {
  APFloat value(single);
  // 16777217 is 2^24 + 1 and needs 25 bits where single has 24. It ties between 16777216 and
  // 16777218 and goes to the even one.
  EXPECT_EQ(value.convertFromAPInt(APInt(32, 16777217), false, APFloat::rmNearestTiesToEven), APFloat::opInexact);
  EXPECT_EQ(value.convertToDouble(), 16777216.0);
  // The same eight bits, 0x80, are converted twice: as signed they mean -128, as unsigned 128. The
  // flag after the APInt selects the reading.
  EXPECT_EQ(value.convertFromAPInt(APInt(8, -128, true), true, APFloat::rmNearestTiesToEven), APFloat::opOK);
  EXPECT_EQ(value.convertToDouble(), -128.0);
  EXPECT_EQ(value.convertFromAPInt(APInt(8, 0x80), false, APFloat::rmNearestTiesToEven), APFloat::opOK);
  EXPECT_EQ(value.convertToDouble(), 128.0);
  APFloat narrow(half);
  EXPECT_EQ(narrow.convertFromAPInt(APInt(32, 100000), false, APFloat::rmNearestTiesToEven),
            APFloat::opOverflow | APFloat::opInexact);
  EXPECT_TRUE(narrow.isInfinity());
  APFloat wide(dbl);
  (void)wide.convertFromAPInt(APInt::getAllOnes(128), false, APFloat::rmNearestTiesToEven);
  EXPECT_EQ(wide.convertToDouble(), std::ldexp(1.0, 128));

  // Results out of range clamp to the nearest limit and report opInvalidOp instead of opInexact.
  // The range applies after rounding: -0.5 toward zero becomes 0, which fits an unsigned integer
  // and is only inexact, whereas -1.5 becomes -1 and clamps to 0. 9.2233720368547758e18 is 2^63,
  // one more than INT64_MAX, so it clamps, while -2^63 is exactly INT64_MIN.
  struct Case { double value; RoundingMode mode; unsigned width; bool isUnsigned; int64_t expected; unsigned status; }
  cases[] = {
      {2.5, RoundingMode::NearestTiesToEven, 32, false, 2, APFloat::opInexact},
      {3.5, RoundingMode::NearestTiesToEven, 32, false, 4, APFloat::opInexact},
      {2.5, RoundingMode::NearestTiesToAway, 32, false, 3, APFloat::opInexact},
      {2.5, RoundingMode::TowardZero, 32, false, 2, APFloat::opInexact},
      {-2.5, RoundingMode::TowardZero, 32, false, -2, APFloat::opInexact},
      {-2.5, RoundingMode::TowardNegative, 32, false, -3, APFloat::opInexact},
      {-2.5, RoundingMode::TowardPositive, 32, false, -2, APFloat::opInexact},
      {2.1, RoundingMode::TowardPositive, 32, false, 3, APFloat::opInexact},
      {42.0, RoundingMode::TowardZero, 8, true, 42, APFloat::opOK},
      {300.0, RoundingMode::TowardZero, 8, false, 127, APFloat::opInvalidOp},
      {-300.0, RoundingMode::TowardZero, 8, false, -128, APFloat::opInvalidOp},
      {-1.5, RoundingMode::TowardZero, 8, true, 0, APFloat::opInvalidOp},
      {-0.5, RoundingMode::TowardZero, 8, true, 0, APFloat::opInexact},
      {255.0, RoundingMode::TowardZero, 8, true, 255, APFloat::opOK},
      {-128.0, RoundingMode::TowardZero, 8, false, -128, APFloat::opOK},
      {1e-300, RoundingMode::TowardPositive, 16, false, 1, APFloat::opInexact},
      {9.2233720368547758e18, RoundingMode::TowardZero, 64, false, INT64_MAX, APFloat::opInvalidOp},
      {-9.2233720368547758e18, RoundingMode::TowardZero, 64, false, INT64_MIN, APFloat::opOK},
  };
  for (const Case &c : cases) {
    APSInt result(c.width, c.isUnsigned);
    bool isExact = true;
    APFloat::opStatus status = APFloat(c.value).convertToInteger(result, c.mode, &isExact);
    EXPECT_EQ(unsigned(status), c.status) << c.value << " mode " << int(c.mode);
    EXPECT_EQ(result.getExtValue(), c.expected) << c.value << " mode " << int(c.mode);
    EXPECT_EQ(isExact, status == APFloat::opOK) << c.value;
  }
  APSInt result(32, false);
  bool isExact = true;
  EXPECT_EQ(APFloat::getNaN(dbl).convertToInteger(result, APFloat::rmTowardZero, &isExact), APFloat::opInvalidOp);
  EXPECT_EQ(APFloat::getInf(half, true).convertToInteger(result, APFloat::rmTowardZero, &isExact),
            APFloat::opInvalidOp);
  // `result` holds what the second call wrote: negative infinity clamps to the lowest 32-bit
  // value.
  EXPECT_EQ(result.getExtValue(), INT32_MIN);
}

} // namespace
