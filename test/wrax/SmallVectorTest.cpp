/*
 * Exercises SmallVector's growth, insertion, removal, moves and swaps, with elements held inline
 * and on the heap. Most of the work goes through an instrumented element type whose shared counter
 * is zeroed before each fixture test and must be back at zero afterwards. Its constructors and
 * assignments also report reads from moved-from elements, so a wrong order of moves inside the
 * container fails a test even when the final contents look right. Plain tests cover integers,
 * strings and move-only elements.
 */
#include "wrax/ADT/SmallVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace wrax;

namespace {

/// Counts live objects and flags use of a moved-from or destroyed object.
struct Tracked {
  // Constructors add one and the destructor subtracts one; assignments leave it alone, since they
  // reuse an object that is already counted.
  static int live;
  std::string value;
  bool valid = true;
  Tracked(std::string v = "") : value(std::move(v)) { ++live; }
  Tracked(const Tracked &other) : value(other.value) {
    EXPECT_TRUE(other.valid);
    ++live;
  }
  Tracked(Tracked &&other) noexcept : value(std::move(other.value)) {
    EXPECT_TRUE(other.valid);
    other.valid = false;
    ++live;
  }
  // The target may itself be moved-from, as happens when a container refills a vacated slot, so
  // only the source is checked and the target becomes valid again.
  Tracked &operator=(const Tracked &other) {
    EXPECT_TRUE(other.valid);
    value = other.value;
    valid = true;
    return *this;
  }
  Tracked &operator=(Tracked &&other) noexcept {
    EXPECT_TRUE(other.valid);
    value = std::move(other.value);
    valid = true;
    // Cleared after `valid` is set, so an element moved onto itself ends up invalid and its next
    // use as a source is reported.
    other.valid = false;
    return *this;
  }
  ~Tracked() { --live; }
  bool operator==(const Tracked &other) const { return value == other.value; }
};
int Tracked::live = 0;

// Taking SmallVectorImpl lets one helper serve every inline size. Only the strings are copied, so
// the live count is undisturbed.
std::vector<std::string> values(const SmallVectorImpl<Tracked> &v) {
  std::vector<std::string> out;
  for (const Tracked &t : v) out.push_back(t.value);
  return out;
}

class SmallVectorTrackedTest : public testing::Test {
protected:
  void SetUp() override { Tracked::live = 0; }
  // Runs after the test body's locals are destroyed: a positive count means a leak, a negative one
  // a double destruction.
  void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "objects leaked or destroyed twice"; }
};

TEST_F(SmallVectorTrackedTest, NonTrivialElementsAcrossGrowth) {
  SmallVector<Tracked, 2> v;
  for (int i = 0; i < 20; ++i) v.emplace_back(std::to_string(i));
  // Growth relocates elements, so a count above 20 would mean that the old copies were not
  // destroyed.
  EXPECT_EQ(Tracked::live, 20);
  v.insert(v.begin() + 3, Tracked("x"));
  v.erase(v.begin(), v.begin() + 2);
  EXPECT_EQ(v.front().value, "2");
  EXPECT_EQ(v[1].value, "x");
  v.resize(5);
  EXPECT_EQ(v.size(), 5u);
  // Adds two pads to the five elements; one is popped below and `truncate` drops the other.
  v.resize(7, Tracked("pad"));
  EXPECT_EQ(v.back().value, "pad");
  EXPECT_EQ(v.pop_back_val().value, "pad");
  v.truncate(2);
  EXPECT_EQ(values(v), (std::vector<std::string>{"2", "x"}));
  v.clear();
  EXPECT_EQ(Tracked::live, 0);
}

TEST_F(SmallVectorTrackedTest, InsertingAnElementOfItself) {
  for (size_t extra : {0u, 1u, 10u}) {
    SmallVector<Tracked, 4> v;
    for (int i = 0; i < 4; ++i) v.emplace_back(std::to_string(i));
    // With 0 extra the first `push_back` must reallocate while its argument lives in the old
    // storage; with 10 all twelve final elements fit, so arguments are shifted within the same
    // storage instead.
    v.reserve(4 + extra); // with and without room to grow in place
    v.push_back(v[0]);
    v.insert(v.begin(), v.back());
    // Here v is 0,0,1,2,3,0, so `v[2]` is "1". Opening the gap moves that element, yet both new
    // copies must hold its old value.
    v.insert(v.begin() + 1, 2, v[2]);
    v.emplace_back(v[1]);
    v.append(3, v[0]);
    EXPECT_EQ(values(v), (std::vector<std::string>{"0", "1", "1", "0", "1", "2", "3", "0", "1", "0", "0", "0"}))
        << extra;
  }
}

TEST_F(SmallVectorTrackedTest, AppendingAndAssigningRangesOfItself) {
  SmallVector<Tracked, 2> v;
  v.emplace_back("a");
  v.emplace_back("b");
  v.append(v.begin(), v.end()); // grows while reading itself
  EXPECT_EQ(values(v), (std::vector<std::string>{"a", "b", "a", "b"}));
  // The insertion point lies inside the source range: a,b,a is read from a,b,a,b while its tail
  // shifts to make room.
  v.insert(v.begin() + 1, v.begin(), v.begin() + 3);
  EXPECT_EQ(values(v), (std::vector<std::string>{"a", "a", "b", "a", "b", "a", "b"}));
  v.assign(v.begin() + 2, v.begin() + 4);
  EXPECT_EQ(values(v), (std::vector<std::string>{"b", "a"}));
  v.assign(3, v[1]);
  EXPECT_EQ(values(v), (std::vector<std::string>{"a", "a", "a"}));
  v.assign(ArrayRef<Tracked>(v.data(), 1));
  EXPECT_EQ(values(v), (std::vector<std::string>{"a"}));
}

TEST_F(SmallVectorTrackedTest, MovesOfInlineAndHeapStorage) {
  // Counts 1 and 3 fit the three inline slots, so their elements must be moved singly; 50 needs
  // the heap.
  for (int count : {1, 3, 50}) {
    SmallVector<Tracked, 3> source;
    for (int i = 0; i < count; ++i) source.emplace_back(std::to_string(i));
    const Tracked *heapData = count > 3 ? source.data() : nullptr;
    SmallVector<Tracked, 3> moved(std::move(source));
    EXPECT_EQ(moved.size(), size_t(count));
    EXPECT_TRUE(source.empty());
    if (heapData) {
      EXPECT_EQ(moved.data(), heapData); // heap buffers are taken over, not copied
    }
    source.emplace_back("reuse"); // the moved-from vector works again
    EXPECT_EQ(source.size(), 1u);

    SmallVector<Tracked, 3> assigned;
    assigned.emplace_back("old");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), size_t(count));
    EXPECT_EQ(assigned.back().value, std::to_string(count - 1));

    // Moves between vectors of different inline sizes go through SmallVectorImpl.
    SmallVector<Tracked, 8> other(std::move(static_cast<SmallVectorImpl<Tracked> &>(assigned)));
    EXPECT_EQ(other.size(), size_t(count));
    SmallVector<Tracked, 1> copy(other);
    EXPECT_EQ(values(copy), values(other));
    copy = other;
    EXPECT_EQ(values(copy), values(other));
  }
}

// A standard vector that grows moves its SmallVectors: their heap buffers stay where they were.
TEST(SmallVectorTest, StandardContainersMoveThemWhenGrowing) {
  // std::vector copies copyable elements on growth if their move constructor may throw, which
  // would give them new heap buffers.
  static_assert(std::is_nothrow_move_constructible_v<SmallVector<std::string, 2>>);
  std::vector<SmallVector<std::string, 2>> vectors;
  vectors.emplace_back(std::initializer_list<std::string>{"a", "b", "c"});
  const std::string *heapData = vectors.front().data();
  for (int i = 0; i < 100; ++i) vectors.emplace_back(std::initializer_list<std::string>{"x"});
  EXPECT_EQ(vectors.front().data(), heapData);
  EXPECT_EQ(vectors.front().back(), "c");
  EXPECT_EQ(vectors.back().front(), "x");
}

TEST_F(SmallVectorTrackedTest, SwapInlineAndHeap) {
  SmallVector<Tracked, 2> small, large;
  small.emplace_back("s");
  for (int i = 0; i < 10; ++i) large.emplace_back(std::to_string(i));
  small.swap(large);
  EXPECT_EQ(small.size(), 10u);
  EXPECT_EQ(values(large), (std::vector<std::string>{"s"}));
  large.swap(small);
  EXPECT_EQ(large.size(), 10u);
  EXPECT_EQ(small.size(), 1u);
  // Both sides now exceed their two inline slots, unlike the mixed swaps above; the last case
  // swaps a vector with itself.
  SmallVector<Tracked, 2> otherLarge;
  for (int i = 0; i < 5; ++i) otherLarge.emplace_back("o");
  large.swap(otherLarge);
  EXPECT_EQ(large.size(), 5u);
  EXPECT_EQ(otherLarge.size(), 10u);
  small.swap(small);
  EXPECT_EQ(small.size(), 1u);
}

TEST(SmallVectorPlainTest, InlineStorageAndConversions) {
  SmallVector<int, 4> v{1, 2, 3};
  const int *inlineData = v.data();
  v.push_back(4);
  EXPECT_EQ(v.data(), inlineData); // still inline
  v.push_back(5);
  EXPECT_NE(v.data(), inlineData);
  ArrayRef<int> view = v;
  EXPECT_EQ(view.size(), 5u);
  MutableArrayRef<int> mutableView = v;
  mutableView[0] = 10;
  EXPECT_EQ(v[0], 10);
  // The view sees the 10 written into v[0], but `drop_front` leaves that element out.
  EXPECT_EQ(SmallVector<int>(view.drop_front()), (SmallVector<int>{2, 3, 4, 5}));
  EXPECT_TRUE((SmallVector<int, 2>{1, 2}) < (SmallVector<int, 2>{1, 3}));
  EXPECT_EQ(to_vector(std::vector<int>{7, 8}), (SmallVector<int>{7, 8}));
  SmallVector<std::unique_ptr<int>, 1> owners;
  owners.push_back(std::make_unique<int>(1));
  owners.push_back(std::make_unique<int>(2));
  // Closing the gap must move the later pointer down, as unique_ptr cannot be copied.
  owners.erase(owners.begin());
  EXPECT_EQ(*owners[0], 2);
  SmallVector<int, 0> noInline;
  noInline.push_back(1);
  EXPECT_EQ(noInline.size(), 1u);
  std::vector<int> asVector = ArrayRef<int>(v);
  EXPECT_EQ(asVector.size(), 5u);
}

} // namespace
