#ifndef ZUVO_IR_REGION_H
#define ZUVO_IR_REGION_H

#include "zuvo/IR/Block.h"
#include "zuvo/IR/IRList.h"

namespace zuvo {

class IRMapping;

/// A list of blocks owned by an operation (or, while an operation is being built, by its
/// `OperationState`).
class Region {
public:
  using BlockListType = IRList<Block, Region>;
  using iterator = BlockListType::iterator;
  using reverse_iterator = BlockListType::reverse_iterator;

  Region() = default;
  explicit Region(Operation *container) : container(container) {}
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;
  ~Region();

  /// The operation holding the region; null for a region of an `OperationState`.
  Operation *getParentOp() const { return container; }
  /// The region of the operation holding this one; null at the top.
  Region *getParentRegion() const;
  /// The position of the region among its operation's regions.
  unsigned getRegionNumber() const;
  /// The context of the operation holding the region; null for a detached region.
  ZUVOContext *getContext() const;
  Location getLoc() const;

  BlockListType &getBlocks() { return blocks; }
  const BlockListType &getBlocks() const { return blocks; }
  iterator begin() const { return blocks.begin(); }
  iterator end() const { return blocks.end(); }
  reverse_iterator rbegin() const { return blocks.rbegin(); }
  reverse_iterator rend() const { return blocks.rend(); }
  bool empty() const { return blocks.empty(); }
  size_t size() const { return blocks.size(); }
  bool hasOneBlock() const { return blocks.size() == 1; }
  Block &front() const { return blocks.front(); }
  Block &back() const { return blocks.back(); }
  void push_back(Block *block) { blocks.push_back(block); }
  void push_front(Block *block) { blocks.push_front(block); }
  /// Appends a new empty block and returns it.
  Block &emplaceBlock();

  /// The arguments of the entry block (none for an empty region).
  ArrayRef<BlockArgument> getArguments() const { return empty() ? ArrayRef<BlockArgument>() : front().getArguments(); }
  BlockArgument getArgument(unsigned index) const { return front().getArgument(index); }
  unsigned getNumArguments() const { return empty() ? 0 : front().getNumArguments(); }

  /// True when `other` is this region or nested in it at any depth.
  bool isAncestor(Region *other) const;
  bool isProperAncestor(Region *other) const { return this != other && isAncestor(other); }
  /// The ancestor of `block` that sits directly in this region; null when there is none.
  Block *findAncestorBlockInRegion(Block &block) const;
  /// The ancestor of `op` whose block sits directly in this region; null when there is none.
  Operation *findAncestorOpInRegion(Operation &op) const;

  /// Replaces the blocks of this region (destroying them) by all blocks of `other`.
  void takeBody(Region &other);
  /// Destroys every block of the region, and what they hold.
  void clear();
  /// Clones the blocks of this region into `dest` before `destPos`, mapping through `mapper`.
  void cloneInto(Region *dest, IRMapping &mapper) const;
  void cloneInto(Region *dest, iterator destPos, IRMapping &mapper) const;

  void dropAllReferences();

  /// Visits the operations of the region and everything nested in them.
  template <WalkOrder Order = WalkOrder::PostOrder, typename Fn> auto walk(Fn &&callback) {
    using RetT = decltype(detail::walk<Order>(static_cast<Operation *>(nullptr), callback));
    for (Block &block : early_inc(blocks)) {
      if constexpr (std::is_void_v<RetT>) {
        block.walk<Order>(callback);
      } else {
        if (block.walk<Order>(callback).wasInterrupted()) return WalkResult::interrupt();
      }
    }
    if constexpr (!std::is_void_v<RetT>) return WalkResult::advance();
  }

  // List hooks: keep the blocks' parent link right.
  static void elementAdded(Region *region, Block *block);
  static void elementRemoved(Region *region, Block *block);
  static void elementsTransferred(Region *to, Region *from, Block *first, Block *last);

private:
  friend class Operation;
  /// Destroys the blocks once every use inside the region is dropped.
  void destroyBlocksAfterDrop();
  Operation *container = nullptr;
  BlockListType blocks{this};
};

} // namespace zuvo

#endif // ZUVO_IR_REGION_H
