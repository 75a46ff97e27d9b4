#include "zuvo/IR/StorageUniquer.h"

#include "wrax/Support/Allocator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace zuvo {
namespace detail {

namespace {
/// A reader-writer lock for the uniquer's short critical sections. Readers share it through one
/// atomic counter; a writer first bars new readers, then waits for the present ones to leave.
/// Uncontended, a read costs two atomic additions, against a library call and far more work for
/// the system's reader-writer lock; every type and attribute lookup takes two of them.
class SharedSpinMutex {
public:
  void lock_shared() {
    while (state.fetch_add(1, std::memory_order_acquire) & kWriter) {
      state.fetch_sub(1, std::memory_order_relaxed);
      while (state.load(std::memory_order_relaxed) & kWriter) std::this_thread::yield();
    }
  }
  void unlock_shared() { state.fetch_sub(1, std::memory_order_release); }
  void lock() {
    while (state.fetch_or(kWriter, std::memory_order_acquire) & kWriter) std::this_thread::yield();
    while (state.load(std::memory_order_acquire) != kWriter) std::this_thread::yield();
  }
  void unlock() { state.fetch_sub(kWriter, std::memory_order_release); }

private:
  static constexpr uint32_t kWriter = 1u << 31;
  std::atomic<uint32_t> state{0};
};

/// Pointers kept by open addressing under a full-width hash: one flat array of (hash, pointer)
/// slots probed linearly, at most half full. A lookup touches one or two adjacent slots and
/// compares hashes before it asks the caller's predicate, and inserting allocates nothing but
/// the occasional doubling, so that millions of uniqued objects stay cheap to find and to drop.
/// Several entries may share a hash; null pointers mark empty slots.
template <typename T> class HashedPointerTable {
public:
  template <typename Pred> T *find(size_t hash, Pred &&matches) const {
    size_t end;
    return find(hash, matches, end);
  }
  void insert(size_t hash, T *pointer) {
    if ((numEntries + 1) * 2 > slots.size()) grow();
    place(hash, pointer);
    ++numEntries;
  }
  /// How many entries the table has had inserted: equal counts mean equal contents, since
  /// nothing is ever removed.
  size_t size() const { return numEntries; }
  /// `find`, remembering on a miss where the probe ended, for `insertAt`.
  template <typename Pred> T *find(size_t hash, Pred &&matches, size_t &end) const {
    end = kNoSlot;
    if (slots.empty()) return nullptr;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot &slot = slots[i];
      if (!slot.pointer) {
        end = i;
        return nullptr;
      }
      if (slot.hash == hash && matches(slot.pointer)) return slot.pointer;
    }
  }
  /// Inserts what the `find` that gave `end` missed, with no change to the table in between.
  void insertAt(size_t end, size_t hash, T *pointer) {
    if (end == kNoSlot || (numEntries + 1) * 2 > slots.size()) return insert(hash, pointer);
    slots[end] = Slot{hash, pointer};
    ++numEntries;
  }

private:
  static constexpr size_t kNoSlot = ~size_t(0);
  struct Slot {
    size_t hash = 0;
    T *pointer = nullptr;
  };
  void place(size_t hash, T *pointer) {
    size_t i = hash & mask;
    while (slots[i].pointer) i = (i + 1) & mask;
    slots[i] = Slot{hash, pointer};
  }
  void grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
    mask = slots.size() - 1;
    for (const Slot &slot : old)
      if (slot.pointer) place(slot.hash, slot.pointer);
  }

  std::vector<Slot> slots;
  size_t mask = 0;
  size_t numEntries = 0;
};

} // namespace

/// The instances of one parametric storage class, with the arena their storage comes from and
/// the data the class's users keep for all of them. The arena and the data are used only under
/// the exclusive lock, so the table's allocator needs no lock of its own.
struct ParametricTable {
  explicit ParametricTable(TypeID id) : id(id), allocator(arena, nullptr) {}
  TypeID id;
  SharedSpinMutex mutex;
  HashedPointerTable<StorageUniquer::BaseStorage> instances;
  wrax::BumpPtrAllocator arena;
  StorageAllocator allocator;
  const void *classData = nullptr;
};

struct StorageUniquerImpl {
  std::mutex arenaMutex;
  wrax::BumpPtrAllocator arena;

  SharedSpinMutex tablesMutex;
  std::vector<std::unique_ptr<ParametricTable>> tableOwners;
  HashedPointerTable<ParametricTable> tables;
  /// The tables found last, by the low bits of their class's hash: a table once made lives as
  /// long as the uniquer, so a hit needs no lock, only a check that it is the class's.
  static constexpr size_t kTableCacheSize = 64;
  std::atomic<ParametricTable *> tableCache[kTableCacheSize] = {};

  SharedSpinMutex singletonsMutex;
  std::map<TypeID, StorageUniquer::BaseStorage *> singletons;

  std::mutex destructorsMutex;
  std::vector<std::pair<StorageUniquer::BaseStorage *, void (*)(StorageUniquer::BaseStorage *)>> destructors;

  ParametricTable &getTable(TypeID id) {
    size_t hash = static_cast<size_t>(hash_value(id));
    std::atomic<ParametricTable *> &cached = tableCache[hash % kTableCacheSize];
    if (ParametricTable *table = cached.load(std::memory_order_acquire); table && table->id == id) return *table;
    ParametricTable &table = findOrMakeTable(id, hash);
    cached.store(&table, std::memory_order_release);
    return table;
  }
  ParametricTable &findOrMakeTable(TypeID id, size_t hash) {
    auto isClass = [id](const ParametricTable *table) { return table->id == id; };
    {
      std::shared_lock lock(tablesMutex);
      if (ParametricTable *table = tables.find(hash, isClass)) return *table;
    }
    std::unique_lock lock(tablesMutex);
    if (ParametricTable *table = tables.find(hash, isClass)) return *table;
    tableOwners.push_back(std::make_unique<ParametricTable>(id));
    tables.insert(hash, tableOwners.back().get());
    return *tableOwners.back();
  }
};

} // namespace detail

void *StorageAllocator::allocate(size_t size, size_t alignment) {
  if (!mutex) return arena.Allocate(size, alignment);
  std::lock_guard lock(*mutex);
  return arena.Allocate(size, alignment);
}

StorageUniquer::StorageUniquer()
    : impl(std::make_unique<detail::StorageUniquerImpl>()),
      allocator(new StorageAllocator(impl->arena, &impl->arenaMutex)) {}

StorageUniquer::~StorageUniquer() {
  // Destroy in reverse creation order: later storage may refer to earlier storage.
  for (auto it = impl->destructors.rbegin(); it != impl->destructors.rend(); ++it) it->second(it->first);
}

StorageAllocator &StorageUniquer::getAllocator() { return *allocator; }

StorageUniquer::BaseStorage *
StorageUniquer::getParametricStorageImpl(TypeID id, size_t hash,
                                         function_ref<bool(const BaseStorage *)> isEqual,
                                         function_ref<BaseStorage *(StorageAllocator &, const void *&)> ctorFn) {
  detail::ParametricTable &table = impl->getTable(id);
  size_t end, sizeSeen;
  {
    std::shared_lock lock(table.mutex);
    if (BaseStorage *existing = table.instances.find(hash, isEqual, end)) return existing;
    sizeSeen = table.instances.size();
  }
  std::unique_lock lock(table.mutex);
  // Another thread may have created it between the two locks; when nothing was inserted
  // meanwhile, the probe under the shared lock still holds, and where it ended is free.
  if (table.instances.size() != sizeSeen)
    if (BaseStorage *existing = table.instances.find(hash, isEqual, end)) return existing;
  BaseStorage *storage = ctorFn(table.allocator, table.classData);
  table.instances.insertAt(end, hash, storage);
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
