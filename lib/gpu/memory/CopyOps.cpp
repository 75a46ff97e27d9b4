// Copies and fills: `gpu.memcpy` and `gpu.memset`, the folding of memref casts into their
// operands, and the erasure of copies into buffers that nothing reads.

#include "gpu/memory/MemoryOps.h"

#include "AsyncOpBuilders.h"

#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"
#include "zuvo/IR/PatternMatch.h"

namespace zuvo::gpu {

namespace {
/// Replaces operands defined by information-erasing `memref.cast`s with the casts' sources, as
/// long as the operation still verifies with them (`stillValid`): when folding every cast at
/// once breaks it, the casts of all but one of `castable` are folded, leaving out each in turn.
/// Succeeds only when an operand changed; otherwise the operands are as they were.
LogicalResult foldCastsKeepingValid(Operation *op, ArrayRef<Value> castable, function_ref<bool()> stillValid) {
  SmallVector<Value, 4> original(op->getOperands().begin(), op->getOperands().end());
  auto restore = [&] { op->setOperands(original); };
  if (failed(memref::foldMemRefCast(op))) return failure();
  if (stillValid()) return success();
  for (Value kept : castable) {
    restore();
    if (succeeded(memref::foldMemRefCast(op, kept)) && stillValid()) return success();
  }
  restore();
  return failure();
}

void addEffect(SmallVectorImpl<MemoryEffects::EffectInstance> &effects, MemoryEffects::Effect *effect,
               MutableOperandRange operand) {
  // A missing operand (an operation that does not verify) has no effect to declare.
  if (operand.size() != 1) return;
  effects.emplace_back(effect, &operand[0], /*stage=*/0, /*effectOnFullRegion=*/true,
                       SideEffects::DefaultResource::get());
}
} // namespace

//===----------------------------------------------------------------------===//
// gpu.memcpy
//===----------------------------------------------------------------------===//

void MemcpyOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies, Value dst,
                     Value src) {
  detail::buildAsyncOp(state, asyncToken, asyncDependencies, {dst, src});
}

void MemcpyOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                     Value dst, Value src) {
  detail::buildAsyncOp(state, resultTypes, asyncDependencies, {dst, src});
}

namespace {
/// The copy's own rules: one element type, compatible shapes.
LogicalResult verifyCopy(MemcpyOp op, bool report) {
  Type srcType = op.getSrc().getType(), dstType = op.getDst().getType();
  if (getElementTypeOrSelf(srcType) != getElementTypeOrSelf(dstType))
    return report ? op.emitOpError("arguments have incompatible element type") : failure();
  if (failed(verifyCompatibleShape(srcType, dstType)))
    return report ? op.emitOpError("arguments have incompatible shape") : failure();
  return success();
}
} // namespace

LogicalResult MemcpyOp::verify() { return verifyCopy(*this, /*report=*/true); }

void MemcpyOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  addEffect(effects, MemoryEffects::Write::get(), getDstMutable());
  addEffect(effects, MemoryEffects::Read::get(), getSrcMutable());
}

LogicalResult MemcpyOp::fold(FoldAdaptor, SmallVectorImpl<OpFoldResult> &) {
  // Folding may meet an operation that does not verify, without one of its memrefs.
  if (!getDst() || !getSrc()) return failure();
  return foldCastsKeepingValid(*this, {getDst(), getSrc()},
                               [this] { return succeeded(verifyCopy(*this, /*report=*/false)); });
}

namespace {
/// A copy into a buffer that is only allocated and freed writes what nobody reads: it goes, and
/// the users of its token wait on its one dependency instead.
struct EraseTrivialCopyOp : public OpRewritePattern<MemcpyOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(MemcpyOp copy, PatternRewriter &rewriter) const override {
    Value dst = copy.getDst();
    Operation *allocation = dst ? dst.getDefiningOp() : nullptr;
    if (!allocation || !hasSingleEffect<MemoryEffects::Allocate>(allocation, dst)) return failure();
    for (OpOperand &use : dst.getUses()) {
      Operation *user = use.getOwner();
      if (user != copy.getOperation() && !hasSingleEffect<MemoryEffects::Free>(user, dst)) return failure();
    }
    OperandRange dependencies = copy.getAsyncDependencies();
    if (dependencies.size() > 1) return failure();
    // The token stands for the copy's completion, which the dependency then stands for.
    bool hasToken = bool(copy.getAsyncToken());
    if (dependencies.empty() == hasToken) return failure();
    if (copy->getNumResults() != (hasToken ? 1u : 0u)) return failure();
    rewriter.replaceOp(copy, ValueRange(dependencies));
    return success();
  }
};
} // namespace

void MemcpyOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *context) {
  results.add<EraseTrivialCopyOp>(context);
}

//===----------------------------------------------------------------------===//
// gpu.memset
//===----------------------------------------------------------------------===//

void MemsetOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies, Value dst,
                     Value value) {
  detail::buildAsyncOp(state, asyncToken, asyncDependencies, {dst, value});
}

void MemsetOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                     Value dst, Value value) {
  detail::buildAsyncOp(state, resultTypes, asyncDependencies, {dst, value});
}

void MemsetOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  addEffect(effects, MemoryEffects::Write::get(), getDstMutable());
}

LogicalResult MemsetOp::fold(FoldAdaptor, SmallVectorImpl<OpFoldResult> &) {
  if (!getDst() || !getValue()) return failure();
  // A cast keeps the element type, which is all the fill relates; the check stays for safety.
  return foldCastsKeepingValid(*this, {getDst(), getValue()}, [this] {
    return getElementTypeOrSelf(getDst()) == getElementTypeOrSelf(getValue());
  });
}

} // namespace zuvo::gpu
