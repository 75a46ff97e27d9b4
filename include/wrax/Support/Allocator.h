#ifndef WRAX_SUPPORT_ALLOCATOR_H
#define WRAX_SUPPORT_ALLOCATOR_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace wrax {

/// An arena that hands out memory by bumping a pointer through large slabs and frees it all at
/// once. Slabs never move: moving the allocator (into a pair returned by value, say) keeps every
/// pointer it has handed out valid. Slabs grow as more are needed (4 KiB, doubling every eight
/// slabs), and a request too big for a standard slab gets a slab of its own size. Individual
/// frees are no-ops; nothing allocated here has its destructor run (see
/// `SpecificBumpPtrAllocator` for that).
class BumpPtrAllocator {
public:
  static constexpr size_t kSlabSize = 4096;
  /// Requests above this many bytes (alignment slack included) get a slab of their own.
  static constexpr size_t kSizeThreshold = kSlabSize;

  BumpPtrAllocator() = default;
  BumpPtrAllocator(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator &operator=(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator(BumpPtrAllocator &&other) noexcept { takeFrom(other); }
  BumpPtrAllocator &operator=(BumpPtrAllocator &&other) noexcept {
    if (this != &other) {
      releaseAll();
      takeFrom(other);
    }
    return *this;
  }
  ~BumpPtrAllocator() { releaseAll(); }

  /// `size` bytes aligned to `alignment` (a power of two). Zero bytes give a valid pointer.
  void *Allocate(size_t size, size_t alignment);
  void *Allocate(size_t size, std::align_val_t alignment) { return Allocate(size, size_t(alignment)); }
  /// Room for `count` objects of type T (not constructed).
  template <typename T> T *Allocate(size_t count = 1) {
    assert(count <= SIZE_MAX / sizeof(T) && "allocation size overflows");
    return static_cast<T *>(Allocate(count * sizeof(T), alignof(T)));
  }
  /// Individual frees do nothing; the memory goes back when the allocator is reset or destroyed.
  void Deallocate(const void *, size_t, size_t = 1) {}

  /// Frees everything but the first slab, which is kept for reuse.
  void Reset();

  /// Bytes handed out so far (requested sizes, not counting alignment padding).
  size_t getBytesAllocated() const { return bytesAllocated; }
  /// Bytes held in slabs, used or not.
  size_t getTotalMemory() const;
  size_t GetNumSlabs() const { return slabs.size() + customSlabs.size(); }
  /// True when `ptr` points into memory this allocator holds.
  bool owns(const void *ptr) const;

private:
  struct Slab {
    char *memory;
    size_t size;
  };
  static size_t slabSizeFor(size_t index) {
    size_t doublings = index / 8;
    return kSlabSize << (doublings < 20 ? doublings : 20);
  }
  void startNewSlab();
  void releaseAll();
  void takeFrom(BumpPtrAllocator &other) {
    current = std::exchange(other.current, nullptr);
    end = std::exchange(other.end, nullptr);
    slabs = std::move(other.slabs);
    customSlabs = std::move(other.customSlabs);
    bytesAllocated = std::exchange(other.bytesAllocated, 0);
    other.slabs.clear();
    other.customSlabs.clear();
  }

  char *current = nullptr;
  char *end = nullptr;
  std::vector<Slab> slabs;
  std::vector<Slab> customSlabs;
  size_t bytesAllocated = 0;
};

/// A bump allocator for objects of one type that runs their destructors when it is reset or
/// destroyed. Every object handed out must have been constructed by the caller before that.
template <typename T>
class SpecificBumpPtrAllocator {
public:
  SpecificBumpPtrAllocator() = default;
  SpecificBumpPtrAllocator(SpecificBumpPtrAllocator &&) noexcept = default;
  SpecificBumpPtrAllocator &operator=(SpecificBumpPtrAllocator &&other) noexcept {
    if (this != &other) {
      DestroyAll();
      allocator = std::move(other.allocator);
      blocks = std::move(other.blocks);
      other.blocks.clear();
    }
    return *this;
  }
  ~SpecificBumpPtrAllocator() { DestroyAll(); }

  /// Room for `count` objects; the caller constructs them (for example with placement new).
  T *Allocate(size_t count = 1) {
    T *memory = allocator.Allocate<T>(count);
    blocks.push_back({memory, count});
    return memory;
  }
  /// Destroys every object and frees the memory.
  void DestroyAll() {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (auto [first, count] : blocks) std::destroy_n(first, count);
    blocks.clear();
    allocator.Reset();
  }

private:
  BumpPtrAllocator allocator;
  std::vector<std::pair<T *, size_t>> blocks;
};

} // namespace wrax

inline void *operator new(size_t size, wrax::BumpPtrAllocator &allocator) {
  return allocator.Allocate(size, alignof(std::max_align_t));
}
inline void operator delete(void *, wrax::BumpPtrAllocator &) {}

#endif // WRAX_SUPPORT_ALLOCATOR_H
