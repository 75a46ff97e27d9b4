#ifndef ZUVO_IR_USELIST_H
#define ZUVO_IR_USELIST_H

#include <cassert>
#include <cstddef>
#include <iterator>
#include <utility>

namespace zuvo {

class Operation;

/// Something that operands can refer to (a value, or a block as a successor). It heads an
/// intrusive, unordered list of the operands that use it, so that finding and rewriting the uses
/// costs time proportional to their number.
template <typename OperandT>
class IRObjectWithUseList {
public:
  class use_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OperandT;
    using difference_type = std::ptrdiff_t;
    using pointer = OperandT *;
    using reference = OperandT &;

    use_iterator(OperandT *use = nullptr) : use(use) {}
    OperandT &operator*() const { return *use; }
    OperandT *operator->() const { return use; }
    use_iterator &operator++() { use = use->getNextOperandUsingThisValue(); return *this; }
    use_iterator operator++(int) { use_iterator old = *this; ++*this; return old; }
    bool operator==(const use_iterator &other) const { return use == other.use; }
    Operation *getUser() const { return use->getOwner(); }

  private:
    OperandT *use;
  };

  /// Iterates the operations of the uses (an operation using the value twice comes twice).
  class user_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Operation *;
    using difference_type = std::ptrdiff_t;
    using pointer = Operation **;
    using reference = Operation *;

    user_iterator(OperandT *use = nullptr) : it(use) {}
    Operation *operator*() const { return it->getOwner(); }
    user_iterator &operator++() { ++it; return *this; }
    user_iterator operator++(int) { user_iterator old = *this; ++*this; return old; }
    bool operator==(const user_iterator &other) const { return it == other.it; }

  private:
    use_iterator it;
  };

  use_iterator use_begin() const { return use_iterator(firstUse); }
  use_iterator use_end() const { return use_iterator(); }
  user_iterator user_begin() const { return user_iterator(firstUse); }
  user_iterator user_end() const { return user_iterator(); }
  OperandT *getFirstUse() const { return firstUse; }
  bool use_empty() const { return firstUse == nullptr; }
  bool hasOneUse() const { return firstUse && !firstUse->getNextOperandUsingThisValue(); }

  /// Makes every use refer to nothing.
  void dropAllUses() {
    while (firstUse) firstUse->drop();
  }

protected:
  IRObjectWithUseList() = default;
  ~IRObjectWithUseList() { assert(use_empty() && "destroying an IR object that is still in use"); }

private:
  template <typename, typename> friend class IROperand;
  OperandT *firstUse = nullptr;
};

/// An operand slot: the object it refers to, its owning operation and its links in that object's
/// use list. Moving a slot moves its place in the list with it, so that operand arrays can grow
/// and shift.
template <typename DerivedT, typename IRValueT>
class IROperand {
public:
  IROperand(Operation *owner) : owner(owner) {}
  IROperand(Operation *owner, IRValueT value) : value(value), owner(owner) { insertIntoCurrent(); }
  IROperand(const IROperand &) = delete;
  IROperand &operator=(const IROperand &) = delete;
  IROperand(IROperand &&other) noexcept : owner(other.owner) { takeFrom(other); }
  IROperand &operator=(IROperand &&other) noexcept {
    if (this != &other) {
      removeFromCurrent();
      owner = other.owner;
      takeFrom(other);
    }
    return *this;
  }
  ~IROperand() { removeFromCurrent(); }

  IRValueT get() const { return value; }
  void set(IRValueT newValue) {
    removeFromCurrent();
    value = newValue;
    insertIntoCurrent();
  }
  /// Makes the slot refer to nothing.
  void drop() {
    removeFromCurrent();
    value = IRValueT();
  }
  bool is(IRValueT other) const { return value == other; }
  Operation *getOwner() const { return owner; }
  DerivedT *getNextOperandUsingThisValue() const { return nextUse; }

private:
  void insertIntoCurrent() {
    if (!value) return;
    auto *list = DerivedT::getUseList(value);
    nextUse = list->firstUse;
    if (nextUse) nextUse->back = &nextUse;
    back = &list->firstUse;
    list->firstUse = static_cast<DerivedT *>(this);
  }
  void removeFromCurrent() {
    if (!back) return;
    *back = nextUse;
    if (nextUse) nextUse->back = back;
    back = nullptr;
    nextUse = nullptr;
  }
  void takeFrom(IROperand &other) {
    value = other.value;
    nextUse = other.nextUse;
    back = other.back;
    if (back) *back = static_cast<DerivedT *>(this);
    if (nextUse) nextUse->back = &nextUse;
    other.value = IRValueT();
    other.nextUse = nullptr;
    other.back = nullptr;
  }

  IRValueT value = IRValueT();
  DerivedT *nextUse = nullptr;
  DerivedT **back = nullptr;
  Operation *owner;
};

} // namespace zuvo

#endif // ZUVO_IR_USELIST_H
