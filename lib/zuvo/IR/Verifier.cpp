#include "zuvo/IR/Verifier.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/ZUVOContext.h"

#include <unordered_set>

namespace zuvo {

namespace {
/// Verifies one operation tree. The regions being verified (those enclosing the current
/// operation) are kept in a set, so that "is this value defined in an enclosing region" costs a
/// lookup rather than a walk up the tree.
class OperationVerifier {
public:
  explicit OperationVerifier(bool verifyRecursively) : verifyRecursively(verifyRecursively) {}

  LogicalResult verifyOperation(Operation &op) {
    if (failed(verifyRegistration(op))) return failure();
    if (op.isRegistered() && failed(op.getName().verifyInvariants(&op))) return failure();
    if (failed(verifyDialectAttributes(op))) return failure();
    if (verifyRecursively) {
      for (Region &region : op.getRegions())
        if (failed(verifyRegion(op, region))) return failure();
    }
    if (op.isRegistered() && failed(op.getName().verifyRegionInvariants(&op))) return failure();
    return success();
  }

private:
  LogicalResult verifyRegistration(Operation &op) {
    if (op.isRegistered()) return success();
    ZUVOContext *context = op.getContext();
    if (Dialect *dialect = op.getDialect()) {
      if (dialect->allowsUnknownOperations() || context->allowsUnregisteredDialects()) return success();
      return op.emitError() << "operation '" << op.getName().getStringRef() << "' is not registered by dialect '"
                            << dialect->getNamespace() << "'";
    }
    if (context->allowsUnregisteredDialects()) return success();
    return op.emitError() << "operation '" << op.getName().getStringRef()
                          << "' belongs to no loaded dialect, and unregistered dialects are not allowed";
  }

  /// Discardable attributes named `ns.something` are checked by the loaded dialect `ns`.
  LogicalResult verifyDialectAttributes(Operation &op) {
    ZUVOContext *context = op.getContext();
    for (const NamedAttribute &attr : op.getDiscardableAttrs()) {
      StringRef attrName = attr.getName().getValue();
      size_t dot = attrName.find('.');
      if (dot == StringRef::npos) continue;
      if (Dialect *dialect = context->getLoadedDialect(attrName.substr(0, dot)))
        if (failed(dialect->verifyOperationAttribute(&op, attr))) return failure();
    }
    return success();
  }

  LogicalResult verifyRegion(Operation &parent, Region &region) {
    bool needsTerminators = parent.isRegistered() && !parent.hasTrait<OpTrait::NoTerminator>();
    bool checkDominance = !parent.hasTrait<OpTrait::HasOnlyGraphRegion>();
    openRegions.insert(&region);
    for (Block &block : region) {
      if (failed(verifyBlock(parent, region, block, needsTerminators, checkDominance))) return failure();
      for (Operation &op : block)
        if (failed(verifyOperation(op))) return failure();
    }
    openRegions.erase(&region);
    return success();
  }

  LogicalResult verifyBlock(Operation &parent, Region &region, Block &block, bool needsTerminators, bool checkDominance) {
    if (needsTerminators && !block.empty() && !block.back().mightHaveTrait<OpTrait::IsTerminator>())
      return block.back().emitError() << "the block ends in '" << block.back().getName().getStringRef()
                                      << "', which is not a terminator (region #" << region.getRegionNumber() << " of '"
                                      << parent.getName().getStringRef() << "' needs one)";
    if (!block.isOpOrderValid()) block.recomputeOpOrder();
    for (Operation &op : block) {
      for (BlockOperand &successor : op.getBlockOperands())
        if (successor.get() && successor.get()->getParent() != &region)
          return op.emitError() << "successor #" << successor.getOperandNumber()
                                << " is a block of another region";
      if (!checkDominance) continue;
      for (OpOperand &operand : op.getOpOperands())
        if (failed(verifyOperandDefinition(op, block, operand))) return failure();
    }
    return success();
  }

  /// The operand's value must be defined before `user` in its block, by the block itself, in
  /// another block of the same region, or in an enclosing region.
  LogicalResult verifyOperandDefinition(Operation &user, Block &block, OpOperand &operand) {
    Value value = operand.get();
    if (!value) return user.emitOpError() << "operand #" << operand.getOperandNumber() << " is null";
    Block *defBlock = value.getParentBlock();
    if (defBlock == &block) {
      Operation *def = value.getDefiningOp();
      if (!def || def->isBeforeInBlock(&user)) return success();
      return user.emitOpError() << "operand #" << operand.getOperandNumber() << " is used before it is defined";
    }
    Region *defRegion = defBlock ? defBlock->getParent() : nullptr;
    if (defRegion && (openRegions.count(defRegion) || defRegion->isAncestor(block.getParent()))) return success();
    InFlightDiagnostic diag = user.emitOpError();
    diag << "operand #" << operand.getOperandNumber()
                                                 << " is defined in a region that does not enclose this use";
    if (Operation *def = value.getDefiningOp()) diag.attachNote(def->getLoc()) << "the value is defined here";
    return diag;
  }

  bool verifyRecursively;
  std::unordered_set<Region *> openRegions;
};
} // namespace

LogicalResult verify(Operation *op, bool verifyRecursively) {
  return OperationVerifier(verifyRecursively).verifyOperation(*op);
}

} // namespace zuvo
