// The greedy driver's worklist and its flat operation set: membership against a reference set
// through growth, reserving and removals (including removals inside long probe runs), and the
// order in which operations are taken when a removed operation's address comes back.

#include "zuvo/Transforms/GreedyWorklist.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

namespace zuvo::detail {
namespace {

/// A distinct fake operation address; the containers never dereference what they hold.
Operation *fakeOp(uintptr_t index) { return reinterpret_cast<Operation *>(0x10000 + index * 8); }

TEST(OperationSetTest, AgreesWithAReferenceSetThroughGrowthAndRemovals) {
  // Dense addresses (neighbouring slots) and sparse random ones (scattered probe runs).
  for (uintptr_t spread : {1u, 64u, 4096u}) {
    std::mt19937_64 random(spread);
    OperationSet set;
    std::unordered_set<Operation *> reference;
    const uintptr_t keys = 5000;
    for (int step = 0; step < 60000; ++step) {
      // Making room midway keeps the members.
      if (step == 30000) set.reserve(2 * keys);
      Operation *op = fakeOp(random() % keys * spread);
      switch (random() % 3) {
      case 0:
        ASSERT_EQ(set.insert(op), reference.insert(op).second);
        break;
      case 1:
        ASSERT_EQ(set.erase(op), reference.erase(op) != 0);
        break;
      default:
        ASSERT_EQ(set.contains(op), reference.count(op) != 0);
      }
      ASSERT_EQ(set.empty(), reference.empty());
    }
    for (uintptr_t key = 0; key < keys; ++key)
      ASSERT_EQ(set.contains(fakeOp(key * spread)), reference.count(fakeOp(key * spread)) != 0);
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(fakeOp(0)));
  }
}

TEST(GreedyWorklistTest, TakesFromTheBackWithoutDuplicates) {
  GreedyWorklist worklist;
  EXPECT_TRUE(worklist.empty());
  EXPECT_EQ(worklist.pop(), nullptr);
  for (uintptr_t i = 0; i < 3; ++i) worklist.push(fakeOp(i));
  worklist.push(fakeOp(0));
  EXPECT_EQ(worklist.pop(), fakeOp(2));
  worklist.remove(fakeOp(1));
  EXPECT_EQ(worklist.pop(), fakeOp(0));
  EXPECT_TRUE(worklist.empty());
  EXPECT_EQ(worklist.pop(), nullptr);

  for (uintptr_t i = 0; i < 3; ++i) worklist.push(fakeOp(i));
  worklist.reverse();
  EXPECT_EQ(worklist.pop(), fakeOp(0));
  EXPECT_EQ(worklist.pop(), fakeOp(1));
  EXPECT_EQ(worklist.pop(), fakeOp(2));
}

TEST(GreedyWorklistTest, AnAddressPushedAgainAfterItsRemovalIsTakenOnceInItsNewPlace) {
  // An operation is erased while queued and a new one is made at its address: the new one
  // comes where it was pushed, once, and the old entry is skipped.
  GreedyWorklist worklist;
  worklist.push(fakeOp(1));
  worklist.push(fakeOp(2));
  worklist.push(fakeOp(3));
  worklist.remove(fakeOp(1));
  worklist.remove(fakeOp(2));
  worklist.push(fakeOp(1));
  EXPECT_EQ(worklist.pop(), fakeOp(1));
  EXPECT_EQ(worklist.pop(), fakeOp(3));
  EXPECT_TRUE(worklist.empty());
  EXPECT_EQ(worklist.pop(), nullptr);

  // Removed and pushed again while its new entry waits: still taken once.
  worklist.push(fakeOp(4));
  worklist.push(fakeOp(5));
  worklist.remove(fakeOp(4));
  worklist.push(fakeOp(4));
  worklist.remove(fakeOp(4));
  worklist.push(fakeOp(4));
  EXPECT_EQ(worklist.pop(), fakeOp(4));
  EXPECT_EQ(worklist.pop(), fakeOp(5));
  EXPECT_EQ(worklist.pop(), nullptr);
}

TEST(GreedyWorklistTest, GivingTheStorageBackLeavesAnEmptyWorklistThatGrowsAgain) {
  GreedyWorklist worklist;
  for (uintptr_t i = 0; i < 1000; ++i) worklist.push(fakeOp(i));
  EXPECT_GE(worklist.capacity(), 1000u);
  worklist.releaseStorage();
  EXPECT_TRUE(worklist.empty());
  EXPECT_EQ(worklist.capacity(), 0u);
  EXPECT_EQ(worklist.pop(), nullptr);
  worklist.remove(fakeOp(3));
  for (uintptr_t i = 0; i < 100; ++i) worklist.push(fakeOp(i));
  worklist.push(fakeOp(7));
  for (uintptr_t i = 100; i-- > 0;) ASSERT_EQ(worklist.pop(), fakeOp(i));
  EXPECT_TRUE(worklist.empty());
}

} // namespace
} // namespace zuvo::detail
