/*
 * Keeps three independent hash tables, for values, blocks and operations, and picks between them
 * by overload on the key's type. Code that copies IR records each old-to-new pair with the map
 * overloads, then asks the lookups what to use in place of an old reference. Mapping an operation
 * records nothing for its results or blocks, which need entries of their own.
 */
#ifndef ZUVO_IR_IRMAPPING_H
#define ZUVO_IR_IRMAPPING_H

#include "zuvo/IR/Value.h"

#include <unordered_map>

namespace zuvo {

class Block;
class Operation;

/// A correspondence from values, blocks and operations of one piece of IR to another, as built
/// while cloning.
class IRMapping {
public:
  // A second call with the same key replaces the earlier target.
  void map(Value from, Value to) { values[from] = to; }
  void map(Block *from, Block *to) { blocks[from] = to; }
  void map(const Operation *from, Operation *to) { operations[from] = to; }
  /// Maps each element of `from` to the element of `to` at the same position.
  template <typename FromRange, typename ToRange>
    requires requires(FromRange &&from, ToRange &&to) {
      // Without this constraint the template would be the better match for a call such as
      // map(Operation *, Operation *), where the plain overload needs a const conversion.
      std::begin(from);
      std::begin(to);
    }
  void map(FromRange &&from, ToRange &&to) {
    // Stops at the shorter range: with three sources and two targets, the third source gets no
    // entry.
    auto toIt = std::begin(to);
    for (auto fromIt = std::begin(from); fromIt != std::end(from) && toIt != std::end(to); ++fromIt, ++toIt)
      map(*fromIt, *toIt);
  }

  void erase(Value from) { values.erase(from); }
  void erase(Block *from) { blocks.erase(from); }
  void erase(const Operation *from) { operations.erase(from); }

  bool contains(Value from) const { return values.count(from) != 0; }
  bool contains(Block *from) const { return blocks.count(from) != 0; }
  bool contains(const Operation *from) const { return operations.count(from) != 0; }

  /// The mapped value, or null.
  Value lookupOrNull(Value from) const { return find(values, from, Value()); }
  Block *lookupOrNull(Block *from) const { return find(blocks, from, static_cast<Block *>(nullptr)); }
  Operation *lookupOrNull(const Operation *from) const { return find(operations, from, static_cast<Operation *>(nullptr)); }
  /// The mapped value, or `from` itself.
  Value lookupOrDefault(Value from) const { return find(values, from, from); }
  Block *lookupOrDefault(Block *from) const { return find(blocks, from, from); }
  Operation *lookupOrDefault(Operation *from) const { return find(operations, static_cast<const Operation *>(from), from); }
  /// The mapped value, which must exist.
  template <typename T> auto lookup(T from) const {
    auto result = lookupOrNull(from);
    assert(result && "no mapping for the value");
    return result;
  }

  void clear() {
    values.clear();
    blocks.clear();
    operations.clear();
  }

  const std::unordered_map<Value, Value> &getValueMap() const { return values; }
  const std::unordered_map<Block *, Block *> &getBlockMap() const { return blocks; }
  const std::unordered_map<const Operation *, Operation *> &getOperationMap() const { return operations; }

private:
  // Follows one step only: with a to b and b to c recorded, a gives b. The fallback serves absent
  // keys, so a key mapped to null yields null even from lookupOrDefault.
  template <typename Map, typename Key, typename Default>
  static Default find(const Map &map, const Key &key, Default fallback) {
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
  }

  std::unordered_map<Value, Value> values;
  std::unordered_map<Block *, Block *> blocks;
  std::unordered_map<const Operation *, Operation *> operations;
};

} // namespace zuvo

#endif // ZUVO_IR_IRMAPPING_H
