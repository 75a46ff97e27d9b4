/*
 * Passes contiguous elements around as a pointer and a length, without copying or owning them.
 * Constructors reduce the various containers to that pair, and the slicing methods return new
 * pairs into the same storage. A view is therefore usable only while that storage stays alive and
 * in place. The mutable variant keeps its state in the read-only base and hands the pointer back
 * as writable, so it can be passed wherever a read-only view is expected.
 */
#ifndef WRAX_ADT_ARRAYREF_H
#define WRAX_ADT_ARRAYREF_H

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

namespace wrax {

// A declaration is enough here, because the constructors that use it are compiled only when
// called; such callers need the full definition.
template <typename T> class SmallVectorImpl;

/// A non-owning, read-only view of a contiguous sequence of T.
template <typename T>
class ArrayRef {
public:
  using value_type = T;
  using iterator = const T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using size_type = size_t;

  constexpr ArrayRef() = default;
  constexpr ArrayRef(std::nullopt_t) {}
  // Takes the address of the argument. A view built from a temporary is good only until the end of
  // the full expression that made it.
  constexpr ArrayRef(const T &one) : data_(&one), length(1) {}
  constexpr ArrayRef(const T *data, size_t length) : data_(data), length(length) {}
  // `end` must not lie before `begin`: the negative difference would turn into a huge length.
  constexpr ArrayRef(const T *begin, const T *end) : data_(begin), length(size_t(end - begin)) {}
  // Growing the vector past its capacity moves its elements and leaves this view dangling.
  template <typename A> ArrayRef(const std::vector<T, A> &v) : data_(v.data()), length(v.size()) {}
  template <size_t N> constexpr ArrayRef(const std::array<T, N> &a) : data_(a.data()), length(N) {}
  // Counts the whole array, so a string literal includes its terminator: "abc" gives an
  // `ArrayRef<char>` of length 4.
  template <size_t N> constexpr ArrayRef(const T (&a)[N]) : data_(a), length(N) {}
  // A view of a braced list lives as long as the list: for the call it is passed to. GCC warns
  // about the pointer into the list's array, which is exactly what this constructor is for.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  // An empty list is stored as a null pointer with length 0, the same state as a
  // default-constructed view.
  constexpr ArrayRef(const std::initializer_list<T> &list)
      : data_(list.begin() == list.end() ? nullptr : list.begin()), length(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  ArrayRef(const SmallVectorImpl<T> &v) : data_(v.data()), length(v.size()) {}
  /// A view of pointers as pointers to const (`ArrayRef<const T *>` from `ArrayRef<T *>`).
  template <typename U, std::enable_if_t<std::is_convertible_v<U *const *, T const *>> * = nullptr>
  ArrayRef(const ArrayRef<U *> &other) : data_(other.data()), length(other.size()) {}

  constexpr const T *data() const { return data_; }
  constexpr size_t size() const { return length; }
  constexpr bool empty() const { return length == 0; }
  constexpr iterator begin() const { return data_; }
  constexpr iterator end() const { return data_ + length; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  // Bounds are checked by assert alone, so a build with NDEBUG reads whatever index it is given.
  const T &front() const { assert(!empty()); return data_[0]; }
  const T &back() const { assert(!empty()); return data_[length - 1]; }
  const T &operator[](size_t index) const { assert(index < length); return data_[index]; }

  // `start` is an index and `n` a count: on five elements, slice(1, 3) views elements 1, 2 and 3.
  ArrayRef slice(size_t start, size_t n) const { assert(start + n <= length); return ArrayRef(data_ + start, n); }
  ArrayRef slice(size_t start) const { assert(start <= length); return ArrayRef(data_ + start, length - start); }
  ArrayRef drop_front(size_t n = 1) const { return slice(n); }
  ArrayRef drop_back(size_t n = 1) const { assert(n <= length); return ArrayRef(data_, length - n); }
  // Clamps where `slice` and the drop methods assert: take_front(10) of three elements is the
  // whole view. On five elements, take_back(2) becomes drop_front(3).
  ArrayRef take_front(size_t n = 1) const { return n >= length ? *this : ArrayRef(data_, n); }
  ArrayRef take_back(size_t n = 1) const { return n >= length ? *this : drop_front(length - n); }

  /// The longest prefix (or, for drop_while, what follows it) whose elements satisfy `pred`.
  template <typename Pred> ArrayRef take_while(Pred pred) const {
    // With a test for even numbers, {2, 4, 5, 6} gives {2, 4} here and {5, 6} from `drop_while`;
    // the later 6 is not looked at.
    return ArrayRef(data_, size_t(std::find_if_not(begin(), end(), pred) - begin()));
  }
  template <typename Pred> ArrayRef drop_while(Pred pred) const {
    return ArrayRef(std::find_if_not(begin(), end(), pred), end());
  }

  // The lengths must be compared first, since `std::equal` reads as many elements of `rhs` as this
  // view has.
  bool equals(ArrayRef rhs) const { return length == rhs.length && std::equal(begin(), end(), rhs.begin()); }
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }
  // Implicit, so passing a view where a vector is expected silently copies the elements.
  operator std::vector<T>() const { return vec(); }

  /// Element-wise equality; either side may be anything that converts to an ArrayRef.
  friend bool operator==(ArrayRef lhs, ArrayRef rhs) { return lhs.equals(rhs); }

private:
  const T *data_ = nullptr;
  size_t length = 0;
};

/// A non-owning, writable view of a contiguous sequence of T.
template <typename T>
class MutableArrayRef : public ArrayRef<T> {
public:
  using iterator = T *;
  constexpr MutableArrayRef() = default;
  constexpr MutableArrayRef(std::nullopt_t) {}
  // Takes a non-const reference, so a const object or a temporary cannot become a writable view.
  constexpr MutableArrayRef(T &one) : ArrayRef<T>(one) {}
  constexpr MutableArrayRef(T *data, size_t length) : ArrayRef<T>(data, length) {}
  constexpr MutableArrayRef(T *begin, T *end) : ArrayRef<T>(begin, end) {}
  template <typename A> MutableArrayRef(std::vector<T, A> &v) : ArrayRef<T>(v) {}
  template <size_t N> constexpr MutableArrayRef(std::array<T, N> &a) : ArrayRef<T>(a) {}
  template <size_t N> constexpr MutableArrayRef(T (&a)[N]) : ArrayRef<T>(a) {}
  MutableArrayRef(SmallVectorImpl<T> &v) : ArrayRef<T>(v) {}

  // The base stores a pointer to const. The cast restores write access, which is sound because the
  // constructors that receive storage take it as non-const.
  T *data() const { return const_cast<T *>(ArrayRef<T>::data()); }
  // Const on the view does not reach the elements: they can be modified through a const
  // MutableArrayRef.
  iterator begin() const { return data(); }
  iterator end() const { return data() + this->size(); }
  T &front() const { assert(!this->empty()); return data()[0]; }
  T &back() const { assert(!this->empty()); return data()[this->size() - 1]; }
  T &operator[](size_t index) const { assert(index < this->size()); return data()[index]; }

  // Redeclared to return a writable view. Methods inherited as they are, such as `take_front` and
  // `take_while`, return a read-only ArrayRef.
  MutableArrayRef slice(size_t start, size_t n) const { assert(start + n <= this->size()); return MutableArrayRef(data() + start, n); }
  MutableArrayRef slice(size_t start) const { return slice(start, this->size() - start); }
  MutableArrayRef drop_front(size_t n = 1) const { return slice(n); }
  MutableArrayRef drop_back(size_t n = 1) const { return slice(0, this->size() - n); }
};

template <typename T> ArrayRef<T> makeArrayRef(const T *data, size_t length) { return ArrayRef<T>(data, length); }

} // namespace wrax

#endif // WRAX_ADT_ARRAYREF_H
