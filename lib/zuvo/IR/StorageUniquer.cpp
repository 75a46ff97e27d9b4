#include "zuvo/IR/StorageUniquer.h"

#include "wrax/Support/Allocator.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace zuvo {
namespace detail {

namespace {
/// The instances of one parametric storage class, bucketed by key hash.
struct ParametricTable {
  std::shared_mutex mutex;
  std::unordered_multimap<unsigned, StorageUniquer::BaseStorage *> instances;
};
} // namespace

struct StorageUniquerImpl {
  std::mutex arenaMutex;
  wrax::BumpPtrAllocator arena;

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
  return owner.arena.Allocate(size, alignment);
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
