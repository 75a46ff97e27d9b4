// `gpu.wait`, the joining point of async tokens, and the patterns that drop the waits and the
// dependencies that cannot matter.

#include "gpu/memory/MemoryOps.h"

#include "AsyncOpBuilders.h"

#include "zuvo/IR/PatternMatch.h"

namespace zuvo::gpu {

void WaitOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies) {
  detail::buildAsyncOp(state, asyncToken, asyncDependencies, {});
}

namespace {
/// A token made by a wait that itself waits on nothing is complete from the start.
bool isRedundantDependency(Value token) {
  auto wait = dyn_cast_or_null<WaitOp>(token.getDefiningOp());
  return wait && wait->getNumOperands() == 0;
}

/// Drops the complete tokens from a wait's dependencies; the waits that made them go once
/// their tokens are unused (see `SimplifyGpuWaitOp`).
struct EraseRedundantGpuWaitOpPairs : public OpRewritePattern<WaitOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(WaitOp wait, PatternRewriter &rewriter) const override {
    OperandRange operands = wait->getOperands();
    if (std::none_of(operands.begin(), operands.end(), isRedundantDependency)) return failure();
    SmallVector<Value, 4> kept;
    for (Value operand : operands)
      if (!isRedundantDependency(operand)) kept.push_back(operand);
    rewriter.modifyOpInPlace(wait, [&] { wait->setOperands(kept); });
    return success();
  }
};

/// Removes a wait on nothing, a wait that only forwards one token, and a join whose token
/// nobody uses.
struct SimplifyGpuWaitOp : public OpRewritePattern<WaitOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(WaitOp wait, PatternRewriter &rewriter) const override {
    unsigned numOperands = wait->getNumOperands();
    // Only a wait with at most one result is matched: the token, when present, is that result.
    if (wait->getNumResults() > 1) return failure();
    Value token = wait.getAsyncToken();
    if (numOperands == 0 && !token) {
      rewriter.eraseOp(wait);
      return success();
    }
    if (numOperands == 1 && token) {
      rewriter.replaceOp(wait, ValueRange(wait->getOperand(0)));
      return success();
    }
    if (token && token.use_empty()) {
      rewriter.eraseOp(wait);
      return success();
    }
    return failure();
  }
};
} // namespace

void WaitOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *context) {
  results.add<EraseRedundantGpuWaitOpPairs, SimplifyGpuWaitOp>(context);
}

} // namespace zuvo::gpu
