/*
 * Keeps a block's two lists, arguments and operations, consistent with the back links stored in
 * their elements. An argument's index equals its place in the vector, so inserting or erasing
 * renumbers those behind it. The element hooks set each operation's block pointer and either
 * extend the order numbering or clear opOrderValid, after which recomputeOpOrder rebuilds it.
 * Teardown has two phases: references are dropped first, then operations and arguments are
 * destroyed. Control-flow queries read successors from the last operation and predecessors from
 * the uses of the block itself.
 */
#include "zuvo/IR/Block.h"

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OperationArena.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

Block::~Block() {
  assert(!parent && "destroying a block that is still in a region");
  // Operations may use each other's values in any order: unlink every use first.
  dropAllReferences();
  destroyOpsAfterDrop();
  for (BlockArgument arg : arguments) {
    arg.dropAllUses();
    destroyArgument(arg);
  }
  // What remains are uses of the block itself, such as successor operands of operations in other
  // blocks.
  dropAllUses();
}

// Expects dropAllReferences to have run. Each operation is unlinked before it is destroyed, so the
// list never holds a dead node.
void Block::destroyOpsAfterDrop() {
  while (!operations.empty()) {
    Operation *op = &operations.back();
    operations.remove(op);
    op->destroyAfterDrop();
  }
}

// Appends to ops and keeps what it already holds. The slots are made first because each operation
// arrives with its place and is stored by it: with 2 entries present, the operation at place 1
// goes to ops[3].
void Block::listOperations(SmallVectorImpl<Operation *> &ops) const {
  size_t start = ops.size();
  ops.resize(start + operations.size());
  visitFromBothEnds([&](Operation *op, size_t place) {
    ops[start + place] = op;
    return true;
  });
}

Operation *Block::getParentOp() const { return parent ? parent->getParentOp() : nullptr; }

bool Block::isEntryBlock() const { return parent && &parent->front() == this; }

// Unlinks first, since the destructor asserts that the block has no parent.
void Block::erase() {
  if (parent) parent->getBlocks().remove(this);
  delete this;
}

void Block::dropAllReferences() {
  for (Operation &op : operations) op.dropAllReferences();
}

void Block::dropAllDefinedValueUses() {
  for (BlockArgument arg : arguments) arg.dropAllUses();
  for (Operation &op : operations) op.dropAllUses();
  dropAllUses();
}

//===----------------------------------------------------------------------===//
// Arguments
//===----------------------------------------------------------------------===//

BlockArgument Block::addArgument(Type type, Location loc) {
  return insertArgument(unsigned(arguments.size()), type, loc);
}

BlockArgument Block::addArgument(Type type, Location loc, OperationArena &arena) {
  uint32_t chunkOffset;
  void *memory = arena.allocateBeside(sizeof(detail::BlockArgumentImpl), chunkOffset);
  // This overload only appends, so no other index changes. The stored offset later tells
  // destroyArgument that the memory belongs to an arena.
  auto *impl = new (memory) detail::BlockArgumentImpl(type, this, unsigned(arguments.size()), loc);
  impl->chunkOffset = chunkOffset;
  BlockArgument arg(impl);
  if (arguments.capacity() == 0) arguments.reserve(4);
  arguments.push_back(arg);
  return arg;
}

// Offset 0 marks an argument made with plain new. Otherwise the destructor is run by hand and the
// arena takes the memory back; the offset is read beforehand, while the object is still alive.
void Block::destroyArgument(BlockArgument arg) {
  detail::BlockArgumentImpl *impl = arg.getArgImpl();
  uint32_t chunkOffset = impl->chunkOffset;
  if (!chunkOffset) {
    delete impl;
    return;
  }
  impl->~BlockArgumentImpl();
  OperationArena::release(impl, chunkOffset);
}

void Block::addArguments(TypeRange types, ArrayRef<Location> locs) {
  assert(types.size() == locs.size() && "one location per argument");
  // Without asserts, lists of unequal length are cut to the shorter: 3 types and 2 locations add 2
  // arguments.
  reserveArguments(unsigned(arguments.size() + std::min(types.size(), locs.size())));
  for (size_t i = 0, e = std::min(types.size(), locs.size()); i < e; ++i) addArgument(types[i], locs[i]);
}

BlockArgument Block::insertArgument(unsigned index, Type type, Location loc) {
  assert(index <= arguments.size() && "argument position out of range");
  BlockArgument arg(new detail::BlockArgumentImpl(type, this, index, loc));
  // Arguments mostly come one at a time (as a parser reads them): room for a few at the first
  // spares the list its smallest growth steps.
  if (arguments.capacity() == 0) arguments.reserve(4);
  arguments.insert(arguments.begin() + index, arg);
  // Inserting at 1 into a list of 3 shifts two arguments, which are renumbered to 2 and 3.
  for (unsigned i = index + 1, e = unsigned(arguments.size()); i < e; ++i) arguments[i].getArgImpl()->index = i;
  return arg;
}

void Block::eraseArgument(unsigned index) { eraseArguments(index, 1); }

// The arguments must have no uses left. Erasing 2 from position 1 of 5 turns the old arguments 3
// and 4 into 1 and 2.
void Block::eraseArguments(unsigned start, unsigned count) {
  assert(start + count <= arguments.size() && "erasing arguments out of range");
  for (unsigned i = start; i < start + count; ++i) {
    assert(arguments[i].use_empty() && "erasing an argument that is still in use");
    destroyArgument(arguments[i]);
  }
  arguments.erase(arguments.begin() + start, arguments.begin() + start + count);
  for (unsigned i = start, e = unsigned(arguments.size()); i < e; ++i) arguments[i].getArgImpl()->index = i;
}

void Block::eraseArguments(ArrayRef<bool> eraseIndices) {
  assert(eraseIndices.size() == arguments.size() && "one flag per argument");
  std::vector<BlockArgument> kept;
  for (unsigned i = 0, e = unsigned(arguments.size()); i < e; ++i) {
    if (i < eraseIndices.size() && eraseIndices[i]) {
      assert(arguments[i].use_empty() && "erasing an argument that is still in use");
      destroyArgument(arguments[i]);
      continue;
    }
    // The new index is the number of arguments kept so far: flags false, true, false move argument
    // 2 to index 1.
    arguments[i].getArgImpl()->index = unsigned(kept.size());
    kept.push_back(arguments[i]);
  }
  arguments = std::move(kept);
}

//===----------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------===//

void Block::elementAdded(Block *block, Operation *op) {
  op->block = block;
  // Appending keeps a valid numbering valid; anything else renumbers on the next query.
  if (block->opOrderValid && !op->getNextNode()) {
    // Behind an operation numbered 7 the new one gets 8; alone in the block it gets 0.
    Operation *prev = op->getPrevNode();
    op->orderIndex = prev ? prev->orderIndex + 1 : 0;
  } else {
    block->opOrderValid = false;
  }
}

// The numbering stays valid: 0, 1, 2 without the middle one still rises along the list.
void Block::elementRemoved(Block *, Operation *op) { op->block = nullptr; }

void Block::elementsTransferred(Block *to, Block *from, Operation *first, Operation *last) {
  // The operations are already linked into their new place, so the neighbours read here are those
  // in the destination.
  Operation *end = last->getNextNode();
  if (to == from) {
    // Moved within the block: the numbering no longer follows the list.
    to->opOrderValid = false;
    return;
  }
  // Appending keeps a valid numbering valid, as when the operations come one by one.
  if (to->opOrderValid && !end) {
    Operation *prev = first->getPrevNode();
    unsigned index = prev ? prev->orderIndex + 1 : 0;
    for (Operation *op = first; op != end; op = op->getNextNode()) {
      op->block = to;
      op->orderIndex = index++;
    }
    return;
  }
  to->opOrderValid = false;
  for (Operation *op = first; op != end; op = op->getNextNode()) op->block = to;
}

void Block::elementsAdopted(Block *block, Operation *, Operation *) {
  // The operations were numbered, if at all, in the block they came from.
  block->opOrderValid = false;
}

// Points the operations at dest while they still sit in this block's list; no links move here.
// elementsAdopted sets no block pointers itself.
void Block::adoptAheadInto(Block *dest) {
  for (Operation &op : operations) op.block = dest;
  opOrderValid = false;
}

void Block::recomputeOpOrder() const {
  unsigned index = 0;
  for (Operation &op : operations) op.orderIndex = index++;
  opOrderValid = true;
}

// Asks only the last operation. getTerminator and without_terminator both treat "might" as a yes.
bool Block::mightHaveTerminator() const {
  return !empty() && back().mightHaveTrait<OpTrait::IsTerminator>();
}

Operation *Block::getTerminator() const { return mightHaveTerminator() ? &back() : nullptr; }

iterator_range<Block::iterator> Block::without_terminator() const {
  if (!mightHaveTerminator()) return {begin(), end()};
  return {begin(), operations.iteratorAt(&back())};
}

// Moves the operations from splitBefore on into a new block right behind this one: a b c d split
// at c leaves a b here. Arguments stay, and no branch to the new block is added. Splitting at
// end() gives an empty block.
Block *Block::splitBlock(iterator splitBefore) {
  assert(parent && "splitting a block that is in no region");
  Block *tail = new Block();
  auto next = parent->getBlocks().iteratorAt(this);
  ++next;
  parent->getBlocks().insert(next, tail);
  tail->operations.splice(tail->end(), operations, splitBefore, end());
  return tail;
}

//===----------------------------------------------------------------------===//
// Control flow
//===----------------------------------------------------------------------===//

SmallVector<Block *, 4> Block::getPredecessors() const {
  SmallVector<Block *, 4> predecessors;
  // One entry per use, so an operation that names this block twice as successor puts its block in
  // the list twice.
  for (auto it = use_begin(); it != use_end(); ++it) predecessors.push_back(it->getOwner()->getBlock());
  return predecessors;
}

// Null for no use and for more than one, even when both uses belong to the same operation.
Block *Block::getSinglePredecessor() const {
  BlockOperand *use = getFirstUse();
  if (!use || use->getNextOperandUsingThisValue()) return nullptr;
  return use->getOwner()->getBlock();
}

SmallVector<Block *, 2> Block::getSuccessors() const {
  if (empty()) return {};
  return back().getSuccessors();
}

unsigned Block::getNumSuccessors() const { return empty() ? 0 : back().getNumSuccessors(); }

// Needs a block with at least one operation; the empty case is handled only in the two queries
// above.
Block *Block::getSuccessor(unsigned index) const { return back().getSuccessor(index); }

void Block::print(raw_ostream &os) const {
  for (const Operation &op : operations) {
    op.print(os);
    os << "\n";
  }
}

void Block::dump() const { print(wrax::errs()); }

} // namespace zuvo
