#include "zuvo/IR/StorageUniquer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace zuvo {
namespace detail {

namespace {
/// A bump arena: slabs at stable addresses that are released together.
class Arena {
public:
  Arena() = default;
  Arena(const Arena &) = delete;
  Arena &operator=(const Arena &) = delete;
  ~Arena() {
    for (void *slab : slabs) std::free(slab);
  }

  void *allocate(size_t size, size_t alignment) {
    if (size == 0) size = 1;
    uintptr_t aligned = (current + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (current == 0 || aligned + size > end) {
      // Large requests get a slab of their own so the current one keeps its free space.
      size_t needed = size + alignment;
      if (needed > kSlabSize / 4) return newSlab(needed, alignment, /*makeCurrent=*/false);
      newSlab(std::max(kSlabSize, needed), alignment, /*makeCurrent=*/true);
      aligned = (current + alignment - 1) & ~(uintptr_t(alignment) - 1);
    }
    current = aligned + size;
    return reinterpret_cast<void *>(aligned);
  }

private:
  static constexpr size_t kSlabSize = 16 * 1024;

  void *newSlab(size_t size, size_t alignment, bool makeCurrent) {
    void *slab = std::calloc(1, size);
    if (!slab) std::abort();
    slabs.push_back(slab);
    uintptr_t begin = reinterpret_cast<uintptr_t>(slab);
    if (makeCurrent) {
      current = begin;
      end = begin + size;
      return slab;
    }
    return reinterpret_cast<void *>((begin + alignment - 1) & ~(uintptr_t(alignment) - 1));
  }

  std::vector<void *> slabs;
  uintptr_t current = 0, end = 0;
};

/// The instances of one parametric storage class, bucketed by key hash.
struct ParametricTable {
  std::shared_mutex mutex;
  std::unordered_multimap<unsigned, StorageUniquer::BaseStorage *> instances;
};
} // namespace

struct StorageUniquerImpl {
  std::mutex arenaMutex;
  Arena arena;

  std::shared_mutex tablesMutex;
  std::map<TypeID, std::unique_ptr<ParametricTable>> tables;

  std::shared_mutex singletonsMutex;
  std::map<TypeID, StorageUniquer::BaseStorage *> singletons;

  std::mutex destructorsMutex;
  std::vector<std::pair<StorageUniquer::BaseStorage *, void (*)(StorageUniquer::BaseStorage *)>> destructors;

  ParametricTable &getTable(TypeID id) {
    {
      std::shared_lock lock(tablesMutex);
      auto it = tables.find(id);
      if (it != tables.end()) return *it->second;
    }
    std::unique_lock lock(tablesMutex);
    std::unique_ptr<ParametricTable> &table = tables[id];
    if (!table) table = std::make_unique<ParametricTable>();
    return *table;
  }
};

} // namespace detail

void *StorageAllocator::allocate(size_t size, size_t alignment) {
  std::lock_guard lock(owner.arenaMutex);
  return owner.arena.allocate(size, alignment);
}

StorageUniquer::StorageUniquer()
    : impl(std::make_unique<detail::StorageUniquerImpl>()), allocator(new StorageAllocator(*impl)) {}

StorageUniquer::~StorageUniquer() {
  // Destroy in reverse creation order: later storage may refer to earlier storage.
  for (auto it = impl->destructors.rbegin(); it != impl->destructors.rend(); ++it) it->second(it->first);
}

StorageAllocator &StorageUniquer::getAllocator() { return *allocator; }

StorageUniquer::BaseStorage *
StorageUniquer::getParametricStorageImpl(TypeID id, unsigned hash,
                                         function_ref<bool(const BaseStorage *)> isEqual,
                                         function_ref<BaseStorage *(StorageAllocator &)> ctorFn) {
  detail::ParametricTable &table = impl->getTable(id);
  auto findExisting = [&]() -> BaseStorage * {
    auto [first, last] = table.instances.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (isEqual(it->second)) return it->second;
    return nullptr;
  };
  {
    std::shared_lock lock(table.mutex);
    if (BaseStorage *existing = findExisting()) return existing;
  }
  std::unique_lock lock(table.mutex);
  // Another thread may have created it between the two locks.
  if (BaseStorage *existing = findExisting()) return existing;
  BaseStorage *storage = ctorFn(*allocator);
  table.instances.emplace(hash, storage);
  return storage;
}

void StorageUniquer::registerSingletonImpl(TypeID id, function_ref<BaseStorage *(StorageAllocator &)> ctorFn) {
  std::unique_lock lock(impl->singletonsMutex);
  BaseStorage *&slot = impl->singletons[id];
  if (slot) return;
  slot = ctorFn(*allocator);
}

StorageUniquer::BaseStorage *StorageUniquer::getSingletonImpl(TypeID id) {
  std::shared_lock lock(impl->singletonsMutex);
  auto it = impl->singletons.find(id);
  return it == impl->singletons.end() ? nullptr : it->second;
}

void StorageUniquer::registerDestructor(BaseStorage *storage, void (*destroy)(BaseStorage *)) {
  std::lock_guard lock(impl->destructorsMutex);
  impl->destructors.emplace_back(storage, destroy);
}

} // namespace zuvo
