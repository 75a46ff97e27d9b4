#ifndef WRAX_ADT_POINTERMAP_H
#define WRAX_ADT_POINTERMAP_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wrax {

/// A map from non-null pointers to small values, by open addressing with linear probing in one
/// flat array: no allocation per entry, so that tables of millions of IR objects (values,
/// blocks, attributes) stay cheap to fill, to read and to drop. The table is kept at most half
/// full. There is no removal and no iteration: entries are found by their key only.
template <typename V> class PointerMap {
public:
  V *find(const void *key) {
    if (slots.empty()) return nullptr;
    for (size_t i = slotOf(key);; i = (i + 1) & mask()) {
      if (slots[i].key == key) return &slots[i].value;
      if (!slots[i].key) return nullptr;
    }
  }
  const V *find(const void *key) const { return const_cast<PointerMap *>(this)->find(key); }
  /// Starts loading the slot where `key` is looked for first, for a lookup soon after.
  void prefetch(const void *key) const {
    if (!slots.empty()) __builtin_prefetch(&slots[slotOf(key)]);
  }

  /// Adds `key` with `value` unless it is present; the entry of `key` either way.
  V &insert(const void *key, const V &value) {
    if ((count + 1) * 2 > slots.size()) grow();
    size_t i = slotOf(key);
    for (; slots[i].key; i = (i + 1) & mask())
      if (slots[i].key == key) return slots[i].value;
    slots[i] = Slot{key, value};
    ++count;
    return slots[i].value;
  }
  /// Makes room for `numEntries` entries in all, so that adding up to that many moves none.
  void reserve(size_t numEntries) {
    // In one step: a table of millions of slots is taken once, not doubled into it.
    if (numEntries * 2 > slots.size()) rehash(std::max<size_t>(std::bit_ceil(numEntries * 2), 32));
  }
  /// Sets the entry of `key` to `value`.
  void assign(const void *key, const V &value) { insert(key, value) = value; }

  /// Forgets every entry. The array is kept for the next use unless it is both large and far
  /// larger than this use needed, so that clearing costs about what filling did and one huge use
  /// does not make every later one pay for its size. A small array is always kept: uses of
  /// different sizes that take turns (a tiny scope between two larger ones) would otherwise
  /// grow it again every time, and growing costs more than clearing a few kilobytes.
  void clear() {
    if (slots.size() > std::max<size_t>(4 * count, kKeptSlots)) slots = std::vector<Slot>();
    else std::fill(slots.begin(), slots.end(), Slot());
    count = 0;
  }

private:
  struct Slot {
    const void *key = nullptr;
    V value{};
  };

  /// Arrays of up to this many slots are kept by `clear` whatever the use.
  static constexpr size_t kKeptSlots = 256;

  size_t mask() const { return slots.size() - 1; }
  size_t slotOf(const void *key) const {
    // Fibonacci hashing: the high bits of the product mix every bit of the address, so that
    // objects allocated close together or a stride apart spread over the whole table.
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  /// (Kept out of line: the insertion that rarely takes it stays small enough to inline.)
  [[gnu::noinline]] void grow() { rehash(slots.empty() ? 32 : slots.size() * 2); }
  /// Moves the entries to a table of `size` slots, a power of two.
  void rehash(size_t size) {
    std::vector<Slot> old = std::move(slots);
    slots.assign(size, Slot());
    shift = 64 - unsigned(std::countr_zero(size));
    for (const Slot &slot : old) {
      if (!slot.key) continue;
      size_t i = slotOf(slot.key);
      while (slots[i].key) i = (i + 1) & mask();
      slots[i] = slot;
    }
  }

  std::vector<Slot> slots;
  unsigned shift = 64;
  size_t count = 0;
};

} // namespace wrax

#endif // WRAX_ADT_POINTERMAP_H
