/*
 * Implements a region as the owner of a list of blocks: destroying, cloning and transferring them,
 * and finding the way up through enclosing operations. Upward queries climb by alternating between
 * a block's parent operation and that operation's own block or region. The hooks at the end keep
 * each block's parent pointer in step with the list, and those climbs depend on it.
 */
#include "zuvo/IR/Region.h"

#include "zuvo/IR/IRMapping.h"

namespace zuvo {

Region::~Region() { clear(); }

void Region::clear() {
  // Blocks may name each other as successors and use each other's values.
  dropAllReferences();
  destroyBlocksAfterDrop();
}

// Requires that dropAllReferences has run: blocks go one at a time from the back, and a remaining
// reference could otherwise point into a block already deleted.
void Region::destroyBlocksAfterDrop() {
  while (!blocks.empty()) {
    Block *block = &blocks.back();
    blocks.remove(block);
    block->destroyOpsAfterDrop();
    delete block;
  }
}

Region *Region::getParentRegion() const { return container ? container->getParentRegion() : nullptr; }

unsigned Region::getRegionNumber() const {
  assert(container && "a region of no operation has no number");
  // The regions of an operation lie in one array, so the distance from its start is the index: the
  // third region gives 2.
  return unsigned(this - container->getRegions().data());
}

ZUVOContext *Region::getContext() const { return container ? container->getContext() : nullptr; }

Location Region::getLoc() const {
  assert(container && "a region of no operation has no location");
  return container->getLoc();
}

Block &Region::emplaceBlock() {
  Block *block = new Block();
  push_back(block);
  return *block;
}

// A region counts as its own ancestor, and a null `other` gives false.
bool Region::isAncestor(Region *other) const {
  for (; other; other = other->getParentRegion())
    if (other == this) return true;
  return false;
}

Block *Region::findAncestorBlockInRegion(Block &block) const {
  Block *current = &block;
  while (current->getParent() != this) {
    Operation *op = current->getParentOp();
    // Climbs one level and gives up at the top, where the block has no parent operation or that
    // operation is in no block. A block directly in this region is returned as it is.
    if (!op || !(current = op->getBlock())) return nullptr;
  }
  return current;
}

Operation *Region::findAncestorOpInRegion(Operation &op) const {
  Operation *current = &op;
  while (Region *region = current->getParentRegion()) {
    if (region == this) return current;
    current = region->getParentOp();
    if (!current) return nullptr;
  }
  return nullptr;
}

void Region::takeBody(Region &other) {
  clear();
  // Blocks are relinked rather than copied, so pointers to them stay valid and `other` ends up
  // empty.
  blocks.splice(blocks.end(), other.blocks);
}

void Region::cloneInto(Region *dest, IRMapping &mapper) const { cloneInto(dest, dest->end(), mapper); }

void Region::cloneInto(Region *dest, iterator destPos, IRMapping &mapper) const {
  if (empty()) return;
  // First the blocks and their arguments, so that successors and arguments map; an argument the
  // caller mapped already is not cloned.
  SmallVector<std::pair<Block *, Block *>, 4> clonedBlocks;
  // Every copy goes in before the same fixed position, so the copies keep the order of the
  // originals.
  for (Block &block : *this) {
    Block *copy = new Block();
    mapper.map(&block, copy);
    for (BlockArgument arg : block.getArguments())
      if (!mapper.contains(arg)) mapper.map(arg, copy->addArgument(arg.getType(), arg.getLoc()));
    dest->getBlocks().insert(destPos, copy);
    clonedBlocks.push_back({&block, copy});
  }
  for (auto [original, copy] : clonedBlocks)
    for (Operation &op : *original) copy->push_back(op.clone(mapper));
  // A use may precede its definition in block order (a value of a dominating block listed
  // later): remap the operands once everything is cloned.
  for (auto [original, copy] : clonedBlocks) {
    (void)original;
    // Reaches nested operations too. Values without a mapping, such as those defined outside the
    // region, stay as they are.
    copy->walk([&](Operation *op) {
      for (OpOperand &operand : op->getOpOperands())
        if (Value mapped = mapper.lookupOrNull(operand.get())) operand.set(mapped);
    });
  }
}

void Region::dropAllReferences() {
  for (Block &block : blocks) block.dropAllReferences();
}

void Region::elementAdded(Region *region, Block *block) { block->parent = region; }

void Region::elementRemoved(Region *, Block *block) { block->parent = nullptr; }

void Region::elementsTransferred(Region *to, Region *, Block *first, Block *last) {
  // `last` is included, so the loop stops at the node after it, which may be null at the end of
  // the list. The cost grows with the number of blocks moved.
  for (Block *block = first, *end = last->getNextNode(); block != end; block = block->getNextNode())
    block->parent = to;
}

} // namespace zuvo
