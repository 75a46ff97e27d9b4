#ifndef ZUVO_IR_PERNAMETABLE_H
#define ZUVO_IR_PERNAMETABLE_H

#include "zuvo/IR/Operation.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zuvo {

/// Facts about operation names, remembered per name in a small set-associative table of
/// `Ways` ways: most IR holds few names, and of the names that meet in one set the `Ways` met
/// last are kept (a name pushed out is simply asked again). Two ways keep the few dozen names of
/// a dialect-rich body from pushing each other out over and over, as a direct-mapped table lets
/// any two names of a slot do; a walker that asks at every operation of such a body, where three
/// names sharing a set would each be asked again at nearly every operation, keeps more ways.
/// Not shared between threads: each walker keeps one.
template <typename Info, unsigned Ways = 2, unsigned SetBits = 6> class PerNameTable {
  static_assert(Ways >= 1 && SetBits >= 1 && SetBits < 16, "a table of a few sets of a few ways");

public:
  /// The facts of the name of `op`, made by `compute(op)` when the name is not in its set
  /// (facts that depend on the name alone, interfaces included). The reference holds until a
  /// call for a name that is not in the table.
  template <typename Compute> const Info &get(Operation &op, Compute &&compute) {
    const void *key = op.getName().getAsOpaquePointer();
    // The names' storage lies at addresses of a common stride: a multiplicative hash keeps two
    // names used side by side (a function and its return) out of one set.
    std::array<Slot, Ways> &set =
        sets[(uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> (64 - SetBits)];
    // Mostly the name asked about last in its set: the other ways are looked at out of line.
    if (set[0].key == key) return set[0].info;
    return getFromOtherWays(set, key, op, compute);
  }

private:
  struct Slot {
    const void *key = nullptr;
    Info info{};
  };

  template <typename Compute>
  const Info &getFromOtherWays(std::array<Slot, Ways> &set, const void *key, Operation &op, Compute &compute) {
    for (unsigned way = 1; way < Ways; ++way)
      if (set[way].key == key) return set[way].info;
    // The newer names move one way on, the oldest leaves, and the first way takes this one.
    for (unsigned way = Ways - 1; way > 0; --way) set[way] = std::move(set[way - 1]);
    set[0].key = key;
    set[0].info = compute(op);
    return set[0].info;
  }

  std::array<std::array<Slot, Ways>, size_t(1) << SetBits> sets{};
};

} // namespace zuvo

#endif // ZUVO_IR_PERNAMETABLE_H
