// The map under the parser's name scopes: keys are views compared by their text, growth keeps
// every entry, and clearing forgets them all while the memory stays for the next scope.

#include "zuvo/AsmParser/NameIndexMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo {
namespace {

TEST(NameIndexMapTest, KeysAreComparedByTheirText) {
  NameIndexMap map;
  std::string first = "%value", second = "%value";
  map[first] = 7;
  // Another copy of the same text finds the entry; a prefix or an extension does not.
  EXPECT_EQ(map.lookup(second), 7u);
  EXPECT_EQ(map.lookup("%valu"), NameIndexMap::kNone);
  EXPECT_EQ(map.lookup("%value1"), NameIndexMap::kNone);
  EXPECT_EQ(map.size(), 1u);
  // Inserting a known name gives its entry back.
  EXPECT_EQ(map.insert(second, NameIndexMap::hash(second)), 7u);
  EXPECT_EQ(map.size(), 1u);
}

TEST(NameIndexMapTest, NamesOfOneHashDifferingInOneByteAreToldApart) {
  // Every name is filed under one hash, so that only the comparison of the text tells them
  // apart: names of each length around the word sizes the comparison works in, each against
  // the names that differ from it in a single byte.
  constexpr uint32_t kSharedHash = 5;
  for (size_t length = 0; length <= 24; ++length) {
    SCOPED_TRACE(length);
    std::string name(length, 'a');
    for (size_t i = 0; i < length; ++i) name[i] = char('a' + i % 26);
    NameIndexMap map;
    map.insert(name, kSharedHash) = 1;
    std::string copy = name;
    ASSERT_NE(map.find(copy, kSharedHash), nullptr);
    EXPECT_EQ(*map.find(copy, kSharedHash), 1u);
    for (size_t i = 0; i < length; ++i) {
      std::string other = name;
      other[i] = 'Z';
      EXPECT_EQ(map.find(other, kSharedHash), nullptr) << "differing at " << i;
    }
  }
}

TEST(NameIndexMapTest, GrowingAndClearingKeepTheRightEntries) {
  // Names of every length around the eight-byte steps of the hash, many enough to grow the
  // table several times.
  std::vector<std::string> names;
  for (unsigned i = 0; i < 2000; ++i) names.push_back("%" + std::string(i % 19, 'x') + std::to_string(i));
  NameIndexMap map;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Each round holds a different share of the names, with different indices.
    size_t count = names.size() >> round;
    for (size_t i = 0; i < count; ++i) map[names[i]] = uint32_t(i * 3 + round);
    EXPECT_EQ(map.size(), count);
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(map.lookup(names[i]), i < count ? uint32_t(i * 3 + round) : NameIndexMap::kNone) << names[i];
    map.clear();
    EXPECT_TRUE(map.empty());
    for (const std::string &name : names) EXPECT_EQ(map.lookup(name), NameIndexMap::kNone);
  }
}

} // namespace
} // namespace zuvo
