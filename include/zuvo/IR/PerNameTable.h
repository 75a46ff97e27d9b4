#ifndef ZUVO_IR_PERNAMETABLE_H
#define ZUVO_IR_PERNAMETABLE_H

#include "zuvo/IR/Operation.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zuvo {

/// Facts about operation names, remembered per name in a small direct-mapped table: most IR
/// holds few names, and a name that meets another in its slot is simply asked again. Not shared
/// between threads: each walker keeps one.
template <typename Info> class PerNameTable {
public:
  /// The facts of the name of `op`, made by `compute(op)` when the name is not in its slot
  /// (facts that depend on the name alone, interfaces included).
  template <typename Compute> const Info &get(Operation &op, Compute &&compute) {
    const void *key = op.getName().getAsOpaquePointer();
    // The names' storage lies at addresses of a common stride: a multiplicative hash keeps two
    // names used side by side (a function and its return) out of one slot.
    Slot &slot = slots[(uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (slot.key != key) {
      slot.key = key;
      slot.info = compute(op);
    }
    return slot.info;
  }

private:
  struct Slot {
    const void *key = nullptr;
    Info info{};
  };
  static constexpr unsigned kSlotBits = 6;
  std::array<Slot, size_t(1) << kSlotBits> slots{};
};

} // namespace zuvo

#endif // ZUVO_IR_PERNAMETABLE_H
