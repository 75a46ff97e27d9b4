#ifndef ZUVO_IR_STORAGEUNIQUER_H
#define ZUVO_IR_STORAGEUNIQUER_H

#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace wrax {
class BumpPtrAllocator;
} // namespace wrax

namespace zuvo {

namespace detail {
struct StorageUniquerImpl;
struct StorageShard;
} // namespace detail

/// Allocates the storage of uniqued objects in an arena that lives as long as its uniquer.
/// Storage classes receive one in their `construct` and copy their variable-length parameters
/// into it, so that a uniqued object never points into memory of its caller. The uniquer's own
/// (`StorageUniquer::getAllocator`) is safe to use from several threads at once; the one a
/// `construct` receives belongs to one shard of the class's table, whose lock the uniquer holds
/// meanwhile, and it bumps through chunks of the uniquer's arena without a lock of its own.
class StorageAllocator {
public:
  StorageAllocator(const StorageAllocator &) = delete;
  StorageAllocator &operator=(const StorageAllocator &) = delete;

  /// Raw memory of `size` bytes aligned to `alignment` (a power of two).
  void *allocate(size_t size, size_t alignment) {
    uintptr_t room = end - current, padding = (0 - current) & (alignment - 1);
    // Strictly inside the chunk, so that the empty chunk (both bounds zero) takes nothing.
    if (size < room && padding < room - size) {
      uintptr_t start = current + padding;
      current = start + size;
      return reinterpret_cast<void *>(start);
    }
    return allocateSlow(size, alignment);
  }

  /// Memory for one T, not constructed.
  template <typename T> T *allocate() { return static_cast<T *>(allocate(sizeof(T), alignof(T))); }

  /// A copy of `elements` in the arena; an empty input gives a null pointer and count 0. The
  /// element type must not need a destructor, since arena memory is released without one.
  template <typename T> ArrayRef<T> copyInto(ArrayRef<T> elements) {
    static_assert(std::is_trivially_destructible_v<T>, "arena copies are never destroyed");
    if (elements.empty()) return ArrayRef<T>();
    T *result = static_cast<T *>(allocate(sizeof(T) * elements.size(), alignof(T)));
    std::uninitialized_copy(elements.begin(), elements.end(), result);
    return ArrayRef<T>(result, elements.size());
  }

  /// A NUL-terminated copy of `str` in the arena; an empty input gives a null pointer and length 0.
  StringRef copyInto(StringRef str) {
    if (str.empty()) return StringRef();
    char *result = static_cast<char *>(allocate(str.size() + 1, 1));
    std::memcpy(result, str.data(), str.size());
    result[str.size()] = '\0';
    return StringRef(result, str.size());
  }

private:
  friend class StorageUniquer;
  friend struct detail::StorageShard;
  friend struct detail::StorageUniquerImpl;
  /// An allocator from `arena`, which `arenaMutex` guards. With a `shard`, it is used under that
  /// shard's lock and takes memory in growing chunks; without, every request locks the arena.
  StorageAllocator(wrax::BumpPtrAllocator &arena, std::mutex &arenaMutex, detail::StorageShard *shard)
      : arena(arena), arenaMutex(arenaMutex), shard(shard) {}
  void *allocateSlow(size_t size, size_t alignment);

  /// Chunks start small, since most shards hold a few objects, and double up to a size that
  /// makes taking the arena's lock for the next one rare while wasting little at the end of
  /// the last one.
  static constexpr size_t kFirstChunkSize = 128, kMaxChunkSize = 4096;

  /// The unused part of the current chunk.
  uintptr_t current = 0, end = 0;
  size_t nextChunkSize = kFirstChunkSize;
  wrax::BumpPtrAllocator &arena;
  std::mutex &arenaMutex;
  detail::StorageShard *shard;
};

/// Finds or creates uniqued storage objects, keyed by the TypeID of their class and a key.
///
/// A storage class derives from `StorageUniquer::BaseStorage` and provides:
///  - `using KeyTy = ...;` the key (a tuple of the parameters, or a single value);
///  - `bool operator==(const KeyTy &) const;`
///  - optionally `static hash_code hashKey(const KeyTy &)` (default: `hash_value(key)`);
///  - optionally `static KeyTy getKey(Args...)` to build the key from the `get` arguments
///    (default: `KeyTy(args...)`);
///  - `static Storage *construct(StorageAllocator &, KeyTy &&)` (or `const KeyTy &`), which copies
///    variable-length parts through `StorageAllocator::copyInto`.
/// A storage class that needs a destructor gets it run when the uniquer is destroyed.
///
/// Lookups and insertions are safe from several threads at once. Each class has a table of its
/// own, split into shards by the hash of the key, each with its own lock and its own chunks of
/// memory for the storage `construct` makes, so that threads creating different objects rarely
/// meet. `construct` and the initialisation callback run under the lock of their key's shard,
/// so they must not create further objects of the same class. A class's table also has a slot
/// for data that all its instances share (see `getWithClassData`).
class StorageUniquer {
public:
  class BaseStorage {
  protected:
    BaseStorage() = default;
  };

  StorageUniquer();
  ~StorageUniquer();
  StorageUniquer(const StorageUniquer &) = delete;
  StorageUniquer &operator=(const StorageUniquer &) = delete;

  /// The uniqued storage of class `id` for the key made from `args`, constructed (and passed to
  /// `initFn`) when it does not exist yet.
  template <typename Storage, typename... Args>
  Storage *get(function_ref<void(Storage *)> initFn, TypeID id, Args &&...args) {
    auto init = [initFn](Storage *storage, const void *&) {
      if (initFn) initFn(storage);
    };
    return getWithClassData<Storage>(function_ref<void(Storage *, const void *&)>(init), id,
                                     std::forward<Args>(args)...);
  }

  /// Like `get`, for classes whose instances share data (such as the description of the class):
  /// `initFn` also receives the slot the uniquer keeps for class `id`, null until an earlier
  /// `initFn` of the class filled it. It runs under the lock of the key's shard, like
  /// `construct`; `initFn`s of keys in other shards may run at the same time and may all find the
  /// slot null, so what they put there must not depend on the key (the first one put stays).
  template <typename Storage, typename... Args>
  Storage *getWithClassData(function_ref<void(Storage *, const void *&)> initFn, TypeID id, Args &&...args) {
    typename Storage::KeyTy key = makeKey<Storage>(std::forward<Args>(args)...);
    size_t hash = static_cast<size_t>(hashKey<Storage>(key));
    auto isEqual = [&key](const BaseStorage *existing) {
      return static_cast<const Storage &>(*existing) == key;
    };
    auto ctorFn = [&](StorageAllocator &allocator, const void *&classData) -> BaseStorage * {
      Storage *storage = Storage::construct(allocator, std::move(key));
      if constexpr (!std::is_trivially_destructible_v<Storage>)
        registerDestructor(allocator, storage, [](BaseStorage *s) { static_cast<Storage *>(s)->~Storage(); });
      if (initFn) initFn(storage, classData);
      return storage;
    };
    return static_cast<Storage *>(getParametricStorageImpl(id, hash, isEqual, ctorFn));
  }

  /// Creates the single instance of the parameterless class `id`. Registering twice keeps the
  /// first instance.
  template <typename Storage>
  void registerSingletonStorageType(TypeID id, function_ref<void(Storage *)> initFn = {}) {
    static_assert(std::is_trivially_destructible_v<Storage>, "singleton storage is never destroyed");
    auto ctorFn = [&](StorageAllocator &allocator) -> BaseStorage * {
      Storage *storage = new (allocator.allocate<Storage>()) Storage();
      if (initFn) initFn(storage);
      return storage;
    };
    registerSingletonImpl(id, ctorFn);
  }

  /// The single instance of class `id`, or null when it has not been registered.
  template <typename Storage> Storage *get(TypeID id) {
    return static_cast<Storage *>(getSingletonImpl(id));
  }

  /// True when `id` has a registered singleton instance.
  bool isSingletonStorageInitialized(TypeID id) { return getSingletonImpl(id) != nullptr; }

  /// The arena storage is allocated in.
  StorageAllocator &getAllocator();

private:
  template <typename Storage, typename... Args>
  static typename Storage::KeyTy makeKey(Args &&...args) {
    if constexpr (requires { Storage::getKey(std::forward<Args>(args)...); })
      return Storage::getKey(std::forward<Args>(args)...);
    else
      return typename Storage::KeyTy(std::forward<Args>(args)...);
  }
  template <typename Storage> static hash_code hashKey(const typename Storage::KeyTy &key) {
    if constexpr (requires { Storage::hashKey(key); })
      return Storage::hashKey(key);
    else
      return hash_value(key);
  }

  BaseStorage *getParametricStorageImpl(TypeID id, size_t hash,
                                        function_ref<bool(const BaseStorage *)> isEqual,
                                        function_ref<BaseStorage *(StorageAllocator &, const void *&)> ctorFn);
  void registerSingletonImpl(TypeID id, function_ref<BaseStorage *(StorageAllocator &)> ctorFn);
  BaseStorage *getSingletonImpl(TypeID id);
  /// Runs `destroy` on `storage` when the uniquer goes, after every later storage's destructor.
  /// `allocator` is the one `construct` made `storage` with.
  static void registerDestructor(StorageAllocator &allocator, BaseStorage *storage, void (*destroy)(BaseStorage *));

  std::unique_ptr<detail::StorageUniquerImpl> impl;
};

} // namespace zuvo

#endif // ZUVO_IR_STORAGEUNIQUER_H
