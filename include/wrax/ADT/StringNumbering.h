#ifndef WRAX_ADT_STRINGNUMBERING_H
#define WRAX_ADT_STRINGNUMBERING_H

#include "wrax/Support/ShortCopy.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace wrax {

/// Numbers distinct byte strings 0, 1, 2, ... in the order they are first inserted, and finds
/// the number of a string by its content. The strings are copied end to end into one buffer and
/// found through a flat open-addressing table of their numbers, so that an entry costs no
/// allocation of its own: writers number hundreds of thousands of short strings (names,
/// encoded entries) this way. There is no removal.
class StringNumbering {
public:
  /// The number of `key`, and whether it was new (it then takes the next number).
  std::pair<uint64_t, bool> insert(std::string_view key) {
    if ((numIndexed + 1) * 2 > slots.size()) grow();
    uint64_t hash = hashOf(key);
    size_t i = slotOf(hash);
    for (; slots[i].number; i = (i + 1) & mask())
      if (matches(slots[i], hash, key)) return {slots[i].number - 1, false};
    uint64_t number = size();
    append(key);
    slots[i] = Slot{highBits(hash), uint32_t(number + 1)};
    ++numIndexed;
    return {number, true};
  }

  /// Gives `key` the next number without indexing it by its content: `insert` and `find` never
  /// find it. For a caller that finds some of its strings by an index of its own, and knows
  /// that no string inserted is equal to one of those.
  uint64_t appendUnindexed(std::string_view key) {
    uint64_t number = size();
    append(key);
    return number;
  }

  /// The number of `key`, when it was inserted.
  std::optional<uint64_t> find(std::string_view key) const {
    if (slots.empty()) return std::nullopt;
    uint64_t hash = hashOf(key);
    for (size_t i = slotOf(hash); slots[i].number; i = (i + 1) & mask())
      if (matches(slots[i], hash, key)) return slots[i].number - 1;
    return std::nullopt;
  }

  /// String number `number`; the view is valid until the next insertion.
  std::string_view operator[](uint64_t number) const {
    size_t begin = number == 0 ? 0 : ends[number - 1];
    return std::string_view(bytes.get() + begin, ends[number] - begin);
  }

  uint64_t size() const { return ends.size(); }
  /// The bytes of all the strings together.
  size_t numBytes() const { return length; }
  bool empty() const { return ends.empty(); }

  /// Makes room for `numStrings` strings in all, so that numbering up to that many rehashes
  /// none, and for `numBytes` more bytes of them, so that those are not copied as their buffer
  /// doubles (beyond that it still grows by doubling).
  void reserve(size_t numStrings, size_t numBytes = 0) { reserve(numStrings, numBytes, numStrings); }
  /// The same when only `numIndexedStrings` of the strings in all are inserted, the others
  /// appended unindexed.
  void reserve(size_t numStrings, size_t numBytes, size_t numIndexedStrings) {
    if (capacity - length < numBytes) resizeBytes(length + numBytes);
    // In one step: the table of a few hundred thousand strings is taken once, not doubled into.
    if (numIndexedStrings * 2 > slots.size()) rehash(std::max<size_t>(std::bit_ceil(numIndexedStrings * 2), 32));
    ends.reserve(numStrings);
  }
  /// The strings numbered by `insert`.
  uint64_t getNumIndexed() const { return numIndexed; }

private:
  /// Eight bytes, so that the table of a few hundred thousand strings is half the size it
  /// would be with a whole hash and number: it is probed at random, and most probes are for new
  /// strings, which find a free slot only after loading the slots on the way. So the numbering
  /// holds at most 2^31 strings (their ends alone would take 16 GiB).
  struct Slot {
    /// The high half of the hash: all that chooses a slot in a table of fewer than 2^32.
    uint32_t hash = 0;
    /// One more than the string's number; 0 marks a free slot.
    uint32_t number = 0;
  };

  static uint32_t highBits(uint64_t hash) { return uint32_t(hash >> 32); }
  bool matches(const Slot &slot, uint64_t hash, std::string_view key) const {
    return slot.hash == highBits(hash) && (*this)[slot.number - 1] == key;
  }

  /// Eight bytes at a time, each word mixed in by a multiplication: keys run from a few bytes
  /// to a few hundred. A tail is read as one more word, overlapping the last full one (or, in a
  /// key shorter than a word, as overlapping halves), so that no read has a variable length.
  static uint64_t hashOf(std::string_view key) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    auto mixIn = [](uint64_t h, uint64_t word) {
      h = (h ^ word) * kMul;
      return h ^ (h >> 29);
    };
    const char *p = key.data();
    size_t n = key.size();
    uint64_t h = n * kMul;
    if (n >= 8) {
      for (size_t i = 0; i + 8 <= n; i += 8) h = mixIn(h, load<uint64_t>(p + i));
      if (n % 8) h = mixIn(h, load<uint64_t>(p + n - 8));
    } else if (n >= 4) {
      h = mixIn(h, (uint64_t(load<uint32_t>(p)) << 32) | load<uint32_t>(p + n - 4));
    } else if (n) {
      h = mixIn(h, (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) | uint8_t(p[n - 1]));
    }
    return h * kMul;
  }
  template <typename T> static T load(const char *p) {
    T word;
    std::memcpy(&word, p, sizeof(T));
    return word;
  }

  size_t mask() const { return slots.size() - 1; }
  size_t slotOf(uint64_t hash) const { return size_t(hash >> shift); }
  /// The slot of a string whose hash has `high` as its high half.
  size_t slotOfHigh(uint32_t high) const { return size_t(high >> (shift - 32)); }

  /// Adds `key`'s bytes and end. The buffer grows by doubling, its new room left unfilled.
  void append(std::string_view key) {
    if (capacity - length < key.size()) resizeBytes(std::max({length + key.size(), capacity * 2, size_t(256)}));
    copy(bytes.get() + length, key);
    length += key.size();
    ends.push_back(length);
  }

  /// Moves the bytes to a buffer of `grown` bytes, its room left unfilled.
  void resizeBytes(size_t grown) {
    std::unique_ptr<char[]> larger(new char[grown]);
    if (length) std::memcpy(larger.get(), bytes.get(), length);
    bytes = std::move(larger);
    capacity = grown;
  }

  /// Copies `key` to `to`; most keys are short, and are copied without a call.
  static void copy(char *to, std::string_view key) {
    if (key.size() > 16) std::memcpy(to, key.data(), key.size());
    else copyShort(to, key.data(), key.size());
  }

  /// (Kept out of line: the insertion that rarely takes it stays small enough to inline.)
  [[gnu::noinline]] void grow() { rehash(slots.empty() ? 32 : slots.size() * 2); }
  /// Moves the slots to a table of `count` slots, a power of two.
  void rehash(size_t count) {
    std::vector<Slot> old = std::move(slots);
    slots.assign(count, Slot());
    shift = 64 - unsigned(std::countr_zero(count));
    for (const Slot &slot : old) {
      if (!slot.number) continue;
      size_t i = slotOfHigh(slot.hash);
      while (slots[i].number) i = (i + 1) & mask();
      slots[i] = slot;
    }
  }

  /// The strings end to end: the first `length` of `capacity` bytes.
  std::unique_ptr<char[]> bytes;
  size_t length = 0, capacity = 0;
  /// The end offset in `bytes` of each string, by number.
  std::vector<size_t> ends;
  std::vector<Slot> slots;
  unsigned shift = 64;
  /// The strings that have a slot.
  uint64_t numIndexed = 0;
};

} // namespace wrax

#endif // WRAX_ADT_STRINGNUMBERING_H
