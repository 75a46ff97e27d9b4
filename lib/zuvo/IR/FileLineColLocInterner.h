#ifndef ZUVO_LIB_IR_FILELINECOLLOCINTERNER_H
#define ZUVO_LIB_IR_FILELINECOLLOCINTERNER_H

#include "zuvo/IR/BuiltinAttributes.h"

#include "wrax/Support/Allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace zuvo {
class AbstractAttribute;
class ZUVOContext;

namespace detail {
struct FileLineColLocStorage;

/// Uniques the file/line/column locations of a context by file and line, instead of in a hash
/// table of all of them: a parser (or a bytecode reader) creates one location per operation, line
/// after line, so that the locations of neighbouring lines share a small table.
///
/// Each file's lines are split into leaves of `kLinesPerLeaf` consecutive lines, and a leaf into
/// blocks of `kLinesPerBlock` lines, made when a location of one of their lines is. A block holds,
/// per line, the list of that line's locations (one per column, newest first); the first location
/// of a line, and most lines have one, is its storage alone, the others carry a link to the rest
/// of the list. Lookups are lock-free: a block or a location is published with a
/// compare-and-swap after it is fully built, and never changes or goes away while the interner
/// lives. Finding a leaf takes the interner's lock, but every thread keeps the leaves it used
/// last, so a thread walking through the lines of a function body takes it once per leaf. Each
/// thread also carves the memory of new blocks and locations out of a chunk of its own, so that
/// threads creating locations on different lines do not touch a shared cache line.
///
/// A line keeps at most `kMaxColumnsPerLine` columns: a lookup scans its list. Once a line's list
/// is full it stays full, so a column that is not on it never will be; `get` then says so and the
/// caller uniques that location elsewhere (always in the same place, so it is still uniqued).
class FileLineColLocInterner {
public:
  static constexpr unsigned kLeafBits = 7, kBlockBits = 4;
  static constexpr unsigned kLinesPerLeaf = 1u << kLeafBits, kLinesPerBlock = 1u << kBlockBits;
  static constexpr unsigned kMaxColumnsPerLine = 8;
  static constexpr size_t kCacheLineSize = 64;

  FileLineColLocInterner();
  FileLineColLocInterner(const FileLineColLocInterner &) = delete;
  FileLineColLocInterner &operator=(const FileLineColLocInterner &) = delete;

  /// The location at `line` and `column` of `filename` (an attribute of `context`), created when
  /// new; null when the line has no room for another column.
  FileLineColLocStorage *get(ZUVOContext *context, StringAttr filename, unsigned line, unsigned column);

  /// A line's list: null when empty, else the address of its newest entry, which is a
  /// `ListEntry` when `kListTag` is set and the storage of the line's first location otherwise.
  using EntryRef = uintptr_t;
  static constexpr EntryRef kListTag = 1;
  struct ListEntry;
  /// The lists of `kLinesPerBlock` consecutive lines of one file.
  struct Block {
    std::atomic<EntryRef> lines[kLinesPerBlock];
  };
  /// The blocks of `kLinesPerLeaf` consecutive lines of one file, null until made.
  struct Leaf {
    Leaf(const void *file, unsigned leafIndex) : file(file), leafIndex(leafIndex) {}
    /// What the leaf is of, set before it is published.
    const void *file;
    unsigned leafIndex;
    std::atomic<Block *> blocks[kLinesPerLeaf / kLinesPerBlock] = {};
  };
  /// Slots of the leaves found last, shared by all threads.
  static constexpr unsigned kNumSharedLeafSlots = 1u << 13;

private:
  /// The leaf of lines `leafIndex * kLinesPerLeaf` and on of `file`, made when new: found
  /// without the lock when it is in its shared slot.
  Leaf *findLeaf(const void *file, unsigned leafIndex);
  Leaf *findOrMakeLeaf(const void *file, unsigned leafIndex);
  /// A chunk of `size` bytes for entries.
  void *allocateChunk(size_t size);
  /// The description of the location class, looked up at the first creation.
  const AbstractAttribute &getDescription(ZUVOContext *context);

  struct LeafKey {
    const void *file;
    unsigned leafIndex;
    bool operator==(const LeafKey &other) const = default;
  };
  struct LeafKeyHash {
    size_t operator()(const LeafKey &key) const;
  };

  /// Tells the interners apart in the threads' caches: never reused in the process, so that a
  /// cache entry of an interner that is gone matches no other. Read by every lookup, it has a
  /// cache line of its own (with the description, also read-mostly): on the mutex's line, every
  /// lock taken by one thread would evict it from the caches of all the others.
  alignas(kCacheLineSize) const uint64_t id;
  std::atomic<const AbstractAttribute *> description{nullptr};
  /// Guards `leaves` and `arena`.
  alignas(kCacheLineSize) std::mutex mutex;
  std::unordered_map<LeafKey, Leaf *, LeafKeyHash> leaves;
  wrax::BumpPtrAllocator arena;
  /// The leaves found last by slot (see `findLeaf`), made at the first lookup. Threads that
  /// walk through the lines of different bodies each need leaves they have not used yet; most
  /// of them were found before (by another thread, or in an earlier read of the same lines).
  std::atomic<std::atomic<Leaf *> *> sharedLeafSlots{nullptr};
};

/// The interner of `context`.
FileLineColLocInterner &getFileLineColLocInterner(ZUVOContext *context);

} // namespace detail
} // namespace zuvo

#endif // ZUVO_LIB_IR_FILELINECOLLOCINTERNER_H
