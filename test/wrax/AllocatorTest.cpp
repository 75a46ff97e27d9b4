/*
 * Exercises a bump allocator, a typed variant that runs destructors, and two string savers that
 * copy text into allocator memory. The allocator tests cover alignment, overlap, slab counts,
 * moves and Reset. The savers work on an allocator passed by reference, so it is declared first
 * and outlives them. Pointers handed out stay usable when the allocator is moved, because the
 * slabs change owner without changing address.
 */
#include "wrax/Support/Allocator.h"
#include "wrax/Support/StringSaver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace wrax;

namespace {

bool isAligned(const void *ptr, size_t alignment) { return reinterpret_cast<uintptr_t>(ptr) % alignment == 0; }

TEST(BumpPtrAllocatorTest, HonoursAlignmentAndKeepsAllocationsApart) {
  BumpPtrAllocator allocator;
  struct Block { char *ptr; size_t size; };
  std::vector<Block> blocks;
  size_t alignments[] = {1, 2, 4, 8, 16, 32, 64, 128, 4096};
  for (int i = 0; i < 2000; ++i) {
    // The cycles of 9 alignments, 37 sizes and 11 large-request steps have no common factor, so no
    // combination repeats within 2000 rounds. Round 0 asks for 5000 bytes and round 37 for none.
    size_t alignment = alignments[i % std::size(alignments)];
    size_t size = size_t(i % 37) * 3 + (i % 11 == 0 ? 5000 : 0);
    char *ptr = static_cast<char *>(allocator.Allocate(size, alignment));
    ASSERT_NE(ptr, nullptr);
    EXPECT_TRUE(isAligned(ptr, alignment)) << "alignment " << alignment;
    // Each block is tagged with the low byte of its index and read back only after the last
    // allocation, so neighbours carry different tags and an overlap shows.
    std::memset(ptr, i & 0xff, size);
    blocks.push_back({ptr, size});
  }
  // Nothing was overwritten by a later allocation.
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t j = 0; j < blocks[i].size; ++j)
      ASSERT_EQ(static_cast<unsigned char>(blocks[i].ptr[j]), i & 0xff) << "block " << i;
  for (const Block &block : blocks) EXPECT_TRUE(allocator.owns(block.ptr));
  int local = 0;
  EXPECT_FALSE(allocator.owns(&local));
}

TEST(BumpPtrAllocatorTest, CountsBytesAndGrowsSlabs) {
  BumpPtrAllocator allocator;
  EXPECT_EQ(allocator.getBytesAllocated(), 0u);
  EXPECT_EQ(allocator.GetNumSlabs(), 0u);
  allocator.Allocate(10, 1);
  allocator.Allocate<uint64_t>(3);
  // 10 + 3 * 8 = 34: the counter holds the bytes asked for, without padding added for alignment.
  EXPECT_EQ(allocator.getBytesAllocated(), 34u);
  EXPECT_EQ(allocator.GetNumSlabs(), 1u);
  // A large request gets a slab of its own; small ones continue in the standard slab.
  void *big = allocator.Allocate(1 << 20, 8);
  EXPECT_EQ(allocator.GetNumSlabs(), 2u);
  EXPECT_GE(allocator.getTotalMemory(), size_t(1 << 20) + BumpPtrAllocator::kSlabSize);
  std::memset(big, 0, 1 << 20);
  // Many small requests: slab sizes grow, so the slab count stays far below the byte count / 4K.
  for (int i = 0; i < 100000; ++i) allocator.Allocate(64, 8);
  // The loop hands out 6,400,000 bytes, which would take about 1563 slabs of 4096 bytes.
  EXPECT_LT(allocator.GetNumSlabs(), 100u);
  EXPECT_GE(allocator.getTotalMemory(), allocator.getBytesAllocated());
}

TEST(BumpPtrAllocatorTest, ZeroSizedAndResetAndMove) {
  BumpPtrAllocator allocator;
  void *empty = allocator.Allocate(0, 16);
  EXPECT_NE(empty, nullptr);
  EXPECT_NE(allocator.Allocate(0, 1), empty); // zero-sized requests still get their own address
  EXPECT_TRUE(allocator.owns(empty));
  char *first = allocator.Allocate<char>(100);
  std::strcpy(first, "stable");
  for (int i = 0; i < 1000; ++i) allocator.Allocate(1000, 8);
  EXPECT_STREQ(first, "stable"); // earlier slabs never move

  BumpPtrAllocator moved(std::move(allocator));
  EXPECT_STREQ(first, "stable");
  EXPECT_TRUE(moved.owns(first));
  // The moved-from allocator is inspected on purpose: it must own nothing and count no slabs, or
  // two allocators would claim the same memory.
  EXPECT_FALSE(allocator.owns(first));
  EXPECT_EQ(allocator.GetNumSlabs(), 0u);
  allocator.Allocate(8, 8); // the moved-from allocator is usable again
  EXPECT_EQ(allocator.GetNumSlabs(), 1u);

  BumpPtrAllocator assigned;
  // This gives the target a slab of its own, so the move assignment is tested on an allocator that
  // already holds memory.
  assigned.Allocate(8, 8);
  assigned = std::move(moved);
  EXPECT_STREQ(first, "stable");
  EXPECT_TRUE(assigned.owns(first));

  // Reset keeps one slab and hands its memory out again, so first must not be read from here on.
  assigned.Reset();
  EXPECT_EQ(assigned.getBytesAllocated(), 0u);
  EXPECT_EQ(assigned.GetNumSlabs(), 1u);
  EXPECT_TRUE(assigned.owns(assigned.Allocate(16, 16))); // the kept slab is reused
}

TEST(BumpPtrAllocatorTest, PlacementNewThroughTheAllocator) {
  BumpPtrAllocator allocator;
  struct Point { double x, y; };
  Point *point = new (allocator) Point{1.5, 2.5};
  EXPECT_EQ(point->y, 2.5);
  EXPECT_TRUE(isAligned(point, alignof(Point)));
}

TEST(SpecificBumpPtrAllocatorTest, RunsDestructors) {
  // Member functions of a local struct cannot use automatic variables of the enclosing function,
  // so the counter is static. It is set to zero below because it would keep its count if the test
  // ran again in the same process.
  static int destroyed = 0;
  struct Counted {
    std::string text;
    ~Counted() { ++destroyed; }
  };
  destroyed = 0;
  {
    SpecificBumpPtrAllocator<Counted> allocator;
    // The aggregate is built directly in the allocated slot, so no temporary Counted dies and the
    // counter stays at 0.
    for (int i = 0; i < 10; ++i) new (allocator.Allocate()) Counted{std::string(50, char('a' + i))};
    Counted *several = allocator.Allocate(3);
    // Destructors run on each slot handed out, so all three must be constructed before the
    // allocator goes away.
    for (int i = 0; i < 3; ++i) new (several + i) Counted{"x"};
    EXPECT_EQ(destroyed, 0);
    SpecificBumpPtrAllocator<Counted> moved(std::move(allocator));
    EXPECT_EQ(destroyed, 0);
  }
  // Both allocators die at the brace above, but the move passed on the duty to destroy: 10 + 3
  // objects are counted once, not twice.
  EXPECT_EQ(destroyed, 13);
}

TEST(StringSaverTest, CopiesAreNulTerminatedAndIndependent) {
  BumpPtrAllocator allocator;
  StringSaver saver(allocator);
  std::string source = "hello";
  StringRef saved = saver.save(source);
  source[0] = 'j';
  EXPECT_EQ(saved, "hello");
  EXPECT_EQ(saved.data()[saved.size()], '\0');
  EXPECT_STREQ(saved.data(), "hello");

  StringRef empty = saver.save(StringRef());
  EXPECT_NE(empty.data(), nullptr);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.data()[0], '\0');

  // The length is passed explicitly so that the NUL in the middle counts as content; the added
  // terminator then sits at index 3.
  StringRef withNul = saver.save(StringRef("a\0b", 3));
  EXPECT_EQ(withNul.size(), 3u);
  EXPECT_EQ(withNul[1], '\0');
  EXPECT_EQ(withNul.data()[3], '\0');
  EXPECT_EQ(saver.save("c-string"), "c-string");
  EXPECT_EQ(&saver.getAllocator(), &allocator);
  EXPECT_TRUE(allocator.owns(saved.data()));
}

TEST(StringSaverTest, UniqueSaverSharesEqualContent) {
  BumpPtrAllocator allocator;
  UniqueStringSaver saver(allocator);
  // Two strings with separate buffers make sure that the equal addresses below come from equal
  // content.
  std::string a = "gpu", b = "gpu";
  StringRef first = saver.save(a), second = saver.save(b), other = saver.save("arith");
  EXPECT_EQ(first.data(), second.data());
  EXPECT_NE(first.data(), other.data());
  EXPECT_EQ(saver.save("").data(), saver.save(StringRef()).data());
  EXPECT_EQ(saver.save("").data()[0], '\0');
}

} // namespace
