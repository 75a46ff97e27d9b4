#ifndef ZUVO_IR_PUBLISHEDSYMBOLNAMES_H
#define ZUVO_IR_PUBLISHEDSYMBOLNAMES_H

// The symbol names of a block's operations, published one by one by the threads that verified
// them, and found by other threads while the rest of the block is still being verified. Only
// names are added, never removed, into a table sized once for every operation of the block, so
// that a lookup needs no lock: a name not published yet is simply not found.

#include "zuvo/IR/BuiltinAttributes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace zuvo {

class Operation;

class PublishedSymbolNames {
public:
  /// A table for the names of at most `maxNames` operations.
  explicit PublishedSymbolNames(size_t maxNames)
      : numSlots(std::bit_ceil(std::max<size_t>(maxNames * 2, 16))),
        shift(unsigned(64 - std::countr_zero(numSlots))),
        // Zeroed memory from the system: its pages are first touched by the threads that
        // publish, side by side, rather than all by the thread that makes the table.
        slots(static_cast<Slot *>(std::calloc(numSlots, sizeof(Slot)))) {}

  /// Whether the table could be made.
  bool isReady() const { return slots != nullptr; }

  /// Publishes `op`, verified, under `name`. A name published before keeps its operation.
  void publish(StringAttr name, Operation *op) {
    const void *key = name.getAsOpaquePointer();
    for (size_t slot = slotOf(key);; slot = (slot + 1) & (numSlots - 1)) {
      std::atomic_ref<const void *> slotKey(slots[slot].key);
      const void *found = nullptr;
      if (slotKey.compare_exchange_strong(found, key, std::memory_order_acq_rel)) {
        std::atomic_ref<Operation *>(slots[slot].op).store(op, std::memory_order_release);
        return;
      }
      if (found == key) return;
    }
  }

  /// The operation published under `name`, or null when none is yet. What the publishing thread
  /// did to the operation before it published it is seen by the caller.
  Operation *find(StringAttr name) const {
    const void *key = name.getAsOpaquePointer();
    for (size_t slot = slotOf(key);; slot = (slot + 1) & (numSlots - 1)) {
      const void *found = std::atomic_ref<const void *>(slots[slot].key).load(std::memory_order_acquire);
      if (!found) return nullptr;
      if (found == key) return std::atomic_ref<Operation *>(slots[slot].op).load(std::memory_order_acquire);
    }
  }

private:
  struct Slot {
    const void *key;
    Operation *op;
  };
  struct FreeSlots {
    void operator()(Slot *slots) const { std::free(slots); }
  };

  size_t slotOf(const void *key) const {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift);
  }

  size_t numSlots;
  unsigned shift;
  std::unique_ptr<Slot[], FreeSlots> slots;
};

} // namespace zuvo

#endif // ZUVO_IR_PUBLISHEDSYMBOLNAMES_H
