#ifndef WRAX_ADT_DENSEMAP_H
#define WRAX_ADT_DENSEMAP_H

#include "wrax/ADT/Hashing.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace wrax {

/// The hash used by the dense containers: `hash_value(key)` found through argument-dependent
/// lookup (so a handle class declares `hash_value` beside itself), else `std::hash`.
template <typename T>
struct DenseMapHash {
  size_t operator()(const T &value) const {
    if constexpr (requires { hash_value(value); }) return static_cast<size_t>(hash_value(value));
    else return std::hash<T>()(value);
  }
};

/// A hash map from K to V. It is the standard unordered map with the hash above, plus the
/// lookups the framework uses. Iteration order is unspecified and may change as the map grows:
/// nothing printed or serialised may depend on it. References to elements stay valid until the
/// element is erased; iterators are invalidated by an insertion that rehashes.
template <typename K, typename V, typename Hash = DenseMapHash<K>, typename Equal = std::equal_to<K>>
class DenseMap : public std::unordered_map<K, V, Hash, Equal> {
  using Base = std::unordered_map<K, V, Hash, Equal>;

public:
  using Base::Base;
  DenseMap() = default;
  DenseMap(std::initializer_list<std::pair<const K, V>> entries) : Base(entries) {}

  /// The value for `key`, or a value-initialised V when the key is absent.
  V lookup(const K &key) const {
    auto it = this->find(key);
    return it == this->end() ? V() : it->second;
  }
  /// The value for `key`, or `fallback` when the key is absent.
  V lookup_or(const K &key, V fallback) const {
    auto it = this->find(key);
    return it == this->end() ? std::move(fallback) : it->second;
  }
  /// A pointer to the value for `key`, or null.
  V *lookupPtr(const K &key) {
    auto it = this->find(key);
    return it == this->end() ? nullptr : &it->second;
  }
  const V *lookupPtr(const K &key) const {
    auto it = this->find(key);
    return it == this->end() ? nullptr : &it->second;
  }
  /// The value for `key`, which must be present.
  V &at(const K &key) { return *lookupPtr(key); }
  const V &at(const K &key) const { return *lookupPtr(key); }
};

/// A hash set of K with the same hashing and iteration rules as `DenseMap`.
template <typename K, typename Hash = DenseMapHash<K>, typename Equal = std::equal_to<K>>
class DenseSet : public std::unordered_set<K, Hash, Equal> {
  using Base = std::unordered_set<K, Hash, Equal>;

public:
  using Base::Base;
  DenseSet() = default;
  DenseSet(std::initializer_list<K> keys) : Base(keys) {}

  template <typename Range> void insert_range(const Range &range) { this->insert(std::begin(range), std::end(range)); }
  using Base::insert;
};

} // namespace wrax

#endif // WRAX_ADT_DENSEMAP_H
