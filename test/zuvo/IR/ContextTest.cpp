// The context: uniquing (identity, storage copies, thread safety), singletons, getChecked, class
// descriptions in registration order, and dialect loading; the storage uniquer under it (keys
// across shards and threads, class data, destruction order).

#include "OpTestDialect.h"
#include "TypeTestDialect.h"

#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/StorageUniquer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace zuvo;
using namespace zuvo::attrtest;

namespace {

// Handles compare by identity of their storage, so equality here means that the second get found
// the first object. Signedness is part of an integer type's key, just as its width is.
TEST(ContextUniquing, EqualKeysGiveTheIdenticalHandle) {
  ZUVOContext context;
  EXPECT_EQ(IntegerType::get(&context, 32), IntegerType::get(&context, 32));
  EXPECT_NE(IntegerType::get(&context, 32), IntegerType::get(&context, 32, IntegerType::Signed));
  EXPECT_NE(IntegerType::get(&context, 32), IntegerType::get(&context, 64));
  // The second string is assembled at run time in another buffer, so a match shows that the key is
  // the characters and not their address.
  EXPECT_EQ(StringAttr::get(&context, "name"), StringAttr::get(&context, std::string("na") + "me"));
  EXPECT_NE(StringAttr::get(&context, "name"), StringAttr::get(&context, "other"));
  // The same lists in swapped roles, one input and no result against no input and one result, must
  // make different keys.
  std::vector<Type> one = {IntegerType::get(&context, 32)}, none;
  EXPECT_EQ(FunctionType::get(&context, one, none), FunctionType::get(&context, one, none));
  EXPECT_NE(FunctionType::get(&context, one, none), FunctionType::get(&context, none, one));
}

// The caller's buffers may change or die right after get returns. A storage that kept only a view
// of them would change its value afterwards, and with it the key under which it was filed.
TEST(ContextUniquing, StorageOwnsCopiesOfItsParameters) {
  ZUVOContext context;
  std::string text = "temporary";
  StringAttr attr = StringAttr::get(&context, text);
  text.assign("overwritten");
  EXPECT_EQ(attr.getValue(), "temporary");
  EXPECT_NE(attr.getValue().data(), text.data());

  std::vector<int64_t> shape = {2, 3};
  auto vector = VectorType::get(shape, Float32Type::get(&context));
  shape[0] = 9;
  EXPECT_EQ(vector.getShape()[0], 2);
}

// The same key gives one object per context, so types from two contexts must not be mixed: they
// never compare equal, even when both mean an 8-bit integer.
TEST(ContextUniquing, ContextsDoNotShareStorage) {
  ZUVOContext a, b;
  EXPECT_NE(IntegerType::get(&a, 8).getAsOpaquePointer(), IntegerType::get(&b, 8).getAsOpaquePointer());
  EXPECT_EQ(IntegerType::get(&a, 8).getContext(), &a);
  EXPECT_EQ(IntegerType::get(&b, 8).getContext(), &b);
}

TEST(ContextUniquing, SingletonsExistFromRegistration) {
  ZUVOContext context;
  EXPECT_EQ(IndexType::get(&context), IndexType::get(&context));
  // A singleton has no key to create it from on demand; it must already be there once its dialect
  // has registered the class. That is why the test type is checked only after its dialect is
  // loaded.
  EXPECT_TRUE(context.getTypeUniquer().isSingletonStorageInitialized(IndexType::getTypeID()));
  EXPECT_EQ(UnitAttr::get(&context).getContext(), &context);
  context.getOrLoadDialect<TestAttrDialect>();
  EXPECT_TRUE(context.getTypeUniquer().isSingletonStorageInitialized(TestSingletonType::getTypeID()));
  EXPECT_EQ(TestSingletonType::get(&context), TestSingletonType::get(&context));
  EXPECT_EQ(&TestSingletonType::get(&context).getDialect(), context.getLoadedDialect("testattr"));
}

TEST(ContextUniquing, NewStorageIsInitialisedOnce) {
  ZUVOContext context;
  context.getOrLoadDialect<TestAttrDialect>();
  TestNumberAttr first = TestNumberAttr::get(&context, 5);
  TestNumberAttr again = TestNumberAttr::get(&context, 5);
  EXPECT_EQ(first, again);
  // The counter lives in the storage. A second initialisation by the repeated get would make it 2.
  EXPECT_EQ(first.getInitializeCalls(), 1u);
  EXPECT_EQ(first.getAbstractAttribute().getName(), "testattr.number");
}

TEST(ContextUniquing, ManyThreadsCreatingTheSameAndDifferentObjects) {
  ZUVOContext context;
  context.getOrLoadDialect<TestAttrDialect>();
  constexpr int kThreads = 8, kValues = 300;
  // One row per thread, sized before any thread starts, so each thread appends to its own vector
  // and no lock is needed.
  std::vector<std::vector<const void *>> seen(kThreads);
  std::atomic<bool> start{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop variable goes on changing while the
    // threads run. Each thread waits for the start flag, so that all of them meet the same missing
    // keys at about the same time.
    threads.emplace_back([&, t] {
      while (!start.load()) std::this_thread::yield();
      for (int v = 0; v < kValues; ++v) {
        // The same keys from every thread, and a few keys of this thread only.
        seen[t].push_back(IntegerType::get(&context, static_cast<unsigned>(v + 1)).getAsOpaquePointer());
        seen[t].push_back(StringAttr::get(&context, "s" + std::to_string(v)).getAsOpaquePointer());
        seen[t].push_back(TestNumberAttr::get(&context, v).getAsOpaquePointer());
        Attribute element = TestNumberAttr::get(&context, v);
        seen[t].push_back(ArrayAttr::get(&context, ArrayRef<Attribute>(element)).getAsOpaquePointer());
        // Entry 4 of each group of five is private to the thread: thread 0 uses 100000 to 100299,
        // thread 1 uses 200000 to 200299, and none of these meets the shared keys 0 to 299.
        seen[t].push_back(TestNumberAttr::get(&context, 100000 * (t + 1) + v).getAsOpaquePointer());
      }
    });
  }
  start = true;
  for (std::thread &thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t)
    for (size_t i = 0; i < seen[0].size(); ++i)
      if (i % 5 != 4) {
        // Entries 0 to 3 of each group come from shared keys, so every thread must have received
        // the same pointer. The private fifth entry is skipped.
        EXPECT_EQ(seen[t][i], seen[0][i]) << "thread " << t << " entry " << i;
      }
  for (int v = 0; v < kValues; ++v) EXPECT_EQ(TestNumberAttr::get(&context, v).getInitializeCalls(), 1u);
  // Looks up one private key per thread again. Value 7 starts at entry 35, and its private pointer
  // is the fifth of that group, at index 39.
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(TestNumberAttr::get(&context, 100000 * (t + 1) + 7).getAsOpaquePointer(), seen[t][7 * 5 + 4]);
}

// Unlike a plain get, the checked form reports bad parameters through the given function and
// returns a null handle, so the caller must test the result.
TEST(ContextUniquing, GetCheckedReportsAndGivesNull) {
  ZUVOContext context;
  context.getOrLoadDialect<TestAttrDialect>();
  ScopedDiagnosticCapture capture(&context);
  Location loc = FileLineColLoc::get(&context, "in.zuvo", 2, 5);
  auto emitError = getDefaultDiagnosticEmitFn(loc);

  // One past the largest width accepted, 64; the next call breaks the other rule, an empty tag.
  EXPECT_FALSE(TestParamType::getChecked(emitError, &context, 65, "x"));
  EXPECT_FALSE(TestParamType::getChecked(emitError, &context, 8, ""));
  TestParamType ok = TestParamType::getChecked(emitError, &context, 8, "x");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok, TestParamType::get(&context, 8, "x"));
  // Two failures, two messages: the successful call between them and this line reported nothing.
  ASSERT_EQ(capture.size(), 2u);
  EXPECT_EQ(capture.getMessages(), (std::vector<std::string>{"width 65 is larger than 64", "tag must not be empty"}));
  EXPECT_EQ(capture.getDiagnostics()[0].getLocationText(), "in.zuvo:2:5");

  // Width zero is refused and adds the third diagnostic; the valid width after it leaves the count
  // at 3.
  EXPECT_FALSE(IntegerType::getChecked(emitError, &context, 0));
  EXPECT_TRUE(IntegerType::getChecked(emitError, &context, 17));
  EXPECT_EQ(capture.size(), 3u);
}

/// Storage keyed by an int whose hash can be made to collide: with `kCollide`, every key hashes
/// alike, so that lookups must tell the objects apart by comparing keys.
template <bool kCollide> struct IntStorage : StorageUniquer::BaseStorage {
  using KeyTy = int;
  explicit IntStorage(int value) : value(value) {}
  // The uniquer compares a stored object with a key, not with another object, so a lookup needs no
  // temporary storage.
  bool operator==(const KeyTy &key) const { return key == value; }
  static hash_code hashKey(const KeyTy &key) { return kCollide ? hash_code(7) : hash_value(key); }
  // Runs when the key is not found. The object is placed in the allocator's memory, so it must
  // never be deleted by hand.
  static IntStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<IntStorage>()) IntStorage(key);
  }
  int value;
};

TEST(StorageUniquer, KeysStayDistinctAndFoundAcrossGrowth) {
  StorageUniquer uniquer;
  // The tag is a null pointer that is never dereferenced; it only carries the storage class into
  // the generic lambda.
  auto check = [&](auto *tag, TypeID id, int count) {
    using Storage = std::remove_pointer_t<decltype(tag)>;
    std::vector<Storage *> made;
    for (int v = 0; v < count; ++v) made.push_back(uniquer.get<Storage>({}, id, v));
    // Looks the keys up only after all of them exist, last one first, so each must be found again
    // in tables that have grown since it was added.
    for (int v = count; v-- > 0;) {
      ASSERT_EQ(uniquer.get<Storage>({}, id, v), made[v]) << "key " << v;
      EXPECT_EQ(made[v]->value, v);
    }
    // Comparing by key alone would miss two keys sharing an object. After sorting by address such
    // duplicates are neighbours, and unique would then return something before the end.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::unique(made.begin(), made.end()), made.end()) << "every key has its own object";
  };
  // With every hash equal, telling keys apart rests on comparisons alone and the work can grow
  // with the square of the count, so this run uses 500 keys against 50000 for the spread-out hash.
  check(static_cast<IntStorage<true> *>(nullptr), TypeID::get<IntStorage<true>>(), 500);
  check(static_cast<IntStorage<false> *>(nullptr), TypeID::get<IntStorage<false>>(), 50000);
  // The same key under another class identifier is another object.
  IntStorage<false> *first = uniquer.get<IntStorage<false>>({}, TypeID::get<int>(), 3);
  EXPECT_NE(first, uniquer.get<IntStorage<false>>({}, TypeID::get<long>(), 3));
  EXPECT_EQ(first, uniquer.get<IntStorage<false>>({}, TypeID::get<int>(), 3));
}

/// A class identifier of its own for each N.
template <int N> struct ClassTag {};
// Expands the number pack into one tag class per number: 0, 1, 2 gives the identifiers of
// ClassTag<0>, ClassTag<1> and ClassTag<2>, in that order.
template <int... Ns> std::vector<TypeID> classIDs(std::integer_sequence<int, Ns...>) {
  return {TypeID::get<ClassTag<Ns>>()...};
}

TEST(StorageUniquer, ManyClassesKeepTheirTablesAndClassData) {
  // More classes than the uniquer keeps at hand, used in turn, so that they take each other's
  // places among the tables found last.
  std::vector<TypeID> ids = classIDs(std::make_integer_sequence<int, 200>());
  StorageUniquer uniquer;
  std::vector<std::vector<IntStorage<false> *>> made(ids.size());
  std::vector<const void *> classData(ids.size(), nullptr);
  std::vector<int> initCalls(ids.size(), 0);
  // Each round adds five new keys to every class: 0 to 4, then 10 to 14, then 20 to 24. A class is
  // thus revisited after 199 others have been used.
  for (int round = 0; round < 3; ++round) {
    for (size_t c = 0; c < ids.size(); ++c) {
      for (int v = 0; v < 5; ++v) {
        // The class's slot starts null and gives back what the first creation of the class put.
        auto init = [&, c](IntStorage<false> *, const void *&slot) {
          ++initCalls[c];
          if (!classData[c]) {
            EXPECT_EQ(slot, nullptr);
            // The address of the class's own entry in ids serves as data that differs from class
            // to class. The vector must not be resized while these pointers are compared.
            slot = classData[c] = &ids[c];
          }
          EXPECT_EQ(slot, classData[c]);
        };
        // A function_ref does not own what it calls, so the initialiser is kept in a named local
        // that outlives this call.
        IntStorage<false> *storage = uniquer.getWithClassData<IntStorage<false>>(
            function_ref<void(IntStorage<false> *, const void *&)>(init), ids[c], v + 10 * round);
        EXPECT_EQ(storage->value, v + 10 * round);
        made[c].push_back(storage);
        // The same key of the class is the same object; the key of another class is another.
        EXPECT_EQ(uniquer.get<IntStorage<false>>({}, ids[c], v + 10 * round), storage);
        // The previous class has already made the same key in this round, so this finds an
        // existing object and creates nothing that would upset the counts.
        if (c > 0) {
          EXPECT_NE(uniquer.get<IntStorage<false>>({}, ids[c - 1], v + 10 * round), storage);
        }
      }
    }
  }
  // Three rounds of five keys make 15 creations. A table lost or swapped between classes would
  // create a key again and raise the count, or return another object below.
  for (size_t c = 0; c < ids.size(); ++c) {
    // Created once per key: later gets with the class's data found the existing objects.
    EXPECT_EQ(initCalls[c], 15) << "class " << c;
    for (IntStorage<false> *storage : made[c])
      EXPECT_EQ(uniquer.get<IntStorage<false>>({}, ids[c], storage->value), storage);
  }
}

/// Runs `body(thread)` on `count` threads that start together.
template <typename Fn> void runOnThreads(int count, Fn body) {
  // Flag and body are captured by reference, which holds because every thread is joined before
  // this function returns. The body runs on several threads at once, so anything it shares must be
  // atomic or split by thread number.
  std::atomic<bool> start{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t)
    threads.emplace_back([&, t] {
      while (!start.load()) std::this_thread::yield();
      body(t);
    });
  start = true;
  for (std::thread &thread : threads) thread.join();
}

TEST(StorageUniquer, ThreadsCreatingOverlappingKeysShareOneObjectPerKey) {
  // Each thread creates its own range of keys, half of it shared with the next thread, in an
  // order of its own; enough keys for every shard to grow several times meanwhile.
  constexpr int kThreads = 8, kPerThread = 20000, kKeys = kThreads * kPerThread / 2 + kPerThread / 2;
  StorageUniquer uniquer;
  TypeID id = TypeID::get<IntStorage<false>>();
  // Only the address is used, as the class data that every creation stores.
  static const int description = 0;
  std::vector<std::atomic<int>> initCalls(kKeys);
  std::atomic<int> wrongSlots{0};
  // One row per thread and one column per key, with null where the thread did not ask for that
  // key. Threads write only to their own row.
  std::vector<std::vector<IntStorage<false> *>> made(kThreads, std::vector<IntStorage<false> *>(kKeys, nullptr));
  runOnThreads(kThreads, [&](int t) {
    // Runs once the storage is constructed, so its value can serve as the index. Problems are
    // counted in atomics and checked after the join. The slot may be null, for the first creation,
    // or hold the address an earlier one put there.
    auto init = [&](IntStorage<false> *storage, const void *&slot) {
      initCalls[storage->value].fetch_add(1);
      if (slot && slot != &description) wrongSlots.fetch_add(1);
      slot = &description;
    };
    for (int i = 0; i < kPerThread; ++i) {
      // Thread t covers 20000 keys from t * 10000. Even threads go up and odd ones down: thread 1
      // starts at 29999 while thread 2 starts at 20000, so they work towards each other through
      // the range they share. The last thread ends at 89999, which gives the 90000 keys of kKeys.
      int key = t * kPerThread / 2 + (t % 2 ? kPerThread - 1 - i : i);
      made[t][key] = uniquer.getWithClassData<IntStorage<false>>(
          function_ref<void(IntStorage<false> *, const void *&)>(init), id, key);
    }
  });
  EXPECT_EQ(wrongSlots.load(), 0);
  std::vector<IntStorage<false> *> distinct;
  for (int key = 0; key < kKeys; ++key) {
    IntStorage<false> *first = nullptr;
    for (int t = 0; t < kThreads; ++t) {
      // Not in this thread's range. Each key belongs to one or two threads, so at least one row
      // must hold it, as the check after the loop requires.
      if (!made[t][key]) continue;
      if (!first) first = made[t][key];
      ASSERT_EQ(made[t][key], first) << "key " << key << " on thread " << t;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, key);
    // Two threads may miss the same key at once, yet only one of them may create and initialise
    // it. A count of 2 would mean that a second object was made, even if it was dropped later.
    EXPECT_EQ(initCalls[key].load(), 1) << "key " << key;
    EXPECT_EQ(uniquer.get<IntStorage<false>>({}, id, key), first);
    distinct.push_back(first);
  }
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // The class's data set by the threads' creations is what a later creation finds.
  const void *seen = nullptr;
  auto look = [&](IntStorage<false> *, const void *&slot) { seen = slot; };
  // Key -1 lies outside all the threads' ranges, so this really creates an object and runs the
  // callback. An existing key would skip it and leave seen null.
  uniquer.getWithClassData<IntStorage<false>>(function_ref<void(IntStorage<false> *, const void *&)>(look), id, -1);
  EXPECT_EQ(seen, &description);
}

// Has no key type: a singleton is found by its class identifier alone.
struct PlainStorage : StorageUniquer::BaseStorage {};

TEST(StorageUniquer, SingletonsRegisteredFromSeveralThreadsAreOne) {
  StorageUniquer uniquer;
  std::vector<TypeID> ids = classIDs(std::make_integer_sequence<int, 40>());
  std::vector<std::vector<StorageUniquer::BaseStorage *>> seen(4);
  runOnThreads(4, [&](int t) {
    for (TypeID id : ids) {
      // All four threads register the same 40 identifiers. A repeated registration must keep the
      // first object, otherwise pointers already handed out to other threads would differ from
      // later ones.
      uniquer.registerSingletonStorageType<PlainStorage>(id);
      seen[t].push_back(uniquer.get<PlainStorage>(id));
    }
  });
  for (size_t c = 0; c < ids.size(); ++c) {
    ASSERT_NE(seen[0][c], nullptr);
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t][c], seen[0][c]) << "class " << c;
    EXPECT_EQ(uniquer.get<PlainStorage>(ids[c]), seen[0][c]);
  }
  // Asking for a class that was never registered gives null and does not create it.
  EXPECT_EQ(uniquer.get<PlainStorage>(TypeID::get<IntStorage<true>>()), nullptr);
  EXPECT_FALSE(uniquer.isSingletonStorageInitialized(TypeID::get<IntStorage<true>>()));
}

/// What the destructors of LinkedStorage saw.
struct DestructionLog {
  // Indexed by storage value. Threads set the flags of different storages at the same time, which
  // separate char elements allow and the packed bits of a vector<bool> would not.
  std::vector<char> alive;
  int destroyed = 0;
  int destroyedAfterTheirReferent = 0;
};
// Storage is created and destroyed inside the uniquer, where the test cannot pass anything in, so
// the log is a shared static that the test resets before use.
DestructionLog &getDestructionLog() {
  static DestructionLog log;
  return log;
}

/// Storage with a destructor that refers to storage created before it (null for a root); its
/// destructor checks that the storage it refers to is still there.
struct LinkedStorage : StorageUniquer::BaseStorage {
  using KeyTy = std::pair<int, LinkedStorage *>;
  // Copies the referent's value instead of keeping the pointer, so the destructor can ask the log
  // about it without reading memory that may already be destroyed. A root gets -1.
  LinkedStorage(int value, LinkedStorage *earlier)
      : value(value), earlierValue(earlier ? earlier->value : -1) {}
  ~LinkedStorage() {
    DestructionLog &log = getDestructionLog();
    // The flag of the referent is cleared by its own destructor, so finding it cleared here means
    // that the older storage went first.
    if (earlierValue >= 0 && !log.alive[earlierValue]) ++log.destroyedAfterTheirReferent;
    log.alive[value] = 0;
    ++log.destroyed;
  }
  // Only the number identifies the storage; the link takes no part in the comparison or the hash.
  // Getting an existing number with another link returns the object with its first link.
  bool operator==(const KeyTy &key) const { return key.first == value; }
  static hash_code hashKey(const KeyTy &key) { return hash_value(key.first); }
  static LinkedStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    getDestructionLog().alive[key.first] = 1;
    return new (allocator.allocate<LinkedStorage>()) LinkedStorage(key.first, key.second);
  }
  int value, earlierValue;
};

TEST(StorageUniquer, DestructorsRunAfterThoseOfLaterStorage) {
  // Every thread makes a chain from a root they all share; the links of a chain fall in all
  // shards, so the order of destruction must hold across them.
  constexpr int kThreads = 4, kLength = 3000;
  DestructionLog &log = getDestructionLog();
  log = DestructionLog();
  // Sized in full before the threads start, since growing the vector during construction would
  // move flags that other threads are writing. There is one shared root and 4 chains of 3000,
  // 12001 in all.
  log.alive.assign(1 + kThreads * kLength, 0);
  {
    // The inner scope ends the uniquer's life early, so the log can be checked after the
    // destructors have run.
    StorageUniquer uniquer;
    TypeID id = TypeID::get<LinkedStorage>();
    runOnThreads(kThreads, [&](int t) {
      LinkedStorage *link = uniquer.get<LinkedStorage>({}, id, 0, nullptr);
      // Each link refers to the one just made, so a referent is older than whatever refers to it.
      // The values do not overlap: thread 0 uses 1 to 3000 and thread 3 uses 9001 to 12000, with 0
      // left for the root.
      for (int i = 0; i < kLength; ++i) link = uniquer.get<LinkedStorage>({}, id, 1 + t * kLength + i, link);
    });
    EXPECT_EQ(log.destroyed, 0);
  }
  EXPECT_EQ(log.destroyed, 1 + kThreads * kLength) << "each storage is destroyed once";
  // Holds only if destruction runs from newest to oldest along each chain, even where neighbouring
  // links were filed in different shards.
  EXPECT_EQ(log.destroyedAfterTheirReferent, 0);
}

TEST(StorageAllocator, CopyIntoEdgeCases) {
  StorageUniquer uniquer;
  StorageAllocator &allocator = uniquer.getAllocator();

  // Empty input gives a null pointer and size zero, for arrays and strings alike, so callers must
  // go by the size and not expect a terminator to read.
  ArrayRef<int64_t> empty = allocator.copyInto(ArrayRef<int64_t>());
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.size(), 0u);

  StringRef emptyString = allocator.copyInto(StringRef(""));
  EXPECT_EQ(emptyString.data(), nullptr);
  EXPECT_EQ(emptyString.size(), 0u);

  // The length is given explicitly, because a string built from the literal alone would stop at
  // the embedded NUL after "a".
  std::string bytes("a\0b", 3);
  StringRef copy = allocator.copyInto(StringRef(bytes));
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_NE(copy.data(), bytes.data());
  EXPECT_EQ(copy, StringRef(bytes));
  // Reads one past the reported size of 3: the terminator is stored but not counted.
  EXPECT_EQ(copy.data()[3], '\0') << "copies are NUL-terminated";

  int64_t values[] = {1, -2, 3};
  ArrayRef<int64_t> copied = allocator.copyInto(ArrayRef<int64_t>(values));
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_NE(copied.data(), values);
  EXPECT_EQ(copied[1], -2);
  // Checks the address itself, since the strings copied earlier have odd lengths and could leave
  // the next free byte misaligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copied.data()) % alignof(int64_t), 0u);

  // Large and many small requests stay aligned and distinct.
  void *big = allocator.allocate(100000, 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 16, 0u);
  std::vector<void *> small;
  for (int i = 0; i < 2000; ++i) small.push_back(allocator.allocate(24, 8));
  // In address order, two blocks overlap exactly when some neighbours are closer than the 24 bytes
  // requested. The gap may be larger, so only the lower bound is checked.
  std::sort(small.begin(), small.end());
  for (size_t i = 1; i < small.size(); ++i)
    EXPECT_GE(static_cast<char *>(small[i]) - static_cast<char *>(small[i - 1]), 24);
}

TEST(ContextRegistration, ClassesAreListedInRegistrationOrder) {
  ZUVOContext context;
  context.getOrLoadDialect<TestAttrDialect>();
  std::vector<std::string> types, attrs;
  // The context also lists the builtin classes, so the prefix picks out those of the test dialect
  // while keeping their order.
  for (const AbstractType *type : context.getRegisteredTypes())
    if (type->getName().starts_with("testattr.")) types.push_back(type->getName().str());
  for (const AbstractAttribute *attr : context.getRegisteredAttributes())
    if (attr->getName().starts_with("testattr.")) attrs.push_back(attr->getName().str());
  EXPECT_EQ(types, (std::vector<std::string>{"testattr.singleton", "testattr.defaulted", "testattr.param"}));
  EXPECT_EQ(attrs, (std::vector<std::string>{"testattr.flag", "testattr.number", "testattr.keyword"}));
  // Lookup goes by the full name including the namespace, and an unknown name gives null instead
  // of an error.
  ASSERT_NE(AbstractType::lookup("builtin.integer", &context), nullptr);
  EXPECT_EQ(AbstractType::lookup("builtin.integer", &context)->getTypeID(), IntegerType::getTypeID());
  EXPECT_EQ(AbstractAttribute::lookup("no.such", &context), nullptr);
  EXPECT_EQ(&IntegerType::get(&context, 1).getDialect(), context.getLoadedDialect<BuiltinDialect>());
}

//===----------------------------------------------------------------------===//
// Dialect loading
//===----------------------------------------------------------------------===//

struct LoadLog {
  // The constructors append to this as they run, so the order of the entries shows how the nested
  // loads interleave.
  std::vector<std::string> events;
  int destroyed = 0;
};
LoadLog &getLoadLog() {
  static LoadLog log;
  return log;
}

// Asks for the root dialect from its own constructor, which closes the circle when the root is
// what started the load. Asking by name alone means that the root must be loading, loaded or in
// the registry.
class LeafDialect : public Dialect {
public:
  explicit LeafDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<LeafDialect>()) {
    getLoadLog().events.push_back(std::string("leaf; root loading: ") +
                                  (context->isDialectLoading("root") ? "yes" : "no"));
    // Loading the dialect that is loading us gives the object under construction, not a cycle.
    Dialect *root = context->getOrLoadDialect("root");
    getLoadLog().events.push_back(std::string("leaf sees root: ") + (root ? root->getNamespace().str() : "none"));
  }
  ~LeafDialect() override { ++getLoadLog().destroyed; }
  static StringRef getDialectNamespace() { return "leaf"; }
};

// Loads the leaf from its constructor, which in turn asks for this object before it is finished.
// The leaf may use only what the Dialect base has already set up at that point, such as the
// namespace.
class RootDialect : public Dialect {
public:
  explicit RootDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<RootDialect>()) {
    getLoadLog().events.push_back(std::string("root; self loading: ") +
                                  (context->isDialectLoading("root") ? "yes" : "no"));
    // Covers the opposite entry: if the leaf is loaded first, it asks for the root while still
    // loading, and the root then leaves it alone.
    if (!context->isDialectLoading("leaf"))
      context->getOrLoadDialect("leaf", TypeID::get<LeafDialect>(),
                                [context] { return std::unique_ptr<Dialect>(new LeafDialect(context)); });
    getLoadLog().events.push_back(std::string("root sees leaf loaded: ") +
                                  (context->getLoadedDialect("leaf") ? "yes" : "no"));
  }
  ~RootDialect() override { ++getLoadLog().destroyed; }
  static StringRef getDialectNamespace() { return "root"; }
};

// Walks the nested load: the root's constructor starts the leaf, the leaf finds the root still
// loading and receives the unfinished object, the leaf completes, and only then does the root go
// on. The four logged events must come in that order.
TEST(ContextDialects, ReentrantLoadingFromAConstructor) {
  getLoadLog() = LoadLog();
  {
    DialectRegistry registry;
    registry.insert<RootDialect, LeafDialect>();
    ZUVOContext context(registry);
    // Putting dialects in the registry only makes them available; nothing is constructed until one
    // is asked for.
    EXPECT_EQ(context.getLoadedDialect("root"), nullptr);
    EXPECT_FALSE(context.isDialectLoading("root"));
    Dialect *root = context.getOrLoadDialect("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, context.getLoadedDialect<RootDialect>());
    EXPECT_EQ(root, context.getOrLoadDialect<RootDialect>()) << "one object per namespace";
    EXPECT_NE(context.getLoadedDialect("leaf"), nullptr);
    // The loading marks must be gone once the outer call returns, or later requests would still be
    // treated as nested ones.
    EXPECT_FALSE(context.isDialectLoading("root"));
    EXPECT_FALSE(context.isDialectLoading("leaf"));
    std::vector<std::string> names;
    for (Dialect *dialect : context.getLoadedDialects()) names.push_back(dialect->getNamespace().str());
    EXPECT_EQ(names, (std::vector<std::string>{"builtin", "leaf", "root"}));
    EXPECT_EQ(getLoadLog().destroyed, 0);
  }
  EXPECT_EQ(getLoadLog().events,
            (std::vector<std::string>{"root; self loading: yes", "leaf; root loading: yes", "leaf sees root: root",
                                      "root sees leaf loaded: yes"}));
  // Counts only the two dialects of this test; the builtin one does not write to the log.
  EXPECT_EQ(getLoadLog().destroyed, 2) << "the context destroys its dialects";
}

TEST(ContextDialects, ConcurrentLoadsMakeOneDialect) {
  getLoadLog() = LoadLog();
  DialectRegistry registry;
  registry.insert<RootDialect, LeafDialect>();
  ZUVOContext context(registry);
  std::vector<Dialect *> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      // Every caller must get the finished dialect, whether it did the loading or arrived while
      // another thread was doing it. The results were sized beforehand, so each thread writes its
      // own element.
      seen[t] = context.getOrLoadDialect("root");
      // Uniquing in the dialect just loaded, from every thread.
      IntegerType::get(&context, static_cast<unsigned>(t + 1));
    });
  for (std::thread &thread : threads) thread.join();
  for (Dialect *dialect : seen) EXPECT_EQ(dialect, seen[0]);
  ASSERT_NE(seen[0], nullptr);
  // Equal pointers alone would not show a second object that was built and thrown away; a second
  // run of the constructor would log this line twice.
  EXPECT_EQ(std::count(getLoadLog().events.begin(), getLoadLog().events.end(), "root; self loading: yes"), 1);
}

// An unregistered name keeps what it found of its namespace's dialect, so that meeting it
// again takes no lock; whatever changes the dialects (a load, a registry addition, an operation
// registered) makes it look again.
TEST(ContextDialects, UnregisteredNamesSeeLaterDialectChanges) {
  ZUVOContext context;
  // This name is kept through the load below, so it must notice the change itself; names made
  // afterwards are checked separately.
  OperationName early("testattr.x", &context);
  EXPECT_FALSE(early.isRegistered());
  EXPECT_EQ(early.getDialect(), nullptr);
  EXPECT_EQ(OperationName("testattr.x", &context).getDialect(), nullptr) << "the absence, again";
  Dialect *loaded = context.getOrLoadDialect<TestAttrDialect>();
  EXPECT_EQ(early.getDialect(), loaded) << "a dialect loaded after the name was made";
  EXPECT_EQ(OperationName("testattr.x", &context).getDialect(), loaded);

  // A namespace nothing could load becomes loadable by a registry added later.
  OperationName("test.add", &context);
  // By now the failed search for "test" has been made and may be remembered, which is the state
  // that adding the registry has to undo.
  EXPECT_FALSE(OperationName("test.add", &context).isRegistered());
  EXPECT_EQ(context.getLoadedDialect("test"), nullptr);
  DialectRegistry registry;
  registry.insert<zuvo::test::TestDialect>();
  context.appendDialectRegistry(registry);
  OperationName added("test.add", &context);
  EXPECT_TRUE(added.isRegistered()) << "the name loads the dialect the registry now has";
  EXPECT_NE(context.getLoadedDialect("test"), nullptr);
  // The dialect is loaded: an operation it does not register stays unregistered, and finds it.
  OperationName other("test.not_an_op", &context);
  // Finding the dialect and being registered are separate: the namespace resolves although the
  // dialect knows no such operation.
  EXPECT_FALSE(other.isRegistered());
  EXPECT_EQ(other.getDialect(), context.getLoadedDialect("test"));
  // Names without a namespace have no dialect.
  EXPECT_EQ(OperationName("plain", &context).getDialect(), nullptr);
  // Asked twice because the first answer may be remembered; the repeat must give null as well.
  EXPECT_EQ(OperationName("plain", &context).getDialect(), nullptr);
}

TEST(ContextDialects, UnknownNamespacesAndAvailableDialects) {
  DialectRegistry registry;
  registry.insert<TestAttrDialect>();
  ZUVOContext context(registry);
  EXPECT_EQ(context.getOrLoadDialect("nothing"), nullptr);
  // Available means known to the registry, loaded or not: the list has the dialect while the next
  // line shows that it is not loaded yet.
  EXPECT_EQ(context.getAvailableDialects(), (std::vector<StringRef>{"testattr"}));
  EXPECT_EQ(context.getLoadedDialect("testattr"), nullptr);
  context.loadAllAvailableDialects();
  EXPECT_NE(context.getLoadedDialect("testattr"), nullptr);
  // Off unless asked for, so a context must opt in to unregistered dialects.
  EXPECT_FALSE(context.allowsUnregisteredDialects());
  context.allowUnregisteredDialects();
  EXPECT_TRUE(context.allowsUnregisteredDialects());
  EXPECT_TRUE(Dialect::isValidNamespace("gpu"));
  // A namespace may not start with a digit, nor contain a dot, since the dot separates it from the
  // rest of a name such as "test.add".
  EXPECT_FALSE(Dialect::isValidNamespace("9x"));
  EXPECT_FALSE(Dialect::isValidNamespace("a.b"));
}

} // namespace
