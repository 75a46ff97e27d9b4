/*
 * Exercises the non-owning views: integer parsing, searching, slicing and comparison on StringRef,
 * then slicing on ArrayRef and writes through MutableArrayRef. Each test makes its own views over
 * literals or local variables and shares no state with the others. The parsing checks rest on an
 * inverted convention: getAsInteger returns true on failure and hands the number back through its
 * reference argument.
 */
#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/StringRef.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace wrax;

namespace {

TEST(StringRefTest, GetAsIntegerEdgeCases) {
  // Radix 0 takes the base from the prefix: 0x is 16, 0b is 2, and 0o or a bare leading 0 is 8. So
  // "017" is 15, and "08" fails because octal has no digit 8. In base 36, "zz" is 35 * 36 + 35 =
  // 1295; base 37 is refused outright.
  struct Case { const char *text; unsigned radix; bool ok; long long value; } cases[] = {
      {"0", 10, true, 0},          {"-0", 10, true, 0},           {"42", 10, true, 42},
      {"-42", 10, true, -42},      {"", 10, false, 0},            {"-", 10, false, 0},
      {"+5", 10, false, 0},        {" 5", 10, false, 0},          {"5 ", 10, false, 0},
      {"12a", 10, false, 0},       {"ff", 16, true, 255},         {"FF", 16, true, 255},
      {"0x1f", 0, true, 31},       {"0X1F", 0, true, 31},         {"-0x10", 0, true, -16},
      {"0b101", 0, true, 5},       {"0o17", 0, true, 15},         {"017", 0, true, 15},
      {"08", 0, false, 0},         {"0x", 0, false, 0},           {"0", 0, true, 0},
      {"zz", 36, true, 1295},      {"10", 37, false, 0},          {"2", 2, false, 0},
      {"9223372036854775807", 10, true, std::numeric_limits<long long>::max()},
      {"9223372036854775808", 10, false, 0},
      {"-9223372036854775808", 10, true, std::numeric_limits<long long>::min()},
      {"-9223372036854775809", 10, false, 0},
  };
  for (const Case &c : cases) {
    // This start value appears nowhere in the table, so a success that stores nothing shows up
    // just as a failure that stores something does.
    long long value = 12345;
    bool failedToParse = StringRef(c.text).getAsInteger(c.radix, value);
    EXPECT_EQ(!failedToParse, c.ok) << c.text << " radix " << c.radix;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      EXPECT_EQ(value, 12345) << "a failed parse must leave the result alone: " << c.text;
    }
  }
  unsigned long long big = 0;
  EXPECT_FALSE(StringRef("18446744073709551615").getAsInteger(10, big));
  EXPECT_EQ(big, std::numeric_limits<unsigned long long>::max());
  // One more than the largest 64-bit value must fail, not wrap round to 0.
  EXPECT_TRUE(StringRef("18446744073709551616").getAsInteger(10, big));
  EXPECT_TRUE(StringRef("-1").getAsInteger(10, big));
  // Narrower result types reject values they cannot hold.
  int8_t small = 0;
  // The limits are those of the result type: -128 is the lowest int8_t, while 128 is one past the
  // highest.
  EXPECT_FALSE(StringRef("-128").getAsInteger(10, small));
  EXPECT_EQ(small, -128);
  EXPECT_TRUE(StringRef("128").getAsInteger(10, small));
  uint8_t byte = 0;
  EXPECT_TRUE(StringRef("256").getAsInteger(10, byte));
  EXPECT_FALSE(StringRef("255").getAsInteger(10, byte));
  EXPECT_EQ(byte, 255);
  unsigned sized = 0;
  EXPECT_TRUE(StringRef("4294967296").getAsInteger(10, sized));
}

TEST(StringRefTest, SearchingSlicingAndComparing) {
  StringRef s("gpu.launch_func");
  EXPECT_EQ(s.find('.'), 3u);
  EXPECT_EQ(s.find("launch"), 4u);
  EXPECT_EQ(s.find("missing"), StringRef::npos);
  EXPECT_EQ(s.rfind('_'), 10u);
  EXPECT_EQ(s.find_first_of("._"), 3u);
  // Scanning back from the end passes c, n, u and f, all in the set, and stops at the underscore
  // at offset 10.
  EXPECT_EQ(s.find_last_not_of("cnuf"), 10u);
  EXPECT_EQ(s.slice(4, 10), "launch");
  // Bounds in the wrong order give an empty view.
  EXPECT_EQ(s.slice(10, 4), "");
  EXPECT_EQ(s.substr(4, 100), "launch_func");
  EXPECT_EQ(s.take_front(3), "gpu");
  EXPECT_EQ(s.take_back(4), "func");
  EXPECT_EQ(s.take_back(100), s);
  EXPECT_EQ(s.drop_back(5), "gpu.launch");
  EXPECT_EQ(s.split("launch").first, "gpu.");
  EXPECT_EQ(s.split("launch").second, "_func");
  // Without the separator in the text, the first half is the whole string and the second is empty.
  EXPECT_EQ(s.split('x').first, s);
  EXPECT_EQ(s.split('x').second, "");
  EXPECT_TRUE(s.ends_with("func"));
  EXPECT_TRUE(s.contains("ch_f"));
  EXPECT_EQ(s.count('u'), 3u);
  EXPECT_EQ(StringRef("  x \n").trim(), "x");
  EXPECT_EQ(StringRef("   ").trim(), "");
  EXPECT_EQ(StringRef("xxy").ltrim("x"), "y");
  EXPECT_TRUE(StringRef("GPU").equals_insensitive("gpu"));
  EXPECT_FALSE(StringRef("GPU").equals_insensitive("gp"));
  StringRef rest = "prefix.body";
  EXPECT_TRUE(rest.consume_front("prefix."));
  // The first call already cut the prefix off rest, leaving "body", so there is nothing more to
  // remove.
  EXPECT_FALSE(rest.consume_front("prefix."));
  EXPECT_TRUE(rest.consume_back("dy"));
  EXPECT_EQ(rest, "bo");
  EXPECT_TRUE(StringRef("a") < StringRef("b"));
  EXPECT_TRUE(StringRef("ab") > StringRef("a"));
  EXPECT_EQ(StringRef("a\0b", 3).size(), 3u); // NUL bytes are ordinary bytes
  // The explicit length keeps the bytes from the NUL on; the plain pointer form would end there.
  EXPECT_NE(StringRef("a\0b", 3), StringRef("a"));
  EXPECT_EQ(StringRef().str(), "");
  EXPECT_TRUE(StringRef(static_cast<const char *>(nullptr)).empty());
  EXPECT_EQ(StringRef("ab") + StringRef("cd"), "abcd");
}

TEST(ArrayRefTest, ViewsAndHelpers) {
  std::vector<int> storage{1, 2, 3, 4, 5};
  ArrayRef<int> all(storage);
  // Here slice takes a start and a length, unlike StringRef::slice above, which takes a start and
  // an end. The expected lists are temporaries that live to the end of the full expression, so
  // they are compared in place and not kept in a named view.
  EXPECT_EQ(all.slice(1, 3), ArrayRef<int>({2, 3, 4}));
  EXPECT_EQ(all.drop_front(2), ArrayRef<int>({3, 4, 5}));
  EXPECT_EQ(all.drop_back(4), ArrayRef<int>({1}));
  EXPECT_EQ(all.take_front(2), ArrayRef<int>({1, 2}));
  EXPECT_EQ(all.take_back(2), ArrayRef<int>({4, 5}));
  EXPECT_EQ(all.take_front(10).size(), 5u);
  EXPECT_EQ(all.take_while([](int v) { return v < 3; }), ArrayRef<int>({1, 2}));
  EXPECT_EQ(all.drop_while([](int v) { return v < 3; }), ArrayRef<int>({3, 4, 5}));
  EXPECT_TRUE(all.drop_while([](int) { return true; }).empty());
  EXPECT_EQ(all.front(), 1);
  EXPECT_EQ(all.back(), 5);
  EXPECT_TRUE(all == storage); // conversions on either side
  EXPECT_FALSE(all == ArrayRef<int>({1, 2}));
  EXPECT_TRUE(ArrayRef<int>() == ArrayRef<int>(std::nullopt));
  int one = 7;
  EXPECT_EQ(ArrayRef<int>(one).size(), 1u);
  int raw[] = {9, 8};
  EXPECT_EQ(ArrayRef<int>(raw).back(), 8);
  EXPECT_EQ(all.vec(), storage);

  MutableArrayRef<int> writable(storage);
  writable[0] = 10;
  // Dropping four of five elements leaves a view whose index 0 is storage[4].
  writable.drop_front(4)[0] = 50;
  EXPECT_EQ(storage.front(), 10);
  EXPECT_EQ(storage.back(), 50);
  // Start 1 and length 2 cover indexes 1 and 2, so the 4 at index 3 survives.
  for (int &v : writable.slice(1, 2)) v = 0;
  EXPECT_EQ(storage, (std::vector<int>{10, 0, 0, 4, 50}));

  // Pointers view as pointers to const.
  int target = 3;
  std::vector<int *> pointers{&target};
  ArrayRef<const int *> constPointers = ArrayRef<int *>(pointers);
  EXPECT_EQ(*constPointers[0], 3);
}

} // namespace
