#ifndef ZUVO_IR_IRLIST_H
#define ZUVO_IR_IRLIST_H

#include <cassert>
#include <cstddef>
#include <iterator>

namespace zuvo {

template <typename T, typename OwnerT> class IRList;

/// The links an element of an `IRList` carries. Elements derive from it; the list never
/// allocates, so pointers and references to elements stay valid while other elements come and go.
template <typename T>
class IRListNode {
public:
  T *getPrevNode() const { return prev; }
  T *getNextNode() const { return next; }

protected:
  IRListNode() = default;
  IRListNode(const IRListNode &) = delete;
  IRListNode &operator=(const IRListNode &) = delete;

private:
  template <typename, typename> friend class IRList;
  T *prev = nullptr;
  T *next = nullptr;
};

/// An intrusive doubly linked list owned by `OwnerT` (a block owns its operations, a region its
/// blocks). The owner is told about every element that enters or leaves through the static hooks
/// `OwnerT::elementAdded(OwnerT*, T*)` and `OwnerT::elementRemoved(OwnerT*, T*)`, so that parent
/// links and cached order stay right whichever way an element moves. Removing an element
/// invalidates only iterators to that element, so a loop may erase the element it stands on once
/// it has stepped past it (see `early_inc`).
template <typename T, typename OwnerT>
class IRList {
public:
  class iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T *;
    using reference = T &;

    iterator() = default;
    iterator(T *node, const IRList *list) : node(node), list(list) {}
    /// An iterator positioned at `element`, which must belong to a list.
    T &operator*() const { assert(node && "dereferencing the end of a list"); return *node; }
    T *operator->() const { return node; }
    iterator &operator++() { node = node->IRListNode<T>::next; return *this; }
    iterator operator++(int) { iterator old = *this; ++*this; return old; }
    iterator &operator--() { node = node ? node->IRListNode<T>::prev : list->tail; return *this; }
    iterator operator--(int) { iterator old = *this; --*this; return old; }
    bool operator==(const iterator &other) const { return node == other.node; }
    T *getNodePtr() const { return node; }
    operator T *() const { return node; }

  private:
    T *node = nullptr;
    const IRList *list = nullptr;
  };
  using const_iterator = iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using value_type = T;
  using reference = T &;

  explicit IRList(OwnerT *owner) : owner(owner) {}
  IRList(const IRList &) = delete;
  IRList &operator=(const IRList &) = delete;

  iterator begin() const { return iterator(head, this); }
  iterator end() const { return iterator(nullptr, this); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  bool empty() const { return head == nullptr; }
  size_t size() const { return count; }
  T &front() const { assert(head); return *head; }
  T &back() const { assert(tail); return *tail; }

  /// An iterator at `element`, which must be in this list.
  iterator iteratorAt(T *element) const { return iterator(element, this); }

  /// Links `element` (which must not be in any list) before `pos`.
  iterator insert(iterator pos, T *element) {
    linkBefore(pos.getNodePtr(), element);
    OwnerT::elementAdded(owner, element);
    return iterator(element, this);
  }
  void push_back(T *element) { insert(end(), element); }
  void push_front(T *element) { insert(begin(), element); }

  /// Unlinks `element` without destroying it.
  T *remove(T *element) {
    unlink(element);
    OwnerT::elementRemoved(owner, element);
    return element;
  }
  iterator remove(iterator pos) {
    T *next = pos->IRListNode<T>::next;
    remove(pos.getNodePtr());
    return iterator(next, this);
  }

  /// Moves [first, last) of `other` before `pos` of this list (`pos` must not lie in the range
  /// when both are the same list). The links are rewired once for the whole range; the owner then
  /// hears of it through `OwnerT::elementsTransferred(to, from, first, last)` with the first and
  /// last elements moved, and walks the range once to fix what it keeps per element.
  void splice(iterator pos, IRList &other, iterator first, iterator last) {
    // A range moved before itself or before what follows it stays where it is.
    if (first == last || (&other == this && (pos == first || pos == last))) return;
    T *firstNode = first.getNodePtr();
    T *lastNode = last.getNodePtr() ? last.getNodePtr()->IRListNode<T>::prev : other.tail;
    size_t moved = 0;
    if (&other != this) {
      if (firstNode == other.head && lastNode == other.tail) {
        moved = other.count;
      } else {
        for (T *node = firstNode;; node = node->IRListNode<T>::next) {
          ++moved;
          if (node == lastNode) break;
        }
      }
    }
    relinkRange(pos.getNodePtr(), other, firstNode, lastNode, moved);
    OwnerT::elementsTransferred(owner, other.owner, firstNode, lastNode);
  }
  void splice(iterator pos, IRList &other) { splice(pos, other, other.begin(), other.end()); }

  /// Moves every element of `other` before `pos` without telling the owner about each element:
  /// every one of them must already carry what the owner keeps for it (see the owner's
  /// `OwnerT::elementsAdopted`, which is told about the range as a whole). Costs O(1).
  void spliceAdopted(iterator pos, IRList &other) {
    if (other.empty() || &other == this) return;
    T *firstNode = other.head, *lastNode = other.tail;
    relinkRange(pos.getNodePtr(), other, firstNode, lastNode, other.count);
    OwnerT::elementsAdopted(owner, firstNode, lastNode);
  }

private:
  void linkBefore(T *next, T *element) {
    IRListNode<T> &links = *element;
    assert(!links.prev && !links.next && head != element && "element already in a list");
    T *prev = next ? next->IRListNode<T>::prev : tail;
    links.prev = prev;
    links.next = next;
    if (prev) prev->IRListNode<T>::next = element;
    else head = element;
    if (next) next->IRListNode<T>::prev = element;
    else tail = element;
    ++count;
  }
  /// Unlinks [first, last] (`moved` elements) from `other` and links it before `next` here.
  void relinkRange(T *next, IRList &other, T *first, T *last, size_t moved) {
    T *before = first->IRListNode<T>::prev, *after = last->IRListNode<T>::next;
    if (before) before->IRListNode<T>::next = after;
    else other.head = after;
    if (after) after->IRListNode<T>::prev = before;
    else other.tail = before;
    other.count -= moved;
    T *prev = next ? next->IRListNode<T>::prev : tail;
    first->IRListNode<T>::prev = prev;
    last->IRListNode<T>::next = next;
    if (prev) prev->IRListNode<T>::next = first;
    else head = first;
    if (next) next->IRListNode<T>::prev = last;
    else tail = last;
    count += moved;
  }
  void unlink(T *element) {
    IRListNode<T> &links = *element;
    if (links.prev) links.prev->IRListNode<T>::next = links.next;
    else head = links.next;
    if (links.next) links.next->IRListNode<T>::prev = links.prev;
    else tail = links.prev;
    links.prev = links.next = nullptr;
    --count;
  }

  OwnerT *owner;
  T *head = nullptr;
  T *tail = nullptr;
  size_t count = 0;
};

/// A range whose iterator steps ahead before handing out the current element, so that the loop
/// body may erase or move that element: `for (Operation &op : early_inc(block))`.
template <typename Range>
class EarlyIncRange {
  using BaseIt = decltype(std::begin(std::declval<Range &>()));

public:
  class iterator {
  public:
    iterator(BaseIt current, BaseIt end) : current(current), end(end) {}
    decltype(auto) operator*() {
      decltype(auto) element = *current;
      ++current;
      return element;
    }
    iterator &operator++() { return *this; }
    bool operator==(const iterator &other) const { return current == other.current; }

  private:
    BaseIt current, end;
  };
  explicit EarlyIncRange(Range &range) : range(range) {}
  iterator begin() { return iterator(std::begin(range), std::end(range)); }
  iterator end() { return iterator(std::end(range), std::end(range)); }

private:
  Range &range;
};
template <typename Range> EarlyIncRange<Range> early_inc(Range &range) { return EarlyIncRange<Range>(range); }

} // namespace zuvo

#endif // ZUVO_IR_IRLIST_H
