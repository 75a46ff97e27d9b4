#ifndef ZUVO_ASMPARSER_NAMEINDEXMAP_H
#define ZUVO_ASMPARSER_NAMEINDEXMAP_H

// The map the parser's name scopes are built on: names of values and blocks to small indices.

#include "wrax/ADT/StringRef.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zuvo {

/// Maps names to 32-bit indices. The keys are views: the map copies no text, so the caller keeps
/// the text of every name alive as long as the map holds it (the parser's names point into the
/// source buffer, which outlives the parse). One flat array of slots, probed linearly and kept at
/// most half full, so that a lookup touches one or two adjacent slots and inserting allocates
/// only when the array doubles. Clearing takes constant time whatever the size (the slots of
/// earlier generations count as empty), so that one map serves many short scopes in turn.
class NameIndexMap {
public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// The hash the map files `name` under; callers that look a name up several times keep it.
  static uint32_t hash(wrax::StringRef name) {
    // Names are short: mix them in words of eight bytes, the tail byte by byte.
    constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;
    uint64_t h = uint64_t(name.size()) * kMul;
    const char *p = name.data();
    size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * kMul;
      h ^= h >> 29;
    }
    if (n) {
      uint64_t word = 0;
      for (size_t i = 0; i < n; ++i) word |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
      h = (h ^ word) * kMul;
    }
    h ^= h >> 32;
    h *= kMul;
    return uint32_t(h >> 32);
  }

  /// The index of `name` (whose hash is `hash`), to be read or assigned; null when the map has
  /// none. The pointer is good until the next insertion.
  uint32_t *find(wrax::StringRef name, uint32_t hash) {
    if (numEntries == 0) return nullptr;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      if (slot.generation != generation) return nullptr;
      if (slot.hash == hash && matches(slot, name)) return &slot.value;
    }
  }
  uint32_t lookup(wrax::StringRef name) {
    uint32_t *index = find(name, hash(name));
    return index ? *index : kNone;
  }

  /// The index of `name`, to be read or assigned; a new name starts as kNone. The reference is
  /// good until the next insertion.
  uint32_t &insert(wrax::StringRef name, uint32_t hash) {
    if (uint32_t *index = find(name, hash)) return *index;
    if ((numEntries + 1) * 2 > slots.size()) grow();
    ++numEntries;
    return place(Slot{name.data(), uint32_t(name.size()), generation, hash, kNone}).value;
  }
  uint32_t &operator[](wrax::StringRef name) { return insert(name, hash(name)); }

  /// Forgets every name, keeping the memory for the next use.
  void clear() {
    numEntries = 0;
    if (++generation != 0) return;
    // After 2^32 clears the generation number comes round again: empty the slots for real.
    for (Slot &slot : slots) slot.generation = 0;
    generation = 1;
  }

  bool empty() const { return numEntries == 0; }
  size_t size() const { return numEntries; }

private:
  struct Slot {
    const char *data;
    uint32_t size;
    /// The slot holds a name of the present contents only when this equals `generation`.
    uint32_t generation;
    uint32_t hash;
    uint32_t value;
  };

  static bool matches(const Slot &slot, wrax::StringRef name) {
    return slot.size == name.size() && sameBytes(slot.data, name.data(), name.size());
  }
  /// Whether the `n` bytes at `a` and `b` agree. Names are short: up to sixteen bytes they are
  /// compared as two words that may overlap, which spares a call for a few bytes. Reads only
  /// the `n` bytes.
  static bool sameBytes(const char *a, const char *b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return sameWord<uint64_t>(a, b) && sameWord<uint64_t>(a + n - 8, b + n - 8);
    if (n >= 4) return sameWord<uint32_t>(a, b) && sameWord<uint32_t>(a + n - 4, b + n - 4);
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  template <typename Word> static bool sameWord(const char *a, const char *b) {
    Word x, y;
    std::memcpy(&x, a, sizeof(Word));
    std::memcpy(&y, b, sizeof(Word));
    return x == y;
  }
  Slot &place(const Slot &entry) {
    size_t i = entry.hash & mask;
    while (slots[i].generation == generation) i = (i + 1) & mask;
    return slots[i] = entry;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 16 : old.size() * 2, Slot{nullptr, 0, 0, 0, kNone});
    mask = slots.size() - 1;
    for (const Slot &slot : old)
      if (slot.generation == generation) place(slot);
  }

  std::vector<Slot> slots;
  size_t mask = 0;
  size_t numEntries = 0;
  /// Never 0, the generation of slots that were never used.
  uint32_t generation = 1;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_NAMEINDEXMAP_H
