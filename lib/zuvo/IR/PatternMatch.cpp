/*
 * Supplies the out-of-line parts of rewrite patterns, of the listener that forwards events down a
 * chain, and of the rewriter that edits IR while reporting its edits. Replacement calls funnel
 * into one filtered use-replacement routine, which changes operands through modifyOpInPlace, while
 * removals go through a recursive bottom-up erase when a rewrite listener is attached. Moves,
 * inlining and splitting take a bulk route when nothing listens, and otherwise go one element at a
 * time so that each step can be announced. Replacement and erasure are announced before the
 * change, insertions after it.
 */
#include "zuvo/IR/PatternMatch.h"

#include "zuvo/IR/IRMapping.h"

#include <unordered_set>

namespace zuvo {

//===----------------------------------------------------------------------===//
// Pattern
//===----------------------------------------------------------------------===//

StringRef detail::extractUnqualifiedTypeName(std::string_view spelling) {
  // The spelling reads "... [T = ns::Name]" (clang) or "... [with T = ns::Name; ...]" (gcc).
  size_t start = spelling.find("T = ");
  // Without the marker the result is an empty name. Otherwise the returned StringRef points into
  // the characters of `spelling`, so it is valid only as long as they are.
  if (start == std::string_view::npos) return StringRef();
  start += 4;
  size_t end = start;
  int depth = 0;
  size_t lastQualifier = start;
  // Qualifiers and terminators count only outside brackets, so template arguments stay whole: "T =
  // ns::Foo<a::B>]" gives "Foo<a::B>", because the "::" inside the angle brackets is met at depth
  // 1. Parentheses count as well, so "(anonymous namespace)::Foo" gives "Foo".
  for (; end < spelling.size(); ++end) {
    char c = spelling[end];
    if (c == '<' || c == '(') ++depth;
    else if (c == '>' || c == ')') --depth;
    else if (depth == 0 && (c == ';' || c == ']')) break;
    else if (depth == 0 && c == ':' && end + 1 < spelling.size() && spelling[end + 1] == ':') lastQualifier = end + 2;
  }
  if (lastQualifier > end) lastQualifier = start;
  return StringRef(spelling.data() + lastQualifier, end - lastQualifier);
}

// The common constructor the public ones delegate to. The kind decides which root field carries
// meaning: `name` is set for Name roots, `id` for Interface and Trait roots, and neither for Any.
Pattern::Pattern(RootKind kind, std::optional<OperationName> name, TypeID id, PatternBenefit benefit,
                 ZUVOContext *context, ArrayRef<StringRef> generatedNames)
    : rootKind(kind), rootName(name), rootID(id), benefit(benefit), context(context) {
  // Names of operations the pattern may create are resolved in the context once, here, instead of
  // at each query.
  for (StringRef generated : generatedNames) generatedOps.push_back(OperationName(generated, context));
}

Pattern::Pattern(StringRef rootName, PatternBenefit benefit, ZUVOContext *context, ArrayRef<StringRef> generatedNames)
    : Pattern(RootKind::Name, OperationName(rootName, context), TypeID(), benefit, context, generatedNames) {}

Pattern::Pattern(MatchAnyOpTypeTag, PatternBenefit benefit, ZUVOContext *context, ArrayRef<StringRef> generatedNames)
    : Pattern(RootKind::Any, std::nullopt, TypeID(), benefit, context, generatedNames) {}

Pattern::Pattern(MatchInterfaceOpTypeTag, TypeID interfaceID, PatternBenefit benefit, ZUVOContext *context,
                 ArrayRef<StringRef> generatedNames)
    : Pattern(RootKind::Interface, std::nullopt, interfaceID, benefit, context, generatedNames) {}

Pattern::Pattern(MatchTraitOpTypeTag, TypeID traitID, PatternBenefit benefit, ZUVOContext *context,
                 ArrayRef<StringRef> generatedNames)
    : Pattern(RootKind::Trait, std::nullopt, traitID, benefit, context, generatedNames) {}

Pattern::~Pattern() = default;

// Appends to the labels already present; repeated calls accumulate and duplicates are kept.
void Pattern::addDebugLabels(ArrayRef<StringRef> labels) {
  for (StringRef label : labels) debugLabels.emplace_back(label);
}

RewritePattern::~RewritePattern() = default;
void RewritePattern::anchor() {}

//===----------------------------------------------------------------------===//
// Listeners
//===----------------------------------------------------------------------===//

void RewriterBase::ForwardingListener::notifyOperationInserted(Operation *op, InsertPoint previous) {
  // Insertion events belong to the plain builder listener interface, so they go straight to
  // `next`. The rewrite events below need a listener of the richer kind and are dropped when
  // nextRewriteListener() yields none.
  if (next) next->notifyOperationInserted(op, previous);
}
void RewriterBase::ForwardingListener::notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) {
  if (next) next->notifyBlockInserted(block, previous, previousIt);
}
void RewriterBase::ForwardingListener::notifyBlockErased(Block *block) {
  if (Listener *listener = nextRewriteListener()) listener->notifyBlockErased(block);
}
void RewriterBase::ForwardingListener::notifyOperationModified(Operation *op) {
  if (Listener *listener = nextRewriteListener()) listener->notifyOperationModified(op);
}
void RewriterBase::ForwardingListener::notifyOperationReplaced(Operation *op, Operation *replacement) {
  if (Listener *listener = nextRewriteListener()) listener->notifyOperationReplaced(op, replacement);
}
void RewriterBase::ForwardingListener::notifyOperationReplaced(Operation *op, ValueRange replacement) {
  if (Listener *listener = nextRewriteListener()) listener->notifyOperationReplaced(op, replacement);
}
void RewriterBase::ForwardingListener::notifyOperationErased(Operation *op) {
  if (Listener *listener = nextRewriteListener()) listener->notifyOperationErased(op);
}
void RewriterBase::ForwardingListener::notifyPatternBegin(const Pattern &pattern, Operation *op) {
  if (Listener *listener = nextRewriteListener()) listener->notifyPatternBegin(pattern, op);
}
void RewriterBase::ForwardingListener::notifyPatternEnd(const Pattern &pattern, LogicalResult status) {
  if (Listener *listener = nextRewriteListener()) listener->notifyPatternEnd(pattern, status);
}
void RewriterBase::ForwardingListener::notifyMatchFailure(Location loc,
                                                          function_ref<void(Diagnostic &)> reasonCallback) {
  if (Listener *listener = nextRewriteListener()) listener->notifyMatchFailure(loc, reasonCallback);
}

//===----------------------------------------------------------------------===//
// Rewriters
//===----------------------------------------------------------------------===//

RewriterBase::~RewriterBase() = default;
PatternRewriter::~PatternRewriter() = default;
IRRewriter::~IRRewriter() = default;

void RewriterBase::finalizeOpModification(Operation *op) {
  if (Listener *rewriteListener = getRewriteListener()) rewriteListener->notifyOperationModified(op);
}

// The result is failure whether or not anyone listens, so a pattern can return this call directly.
// The message is put into a diagnostic only if the listener runs the callback, which refers to
// `message` on the caller's stack and must not be kept after the call.
LogicalResult RewriterBase::notifyMatchFailure(Location loc, StringRef message) {
  if (Listener *rewriteListener = getRewriteListener())
    rewriteListener->notifyMatchFailure(loc, [&](Diagnostic &diag) { diag << message; });
  return failure();
}

// Replacing -----------------------------------------------------------------------------------

void RewriterBase::replaceOp(Operation *op, ValueRange newValues) {
  // With assertions disabled the loop below still stops at the shorter of the two ranges, so a
  // mismatch does not read past either end.
  assert(op->getNumResults() == newValues.size() && "one replacement value per result");
  // Announced before any use moves, so the listener can still inspect the old operation together
  // with its users.
  if (Listener *rewriteListener = getRewriteListener()) rewriteListener->notifyOperationReplaced(op, newValues);
  for (unsigned i = 0, e = op->getNumResults(); i < e && i < newValues.size(); ++i) {
    Value replacement = newValues[i];
    // A null value means that this result has no replacement, which is allowed only if nothing
    // uses it; eraseOp asserts the same for the operation as a whole.
    if (!replacement) {
      assert(op->getResult(i).use_empty() && "a null replacement for a used result");
      continue;
    }
    replaceAllUsesWith(op->getResult(i), replacement);
  }
  eraseOp(op);
}

void RewriterBase::replaceOp(Operation *op, Operation *newOp) {
  assert(op->getNumResults() == newOp->getNumResults() && "replacing with an operation of another result count");
  // As in the overload above, the listener hears of the replacement while `op` still has its uses,
  // and of the erasure afterwards through eraseOp.
  if (Listener *rewriteListener = getRewriteListener()) rewriteListener->notifyOperationReplaced(op, newOp);
  for (unsigned i = 0, e = op->getNumResults(); i < e && i < newOp->getNumResults(); ++i)
    replaceAllUsesWith(op->getResult(i), newOp->getResult(i));
  eraseOp(op);
}

void RewriterBase::replaceAllUsesWith(Value from, Value to) {
  replaceUsesWithIf(from, to, [](OpOperand &) { return true; });
}

void RewriterBase::replaceAllUsesWith(ValueRange from, ValueRange to) {
  assert(from.size() == to.size() && "replacing a range by a range of another size");
  for (size_t i = 0, e = std::min(from.size(), to.size()); i < e; ++i) replaceAllUsesWith(from[i], to[i]);
}

void RewriterBase::replaceAllUsesWith(Block *from, Block *to) {
  // Setting a block operand moves it to the use list of `to`, so the uses are gathered before any
  // is changed. Each owner, usually a terminator, is modified through modifyOpInPlace.
  SmallVector<BlockOperand *, 4> uses;
  for (auto it = from->use_begin(); it != from->use_end(); ++it) uses.push_back(&*it);
  for (BlockOperand *use : uses) modifyOpInPlace(use->getOwner(), [&] { use->set(to); });
}

// Reports a replacement just as replaceOp does but leaves `from` in place, without uses, for the
// caller to erase or keep.
void RewriterBase::replaceAllOpUsesWith(Operation *from, ValueRange to) {
  if (Listener *rewriteListener = getRewriteListener()) rewriteListener->notifyOperationReplaced(from, to);
  replaceAllUsesWith(from->getResults(), to);
}

void RewriterBase::replaceAllOpUsesWith(Operation *from, Operation *to) {
  if (Listener *rewriteListener = getRewriteListener()) rewriteListener->notifyOperationReplaced(from, to);
  replaceAllUsesWith(from->getResults(), to->getResults());
}

void RewriterBase::replaceUsesWithIf(Value from, Value to, function_ref<bool(OpOperand &)> shouldReplace,
                                     bool *allUsesReplaced) {
  // Collect first: setting an operand unlinks it from the use list being walked.
  SmallVector<OpOperand *, 8> uses;
  for (OpOperand &use : from.getUses()) uses.push_back(&use);
  // Stays true when `from` has no uses at all, so an empty use list counts as fully replaced.
  bool all = true;
  for (OpOperand *use : uses) {
    if (!shouldReplace(*use)) {
      all = false;
      continue;
    }
    modifyOpInPlace(use->getOwner(), [&] { use->set(to); });
  }
  if (allUsesReplaced) *allUsesReplaced = all;
}

void RewriterBase::replaceUsesWithIf(ValueRange from, ValueRange to, function_ref<bool(OpOperand &)> shouldReplace,
                                     bool *allUsesReplaced) {
  assert(from.size() == to.size() && "replacing a range by a range of another size");
  // The combined answer is true only if no pair had a rejected use: with two values, the first
  // fully replaced and the second with one use kept, it is false. An empty range gives true.
  bool all = true;
  for (size_t i = 0, e = std::min(from.size(), to.size()); i < e; ++i) {
    bool replacedThis = true;
    replaceUsesWithIf(from[i], to[i], shouldReplace, &replacedThis);
    all &= replacedThis;
  }
  if (allUsesReplaced) *allUsesReplaced = all;
}

void RewriterBase::replaceAllUsesExcept(Value from, Value to, Operation *exceptedUser) {
  // The test is on the owner, so every operand of `exceptedUser` that holds `from` keeps it. This
  // suits an operation that wraps the old value and must go on reading it while other users switch
  // to the wrapped result.
  replaceUsesWithIf(from, to, [&](OpOperand &use) { return use.getOwner() != exceptedUser; });
}

void RewriterBase::replaceOpUsesWithIf(Operation *from, ValueRange to, function_ref<bool(OpOperand &)> shouldReplace,
                                       bool *allUsesReplaced) {
  // Sent before the uses are filtered, so the listener is told of a replacement even if
  // `shouldReplace` then rejects every use.
  if (Listener *rewriteListener = getRewriteListener()) rewriteListener->notifyOperationReplaced(from, to);
  replaceUsesWithIf(from->getResults(), to, shouldReplace, allUsesReplaced);
}

void RewriterBase::replaceOpUsesWithinBlock(Operation *op, ValueRange newValues, Block *block, bool *allUsesReplaced) {
  replaceOpUsesWithIf(
      op, newValues,
      [block](OpOperand &use) {
        // A use counts as within `block` if its owner sits there directly or at any depth inside
        // the regions of an operation there. The direct case is tested first to spare the climb; a
        // user in no block is never replaced.
        Block *userBlock = use.getOwner()->getBlock();
        if (!userBlock) return false;
        if (userBlock == block) return true;
        Region *region = block->getParent();
        return region && region->findAncestorBlockInRegion(*userBlock) == block;
      },
      allUsesReplaced);
}

// Erasing -------------------------------------------------------------------------------------

namespace {
/// The blocks of `region` with every block after its successors (post-order of the successor
/// graph from each not yet visited block, in list order, so disconnected blocks come too).
/// Values defined in a block are used only in blocks it dominates, which the post-order puts
/// first; erasing in this order removes users before definitions.
SmallVector<Block *, 8> blocksInPostOrder(Region &region) {
  // For A with successors B and C, both leading to D, the order is D, B, C, A. Around a loop the
  // edge back to a visited block is ignored, so there a block may come before one of its
  // successors.
  SmallVector<Block *, 8> order;
  std::unordered_set<Block *> visited;
  struct Frame {
    Block *block;
    SmallVector<Block *, 2> successors;
    size_t next = 0;
  };
  // Each unvisited block starts its own walk, so unreachable blocks are included. An explicit
  // stack replaces recursion, so a long chain of blocks cannot exhaust the call stack.
  for (Block &start : region) {
    if (!visited.insert(&start).second) continue;
    std::vector<Frame> stack;
    stack.push_back(Frame{&start, start.getSuccessors()});
    while (!stack.empty()) {
      // The push below may reallocate the stack and leave this reference dangling, so the index is
      // advanced before the push and the loop restarts right after it.
      Frame &top = stack.back();
      if (top.next < top.successors.size()) {
        Block *successor = top.successors[top.next++];
        // Marking a block visited as it is pushed keeps it from being pushed twice, which also
        // ends the walk on cycles. Blocks of other regions are left out.
        if (successor && successor->getParent() == &region && visited.insert(successor).second)
          stack.push_back(Frame{successor, successor->getSuccessors()});
        continue;
      }
      order.push_back(top.block);
      stack.pop_back();
    }
  }
  return order;
}
} // namespace

// Erases `op` and everything nested in it from the inside out, with one event per operation and
// block, so a listener never hears of a parent before its contents. `rewriteListener` must not be
// null.
void RewriterBase::eraseTree(Operation *op, Listener *rewriteListener) {
  for (Region &region : op->getRegions()) {
    // All blocks are emptied before any is removed, so the terminators that name them as
    // successors are gone by the time the blocks themselves are deleted.
    for (Block *block : blocksInPostOrder(region)) eraseBlockContents(block, rewriteListener);
    while (!region.empty()) {
      Block *block = &region.back();
      rewriteListener->notifyBlockErased(block);
      block->dropAllUses();
      block->erase();
    }
  }
  // Sent while the operation is still alive and holds its operands; its regions are already empty.
  rewriteListener->notifyOperationErased(op);
  // Uses left behind (by operations of a cycle) are dropped so that destruction is safe.
  op->dropAllUses();
  op->erase();
}

// Works from the last operation to the first, so that within the block users go before the
// definitions they read. The block itself survives, and its arguments are left without uses.
void RewriterBase::eraseBlockContents(Block *block, Listener *rewriteListener) {
  while (!block->empty()) eraseTree(&block->back(), rewriteListener);
  for (BlockArgument argument : block->getArguments()) argument.dropAllUses();
}

void RewriterBase::eraseOp(Operation *op) {
  assert(op->use_empty() && "erasing an operation whose results are used");
  Listener *rewriteListener = getRewriteListener();
  // With nobody to tell, the nested regions need no ordered walk: erase() destroys the operation
  // together with its contents.
  if (!rewriteListener) {
    op->dropAllUses();
    op->erase();
    return;
  }
  eraseTree(op, rewriteListener);
}

void RewriterBase::eraseBlock(Block *block) {
  assert(block->use_empty() && "erasing a block that has predecessors");
  // Both branches leave the block's values without uses elsewhere, but only the first empties the
  // block, so that each operation in it is announced before the block is.
  if (Listener *rewriteListener = getRewriteListener()) {
    eraseBlockContents(block, rewriteListener);
    rewriteListener->notifyBlockErased(block);
  } else {
    block->dropAllDefinedValueUses();
  }
  block->dropAllUses();
  block->erase();
}

// Moving and restructuring ---------------------------------------------------------------------

void RewriterBase::moveOpBefore(Operation *op, Operation *existingOp) {
  moveOpBefore(op, existingOp->getBlock(), existingOp->getBlock()->getOperations().iteratorAt(existingOp));
}

void RewriterBase::moveOpBefore(Operation *op, Block *block, Block::iterator iterator) {
  Block *previousBlock = op->getBlock();
  // The old position is recorded as the operation that followed, and must be read before the move
  // unlinks `op`. It is the end iterator if `op` was last.
  Block::iterator previousNext;
  if (previousBlock) {
    previousNext = previousBlock->getOperations().iteratorAt(op);
    ++previousNext;
    // Already there: before itself, or before the operation that follows it.
    if (block == previousBlock && (iterator.getNodePtr() == op || iterator == previousNext)) return;
  }
  // An operation that is in no block yet is inserted rather than moved, and is then reported with
  // an empty previous InsertPoint, which tells the listener that it is new here.
  if (previousBlock) op->moveBefore(block, iterator);
  else block->getOperations().insert(iterator, op);
  if (OpBuilder::Listener *builderListener = getListener())
    builderListener->notifyOperationInserted(op, previousBlock ? InsertPoint(previousBlock, previousNext) : InsertPoint());
}

void RewriterBase::moveOpAfter(Operation *op, Operation *existingOp) {
  Block::iterator position = existingOp->getBlock()->getOperations().iteratorAt(existingOp);
  // Stepping past `existingOp` may reach the end of its block, which is a valid place to insert.
  ++position;
  moveOpBefore(op, existingOp->getBlock(), position);
}

void RewriterBase::moveBlockBefore(Block *block, Block *anotherBlock) {
  moveBlockBefore(block, anotherBlock->getParent(), anotherBlock->getParent()->getBlocks().iteratorAt(anotherBlock));
}

// The counterpart of moveOpBefore for blocks: it returns silently if the block is already in
// place, and otherwise reports the old region and following block. A block that had no region is
// reported with a null one.
void RewriterBase::moveBlockBefore(Block *block, Region *region, Region::iterator iterator) {
  Region *previousRegion = block->getParent();
  Region::iterator previousNext;
  if (previousRegion) {
    previousNext = previousRegion->getBlocks().iteratorAt(block);
    ++previousNext;
    // This return is also what keeps `iterator` usable: past it, `iterator` does not point at
    // `block`, which is about to be unlinked.
    if (region == previousRegion && (iterator.getNodePtr() == block || iterator == previousNext)) return;
    previousRegion->getBlocks().remove(block);
  }
  region->getBlocks().insert(iterator, block);
  if (OpBuilder::Listener *builderListener = getListener())
    builderListener->notifyBlockInserted(block, previousRegion, previousNext);
}

void RewriterBase::inlineBlockBefore(Block *source, Block *dest, Block::iterator before, ValueRange argValues) {
  assert(source != dest && "inlining a block into itself");
  assert(argValues.size() == source->getNumArguments() && "one value per block argument");
  assert(source->use_empty() && "inlining a block that has predecessors");
  // Arguments give way to the passed values before anything moves, since `source` and its
  // arguments are erased at the end.
  for (unsigned i = 0, e = std::min<unsigned>(source->getNumArguments(), unsigned(argValues.size())); i < e; ++i)
    replaceAllUsesWith(source->getArgument(i), argValues[i]);
  // Without a listener the whole list is spliced at once. With one, operations move from the
  // front, each to just before `before`, which keeps their order: a, b placed before x become a,
  // b, x.
  if (!getListener()) {
    dest->getOperations().splice(before, source->getOperations());
  } else {
    while (!source->empty()) moveOpBefore(&source->front(), dest, before);
  }
  // `source` is empty by now, so this removes just the block and, if someone listens, announces
  // it.
  eraseBlock(source);
}

void RewriterBase::inlineBlockBefore(Block *source, Operation *op, ValueRange argValues) {
  inlineBlockBefore(source, op->getBlock(), op->getBlock()->getOperations().iteratorAt(op), argValues);
}

void RewriterBase::mergeBlocks(Block *source, Block *dest, ValueRange argValues) {
  // Places the operations after the last one in `dest`, so any terminator already there stays
  // ahead of them.
  inlineBlockBefore(source, dest, dest->end(), argValues);
}

Block *RewriterBase::splitBlock(Block *block, Block::iterator before) {
  if (!getListener()) return block->splitBlock(before);
  // Restores the caller's insertion point on return, whatever createBlock below does to it.
  InsertionGuard guard(*this);
  Region *region = block->getParent();
  Region::iterator after = region->getBlocks().iteratorAt(block);
  ++after;
  Block *newBlock = createBlock(region, after);
  // Nothing to move, and the end iterator names no operation that could stop the loop below.
  if (before == block->end()) return newBlock;
  // Move from the back so that every move is announced with a valid previous position.
  Operation *first = before.getNodePtr();
  // Each last operation goes to the front of the new block, so the order survives: splitting a, b,
  // c, d at c moves d, then c, and stops, leaving a, b and c, d.
  while (true) {
    Operation *last = &block->back();
    moveOpBefore(last, newBlock, newBlock->begin());
    if (last == first) break;
  }
  return newBlock;
}

void RewriterBase::inlineRegionBefore(Region &region, Region &parent, Region::iterator before) {
  // Splicing relinks the whole block list in one step; the loop for listeners moves the front
  // block each time, so the order is the same.
  if (!getListener()) {
    parent.getBlocks().splice(before, region.getBlocks());
    return;
  }
  while (!region.empty()) moveBlockBefore(&region.front(), &parent, before);
}

void RewriterBase::inlineRegionBefore(Region &region, Block *before) {
  inlineRegionBefore(region, *before->getParent(), before->getParent()->getBlocks().iteratorAt(before));
}

void RewriterBase::cloneRegionBefore(Region &region, Region &parent, Region::iterator before, IRMapping &mapping) {
  // The clone is finished before anything is reported, so listeners see copies whose operands and
  // successors are already mapped.
  region.cloneInto(&parent, before, mapping);
  OpBuilder::Listener *builderListener = getListener();
  if (!builderListener) return;
  // Walks the originals and finds each copy through the mapping. Events carry no previous
  // position, since the copies are new. Operations come in pre-order, a parent before those nested
  // in it; blocks nested inside them get no event of their own.
  for (Block &block : region) {
    Block *copy = mapping.lookupOrNull(&block);
    if (!copy) continue;
    builderListener->notifyBlockInserted(copy, nullptr, Region::iterator());
    copy->walk<WalkOrder::PreOrder>([&](Operation *op) { builderListener->notifyOperationInserted(op, InsertPoint()); });
  }
}

void RewriterBase::cloneRegionBefore(Region &region, Region &parent, Region::iterator before) {
  IRMapping mapping;
  cloneRegionBefore(region, parent, before, mapping);
}

} // namespace zuvo
