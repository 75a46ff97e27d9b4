/*
 * Checks the basic containers and text helpers with small inputs whose results can be worked out
 * by hand.
 */
#include "wrax/ADT/SmallVector.h"
#include "wrax/ADT/StringRef.h"
#include "wrax/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

using namespace wrax;

TEST(SmallVectorTest, GrowsPastInlineStorageAndKeepsOrder) {
  SmallVector<std::string, 2> v;
  for (int i = 0; i < 10; ++i) v.push_back(std::to_string(i));
  ASSERT_EQ(v.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], std::to_string(i));
  // "x" takes index 1 and pushes the old "1" to index 2. Erasing the first two elements then
  // leaves "1" to "9", the nine that the move carries over.
  v.insert(v.begin() + 1, "x");
  EXPECT_EQ(v[1], "x");
  EXPECT_EQ(v[2], "1");
  v.erase(v.begin(), v.begin() + 2);
  EXPECT_EQ(v.front(), "1");
  SmallVector<std::string, 2> moved(std::move(v));
  EXPECT_EQ(moved.size(), 9u);
  EXPECT_TRUE(v.empty());
}

TEST(StringRefTest, SlicesAndSearches) {
  StringRef s("gpu.async.token");
  EXPECT_TRUE(s.starts_with("gpu."));
  EXPECT_EQ(s.split('.').first, "gpu");
  EXPECT_EQ(s.split('.').second, "async.token");
  EXPECT_EQ(s.drop_front(4), "async.token");
  EXPECT_EQ(s.substr(100), "");
  long long value = 0;
  // getAsInteger returns true on failure, so -42 gives false and a number too large for long long
  // gives true.
  EXPECT_FALSE(StringRef("-42").getAsInteger(10, value));
  EXPECT_EQ(value, -42);
  EXPECT_TRUE(StringRef("99999999999999999999").getAsInteger(10, value));
}

TEST(RawOstreamTest, CountsWrittenBytesAndEscapes) {
  std::string out;
  raw_string_ostream os(out);
  os << "a" << 12 << ' ';
  os.write_escaped(StringRef("\"\n", 2));
  EXPECT_EQ(out, "a12 \\\"\\0A");
  EXPECT_EQ(os.tell(), out.size());
}
