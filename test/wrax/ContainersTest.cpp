#include "wrax/ADT/APInt.h"
#include "wrax/ADT/DenseMap.h"
#include "wrax/ADT/PointerMap.h"
#include "wrax/ADT/SetVector.h"
#include "wrax/ADT/StringExtras.h"
#include "wrax/ADT/StringMap.h"
#include "wrax/ADT/StringNumbering.h"
#include "wrax/ADT/StringSwitch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace wrax;

namespace {

/// A handle with its own hash_value found by argument-dependent lookup.
struct Handle {
  const void *impl;
  bool operator==(const Handle &other) const { return impl == other.impl; }
};
int handleHashCalls = 0;
hash_code hash_value(Handle handle) {
  ++handleHashCalls;
  return wrax::hash_value(handle.impl);
}

TEST(DenseMapTest, LookupAndHashingThroughHashValue) {
  int a = 0, b = 0;
  DenseMap<Handle, int> map;
  handleHashCalls = 0;
  map[Handle{&a}] = 1;
  map.try_emplace(Handle{&b}, 2);
  EXPECT_GT(handleHashCalls, 0); // the map hashes with the handle's own hash_value
  EXPECT_EQ(map.lookup(Handle{&a}), 1);
  EXPECT_EQ(map.lookup(Handle{&b}), 2);
  EXPECT_EQ(map.lookup(Handle{nullptr}), 0);
  EXPECT_EQ(map.lookup_or(Handle{nullptr}, 7), 7);
  EXPECT_EQ(map.lookupPtr(Handle{nullptr}), nullptr);
  ASSERT_NE(map.lookupPtr(Handle{&b}), nullptr);
  *map.lookupPtr(Handle{&b}) = 5;
  EXPECT_EQ(map.at(Handle{&b}), 5);
  EXPECT_TRUE(map.contains(Handle{&a}));
  EXPECT_EQ(map.count(Handle{&a}), 1u);
  EXPECT_EQ(map.erase(Handle{&a}), 1u);
  EXPECT_FALSE(map.contains(Handle{&a}));

  // Keys with hash_value in the support library, and pointer keys.
  DenseMap<APInt, std::string> byValue;
  byValue[APInt(128, 5)] = "five";
  EXPECT_EQ(byValue.lookup(APInt(128, 5)), "five");
  EXPECT_EQ(byValue.lookup(APInt(64, 5)), ""); // the width is part of the key
  DenseMap<const int *, std::unique_ptr<int>> owners;
  owners[&a] = std::make_unique<int>(3);
  EXPECT_EQ(*owners.at(&a), 3);
  // Keys with only std::hash.
  DenseMap<std::string, int> strings{{"x", 1}, {"y", 2}};
  EXPECT_EQ(strings.lookup("y"), 2);
}

TEST(DenseMapTest, SetsAndReferenceStability) {
  DenseSet<int> set{1, 2, 3};
  EXPECT_TRUE(set.contains(2));
  EXPECT_FALSE(set.insert(2).second);
  std::vector<int> more{4, 5, 5};
  set.insert_range(more);
  EXPECT_EQ(set.size(), 5u);

  DenseMap<int, std::string> map;
  std::string &first = map[0];
  first = "kept";
  for (int i = 1; i < 10000; ++i) map[i] = std::to_string(i);
  EXPECT_EQ(first, "kept"); // element references survive rehashing
  EXPECT_EQ(&first, &map[0]);
}

TEST(StringMapTest, KeysAreCopiedAndLookedUpByContent) {
  StringMap<int> map;
  {
    std::string key = "gpu.launch";
    map[key] = 1;
    auto [it, inserted] = map.try_emplace(StringRef(key), 99);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(it->second, 1);
    key[0] = 'x'; // the map holds its own copy
  }
  EXPECT_TRUE(map.contains("gpu.launch"));
  EXPECT_FALSE(map.contains("xpu.launch"));
  EXPECT_EQ(map.lookup("gpu.launch"), 1);
  EXPECT_EQ(map.lookup("missing"), 0);
  EXPECT_EQ(map.count("gpu.launch"), 1u);
  EXPECT_TRUE(map.insert({"b", 2}).second);
  EXPECT_FALSE(map.insert({"b", 3}).second);
  EXPECT_EQ(map.at("b"), 2);
  map.insert_or_assign("b", 4);
  EXPECT_EQ(map.at("b"), 4);
  EXPECT_TRUE(map.erase("b"));
  EXPECT_FALSE(map.erase("b"));

  // Keys may hold any bytes, NUL included, and the empty key is a key.
  map[StringRef("a\0b", 3)] = 7;
  map[""] = 8;
  EXPECT_EQ(map.lookup(StringRef("a\0b", 3)), 7);
  EXPECT_EQ(map.lookup("a"), 0);
  EXPECT_EQ(map.lookup(StringRef()), 8);
  int total = 0;
  for (const auto &entry : map) total += entry.second;
  EXPECT_EQ(total, 16);
  EXPECT_EQ(map.size(), 3u);

  StringMap<std::unique_ptr<int>> owning;
  owning.try_emplace("x", std::make_unique<int>(5));
  EXPECT_EQ(*owning.find("x")->second, 5);

  StringSet set;
  EXPECT_TRUE(set.insert("a").second);
  EXPECT_FALSE(set.insert("a").second);
  EXPECT_TRUE(set.contains("a"));
  EXPECT_EQ(set.size(), 1u);
}

TEST(StringNumberingTest, NumbersDistinctStringsInInsertionOrder) {
  StringNumbering numbering;
  EXPECT_FALSE(numbering.find("a").has_value());
  // Keys of every length around the eight-byte steps of the hash, NUL bytes and the empty key.
  std::vector<std::string> keys = {"", "a", std::string("a\0b", 3), "abcdefg", "abcdefgh", "abcdefghi",
                                   "abcdefghijklmnop", "abcdefghijklmnopq", std::string(300, 'x')};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(numbering.insert(keys[i]), std::make_pair(uint64_t(i), true));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(numbering.insert(keys[i]), std::make_pair(uint64_t(i), false));
    EXPECT_EQ(numbering.find(keys[i]), std::optional<uint64_t>(i));
    EXPECT_EQ(numbering[i], keys[i]);
  }
  EXPECT_FALSE(numbering.find("b").has_value());
  EXPECT_FALSE(numbering.find(std::string("a\0c", 3)).has_value());

  size_t keyBytes = 0;
  for (const std::string &key : keys) keyBytes += key.size();
  EXPECT_EQ(numbering.numBytes(), keyBytes);

  // Room made ahead for half of them (their table and bytes), then enough strings to grow the
  // table and the bytes many times beyond it; numbers and contents survive the reservation and
  // every growth.
  numbering.reserve(keys.size() + 10000, 40000);
  EXPECT_EQ(numbering.find(keys[3]), std::optional<uint64_t>(3));
  EXPECT_EQ(numbering[keys.size() - 1], keys.back());
  for (int i = 0; i < 20000; ++i) numbering.insert("key" + std::to_string(i));
  EXPECT_EQ(numbering.size(), keys.size() + 20000);
  for (int i = 0; i < 20000; i += 997) {
    std::string key = "key" + std::to_string(i);
    EXPECT_EQ(numbering.find(key), std::optional<uint64_t>(keys.size() + i));
    EXPECT_EQ(numbering[keys.size() + i], key);
  }
  EXPECT_EQ(numbering[0], "");
  EXPECT_EQ(numbering[8], keys[8]);
}

TEST(StringNumberingTest, UnindexedStringsTakeTheNextNumberButAreNeverFound) {
  StringNumbering numbering;
  EXPECT_EQ(numbering.insert("a"), std::make_pair(uint64_t(0), true));
  EXPECT_EQ(numbering.appendUnindexed("b"), 1u);
  // The same content again is another number either way: the appended one is not looked at.
  EXPECT_EQ(numbering.appendUnindexed("a"), 2u);
  EXPECT_EQ(numbering.insert("b"), std::make_pair(uint64_t(3), true));
  EXPECT_FALSE(numbering.find("c").has_value());
  EXPECT_EQ(numbering.find("a"), std::optional<uint64_t>(0));
  EXPECT_EQ(numbering.getNumIndexed(), 2u);
  EXPECT_EQ(numbering.size(), 4u);

  // Many appended strings and a few inserted ones, with room made for the table of the inserted
  // ones alone: the table grows by what is inserted, and every number keeps its content.
  numbering.reserve(numbering.size() + 20000, 0, numbering.getNumIndexed() + 10);
  for (int i = 0; i < 20000; ++i) {
    std::string key = "key" + std::to_string(i);
    if (i % 100 == 0) EXPECT_EQ(numbering.insert(key), std::make_pair(uint64_t(4 + i), true));
    else EXPECT_EQ(numbering.appendUnindexed(key), uint64_t(4 + i));
  }
  EXPECT_EQ(numbering.getNumIndexed(), 2u + 200u);
  for (int i = 0; i < 20000; i += 50) {
    std::string key = "key" + std::to_string(i);
    EXPECT_EQ(numbering[4 + i], key);
    EXPECT_EQ(numbering.find(key), i % 100 == 0 ? std::optional<uint64_t>(4 + i) : std::nullopt);
  }
  EXPECT_EQ(numbering[2], "a");
}

TEST(PointerMapTest, EntriesSurviveReservationAndGrowth) {
  std::vector<int> objects(5000);
  PointerMap<uint64_t> map;
  EXPECT_EQ(map.find(&objects[0]), nullptr);
  for (uint64_t i = 0; i < 100; ++i) map.insert(&objects[i], i);
  // Room made in one step, far beyond the table, then more entries than it holds.
  map.reserve(2000);
  for (uint64_t i = 100; i < objects.size(); ++i) EXPECT_EQ(map.insert(&objects[i], i), i);
  for (uint64_t i = 0; i < objects.size(); ++i) {
    const uint64_t *value = map.find(&objects[i]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, i);
  }
  // A key present keeps its value; a smaller reservation changes nothing.
  EXPECT_EQ(map.insert(&objects[7], 99), 7u);
  map.reserve(10);
  EXPECT_EQ(*map.find(&objects[4999]), 4999u);
  int other = 0;
  EXPECT_EQ(map.find(&other), nullptr);
}

// Uses of many sizes taking turns on one map: whether clearing keeps the array or drops it, a
// cleared map finds none of the entries of the use before and every one of its own.
TEST(PointerMapTest, ClearedMapsForgetEveryEntryWhateverTheirSizes) {
  std::vector<int> objects(6000);
  PointerMap<uint64_t> map;
  const size_t sizes[] = {1, 40, 2, 100, 3, 5000, 1, 130, 0, 300, 5, 6000, 20};
  std::vector<const int *> before;
  size_t start = 0;
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    map.clear();
    for (const int *key : before) EXPECT_EQ(map.find(key), nullptr);
    // Each use starts halfway into the keys of the one before, so that some are taken again.
    start = (start + before.size() / 2) % objects.size();
    std::vector<const int *> keys;
    for (size_t i = 0; i < size; ++i) keys.push_back(&objects[(start + i) % objects.size()]);
    for (size_t i = 0; i < size; ++i) map.insert(keys[i], i + 1);
    for (size_t i = 0; i < size; ++i) {
      const uint64_t *value = map.find(keys[i]);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(*value, i + 1);
    }
    before = std::move(keys);
  }
}

TEST(SetVectorTest, KeepsInsertionOrderWithoutDuplicates) {
  SetVector<int> values;
  EXPECT_TRUE(values.insert(3));
  EXPECT_TRUE(values.insert(1));
  EXPECT_FALSE(values.insert(3));
  EXPECT_TRUE(values.insert(2));
  std::vector<int> order(values.begin(), values.end());
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(values.contains(1));
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(values.front(), 3);
  EXPECT_EQ(values.back(), 2);

  EXPECT_TRUE(values.remove(1));
  EXPECT_FALSE(values.remove(1));
  EXPECT_FALSE(values.contains(1));
  EXPECT_TRUE(values.insert(1)); // removed elements can come back, at the end
  EXPECT_EQ(values.getArrayRef(), ArrayRef<int>({3, 2, 1}));

  values.pop_back();
  EXPECT_FALSE(values.contains(1));
  values.insert_range(std::vector<int>{5, 6, 7, 3});
  EXPECT_TRUE(values.remove_if([](int v) { return v % 2 == 1; }));
  EXPECT_EQ(values.getArrayRef(), ArrayRef<int>({2, 6}));
  EXPECT_EQ(values.pop_back_val(), 6);

  std::vector<int> taken = values.takeVector();
  EXPECT_EQ(taken, (std::vector<int>{2}));
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(values.contains(2));
  EXPECT_TRUE(values.insert(2));

  SetVector<std::string> words{"b", "a", "b"};
  EXPECT_EQ(words.size(), 2u);
  EXPECT_EQ(words.front(), "b");
}

TEST(StringSwitchTest, FirstMatchingCaseWins) {
  enum class Kind { Add, Sub, Mul, Prefixed, Suffixed, Unknown };
  auto classify = [](StringRef word) {
    return StringSwitch<Kind>(word)
        .Case("add", Kind::Add)
        .Cases("sub", "minus", "subtract", Kind::Sub)
        .CaseLower("MUL", Kind::Mul)
        .Case("add", Kind::Unknown) // shadowed by the first case
        .StartsWith("gpu.", Kind::Prefixed)
        .EndsWith("_op", Kind::Suffixed)
        .Default(Kind::Unknown);
  };
  EXPECT_EQ(classify("add"), Kind::Add);
  EXPECT_EQ(classify("sub"), Kind::Sub);
  EXPECT_EQ(classify("minus"), Kind::Sub);
  EXPECT_EQ(classify("subtract"), Kind::Sub);
  EXPECT_EQ(classify("mul"), Kind::Mul);
  EXPECT_EQ(classify("Mul"), Kind::Mul);
  EXPECT_EQ(classify("gpu.launch"), Kind::Prefixed);
  EXPECT_EQ(classify("my_op"), Kind::Suffixed);
  EXPECT_EQ(classify("gpu.my_op"), Kind::Prefixed);
  EXPECT_EQ(classify(""), Kind::Unknown);
  EXPECT_EQ(classify("ad"), Kind::Unknown);

  std::optional<int> none = StringSwitch<int>("x").Case("y", 1).tryGet();
  EXPECT_FALSE(none.has_value());
  int found = StringSwitch<int>("y").Case("y", 1);
  EXPECT_EQ(found, 1);
  StringRef text = StringSwitch<StringRef>("b").Case("a", "alpha").Case("b", "beta").Default("other");
  EXPECT_EQ(text, "beta");
}

TEST(StringExtrasTest, CharacterClassesAndConversions) {
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    EXPECT_EQ(isDigit(ch), c >= '0' && c <= '9');
    EXPECT_EQ(isAlpha(ch), (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    EXPECT_EQ(isAlnum(ch), isAlpha(ch) || isDigit(ch));
    EXPECT_EQ(isPrint(ch), c >= 32 && c < 127);
    EXPECT_EQ(isHexDigit(ch), hexDigitValue(ch) >= 0);
  }
  EXPECT_EQ(toLower(StringRef("GPU.Launch")), "gpu.launch");
  EXPECT_EQ(toUpper(StringRef("x1")), "X1");
  EXPECT_EQ(toHex(StringRef("\x01\xab\xff", 3)), "01ABFF");
  EXPECT_EQ(toHex(StringRef("\x01\xab", 2), /*lowerCase=*/true), "01ab");
  EXPECT_EQ(fromHex("01abFF"), std::optional<std::string>(std::string("\x01\xab\xff", 3)));
  EXPECT_FALSE(fromHex("abc").has_value());
  EXPECT_FALSE(fromHex("zz").has_value());
  EXPECT_EQ(utohexstr(0), "0");
  EXPECT_EQ(utohexstr(0xbeef), "BEEF");
  EXPECT_EQ(utohexstr(0xbeef, true, 8), "0000beef");
  EXPECT_EQ(utohexstr(~uint64_t(0)), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(utostr(42, true), "-42");
  EXPECT_EQ(itostr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(toString(APInt(8, 255), 10, true), "-1");
  EXPECT_EQ(toString(APInt(8, 255), 16, false, true), "0xFF");

  std::vector<std::string> words{"a", "b", "c"};
  EXPECT_EQ(join(words, ", "), "a, b, c");
  EXPECT_EQ(join(words.begin(), words.begin() + 2, "-"), "a-b");
  EXPECT_EQ(join(std::vector<StringRef>{}, ", "), "");
  EXPECT_EQ(join(std::vector<const char *>{"x"}, ", "), "x");

  auto [token, rest] = getToken("  one two");
  EXPECT_EQ(token, "one");
  EXPECT_EQ(rest, " two");
  EXPECT_EQ(getToken("   ").first, "");
  EXPECT_EQ(getToken("a,b", ",").second, ",b");
}

} // namespace
