#include "wrax/ADT/FlatHashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

namespace {

using wrax::FlatHashMap;

struct SpreadHash {
  uint64_t operator()(uint64_t key) const { return wrax::mixPointerWords({reinterpret_cast<const void *>(key)}); }
};
/// Sends keys to a few home slots only, so that probe runs are long, wrap around the end of the
/// array and overlap: what a removal must shift back.
struct ClusteringHash {
  uint64_t operator()(uint64_t key) const { return (key % 3) << 62; }
};

/// Inserts, removes and looks up random keys in `map` and in a standard map side by side, and
/// checks after every step that both hold the same entries.
template <typename Hash> void checkAgainstStandardMap(unsigned seed, int steps, uint64_t keyRange) {
  FlatHashMap<uint64_t, std::string, Hash> map;
  std::unordered_map<uint64_t, std::string> expected;
  std::mt19937_64 random(seed);
  for (int step = 0; step < steps; ++step) {
    uint64_t key = 1 + random() % keyRange;
    switch (random() % 4) {
    case 0:
    case 1:
      map[key] = std::to_string(step);
      expected[key] = std::to_string(step);
      break;
    case 2: {
      std::string taken;
      bool erased = map.erase(key, &taken);
      auto found = expected.find(key);
      ASSERT_EQ(erased, found != expected.end()) << "step " << step;
      if (erased) {
        EXPECT_EQ(taken, found->second);
        expected.erase(found);
      }
      break;
    }
    default:
      if (step % 97 == 0) {
        map.clear();
        expected.clear();
      }
      break;
    }
    ASSERT_EQ(map.size(), expected.size()) << "step " << step;
    for (uint64_t probe = 1; probe <= keyRange; ++probe) {
      const std::string *value = map.find(probe);
      auto found = expected.find(probe);
      ASSERT_EQ(value != nullptr, found != expected.end()) << "key " << probe << " at step " << step;
      if (value) {
        ASSERT_EQ(*value, found->second);
      }
    }
  }
}

TEST(FlatHashMapTest, MatchesAStandardMapThroughInsertionsRemovalsAndClearing) {
  checkAgainstStandardMap<SpreadHash>(1, 3000, 200);
  checkAgainstStandardMap<ClusteringHash>(2, 3000, 40);
}

TEST(FlatHashMapTest, EmptyMapAndAbsentKeys) {
  FlatHashMap<uint64_t, int, SpreadHash> map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(7), nullptr);
  EXPECT_FALSE(map.erase(7));
  map.clear();
  EXPECT_EQ(map[7], 0);
  EXPECT_TRUE(map.contains(7));
  EXPECT_FALSE(map.erase(8));
  EXPECT_TRUE(map.erase(7));
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains(7));
}

TEST(FlatHashMapTest, GrowsAndShrinksBackAfterALargeUse) {
  FlatHashMap<uint64_t, uint64_t, SpreadHash> map;
  for (uint64_t key = 1; key <= 10000; ++key) map[key] = key * 2;
  EXPECT_EQ(map.size(), 10000u);
  for (uint64_t key = 1; key <= 10000; ++key) ASSERT_EQ(*map.find(key), key * 2);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(5), nullptr);
  map[5] = 1;
  EXPECT_EQ(*map.find(5), 1u);
}

} // namespace
