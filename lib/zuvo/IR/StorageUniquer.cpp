#include "zuvo/IR/StorageUniquer.h"

#include "wrax/Support/Allocator.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdint>
#include <memory>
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
  /// Turns the caller's shared hold into the exclusive one when no one else holds or waits for
  /// the lock; otherwise the caller keeps its shared hold.
  bool try_upgrade() {
    uint32_t alone = 1;
    return state.compare_exchange_strong(alone, kWriter, std::memory_order_acquire, std::memory_order_relaxed);
  }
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
/// Several entries may share a hash; null pointers mark empty slots. The array is made at the
/// first insertion, small, since most tables hold a few entries.
template <typename T> class HashedPointerTable {
public:
  /// How many entries the table has had inserted: equal counts mean equal contents, since
  /// nothing is ever removed.
  size_t size() const { return numEntries; }
  /// The entry of `hash` that `matches` accepts, or null; on a miss, `end` is where the probe
  /// ended, for `insertAt`.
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
    if (end == kNoSlot || (numEntries + 1) * 2 > slots.size()) {
      grow();
      place(hash, pointer);
    } else {
      slots[end] = Slot{hash, pointer};
    }
    ++numEntries;
  }

private:
  static constexpr size_t kNoSlot = ~size_t(0);
  static constexpr size_t kFirstSize = 8;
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
    slots.assign(old.empty() ? kFirstSize : old.size() * 2, Slot());
    mask = slots.size() - 1;
    for (const Slot &slot : old)
      if (slot.pointer) place(slot.hash, slot.pointer);
  }

  std::vector<Slot> slots;
  size_t mask = 0;
  size_t numEntries = 0;
};

} // namespace

/// A storage whose destructor runs when the uniquer goes, numbered in creation order.
struct PendingDestructor {
  uint64_t sequence;
  StorageUniquer::BaseStorage *storage;
  void (*destroy)(StorageUniquer::BaseStorage *);
};

/// One shard of a class's table: the instances whose hashes select it, under a lock of their
/// own, with the memory their storage comes from. Shards sit on cache lines of their own, so
/// that threads working in different shards do not contend for one line.
struct alignas(64) StorageShard {
  StorageShard(wrax::BumpPtrAllocator &arena, std::mutex &arenaMutex, std::atomic<uint64_t> &creations)
      : allocator(arena, arenaMutex, this), creations(creations) {}
  SharedSpinMutex mutex;
  HashedPointerTable<StorageUniquer::BaseStorage> instances;
  StorageAllocator allocator;
  /// The uniquer's count of storage with destructors, which numbers them across shards.
  std::atomic<uint64_t> &creations;
  std::vector<PendingDestructor> destructors;
};

/// What the uniquer keeps for one class: the shards of its instances, each made when first used,
/// and the data the class's users keep for all of them.
struct ParametricTable {
  /// The shard is chosen by the top bits of the hash, which the shards' probes do not use.
  static constexpr unsigned kShardBits = 7;
  static constexpr size_t kNumShards = size_t(1) << kShardBits;
  static constexpr unsigned kShardShift = sizeof(size_t) * CHAR_BIT - kShardBits;

  ParametricTable(TypeID id, StorageUniquerImpl &owner) : id(id), owner(owner) {}
  ~ParametricTable() {
    for (std::atomic<StorageShard *> &shard : shards) delete shard.load(std::memory_order_relaxed);
  }
  StorageShard &getShard(size_t hash) {
    std::atomic<StorageShard *> &slot = shards[hash >> kShardShift];
    if (StorageShard *shard = slot.load(std::memory_order_acquire)) return *shard;
    return makeShard(slot);
  }
  StorageShard &makeShard(std::atomic<StorageShard *> &slot);

  const TypeID id;
  StorageUniquerImpl &owner;
  std::atomic<const void *> classData{nullptr};
  std::atomic<StorageShard *> shards[kNumShards] = {};
};

/// The instance of a parameterless class.
struct Singleton {
  TypeID id;
  StorageUniquer::BaseStorage *storage;
};

namespace {
/// Entries with a TypeID `id` (the classes' tables, the singletons) by the hash of the id, read
/// without a lock. A slot is filled once and never emptied; a fuller array is replaced by a
/// larger copy, and the old arrays are kept, since readers may still be probing them.
/// Insertions are serialised by the caller.
template <typename Entry> class TypeIDIndex {
public:
  Entry *find(TypeID id, size_t hash) const {
    const Slots *slots = current.load(std::memory_order_acquire);
    if (!slots) return nullptr;
    for (size_t i = hash & slots->mask;; i = (i + 1) & slots->mask) {
      Entry *entry = slots->entries[i].load(std::memory_order_acquire);
      if (!entry || entry->id == id) return entry;
    }
  }
  void insert(size_t hash, Entry *entry) {
    Slots *slots = current.load(std::memory_order_relaxed);
    if (!slots || (numEntries + 1) * 2 > slots->mask + 1) {
      Slots &larger = *arrays.emplace_back(std::make_unique<Slots>(slots ? (slots->mask + 1) * 2 : 32));
      if (slots)
        for (size_t i = 0; i <= slots->mask; ++i)
          if (Entry *old = slots->entries[i].load(std::memory_order_relaxed))
            place(larger, static_cast<size_t>(hash_value(old->id)), old);
      current.store(&larger, std::memory_order_release);
      slots = &larger;
    }
    place(*slots, hash, entry);
    ++numEntries;
  }

private:
  struct Slots {
    explicit Slots(size_t size) : mask(size - 1), entries(new std::atomic<Entry *>[size]) {
      for (size_t i = 0; i < size; ++i) entries[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t mask;
    std::unique_ptr<std::atomic<Entry *>[]> entries;
  };
  static void place(Slots &slots, size_t hash, Entry *entry) {
    size_t i = hash & slots.mask;
    while (slots.entries[i].load(std::memory_order_relaxed)) i = (i + 1) & slots.mask;
    slots.entries[i].store(entry, std::memory_order_release);
  }

  std::vector<std::unique_ptr<Slots>> arrays;
  std::atomic<Slots *> current{nullptr};
  size_t numEntries = 0;
};
} // namespace

struct StorageUniquerImpl {
  std::mutex arenaMutex;
  wrax::BumpPtrAllocator arena;
  /// The allocator for everyone (`StorageUniquer::getAllocator`), locking the arena per request.
  StorageAllocator allocator{arena, arenaMutex, nullptr};
  std::atomic<uint64_t> creations{0};

  /// Serialises the creation of tables.
  std::mutex tablesMutex;
  /// Serialises the registration of singletons, whose construction may make tables.
  std::mutex singletonsMutex;
  std::vector<std::unique_ptr<Singleton>> singletonOwners;
  TypeIDIndex<Singleton> singletons;
  std::vector<std::unique_ptr<ParametricTable>> tableOwners;
  TypeIDIndex<ParametricTable> tables;
  /// The tables found last, by the low bits of their class's hash: a table once made lives as
  /// long as the uniquer, so a hit needs only a check that it is the class's.
  static constexpr size_t kTableCacheSize = 64;
  std::atomic<ParametricTable *> tableCache[kTableCacheSize] = {};

  /// The table of class `id`, made when the class has none yet.
  ParametricTable &getTable(TypeID id) {
    size_t hash = static_cast<size_t>(hash_value(id));
    ParametricTable *table = tableCache[hash % kTableCacheSize].load(std::memory_order_acquire);
    if (table && table->id == id) [[likely]]
      return *table;
    return findOrMakeTable(id, hash);
  }
  [[gnu::noinline]] ParametricTable &findOrMakeTable(TypeID id, size_t hash) {
    ParametricTable *table = tables.find(id, hash);
    if (!table) {
      std::lock_guard lock(tablesMutex);
      table = tables.find(id, hash);
      if (!table) {
        table = tableOwners.emplace_back(std::make_unique<ParametricTable>(id, *this)).get();
        tables.insert(hash, table);
      }
    }
    tableCache[hash % kTableCacheSize].store(table, std::memory_order_release);
    return *table;
  }
};

StorageShard &ParametricTable::makeShard(std::atomic<StorageShard *> &slot) {
  // Two threads may make the same shard at once; the first one published stays.
  auto shard = std::make_unique<StorageShard>(owner.arena, owner.arenaMutex, owner.creations);
  StorageShard *published = nullptr;
  if (slot.compare_exchange_strong(published, shard.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *shard.release();
  return *published;
}

} // namespace detail

void *StorageAllocator::allocateSlow(size_t size, size_t alignment) {
  std::lock_guard lock(arenaMutex);
  // Requests too large to share a chunk go to the arena by themselves, leaving the chunk as it is.
  if (!shard || size > kMaxChunkSize / 2 || alignment > kMaxChunkSize / 2 || size + alignment > kMaxChunkSize / 2)
    return arena.Allocate(size, alignment);
  size_t needed = size + alignment, chunkSize = nextChunkSize;
  while (chunkSize < needed) chunkSize *= 2;
  nextChunkSize = std::min(chunkSize * 2, kMaxChunkSize);
  uintptr_t chunk = reinterpret_cast<uintptr_t>(arena.Allocate(chunkSize, alignof(std::max_align_t)));
  uintptr_t start = (chunk + alignment - 1) & ~uintptr_t(alignment - 1);
  current = start + size;
  end = chunk + chunkSize;
  return reinterpret_cast<void *>(start);
}

StorageUniquer::StorageUniquer() : impl(std::make_unique<detail::StorageUniquerImpl>()) {}

StorageUniquer::~StorageUniquer() {
  // Destroy in reverse creation order: later storage may refer to earlier storage.
  std::vector<detail::PendingDestructor> pending;
  for (const std::unique_ptr<detail::ParametricTable> &table : impl->tableOwners)
    for (std::atomic<detail::StorageShard *> &slot : table->shards)
      if (detail::StorageShard *shard = slot.load(std::memory_order_relaxed))
        pending.insert(pending.end(), shard->destructors.begin(), shard->destructors.end());
  std::sort(pending.begin(), pending.end(),
            [](const detail::PendingDestructor &a, const detail::PendingDestructor &b) { return a.sequence > b.sequence; });
  for (const detail::PendingDestructor &entry : pending) entry.destroy(entry.storage);
}

StorageAllocator &StorageUniquer::getAllocator() { return impl->allocator; }

StorageUniquer::BaseStorage *
StorageUniquer::getParametricStorageImpl(TypeID id, size_t hash,
                                         function_ref<bool(const BaseStorage *)> isEqual,
                                         function_ref<BaseStorage *(StorageAllocator &, const void *&)> ctorFn) {
  detail::ParametricTable &table = impl->getTable(id);
  detail::StorageShard &shard = table.getShard(hash);
  size_t end;
  shard.mutex.lock_shared();
  if (BaseStorage *existing = shard.instances.find(hash, isEqual, end)) {
    shard.mutex.unlock_shared();
    return existing;
  }
  // Alone in the shard, the probe just made still holds under the exclusive lock. Otherwise
  // another thread may create the object between the two locks; when nothing was inserted
  // meanwhile, the probe still holds, and where it ended is free.
  if (!shard.mutex.try_upgrade()) {
    size_t sizeSeen = shard.instances.size();
    shard.mutex.unlock_shared();
    shard.mutex.lock();
    if (shard.instances.size() != sizeSeen)
      if (BaseStorage *existing = shard.instances.find(hash, isEqual, end)) {
        shard.mutex.unlock();
        return existing;
      }
  }
  std::unique_lock lock(shard.mutex, std::adopt_lock);
  // The class's data is shared by all shards: a creation in another shard may fill it while this
  // one runs, and the first value put stays.
  const void *dataSeen = table.classData.load(std::memory_order_acquire), *data = dataSeen;
  BaseStorage *storage = ctorFn(shard.allocator, data);
  if (data != dataSeen)
    table.classData.compare_exchange_strong(dataSeen, data, std::memory_order_release, std::memory_order_relaxed);
  shard.instances.insertAt(end, hash, storage);
  return storage;
}

void StorageUniquer::registerSingletonImpl(TypeID id, function_ref<BaseStorage *(StorageAllocator &)> ctorFn) {
  size_t hash = static_cast<size_t>(hash_value(id));
  std::lock_guard lock(impl->singletonsMutex);
  if (impl->singletons.find(id, hash)) return;
  // Published whole: readers find the entry only once its storage is constructed.
  impl->singletonOwners.push_back(std::make_unique<detail::Singleton>(detail::Singleton{id, ctorFn(impl->allocator)}));
  impl->singletons.insert(hash, impl->singletonOwners.back().get());
}

StorageUniquer::BaseStorage *StorageUniquer::getSingletonImpl(TypeID id) {
  detail::Singleton *singleton = impl->singletons.find(id, static_cast<size_t>(hash_value(id)));
  return singleton ? singleton->storage : nullptr;
}

void StorageUniquer::registerDestructor(StorageAllocator &allocator, BaseStorage *storage,
                                        void (*destroy)(BaseStorage *)) {
  // `construct` got the allocator of the shard whose lock is held, so the shard's list needs no
  // lock of its own; the shared count orders the entries of all shards.
  detail::StorageShard *shard = allocator.shard;
  assert(shard && "storage is constructed with the allocator of a shard");
  shard->destructors.push_back({shard->creations.fetch_add(1, std::memory_order_relaxed), storage, destroy});
}

} // namespace zuvo
