#include "FileLineColLocInterner.h"

#include "AttributeDetail.h"

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Location.h"

#include <algorithm>
#include <new>

namespace zuvo::detail {

/// A location of a line that has others: its storage, then the line's older entries.
struct FileLineColLocInterner::ListEntry {
  ListEntry(StringAttr filename, unsigned line, unsigned column) : storage(filename, line, column) {}
  FileLineColLocStorage storage;
  /// Set before the entry is published and never changed after.
  EntryRef next;
};

namespace {
std::atomic<uint64_t> nextInternerID{1};

/// What a thread keeps of the interner it used last: the leaves it found, and the unused part of
/// its chunk of entries. Everything belongs to interner `interner`; a thread that moves to another
/// one drops it all.
struct ThreadCache {
  static constexpr unsigned kNumLeaves = 8;
  /// Chunks start small, since a thread may create few locations, and double up to a size that
  /// makes taking the interner's lock for the next one rare.
  /// The first is one entry, so that a thread that goes back and forth between contexts, and
  /// drops its chunk each time, wastes little.
  static constexpr size_t kFirstChunkSize = 32, kMaxChunkSize = 2048;

  struct CachedLeaf {
    const void *file = nullptr;
    unsigned leafIndex = 0;
    FileLineColLocInterner::Leaf *leaf = nullptr;
  };

  [[gnu::noinline]] void switchTo(uint64_t id) {
    *this = ThreadCache();
    interner = id;
  }
  CachedLeaf &leafSlot(const void *file, unsigned leafIndex) {
    return leaves[(leafIndex ^ unsigned(reinterpret_cast<uintptr_t>(file) >> 4)) % kNumLeaves];
  }
  /// `size` bytes (a multiple of 8) from the thread's chunk, taking a new chunk from `newChunk`
  /// when it has no room.
  void *allocate(size_t size, function_ref<void *(size_t)> newChunk) {
    if (end - current < size) {
      size_t chunkSize = std::max(nextChunkSize, size);
      nextChunkSize = std::min(chunkSize * 2, kMaxChunkSize);
      current = reinterpret_cast<uintptr_t>(newChunk(chunkSize));
      end = current + chunkSize;
    }
    void *result = reinterpret_cast<void *>(current);
    current += size;
    return result;
  }
  /// Gives back the last `size` bytes `allocate` handed out.
  void giveBack(size_t size) { current -= size; }

  uint64_t interner = 0;
  CachedLeaf leaves[kNumLeaves] = {};
  uintptr_t current = 0, end = 0;
  size_t nextChunkSize = kFirstChunkSize;
};

constinit thread_local ThreadCache threadCache;
} // namespace

FileLineColLocInterner::FileLineColLocInterner() : id(nextInternerID.fetch_add(1, std::memory_order_relaxed)) {}

size_t FileLineColLocInterner::LeafKeyHash::operator()(const LeafKey &key) const {
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(key.file)) >> 4) * 0x9e3779b97f4a7c15ULL) ^ key.leafIndex;
}

FileLineColLocInterner::Leaf *FileLineColLocInterner::findLeaf(const void *file, unsigned leafIndex) {
  std::atomic<Leaf *> *slots = sharedLeafSlots.load(std::memory_order_acquire);
  size_t slot = LeafKeyHash()(LeafKey{file, leafIndex}) % kNumSharedLeafSlots;
  if (slots) {
    Leaf *leaf = slots[slot].load(std::memory_order_acquire);
    if (leaf && leaf->file == file && leaf->leafIndex == leafIndex) return leaf;
  }
  Leaf *leaf = findOrMakeLeaf(file, leafIndex);
  // The slots are made once, under the lock; after that a slot only ever holds a published leaf.
  if (!slots) slots = sharedLeafSlots.load(std::memory_order_acquire);
  if (slots) slots[slot].store(leaf, std::memory_order_release);
  return leaf;
}

FileLineColLocInterner::Leaf *FileLineColLocInterner::findOrMakeLeaf(const void *file, unsigned leafIndex) {
  std::lock_guard lock(mutex);
  if (!sharedLeafSlots.load(std::memory_order_relaxed)) {
    auto *slots = static_cast<std::atomic<Leaf *> *>(
        arena.Allocate(kNumSharedLeafSlots * sizeof(std::atomic<Leaf *>), alignof(std::atomic<Leaf *>)));
    for (unsigned i = 0; i < kNumSharedLeafSlots; ++i) new (slots + i) std::atomic<Leaf *>(nullptr);
    sharedLeafSlots.store(slots, std::memory_order_release);
  }
  Leaf *&leaf = leaves[LeafKey{file, leafIndex}];
  if (!leaf) leaf = new (arena.Allocate(sizeof(Leaf), alignof(Leaf))) Leaf(file, leafIndex);
  return leaf;
}

void *FileLineColLocInterner::allocateChunk(size_t size) {
  std::lock_guard lock(mutex);
  return arena.Allocate(size, alignof(ListEntry));
}

const AbstractAttribute &FileLineColLocInterner::getDescription(ZUVOContext *context) {
  if (const AbstractAttribute *known = description.load(std::memory_order_acquire)) [[likely]]
    return *known;
  // Threads that get here at once look up the same description.
  const AbstractAttribute &found = AbstractAttribute::lookup(FileLineColLoc::getTypeID(), context);
  description.store(&found, std::memory_order_release);
  return found;
}

// Inline: its one caller is FileLineColLoc::get below, which every location of a file comes
// through, one per operation that a parser or a reader makes.
[[gnu::always_inline]] inline FileLineColLocStorage *
FileLineColLocInterner::get(ZUVOContext *context, StringAttr filename, unsigned line, unsigned column) {
  // Entries are carved out of chunks one after the other; their addresses leave the tag bit free.
  static_assert(sizeof(FileLineColLocStorage) % alignof(ListEntry) == 0 && sizeof(ListEntry) % alignof(ListEntry) == 0);
  static_assert(alignof(FileLineColLocStorage) <= alignof(ListEntry) && alignof(ListEntry) > kListTag);
  static_assert(sizeof(Block) % alignof(ListEntry) == 0 && alignof(Block) <= alignof(ListEntry));
  ThreadCache &cache = threadCache;
  if (cache.interner != id) [[unlikely]]
    cache.switchTo(id);
  const void *file = filename.getAsOpaquePointer();
  unsigned leafIndex = line >> kLeafBits;
  ThreadCache::CachedLeaf &cached = cache.leafSlot(file, leafIndex);
  if (!cached.leaf || cached.file != file || cached.leafIndex != leafIndex) [[unlikely]]
    cached = ThreadCache::CachedLeaf{file, leafIndex, findLeaf(file, leafIndex)};
  auto newChunk = [this](size_t chunkSize) { return allocateChunk(chunkSize); };
  std::atomic<Block *> &blockSlot = cached.leaf->blocks[(line % kLinesPerLeaf) >> kBlockBits];
  Block *block = blockSlot.load(std::memory_order_acquire);
  if (!block) [[unlikely]] {
    // Made by whoever publishes first; a block that lost is the last piece of its thread's chunk.
    Block *fresh = new (cache.allocate(sizeof(Block), newChunk)) Block();
    if (blockSlot.compare_exchange_strong(block, fresh, std::memory_order_release, std::memory_order_acquire))
      block = fresh;
    else
      cache.giveBack(sizeof(Block));
  }
  std::atomic<EntryRef> &head = block->lines[line % kLinesPerBlock];

  EntryRef seen = head.load(std::memory_order_acquire);
  while (true) {
    unsigned count = 0;
    for (EntryRef entry = seen; entry;) {
      FileLineColLocStorage *storage = reinterpret_cast<FileLineColLocStorage *>(entry & ~kListTag);
      if (storage->column == column) return storage;
      ++count;
      entry = entry & kListTag ? reinterpret_cast<ListEntry *>(storage)->next : 0;
    }
    if (count >= kMaxColumnsPerLine) return nullptr;
    // The line's first location is its storage alone; a later one links to the line's others.
    EntryRef fresh;
    size_t size;
    FileLineColLocStorage *storage;
    if (!seen) {
      size = sizeof(FileLineColLocStorage);
      storage = new (cache.allocate(size, newChunk)) FileLineColLocStorage(filename, line, column);
      fresh = reinterpret_cast<EntryRef>(storage);
    } else {
      size = sizeof(ListEntry);
      auto *entry = new (cache.allocate(size, newChunk)) ListEntry(filename, line, column);
      entry->next = seen;
      storage = &entry->storage;
      fresh = reinterpret_cast<EntryRef>(entry) | kListTag;
    }
    storage->initializeAbstract(getDescription(context));
    // Publishes the whole entry. On failure `seen` is the line's newer list, scanned again; the
    // fresh entry is the last piece of the thread's chunk, so it goes back.
    if (head.compare_exchange_strong(seen, fresh, std::memory_order_release, std::memory_order_acquire))
      return storage;
    cache.giveBack(size);
  }
}

} // namespace zuvo::detail

namespace zuvo {

namespace {
/// The interner keeps a few columns per line; the others of a crowded line are uniqued by the
/// attribute uniquer. Out of line, so that the interner's callers need no frame for it.
[[gnu::noinline]] FileLineColLoc getFromUniquer(ZUVOContext *context, StringAttr filename, unsigned line,
                                                unsigned column) {
  return FileLineColLoc::Base::get(context, filename, line, column);
}
} // namespace

FileLineColLoc FileLineColLoc::get(StringAttr filename, unsigned line, unsigned column) {
  ZUVOContext *context = filename.getContext();
  if (detail::FileLineColLocStorage *storage =
          detail::getFileLineColLocInterner(context).get(context, filename, line, column)) [[likely]]
    return FileLineColLoc(storage);
  return getFromUniquer(context, filename, line, column);
}

} // namespace zuvo
