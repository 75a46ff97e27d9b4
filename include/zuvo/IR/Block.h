#ifndef ZUVO_IR_BLOCK_H
#define ZUVO_IR_BLOCK_H

#include "zuvo/IR/IRList.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/UseList.h"
#include "zuvo/IR/Value.h"

#include <vector>

namespace zuvo {

class Region;

/// A basic block: a list of arguments (each with its own location) and a list of operations,
/// owned by a region. Successor slots of terminators elsewhere refer to it through its use list.
class Block : public IRListNode<Block>, public IRObjectWithUseList<BlockOperand> {
public:
  using OpListType = IRList<Operation, Block>;
  using iterator = OpListType::iterator;
  using reverse_iterator = OpListType::reverse_iterator;

  Block() = default;
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  /// Destroys the operations and arguments. The block must be unused and in no region.
  ~Block();

  /// The region holding the block; null when detached.
  Region *getParent() const { return parent; }
  /// The operation holding the block's region; null when detached or at the top.
  Operation *getParentOp() const;
  bool isEntryBlock() const;
  /// Unlinks the block from its region and destroys it.
  void erase();
  /// Drops every operand use held by the block's operations (and those nested in them).
  void dropAllReferences();
  /// Drops the uses of the arguments and of every value defined in the block.
  void dropAllDefinedValueUses();

  //===--------------------------------------------------------------------===//
  // Arguments
  //===--------------------------------------------------------------------===//

  ArrayRef<BlockArgument> getArguments() const { return arguments; }
  unsigned getNumArguments() const { return unsigned(arguments.size()); }
  BlockArgument getArgument(unsigned index) const { assert(index < arguments.size()); return arguments[index]; }
  bool args_empty() const { return arguments.empty(); }
  TypeRange getArgumentTypes() const { return TypeRange(ValueRange(getArguments())); }

  BlockArgument addArgument(Type type, Location loc);
  /// The same, the argument carved out of `arena` (see `OperationArena`).
  BlockArgument addArgument(Type type, Location loc, OperationArena &arena);
  /// Adds one argument per type, with the matching location.
  void addArguments(TypeRange types, ArrayRef<Location> locs);
  /// Makes room for `count` arguments in all, so that adding them one by one moves none.
  void reserveArguments(unsigned count) { arguments.reserve(count); }
  /// Inserts an argument at position `index`, moving the later arguments up.
  BlockArgument insertArgument(unsigned index, Type type, Location loc);
  /// Erases argument `index`, which must be unused.
  void eraseArgument(unsigned index);
  void eraseArguments(unsigned start, unsigned count);
  /// Erases the arguments whose positions are set in `eraseIndices`.
  void eraseArguments(ArrayRef<bool> eraseIndices);

  //===--------------------------------------------------------------------===//
  // Operations
  //===--------------------------------------------------------------------===//

  OpListType &getOperations() { return operations; }
  const OpListType &getOperations() const { return operations; }
  iterator begin() const { return operations.begin(); }
  iterator end() const { return operations.end(); }
  reverse_iterator rbegin() const { return operations.rbegin(); }
  reverse_iterator rend() const { return operations.rend(); }
  bool empty() const { return operations.empty(); }
  Operation &front() const { return operations.front(); }
  Operation &back() const { return operations.back(); }
  void push_back(Operation *op) { operations.push_back(op); }
  /// Appends the operations of the block, in order, to `ops`. The list is read from both ends
  /// at once: when each operation lies where the thread that made it left it, every step waits
  /// for memory, and two chains of steps wait side by side rather than one after the other.
  void listOperations(SmallVectorImpl<Operation *> &ops) const;
  /// Calls `visit(op, place)` for each operation and its place in the block, stepping from both
  /// ends at once as `listOperations` does (the front's operation before the back's at each
  /// step). Stops, returning false, as soon as `visit` returns false.
  template <typename Visit> bool visitFromBothEnds(Visit &&visit) const {
    size_t count = operations.size();
    if (!count) return true;
    Operation *forward = &operations.front(), *backward = &operations.back();
    size_t first = 0, last = count - 1;
    for (; first < last; ++first, --last) {
      if (!visit(forward, first) || !visit(backward, last)) return false;
      forward = forward->getNextNode();
      backward = backward->getPrevNode();
    }
    return first != last || visit(forward, first);
  }
  void push_front(Operation *op) { operations.push_front(op); }

  /// The last operation when it is (or, unregistered, may be) a terminator; null when the block
  /// is empty or ends in an operation that cannot be one.
  Operation *getTerminator() const;
  /// True when the block ends in an operation that is (or may be) a terminator.
  bool mightHaveTerminator() const;
  /// The operations except a terminator at the end.
  iterator_range<iterator> without_terminator() const;

  /// Splits the block before `splitBefore`: the operations from there on move to a new block
  /// inserted after this one, which is returned.
  Block *splitBlock(iterator splitBefore);
  Block *splitBlock(Operation *splitBeforeOp) { return splitBlock(operations.iteratorAt(splitBeforeOp)); }

  /// Numbers the operations again if an insertion invalidated the order.
  void recomputeOpOrder() const;
  bool isOpOrderValid() const { return opOrderValid; }
  void invalidateOpOrder() { opOrderValid = false; }

  //===--------------------------------------------------------------------===//
  // Control flow
  //===--------------------------------------------------------------------===//

  /// The blocks whose terminators name this block, once per naming slot.
  SmallVector<Block *, 4> getPredecessors() const;
  Block *getSinglePredecessor() const;
  bool hasNoPredecessors() const { return use_empty(); }
  /// The successors of the block's terminator (none when it has no terminator).
  SmallVector<Block *, 2> getSuccessors() const;
  unsigned getNumSuccessors() const;
  Block *getSuccessor(unsigned index) const;

  /// Visits the operations of the block and everything nested in them.
  template <WalkOrder Order = WalkOrder::PostOrder, typename Fn> auto walk(Fn &&callback) {
    using RetT = decltype(detail::walk<Order>(static_cast<Operation *>(nullptr), callback));
    for (Operation &op : early_inc(operations)) {
      if constexpr (std::is_void_v<RetT>) {
        detail::walk<Order>(&op, callback);
      } else {
        if (detail::walk<Order>(&op, callback).wasInterrupted()) return WalkResult::interrupt();
      }
    }
    if constexpr (!std::is_void_v<RetT>) return WalkResult::advance();
  }

  void print(raw_ostream &os) const;
  void dump() const;

  // List hooks: keep the parent link and the order cache right.
  static void elementAdded(Block *block, Operation *op);
  static void elementRemoved(Block *block, Operation *op);
  /// [first, last] moved from `from` into `to` at once: the operations name `to` and keep a
  /// valid order when they were appended to a validly numbered block.
  static void elementsTransferred(Block *to, Block *from, Operation *first, Operation *last);
  /// [first, last] entered `block` already naming it (see `adoptAheadInto`).
  static void elementsAdopted(Block *block, Operation *first, Operation *last);

  /// Makes every operation of this block name `dest` as its block, ahead of
  /// `dest->spliceAdopted(pos, *this)`, which then moves them all in O(1). A thread that built
  /// this block can do the per-operation work while the operations are in its cache. In between,
  /// the operations name a block they are not in yet: only splice or destroy this block then.
  void adoptAheadInto(Block *dest);
  /// Moves every operation of `from`, which `from.adoptAheadInto(this)` prepared, before `pos`.
  void spliceAdopted(iterator pos, Block &from) { operations.spliceAdopted(pos, from.operations); }

private:
  friend class IRList<Block, Region>;
  friend class Region;
  /// Destroys the operations once every use inside the block is dropped.
  void destroyOpsAfterDrop();
  /// Frees the storage of `arg`, which must be unused, wherever it came from.
  static void destroyArgument(BlockArgument arg);

  Region *parent = nullptr;
  OpListType operations{this};
  std::vector<BlockArgument> arguments;
  mutable bool opOrderValid = false;
};

} // namespace zuvo

#endif // ZUVO_IR_BLOCK_H
