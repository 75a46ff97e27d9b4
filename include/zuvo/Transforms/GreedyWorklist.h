#ifndef ZUVO_TRANSFORMS_GREEDYWORKLIST_H
#define ZUVO_TRANSFORMS_GREEDYWORKLIST_H
// The worklist of the greedy rewrite driver, and the flat set of operations it is built on.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuvo {

class Operation;

namespace detail {

/// A set of operations: an open-addressed table with linear probing in one flat array (no node
/// allocated per operation, no marker left by a removal), kept at most half full so that probe
/// runs stay short.
class OperationSet {
public:
  bool contains(Operation *op) const {
    if (slots.empty()) return false;
    for (size_t i = homeSlot(op);; i = (i + 1) & mask) {
      if (slots[i] == op) return true;
      if (!slots[i]) return false;
    }
  }
  /// Adds `op`; false when it is present already.
  bool insert(Operation *op) {
    if ((count + 1) * 2 > slots.size()) grow();
    size_t i = homeSlot(op);
    for (; slots[i]; i = (i + 1) & mask)
      if (slots[i] == op) return false;
    slots[i] = op;
    ++count;
    return true;
  }
  /// Removes `op`; false when it was absent.
  bool erase(Operation *op) {
    if (slots.empty()) return false;
    size_t i = homeSlot(op);
    for (; slots[i] != op; i = (i + 1) & mask)
      if (!slots[i]) return false;
    // Shift the later entries of the probe run back over the hole, so that every entry stays
    // reachable from its home slot without markers of removed ones.
    for (size_t j = (i + 1) & mask; slots[j]; j = (j + 1) & mask) {
      size_t home = homeSlot(slots[j]);
      if (((j - home) & mask) >= ((j - i) & mask)) {
        slots[i] = slots[j];
        i = j;
      }
    }
    slots[i] = nullptr;
    --count;
    return true;
  }
  bool empty() const { return count == 0; }
  void clear() {
    // Without members every slot is empty already.
    if (count) std::fill(slots.begin(), slots.end(), nullptr);
    count = 0;
  }
  /// The number of members the set holds without growing.
  size_t capacity() const { return slots.size() / 2; }
  /// Gives the storage back (the set must be empty).
  void releaseStorage() {
    std::vector<Operation *>().swap(slots);
    mask = 0;
    shift = 0;
    count = 0;
  }
  /// Makes room for `expected` members, so that adding them rehashes nothing.
  void reserve(size_t expected) {
    size_t capacity = slots.empty() ? 64 : slots.size();
    while (capacity < expected * 2) capacity *= 2;
    if (capacity != slots.size()) rehash(capacity);
  }

private:
  size_t homeSlot(Operation *op) const {
    // Multiplicative hashing: the high bits of the product spread addresses that are close
    // together, or a stride apart, over the whole table.
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(op) >> 3) * 0x9E3779B97F4A7C15ull;
    return size_t(key >> shift);
  }
  void grow() { rehash(slots.empty() ? 64 : slots.size() * 2); }
  void rehash(size_t capacity) {
    std::vector<Operation *> old = std::move(slots);
    slots.assign(capacity, nullptr);
    mask = capacity - 1;
    shift = 64u - unsigned(std::countr_zero(capacity));
    count = 0;
    for (Operation *op : old)
      if (op) insert(op);
  }

  std::vector<Operation *> slots;
  size_t mask = 0;
  unsigned shift = 0;
  size_t count = 0;
};

/// A worklist of operations without duplicates, taken from the back. The list may hold stale
/// entries: removing an operation only takes it out of the member set, and an entry whose
/// operation is not a member is skipped. An operation made later at the address of a removed
/// one is pushed behind the stale entry, so it is taken first (and leaves the set), and the
/// stale entry is skipped after it: every operation is taken in the order of its latest push.
///
/// Filling an empty worklist from a walk adds each operation once (`pushDistinct`); until
/// something else pushes or removes, the list holds exactly the members and no set is kept.
/// The set is made of what the list holds at the first other push or removal, so that a pass
/// that changes nothing never hashes an operation.
class GreedyWorklist {
public:
  void push(Operation *op) {
    indexMembers();
    if (members.insert(op)) list.push_back(op);
  }
  /// Adds `op`, which the worklist must not hold (an operation a walk reaches once).
  void pushDistinct(Operation *op) {
    if (indexed) push(op);
    else list.push_back(op);
  }
  Operation *pop() {
    if (!indexed) {
      if (list.empty()) return nullptr;
      Operation *op = list.back();
      list.pop_back();
      return op;
    }
    while (!list.empty()) {
      Operation *op = list.back();
      list.pop_back();
      if (members.erase(op)) return op;
    }
    return nullptr;
  }
  void remove(Operation *op) {
    indexMembers();
    members.erase(op);
  }
  bool empty() const { return indexed ? members.empty() : list.empty(); }
  void clear() {
    list.clear();
    members.clear();
    indexed = false;
  }
  /// Makes room for `expected` operations.
  void reserve(size_t expected) {
    list.reserve(expected);
    members.reserve(expected);
  }
  /// The room the worklist keeps: the number of operations the larger of its list and its set
  /// holds without growing.
  size_t capacity() const { return std::max(list.capacity(), members.capacity()); }
  /// Empties the worklist and gives its storage back.
  void releaseStorage() {
    clear();
    std::vector<Operation *>().swap(list);
    members.releaseStorage();
  }
  /// Reverses the order in which the operations will be taken.
  void reverse() { std::reverse(list.begin(), list.end()); }

private:
  /// Makes the member set of the list's entries, which are distinct while there is none.
  void indexMembers() {
    if (indexed) return;
    indexed = true;
    members.reserve(list.size());
    for (Operation *op : list) members.insert(op);
  }

  std::vector<Operation *> list;
  OperationSet members;
  /// Whether `members` holds the members; otherwise every entry of `list` is one.
  bool indexed = false;
};

} // namespace detail
} // namespace zuvo

#endif // ZUVO_TRANSFORMS_GREEDYWORKLIST_H
