#include "zuvo/Transforms/FoldUtils.h"

#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/Matchers.h"

#include <bit>
#include <cstdint>

namespace zuvo {

OperationFolder::OperationFolder(ZUVOContext *context, OpBuilder::Listener *listener) : rewriter(context, listener) {}

Region *OperationFolder::getInsertionRegion(Block *block) const {
  Region *region = block ? block->getParent() : nullptr;
  while (region) {
    if (region == scope) return region;
    Operation *parent = region->getParentOp();
    // An unregistered parent might be isolated: stop there too.
    if (!parent || parent->mightHaveTrait<OpTrait::IsIsolatedFromAbove>()) return region;
    Region *enclosing = parent->getParentRegion();
    if (!enclosing) return region;
    region = enclosing;
  }
  return nullptr;
}

namespace {
/// Makes `constant` (in the entry block of a scope) dominate `user` by moving it to the front of
/// its block when `user` sits, at any depth, in that block. The front of the entry block
/// dominates the whole region; elsewhere in the region the constant dominates already.
void makeDominate(Operation *constant, Operation *user, RewriterBase &rewriter) {
  Block *block = constant->getBlock();
  if (&block->front() == constant) return;
  Operation *ancestor = block->getParent()->findAncestorOpInRegion(*user);
  if (ancestor && ancestor->getBlock() == block) rewriter.moveOpBefore(constant, block, block->begin());
}
} // namespace

void OperationFolder::hoistToFront(Operation *op) {
  Region *region = getInsertionRegion(op->getBlock());
  if (!region || region->empty()) return;
  Block *entry = &region->front();
  if (op->getBlock() == entry && (&entry->front() == op || isFolderOwnedConstant(op->getPrevNode()))) return;
  rewriter.moveOpBefore(op, entry, entry->begin());
}

Operation *OperationFolder::getOrCreateConstant(Region *scopeRegion, Dialect *dialect, Attribute value, Type type,
                                                Location loc, SmallVectorImpl<Operation *> &created) {
  ConstantKey key{dialect, value.getAsOpaquePointer(), type.getAsOpaquePointer()};
  if (Operation *found = findConstant(scopeRegion, key)) return found;
  if (!dialect) return nullptr;

  Operation *constant = dialect->materializeConstant(rewriter, value, type, loc);
  if (!constant) return nullptr;
  // What the dialect made must be one constant of the requested type.
  if (constant->getNumResults() != 1 || constant->getResult(0).getType() != type ||
      !detail::foldConstantLike(constant)) {
    rewriter.eraseOp(constant);
    return nullptr;
  }

  Dialect *madeBy = constant->getDialect();
  if (madeBy != dialect) {
    // The dialect delegated to another one: that dialect's constant of the value may exist.
    ConstantKey madeByKey{madeBy, key.value, key.type};
    if (Operation *existing = findConstant(scopeRegion, madeByKey)) {
      rewriter.eraseOp(constant);
      constants[ScopedKey{scopeRegion, key}] = existing;
      owned[existing].keys.push_back(key);
      return existing;
    }
    constants[ScopedKey{scopeRegion, madeByKey}] = constant;
    owned[constant].keys.push_back(madeByKey);
  }
  constants[ScopedKey{scopeRegion, key}] = constant;
  OwnedConstant &record = owned[constant];
  record.scope = scopeRegion;
  record.keys.push_back(key);
  created.push_back(constant);
  return constant;
}

LogicalResult OperationFolder::materializeFoldResults(Operation *op, ArrayRef<OpFoldResult> foldResults,
                                                      SmallVectorImpl<Value> &values) {
  Region *scopeRegion = nullptr;
  SmallVector<Operation *, 4> created;
  OpBuilder::InsertionGuard guard(rewriter);
  for (unsigned i = 0, e = unsigned(foldResults.size()); i < e; ++i) {
    if (Value value = foldResults[i].getValue()) {
      values.push_back(value);
      continue;
    }
    if (!scopeRegion) {
      scopeRegion = getInsertionRegion(op->getBlock());
      if (!scopeRegion || scopeRegion->empty()) return failure();
    }
    Block *entry = &scopeRegion->front();
    rewriter.setInsertionPointToStart(entry);
    Operation *constant = getOrCreateConstant(scopeRegion, op->getDialect(), foldResults[i].getAttribute(),
                                              op->getResult(i).getType(), op->getLoc(), created);
    if (!constant) {
      // Undo the constants made for the earlier results.
      for (Operation *made : created) {
        notifyRemoval(made);
        rewriter.eraseOp(made);
      }
      values.clear();
      return failure();
    }
    makeDominate(constant, op, rewriter);
    values.push_back(constant->getResult(0));
  }
  return success();
}

bool OperationFolder::isConstantLike(Operation *op) {
  OperationName name = op->getName();
  const void *key = name.getAsOpaquePointer();
  // The names' storage lies at addresses of a common stride: a multiplicative hash spreads them
  // over the slots, where their low bits alone would put many in a few.
  uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
  std::pair<const void *, bool> &slot = constantLikeNames[hash >> (64 - std::countr_zero(kNameSlots))];
  if (slot.first != key) slot = {key, name.hasTrait<OpTrait::ConstantLike>()};
  return slot.second;
}

LogicalResult OperationFolder::foldWithConstantOperands(Operation *op, SmallVectorImpl<OpFoldResult> &results) {
  SmallVector<Attribute, 8> constants;
  for (Value operand : op->getOperands()) {
    Attribute constant;
    // A result's owner lies right after it: no call is needed to find it.
    auto result = operand ? dyn_cast<OpResult>(operand) : OpResult();
    Operation *def = result ? result.getOwner() : nullptr;
    if (def && def != op && isConstantLike(def)) constant = detail::foldKnownConstant(def);
    constants.push_back(constant);
  }
  return op->fold(constants, results);
}

LogicalResult OperationFolder::tryToFold(Operation *op, bool *inPlaceUpdate) {
  if (inPlaceUpdate) *inPlaceUpdate = false;
  if (isFolderOwnedConstant(op)) {
    hoistToFront(op);
    return failure();
  }
  SmallVector<OpFoldResult, 4> foldResults;
  if (failed(foldWithConstantOperands(op, foldResults))) return failure();

  // A result folding to itself leaves the operation as it is: an in-place update when all do,
  // a malformed fold otherwise.
  bool allSelf = !foldResults.empty() && foldResults.size() == op->getNumResults();
  bool anySelf = false;
  for (unsigned i = 0; i < foldResults.size() && i < op->getNumResults(); ++i) {
    bool self = foldResults[i].getValue() == Value(op->getResult(i));
    allSelf &= self;
    anySelf |= self;
  }
  if (foldResults.empty() || allSelf) {
    if (inPlaceUpdate) *inPlaceUpdate = true;
    if (RewriterBase::Listener *listener = rewriter.getRewriteListener()) listener->notifyOperationModified(op);
    return success();
  }
  if (anySelf || foldResults.size() != op->getNumResults()) return failure();
  for (const OpFoldResult &result : foldResults)
    if (!result) return failure();

  SmallVector<Value, 4> values;
  if (failed(materializeFoldResults(op, foldResults, values))) return failure();
  notifyRemoval(op);
  rewriter.replaceOp(op, values);
  return success();
}

bool OperationFolder::insertKnownConstant(Operation *op, Attribute value) {
  if (isFolderOwnedConstant(op)) {
    hoistToFront(op);
    return true;
  }
  // Only a constant without operands or regions can move to the front of the scope.
  if (op->getNumResults() != 1 || op->getNumOperands() != 0 || op->getNumRegions() != 0) return true;
  if (!value && isConstantLike(op)) value = detail::foldKnownConstant(op);
  if (!value) return true;
  Region *scopeRegion = getInsertionRegion(op->getBlock());
  if (!scopeRegion || scopeRegion->empty()) return true;

  ConstantKey key{op->getDialect(), value.getAsOpaquePointer(), op->getResult(0).getType().getAsOpaquePointer()};
  if (Operation *existing = findConstant(scopeRegion, key)) {
    makeDominate(existing, op, rewriter);
    rewriter.replaceOp(op, existing->getResults());
    return false;
  }
  Block *entry = &scopeRegion->front();
  if (op->getBlock() != entry || (&entry->front() != op && !isFolderOwnedConstant(op->getPrevNode())))
    rewriter.moveOpBefore(op, entry, entry->begin());
  constants[ScopedKey{scopeRegion, key}] = op;
  OwnedConstant &record = owned[op];
  record.scope = scopeRegion;
  record.keys.push_back(key);
  return true;
}

Value OperationFolder::getOrCreateConstant(Block *block, Dialect *dialect, Attribute value, Type type) {
  Region *scopeRegion = getInsertionRegion(block);
  if (!scopeRegion || scopeRegion->empty()) return Value();
  OpBuilder::InsertionGuard guard(rewriter);
  rewriter.setInsertionPointToStart(&scopeRegion->front());
  SmallVector<Operation *, 1> created;
  Location loc = rewriter.getUnknownLoc();
  Operation *constant = getOrCreateConstant(scopeRegion, dialect, value, type, loc, created);
  return constant ? constant->getResult(0) : Value();
}

void OperationFolder::notifyRemoval(Operation *op) {
  OwnedConstant record;
  if (owned.empty() || !owned.erase(op, &record)) return;
  for (const ConstantKey &key : record.keys) {
    ScopedKey scoped{record.scope, key};
    Operation **entry = constants.find(scoped);
    if (entry && *entry == op) constants.erase(scoped);
  }
}

void OperationFolder::notifyMoved(Operation *op) {
  if (owned.empty()) return;
  OwnedConstant *found = owned.find(op);
  if (!found) return;
  Region *recorded = found->scope;
  if (recorded->empty() || op->getBlock() != &recorded->front()) notifyRemoval(op);
}

void OperationFolder::clear() {
  // A driver made for each of many small bodies mostly finds the folder empty already. (Empty
  // tables that grew large are trimmed when they are handed back, see `Tables::clear`.)
  if (constants.empty() && owned.empty()) return;
  constants.clear();
  owned.clear();
}

void OperationFolder::swapTables(Tables &other) {
  clear();
  other.clear();
  std::swap(constants, other.constants);
  std::swap(owned, other.owned);
}

} // namespace zuvo
