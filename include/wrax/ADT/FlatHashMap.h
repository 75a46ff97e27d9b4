#ifndef WRAX_ADT_FLATHASHMAP_H
#define WRAX_ADT_FLATHASHMAP_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace wrax {

/// A hash map by open addressing with linear probing in one flat array: no allocation per entry,
/// and a removal shifts the later entries of its probe run back instead of leaving a marker, so
/// that a table filled and emptied many times stays as fast as a fresh one. It is kept at most
/// half full. `Hash` gives a 64-bit hash whose high bits are well spread (the slot is taken from
/// them). Entries move when the table grows or an entry is removed: a pointer to a value is valid
/// only until the next insertion or removal. There is no iteration.
template <typename K, typename V, typename Hash> class FlatHashMap {
public:
  bool empty() const { return count == 0; }
  size_t size() const { return count; }

  V *find(const K &key) {
    if (!count) return nullptr;
    for (size_t i = slotOf(key);; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  const V *find(const K &key) const { return const_cast<FlatHashMap *>(this)->find(key); }
  bool contains(const K &key) const { return find(key) != nullptr; }

  /// The value of `key`, value-initialised when the key was absent.
  V &operator[](const K &key) {
    if ((count + 1) * 2 > slots.size()) rehash(slots.empty() ? kMinSlots : slots.size() * 2);
    size_t i = slotOf(key);
    for (; slots[i].used; i = (i + 1) & mask)
      if (slots[i].key == key) return slots[i].value;
    slots[i].key = key;
    slots[i].used = true;
    ++count;
    return slots[i].value;
  }

  /// Removes `key` and gives its value back in `*taken` (when given); false when it was absent.
  bool erase(const K &key, V *taken = nullptr) {
    if (!count) return false;
    size_t i = slotOf(key);
    for (; !(slots[i].key == key); i = (i + 1) & mask)
      if (!slots[i].used) return false;
    if (!slots[i].used) return false;
    if (taken) *taken = std::move(slots[i].value);
    // Shift the later entries of the probe run back over the hole, so that every entry stays
    // reachable from its home slot.
    for (size_t j = (i + 1) & mask; slots[j].used; j = (j + 1) & mask) {
      size_t home = slotOf(slots[j].key);
      if (((j - home) & mask) >= ((j - i) & mask)) {
        slots[i] = std::move(slots[j]);
        i = j;
      }
    }
    slots[i] = Slot();
    --count;
    return true;
  }

  /// Forgets every entry. The array is kept for the next use unless it is far larger than this
  /// use needed.
  void clear() {
    if (slots.size() > 4 * std::max<size_t>(count * 2, kMinSlots)) {
      slots = std::vector<Slot>();
      mask = 0;
      shift = 0;
    } else if (count) {
      for (Slot &slot : slots)
        if (slot.used) slot = Slot();
    }
    count = 0;
  }

private:
  struct Slot {
    K key{};
    V value{};
    bool used = false;
  };
  static constexpr size_t kMinSlots = 16;

  size_t slotOf(const K &key) const { return size_t(uint64_t(Hash()(key)) >> shift); }
  void rehash(size_t capacity) {
    std::vector<Slot> old = std::move(slots);
    slots.assign(capacity, Slot());
    mask = capacity - 1;
    shift = 64u - unsigned(std::countr_zero(capacity));
    count = 0;
    for (Slot &slot : old)
      if (slot.used) (*this)[slot.key] = std::move(slot.value);
  }

  std::vector<Slot> slots;
  size_t mask = 0;
  unsigned shift = 0;
  size_t count = 0;
};

/// Mixes pointer-sized words into a hash whose high bits are well spread, for `FlatHashMap`.
inline uint64_t mixPointerWords(std::initializer_list<const void *> words) {
  uint64_t hash = 0;
  for (const void *word : words)
    hash = (hash ^ uint64_t(reinterpret_cast<uintptr_t>(word))) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

} // namespace wrax

#endif // WRAX_ADT_FLATHASHMAP_H
