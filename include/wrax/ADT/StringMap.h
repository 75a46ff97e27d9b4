#ifndef WRAX_ADT_STRINGMAP_H
#define WRAX_ADT_STRINGMAP_H

#include "wrax/ADT/StringRef.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace wrax {

/// A map keyed by string content. The map owns a copy of every key, so the caller's text may go
/// away after insertion. Lookups take a `StringRef` and copy nothing. Elements are
/// `std::pair<const std::string, V>`; iteration order is unspecified, and references to elements
/// stay valid until they are erased.
template <typename V>
class StringMap {
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  using Map = std::unordered_map<std::string, V, KeyHash, std::equal_to<>>;

public:
  using value_type = typename Map::value_type;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;
  using size_type = size_t;

  StringMap() = default;
  StringMap(std::initializer_list<std::pair<StringRef, V>> entries) {
    for (const auto &[key, value] : entries) insert({key, value});
  }

  iterator begin() { return map.begin(); }
  iterator end() { return map.end(); }
  const_iterator begin() const { return map.begin(); }
  const_iterator end() const { return map.end(); }
  size_t size() const { return map.size(); }
  bool empty() const { return map.empty(); }
  void clear() { map.clear(); }

  iterator find(StringRef key) { return map.find(key.view()); }
  const_iterator find(StringRef key) const { return map.find(key.view()); }
  size_t count(StringRef key) const { return map.count(key.view()); }
  bool contains(StringRef key) const { return map.contains(key.view()); }

  /// The value for `key`, or a value-initialised V when absent.
  V lookup(StringRef key) const {
    auto it = find(key);
    return it == end() ? V() : it->second;
  }
  /// The value for `key`, inserting a value-initialised one when absent.
  V &operator[](StringRef key) { return try_emplace(key).first->second; }
  /// The value for `key`, which must be present.
  V &at(StringRef key) { return find(key)->second; }
  const V &at(StringRef key) const { return find(key)->second; }

  /// Inserts `key` with a value built from `args` unless the key is present; the iterator points
  /// at the element for `key` and the flag says whether it was inserted.
  template <typename... Args> std::pair<iterator, bool> try_emplace(StringRef key, Args &&...args) {
    auto it = find(key);
    if (it != end()) return {it, false};
    return map.try_emplace(key.str(), std::forward<Args>(args)...);
  }
  std::pair<iterator, bool> insert(std::pair<StringRef, V> entry) {
    return try_emplace(entry.first, std::move(entry.second));
  }
  /// Sets the value for `key`, inserting it when absent.
  template <typename T> std::pair<iterator, bool> insert_or_assign(StringRef key, T &&value) {
    auto [it, inserted] = try_emplace(key);
    it->second = std::forward<T>(value);
    return {it, inserted};
  }

  bool erase(StringRef key) {
    auto it = find(key);
    if (it == end()) return false;
    map.erase(it);
    return true;
  }
  iterator erase(const_iterator it) { return map.erase(it); }

  bool operator==(const StringMap &rhs) const { return map == rhs.map; }

private:
  Map map;
};

/// A set of strings by content, owning copies of them.
class StringSet {
public:
  std::pair<StringMap<char>::iterator, bool> insert(StringRef key) { return map.try_emplace(key); }
  bool contains(StringRef key) const { return map.contains(key); }
  size_t count(StringRef key) const { return map.count(key); }
  bool erase(StringRef key) { return map.erase(key); }
  size_t size() const { return map.size(); }
  bool empty() const { return map.empty(); }
  void clear() { map.clear(); }

private:
  StringMap<char> map;
};

} // namespace wrax

#endif // WRAX_ADT_STRINGMAP_H
