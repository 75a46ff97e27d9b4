#ifndef ZUVO_IR_PERNAMETABLE_H
#define ZUVO_IR_PERNAMETABLE_H

#include "zuvo/IR/Operation.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zuvo {

/// Facts about operation names, remembered per name in a small two-way set-associative table:
/// most IR holds few names, and of the names that meet in one set the two met last are kept (a
/// name pushed out is simply asked again). Two ways keep the few dozen names of a dialect-rich
/// body from pushing each other out over and over, as a direct-mapped table lets any two names
/// of a slot do. Not shared between threads: each walker keeps one.
template <typename Info> class PerNameTable {
public:
  /// The facts of the name of `op`, made by `compute(op)` when the name is not in its set
  /// (facts that depend on the name alone, interfaces included). The reference holds until a
  /// call for a name that is not in the table.
  template <typename Compute> const Info &get(Operation &op, Compute &&compute) {
    const void *key = op.getName().getAsOpaquePointer();
    // The names' storage lies at addresses of a common stride: a multiplicative hash keeps two
    // names used side by side (a function and its return) out of one set.
    std::array<Slot, 2> &set =
        sets[(uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> (64 - kSetBits)];
    if (set[0].key == key) return set[0].info;
    if (set[1].key == key) return set[1].info;
    // The newer name moves to the second way and gives the first to this one.
    set[1] = std::move(set[0]);
    set[0].key = key;
    set[0].info = compute(op);
    return set[0].info;
  }

private:
  struct Slot {
    const void *key = nullptr;
    Info info{};
  };
  static constexpr unsigned kSetBits = 6;
  std::array<std::array<Slot, 2>, size_t(1) << kSetBits> sets{};
};

} // namespace zuvo

#endif // ZUVO_IR_PERNAMETABLE_H
