// The greedy driver's worklist and its flat operation set: membership against a reference set
// through growth, reserving and removals (including removals inside long probe runs), and the
// order in which operations are taken when a removed operation's address comes back, and a
// worklist filled by a walk (without a member set until something else changes it) against one
// filled with checked pushes.

#include "zuvo/Transforms/GreedyWorklist.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <vector>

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

/// The worklist as specified: a list taken from the back, an operation's entry counting only
/// while it is a member, each operation taken in the order of its latest push.
class ReferenceWorklist {
public:
  void push(Operation *op) {
    if (members.insert(op).second) list.push_back(op);
  }
  Operation *pop() {
    while (!list.empty()) {
      Operation *op = list.back();
      list.pop_back();
      if (members.erase(op)) return op;
    }
    return nullptr;
  }
  void remove(Operation *op) { members.erase(op); }
  bool empty() const { return members.empty(); }

private:
  std::vector<Operation *> list;
  std::unordered_set<Operation *> members;
};

TEST(GreedyWorklistTest, AWorklistFilledByAWalkAgreesWithCheckedPushes) {
  // A walk fills the worklist, sometimes with changes (pushes of any operation, removals) in
  // between, then the operations are taken while changes keep coming; one worklist is reused
  // for every round, as the driver reuses it from one iteration to the next.
  GreedyWorklist worklist;
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::mt19937_64 random(seed);
    ReferenceWorklist reference;
    worklist.clear();
    const uintptr_t walked = 1 + random() % 300;
    // Some rounds change nothing while filling, some change things early or late.
    const unsigned changeOneIn = seed % 3 == 0 ? 0 : 2 + unsigned(random() % 50);
    // A push of any operation, or a removal, to both worklists.
    auto change = [&] {
      Operation *other = fakeOp(random() % (2 * walked));
      if (random() % 2) {
        worklist.push(other);
        reference.push(other);
      } else {
        worklist.remove(other);
        reference.remove(other);
      }
    };
    for (uintptr_t i = 0; i < walked; ++i) {
      if (changeOneIn && random() % changeOneIn == 0) change();
      // Before any change the walk's operations are distinct; after one, the worklist checks.
      worklist.pushDistinct(fakeOp(i));
      reference.push(fakeOp(i));
    }
    // Reversed right after a walk without changes, as the driver does for a top-down order.
    if (!changeOneIn && seed % 2) {
      worklist.reverse();
      // The reference takes the reversed order by being drained and refilled.
      std::vector<Operation *> order;
      while (Operation *op = reference.pop()) order.push_back(op);
      for (Operation *op : order) reference.push(op);
    }
    ASSERT_EQ(worklist.empty(), reference.empty()) << "seed " << seed;
    for (int step = 0; !reference.empty() && step < 2000; ++step) {
      // Most rounds change things while the operations are taken, filled with changes or not.
      if (seed % 5 != 0 && random() % 4 == 0) {
        change();
        continue;
      }
      ASSERT_EQ(worklist.pop(), reference.pop()) << "seed " << seed << ", step " << step;
      ASSERT_EQ(worklist.empty(), reference.empty()) << "seed " << seed << ", step " << step;
    }
    while (!reference.empty()) ASSERT_EQ(worklist.pop(), reference.pop()) << "seed " << seed;
    EXPECT_TRUE(worklist.empty());
    EXPECT_EQ(worklist.pop(), nullptr);
  }
}

TEST(GreedyWorklistTest, AWorklistFilledByAWalkReportsTheRoomItKeeps) {
  // Without a member set, the list alone holds the room that recycling looks at.
  GreedyWorklist worklist;
  for (uintptr_t i = 0; i < 5000; ++i) worklist.pushDistinct(fakeOp(i));
  EXPECT_GE(worklist.capacity(), 5000u);
  for (uintptr_t i = 5000; i-- > 0;) ASSERT_EQ(worklist.pop(), fakeOp(i));
  EXPECT_TRUE(worklist.empty());
  worklist.releaseStorage();
  EXPECT_EQ(worklist.capacity(), 0u);
}

} // namespace
} // namespace zuvo::detail
