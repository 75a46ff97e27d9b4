#ifndef WRAX_ADT_SETVECTOR_H
#define WRAX_ADT_SETVECTOR_H

#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/DenseMap.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <vector>

namespace wrax {

/// A vector without duplicates: elements keep their insertion order (iteration is
/// deterministic), and membership tests are hash lookups.
template <typename T, typename Vector = std::vector<T>, typename Set = DenseSet<T>>
class SetVector {
public:
  using value_type = T;
  using iterator = typename Vector::const_iterator;
  using const_iterator = typename Vector::const_iterator;
  using reverse_iterator = typename Vector::const_reverse_iterator;
  using size_type = size_t;

  SetVector() = default;
  template <typename It> SetVector(It first, It last) { insert(first, last); }
  SetVector(std::initializer_list<T> values) { insert(values.begin(), values.end()); }

  /// Appends `value` unless present; true when it was appended.
  bool insert(const T &value) {
    if (!set.insert(value).second) return false;
    vector.push_back(value);
    return true;
  }
  template <typename It> void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  template <typename Range> void insert_range(const Range &range) { insert(std::begin(range), std::end(range)); }

  bool contains(const T &value) const { return set.contains(value); }
  size_t count(const T &value) const { return set.count(value); }

  /// Removes `value` if present (linear in the size); true when it was there.
  bool remove(const T &value) {
    if (!set.erase(value)) return false;
    vector.erase(std::find(vector.begin(), vector.end(), value));
    return true;
  }
  /// Removes every element for which `pred` holds, keeping the others in order.
  template <typename Pred> bool remove_if(Pred pred) {
    auto newEnd = std::remove_if(vector.begin(), vector.end(), [&](const T &value) {
      if (!pred(value)) return false;
      set.erase(value);
      return true;
    });
    bool removed = newEnd != vector.end();
    vector.erase(newEnd, vector.end());
    return removed;
  }

  const T &front() const { assert(!empty()); return vector.front(); }
  const T &back() const { assert(!empty()); return vector.back(); }
  const T &operator[](size_t index) const { assert(index < size()); return vector[index]; }
  void pop_back() {
    assert(!empty());
    set.erase(vector.back());
    vector.pop_back();
  }
  T pop_back_val() {
    T value = back();
    pop_back();
    return value;
  }

  size_t size() const { return vector.size(); }
  bool empty() const { return vector.empty(); }
  void clear() {
    vector.clear();
    set.clear();
  }
  iterator begin() const { return vector.begin(); }
  iterator end() const { return vector.end(); }
  reverse_iterator rbegin() const { return vector.rbegin(); }
  reverse_iterator rend() const { return vector.rend(); }

  ArrayRef<T> getArrayRef() const { return ArrayRef<T>(vector.data(), vector.size()); }
  operator ArrayRef<T>() const { return getArrayRef(); }
  /// Moves the elements out, leaving this set-vector empty.
  Vector takeVector() {
    set.clear();
    return std::move(vector);
  }

  bool operator==(const SetVector &rhs) const { return vector == rhs.vector; }

private:
  Vector vector;
  Set set;
};

} // namespace wrax

#endif // WRAX_ADT_SETVECTOR_H
