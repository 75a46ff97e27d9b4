/*
 * Keeps a contiguous, growable array that starts in a buffer embedded in the object and moves to
 * the heap once that buffer is too small. The base class does all the element work through one
 * pointer, a size and a capacity, and learns the address and capacity of the embedded buffer from
 * the derived class at construction. Comparing the current pointer with that address tells the two
 * storage states apart, which decides whether memory is freed and whether a move can take over the
 * buffer. Slots past the size are raw memory, so elements are constructed and destroyed there
 * explicitly. Growth invalidates pointers and iterators.
 */
#ifndef WRAX_ADT_SMALLVECTOR_H
#define WRAX_ADT_SMALLVECTOR_H

#include "wrax/ADT/ArrayRef.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace wrax {

/// The size-erased part of a small vector: everything but the inline buffer. Functions that take
/// a `SmallVectorImpl<T>&` accept a `SmallVector<T, N>` of any N.
template <typename T>
class SmallVectorImpl {
public:
  using value_type = T;
  using iterator = T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using size_type = size_t;
  using reference = T &;
  using const_reference = const T &;

  // A base object has no buffer of its own to give a copy, so copies are made by SmallVector,
  // which sets up its inline buffer first and then appends the elements.
  SmallVectorImpl(const SmallVectorImpl &) = delete;

  T *data() { return begin_; }
  const T *data() const { return begin_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  iterator begin() { return begin_; }
  iterator end() { return begin_ + size_; }
  const_iterator begin() const { return begin_; }
  const_iterator end() const { return begin_ + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  // The index is checked by assert alone, so a build with NDEBUG does no bounds check here or in
  // front() and back().
  T &operator[](size_t i) { assert(i < size_); return begin_[i]; }
  const T &operator[](size_t i) const { assert(i < size_); return begin_[i]; }
  T &front() { assert(!empty()); return begin_[0]; }
  const T &front() const { assert(!empty()); return begin_[0]; }
  T &back() { assert(!empty()); return begin_[size_ - 1]; }
  const T &back() const { assert(!empty()); return begin_[size_ - 1]; }

  // Never shrinks. The result may exceed the request, since grow() at least doubles: reserve(20)
  // at capacity 16 gives 33.
  void reserve(size_t n) { if (n > capacity_) grow(n); }

  void clear() {
    // Ends the elements' lifetimes but keeps the buffer and its capacity, so refilling up to that
    // capacity does not allocate.
    std::destroy(begin(), end());
    size_ = 0;
  }

  void resize(size_t n) {
    if (n < size_) {
      std::destroy(begin_ + n, end());
    } else if (n > size_) {
      reserve(n);
      // New elements are value-initialised, so a plain int becomes 0. T must be constructible
      // without arguments for this overload to compile, even if a caller only shrinks.
      std::uninitialized_value_construct(end(), begin_ + n);
    }
    size_ = n;
  }
  void resize(size_t n, const T &value) {
    if (n < size_) {
      std::destroy(begin_ + n, end());
      size_ = n;
    } else {
      // Also taken when n equals the size, where it appends nothing. append() copies `value`
      // before reserving, so it may refer to an element of this vector.
      append(n - size_, value);
    }
  }
  // Goes through resize(n), so it can only shrink but still needs a T that can be
  // value-initialised.
  void truncate(size_t n) { assert(n <= size_); resize(n); }
  void pop_back_n(size_t n) { assert(n <= size_); truncate(size_ - n); }

  void push_back(const T &value) {
    if (size_ == capacity_) {
      T copy(value); // value may live in this vector
      grow(size_ + 1);
      ::new (end()) T(std::move(copy));
    } else {
      ::new (end()) T(value);
    }
    ++size_;
  }
  void push_back(T &&value) {
    if (size_ == capacity_) {
      // `value` may be an element of this vector. It is moved out before grow(), which destroys
      // the old elements and releases a heap buffer.
      T moved(std::move(value));
      grow(size_ + 1);
      ::new (end()) T(std::move(moved));
    } else {
      ::new (end()) T(std::move(value));
    }
    ++size_;
  }
  template <typename... Args> T &emplace_back(Args &&...args) {
    if (size_ == capacity_) {
      // The arguments may refer to elements of this vector, so the new element is built while the
      // old buffer still exists and is then moved into the new one.
      T made(std::forward<Args>(args)...);
      grow(size_ + 1);
      ::new (end()) T(std::move(made));
    } else {
      ::new (end()) T(std::forward<Args>(args)...);
    }
    return begin_[size_++];
  }
  // The size drops first, so end() then points at the old last element, which is the one
  // destroyed.
  void pop_back() { assert(!empty()); --size_; std::destroy_at(end()); }
  T pop_back_val() { T result = std::move(back()); pop_back(); return result; }

  // The constraint keeps integers out: without it, append(3, 7) on a vector of int would match
  // this template better than the count and value overload.
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  void append(It first, It last) {
    // The range is walked once to count it and again to copy it, so the iterators must allow more
    // than one pass.
    size_t n = static_cast<size_t>(std::distance(first, last));
    if (size_ + n > capacity_) {
      // Copy the new elements into the new buffer before the old one goes: the range may lie in
      // this vector.
      size_t newCapacity = std::max(size_ + n, capacity_ * 2 + 1);
      T *fresh = allocate(newCapacity);
      // The new elements go to their final place, after the gap that adopt() fills with the old
      // ones. With size and capacity 4 and three to append, the new buffer holds max(7, 9) = 9 and
      // they land in slots 4 to 6.
      std::uninitialized_copy(first, last, fresh + size_);
      adopt(fresh, newCapacity);
    } else {
      std::uninitialized_copy(first, last, end());
    }
    size_ += n;
  }
  void append(size_t n, const T &value) {
    // `value` may live in this vector, and reserve() may release the buffer it is in.
    T copy(value);
    reserve(size_ + n);
    std::uninitialized_fill_n(end(), n, copy);
    size_ += n;
  }
  void append(std::initializer_list<T> list) { append(list.begin(), list.end()); }
  template <typename Range> void append(const Range &range) { append(std::begin(range), std::end(range)); }

  void assign(size_t n, const T &value) {
    T copy(value); // value may live in this vector
    clear();
    append(n, copy);
  }
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  void assign(It first, It last) {
    if constexpr (std::is_pointer_v<It>) {
      // A range inside this vector would be destroyed by clear(): copy it out first.
      const T *from = first;
      // std::less gives a total order even for pointers into unrelated arrays, where the built-in
      // < does not. Only raw pointers are tested, so a range given by another iterator type must
      // not lie in this vector.
      if (size_ && !std::less<const T *>()(from, begin_) && std::less<const T *>()(from, end())) {
        std::vector<T> copy(first, last);
        clear();
        append(std::make_move_iterator(copy.begin()), std::make_move_iterator(copy.end()));
        return;
      }
    }
    clear();
    append(first, last);
  }
  void assign(std::initializer_list<T> list) { clear(); append(list); }
  void assign(ArrayRef<T> values) { assign(values.begin(), values.end()); }

  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    iterator f = const_cast<iterator>(first), l = const_cast<iterator>(last);
    // Shifts the tail down over the gap, then the leftover slots at the end are destroyed. Erasing
    // positions 1 and 2 of five elements moves 3 and 4 into 1 and 2, destroys slots 3 and 4 and
    // leaves a size of 3. Capacity is unchanged.
    iterator newEnd = std::move(l, end(), f);
    std::destroy(newEnd, end());
    size_ -= size_t(l - f);
    return f;
  }

  iterator insert(const_iterator pos, const T &value) { return insert(pos, size_t(1), value); }
  iterator insert(const_iterator pos, T &&value) {
    // The position is kept as an index because growing would leave `pos` pointing into the old
    // buffer.
    size_t index = size_t(pos - begin_);
    T moved(std::move(value));
    emplace_back(std::move(moved));
    std::rotate(begin_ + index, end() - 1, end());
    return begin_ + index;
  }
  iterator insert(const_iterator pos, size_t n, const T &value) {
    size_t index = size_t(pos - begin_);
    size_t oldSize = size_;
    append(n, value);
    // Inserts by appending and then rotating the new elements into place: x, y at index 1 of a, b,
    // c gives a, b, c, x, y and then a, x, y, b, c. The old size marks where the new elements
    // begin.
    std::rotate(begin_ + index, begin_ + oldSize, end());
    return begin_ + index;
  }
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  iterator insert(const_iterator pos, It first, It last) {
    size_t index = size_t(pos - begin_);
    size_t oldSize = size_;
    append(first, last);
    std::rotate(begin_ + index, begin_ + oldSize, end());
    return begin_ + index;
  }
  iterator insert(const_iterator pos, std::initializer_list<T> list) { return insert(pos, list.begin(), list.end()); }
  template <typename... Args> iterator emplace(const_iterator pos, Args &&...args) {
    return insert(pos, T(std::forward<Args>(args)...));
  }

  SmallVectorImpl &operator=(const SmallVectorImpl &rhs) {
    if (this != &rhs) assign(rhs.begin(), rhs.end());
    return *this;
  }
  SmallVectorImpl &operator=(SmallVectorImpl &&rhs) {
    if (this == &rhs) return *this;
    // A heap buffer can change owner whatever the two inline capacities are. Inline elements live
    // inside `rhs` itself and have to be moved one by one.
    if (!rhs.isInline()) {
      // Steal the heap buffer.
      clear();
      // Must run before begin_ is overwritten, since it uses begin_ both to tell whether there is
      // a heap buffer and to release it.
      freeHeap();
      begin_ = rhs.begin_;
      size_ = rhs.size_;
      capacity_ = rhs.capacity_;
      // Makes `rhs` an empty inline vector, so that its destructor does not release the buffer now
      // owned here.
      rhs.resetToInline();
      return *this;
    }
    clear();
    // A SmallVector with a larger N may hold more inline elements than fit here, so this can
    // allocate.
    reserve(rhs.size_);
    std::uninitialized_move(rhs.begin(), rhs.end(), begin_);
    size_ = rhs.size_;
    rhs.clear();
    return *this;
  }

  void swap(SmallVectorImpl &rhs) {
    SmallVectorImpl &a = *this;
    if (&a == &rhs) return;
    // Only when both sides are on the heap can the pointers be exchanged. inline_ and
    // inlineCapacity_ stay put, as they describe each object's own buffer.
    if (!a.isInline() && !rhs.isInline()) {
      std::swap(a.begin_, rhs.begin_);
      std::swap(a.size_, rhs.size_);
      std::swap(a.capacity_, rhs.capacity_);
      return;
    }
    std::vector<T> tmp(std::make_move_iterator(a.begin()), std::make_move_iterator(a.end()));
    a = std::move(rhs);
    rhs.clear();
    rhs.append(std::make_move_iterator(tmp.begin()), std::make_move_iterator(tmp.end()));
  }

  bool operator==(const SmallVectorImpl &rhs) const { return std::equal(begin(), end(), rhs.begin(), rhs.end()); }
  bool operator<(const SmallVectorImpl &rhs) const { return std::lexicographical_compare(begin(), end(), rhs.begin(), rhs.end()); }

  operator ArrayRef<T>() const { return ArrayRef<T>(begin_, size_); }
  operator MutableArrayRef<T>() { return MutableArrayRef<T>(begin_, size_); }

protected:
  SmallVectorImpl(T *inlineBuffer, size_t inlineCapacity)
      : begin_(inlineBuffer), capacity_(inlineCapacity), inline_(inlineBuffer) {}
  ~SmallVectorImpl() {
    std::destroy(begin(), end());
    freeHeap();
  }

  bool isInline() const { return begin_ == inline_; }

private:
  void freeHeap() {
    // The alignment argument must match the one in allocate(), because memory from the aligned
    // operator new has to go back through the aligned operator delete.
    if (!isInline()) ::operator delete(static_cast<void *>(begin_), std::align_val_t(alignof(T)));
  }
  void resetToInline() {
    begin_ = inline_;
    size_ = 0;
    capacity_ = inlineCapacity();
  }
  size_t inlineCapacity() const;

  /// Raw room for `capacity` elements.
  static T *allocate(size_t capacity) {
    return static_cast<T *>(::operator new(capacity * sizeof(T), std::align_val_t(alignof(T))));
  }
  /// Moves the elements into `fresh` (from `allocate`, with room for `capacity`) and makes it
  /// the buffer.
  void adopt(T *fresh, size_t capacity) {
    // Leaves size_ alone and writes only the first size_ slots of `fresh`, which lets append()
    // place its elements beyond them beforehand.
    std::uninitialized_move(begin(), end(), fresh);
    std::destroy(begin(), end());
    freeHeap();
    begin_ = fresh;
    capacity_ = capacity;
  }
  void grow(size_t minCapacity) {
    // Doubling keeps repeated push_back cheap on average, and the + 1 gets a vector of capacity 0
    // started: 0, 1, 3, 7.
    size_t newCapacity = std::max(minCapacity, capacity_ * 2 + 1);
    adopt(allocate(newCapacity), newCapacity);
  }

  T *begin_;
  size_t size_ = 0;
  size_t capacity_;
  T *inline_;
  // Initialised from capacity_, so it must stay declared after it. It keeps the inline size for
  // resetToInline() once capacity_ describes a heap buffer.
  size_t inlineCapacity_ = capacity_;

  template <typename, unsigned> friend class SmallVector;
};

template <typename T> size_t SmallVectorImpl<T>::inlineCapacity() const { return inlineCapacity_; }

/// The default number of inline elements: as many as fit in about 64 bytes, at least one.
template <typename T> constexpr unsigned defaultSmallVectorSize() {
  // An 8-byte T gets 8 inline elements, a 24-byte T gets 2, and one of 64 bytes or more gets 1.
  return sizeof(T) >= 64 ? 1 : unsigned(64 / sizeof(T));
}

/// A vector whose first N elements live inside the object, so that short vectors never allocate.
template <typename T, unsigned N = defaultSmallVectorSize<T>()>
class SmallVector : public SmallVectorImpl<T> {
  using Impl = SmallVectorImpl<T>;

public:
  SmallVector() : Impl(inlineBuffer(), N) {}
  explicit SmallVector(size_t n) : SmallVector() { this->resize(n); }
  SmallVector(size_t n, const T &value) : SmallVector() { this->assign(n, value); }
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  SmallVector(It first, It last) : SmallVector() { this->append(first, last); }
  SmallVector(std::initializer_list<T> list) : SmallVector() { this->append(list); }
  SmallVector(ArrayRef<T> values) : SmallVector() { this->append(values.begin(), values.end()); }
  // Takes other iterable types, such as a list. Ranges convertible to ArrayRef<T> are excluded so
  // that they use the constructor above without ambiguity.
  template <typename Range, typename = decltype(std::begin(std::declval<const Range &>())),
            std::enable_if_t<!std::is_convertible_v<const Range &, ArrayRef<T>>> * = nullptr>
  explicit SmallVector(const Range &range) : SmallVector() { this->append(std::begin(range), std::end(range)); }
  SmallVector(const SmallVector &rhs) : SmallVector() { this->append(rhs.begin(), rhs.end()); }
  // Never allocates (a heap buffer is taken over, inline elements fit inline), so that standard
  // containers move their SmallVectors when they grow instead of copying them.
  SmallVector(SmallVector &&rhs) noexcept(std::is_nothrow_move_constructible_v<T>) : SmallVector() {
    Impl::operator=(std::move(rhs));
  }
  // The source may have any N, so unlike the move constructor above this one may have to allocate,
  // and it is not noexcept.
  SmallVector(SmallVectorImpl<T> &&rhs) : SmallVector() { Impl::operator=(std::move(rhs)); }
  ~SmallVector() = default;

  SmallVector &operator=(const SmallVector &rhs) { Impl::operator=(rhs); return *this; }
  SmallVector &operator=(SmallVector &&rhs) { Impl::operator=(std::move(rhs)); return *this; }
  SmallVector &operator=(SmallVectorImpl<T> &&rhs) { Impl::operator=(std::move(rhs)); return *this; }
  SmallVector &operator=(const SmallVectorImpl<T> &rhs) { Impl::operator=(rhs); return *this; }
  SmallVector &operator=(std::initializer_list<T> list) { this->assign(list); return *this; }

private:
  T *inlineBuffer() { return reinterpret_cast<T *>(storage); }
  // Raw bytes, so no T is constructed until an element is added. With N == 0 one byte remains, as
  // an array cannot have size zero, but the capacity is still 0 and the first element goes to the
  // heap.
  alignas(T) unsigned char storage[N == 0 ? 1 : N * sizeof(T)];
};

template <typename Range>
auto to_vector(const Range &range) {
  using T = std::remove_cvref_t<decltype(*std::begin(range))>;
  // The elements are copied, and the result has the default inline size for the range's element
  // type with const and reference removed.
  return SmallVector<T>(std::begin(range), std::end(range));
}

} // namespace wrax

#endif // WRAX_ADT_SMALLVECTOR_H
