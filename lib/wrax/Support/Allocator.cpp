/*
 * Hands out aligned memory by moving a pointer through slabs. A small request takes the tail of
 * the current slab or starts a new one, while a large one gets a slab of its own. Reset and
 * releaseAll give memory back in bulk, and either one invalidates the pointers handed out before.
 */
#include "wrax/Support/Allocator.h"

#include "wrax/Support/ErrorHandling.h"

#include <algorithm>
#include <bit>
#include <functional>

using namespace wrax;

namespace {
// Needs a power-of-two alignment, since the mask clears the low bits: address 13 with alignment 8
// gives (13 + 7) & ~7 = 16.
char *alignUp(char *ptr, size_t alignment) {
  uintptr_t value = reinterpret_cast<uintptr_t>(ptr);
  uintptr_t aligned = (value + alignment - 1) & ~uintptr_t(alignment - 1);
  return ptr + (aligned - value);
}
} // namespace

void *BumpPtrAllocator::Allocate(size_t size, size_t alignment) {
  assert(alignment != 0 && std::has_single_bit(alignment) && "alignment must be a power of two");
  if (alignment == 0 || !std::has_single_bit(alignment)) alignment = alignof(std::max_align_t);
  // Keeps size + alignment - 1 below from wrapping round to a small number, which would reserve
  // too little memory.
  if (size > SIZE_MAX - alignment) report_fatal_error("BumpPtrAllocator: allocation size overflows");
  bytesAllocated += size;
  // A zero-sized request still takes a byte, so that its pointer lies inside a slab and differs
  // from the next one.
  size = std::max<size_t>(size, 1);

  // Room in the current slab?
  if (current) {
    char *aligned = alignUp(current, alignment);
    // Aligning can move the pointer past end, so that is tested before the subtraction, whose
    // negative result would become a huge size_t.
    if (aligned <= end && size_t(end - aligned) >= size) {
      current = aligned + size;
      return aligned;
    }
  }

  size_t paddedSize = size + alignment - 1;
  if (paddedSize > kSizeThreshold) {
    // A slab of its own, so that one big request does not waste a standard slab.
    char *memory = static_cast<char *>(::operator new(paddedSize));
    // current and end stay as they are, so later small requests go on filling the standard slab.
    customSlabs.push_back({memory, paddedSize});
    return alignUp(memory, alignment);
  }

  startNewSlab();
  char *aligned = alignUp(current, alignment);
  assert(aligned + size <= end && "a new slab must hold a small request");
  current = aligned + size;
  return aligned;
}

void BumpPtrAllocator::startNewSlab() {
  size_t size = slabSizeFor(slabs.size());
  char *memory = static_cast<char *>(::operator new(size));
  slabs.push_back({memory, size});
  current = memory;
  end = memory + size;
}

void BumpPtrAllocator::Reset() {
  for (const Slab &slab : customSlabs) ::operator delete(slab.memory);
  customSlabs.clear();
  bytesAllocated = 0;
  if (slabs.empty()) return;
  for (size_t i = 1; i < slabs.size(); ++i) ::operator delete(slabs[i].memory);
  // The first slab stays for reuse, so refilling it after a reset needs no new memory.
  slabs.resize(1);
  current = slabs.front().memory;
  end = current + slabs.front().size;
}

void BumpPtrAllocator::releaseAll() {
  for (const Slab &slab : slabs) ::operator delete(slab.memory);
  for (const Slab &slab : customSlabs) ::operator delete(slab.memory);
  slabs.clear();
  customSlabs.clear();
  current = end = nullptr;
  bytesAllocated = 0;
}

size_t BumpPtrAllocator::getTotalMemory() const {
  size_t total = 0;
  for (const Slab &slab : slabs) total += slab.size;
  for (const Slab &slab : customSlabs) total += slab.size;
  return total;
}

// Tests whole slabs, so true means that the address lies in this allocator's memory, not that it
// was handed out.
bool BumpPtrAllocator::owns(const void *ptr) const {
  // Compare through std::less: pointers into different objects have no built-in order.
  std::less<const void *> before;
  auto inside = [&](const Slab &slab) {
    return !before(ptr, slab.memory) && before(ptr, slab.memory + slab.size);
  };
  for (const Slab &slab : slabs)
    if (inside(slab)) return true;
  for (const Slab &slab : customSlabs)
    if (inside(slab)) return true;
  return false;
}
