// gpu.launch: what its size operands tell about its body. A grid or block size of constant 1
// makes the matching identifier 0 (the canonicalization pattern), and the ranges of the size
// operands bound the body's size and identifier arguments (range inference).

#include "gpu/kernel/LaunchOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Matchers.h"
#include "zuvo/IR/PatternMatch.h"
#include "zuvo/IR/Region.h"

#include <array>

namespace zuvo::gpu {
namespace {

/// One dimension of the block or thread space: the identifier argument, the size argument and
/// the size operand, as positions in the body's entry block and among the size operands.
struct IdSizePair {
  unsigned idArgument;
  unsigned sizeArgument;
  unsigned sizeOperand;
};

/// Block identifiers with the grid sizes, then thread identifiers with the block sizes.
constexpr std::array<IdSizePair, 6> kIdSizePairs = {{
    {0, 6, 0},
    {1, 7, 1},
    {2, 8, 2},
    {3, 9, 3},
    {4, 10, 4},
    {5, 11, 5},
}};

/// The twelve configuration arguments are there; a launch read before verification may lack
/// them, and is then left alone.
bool hasConfigArguments(LaunchOp launch) {
  Region &body = launch.getBody();
  return !body.empty() && body.front().getNumArguments() >= 12;
}

/// The value is a constant integer (or splat) equal to 1.
bool isConstantOne(Value value) {
  APInt constant;
  return matchPattern(value, m_ConstantInt(&constant)) && constant.getActiveBits() <= 64 && constant.isOne();
}

} // namespace

/// Replaces the uses of a block or thread identifier whose grid or block size is the constant 1
/// by a constant 0 at the start of the body, shared by every dimension folded in one application.
class FoldLaunchArguments : public OpRewritePattern<LaunchOp> {
public:
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(LaunchOp launch, PatternRewriter &rewriter) const override {
    if (!hasConfigArguments(launch)) return failure();
    Block &entry = launch.getBody().front();
    unsigned firstSize = unsigned(launch.getAsyncDependencies().size());
    Value zero;
    bool simplified = false;
    for (const IdSizePair &pair : kIdSizePairs) {
      // An unused identifier is passed over before its size is folded, which costs more.
      BlockArgument id = entry.getArgument(pair.idArgument);
      if (id.use_empty() || !isConstantOne(launch->getOperand(firstSize + pair.sizeOperand))) continue;
      if (!zero) {
        OpBuilder::InsertionGuard guard(rewriter);
        rewriter.setInsertionPointToStart(&entry);
        zero = arith::ConstantIndexOp::create(rewriter, launch->getLoc(), 0);
      }
      rewriter.replaceAllUsesWith(id, zero);
      simplified = true;
    }
    return success(simplified);
  }
};

void LaunchOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *context) {
  results.add<FoldLaunchArguments>(context);
}

void LaunchOp::inferResultRanges(ArrayRef<ConstantIntRanges> argRanges, SetIntRangeFn setResultRange) {
  if (!hasConfigArguments(*this)) return;
  Block &entry = getBody().front();
  size_t firstSize = getAsyncDependencies().size();
  constexpr unsigned kWidth = 64;
  // A size is at least 1 and fits 32 bits; an identifier is below its size.
  ConstantIntRanges sizeBounds =
      ConstantIntRanges::fromUnsigned(APInt(kWidth, 1), APInt(kWidth, uint64_t(0xFFFFFFFF)));
  for (const IdSizePair &pair : kIdSizePairs) {
    size_t operand = firstSize + pair.sizeOperand;
    if (operand >= argRanges.size() || argRanges[operand].getBitWidth() != kWidth) continue;
    ConstantIntRanges size = argRanges[operand].intersection(sizeBounds);
    // Operands that can only be 0 or exceed 32 bits leave nothing to intersect, seen unsigned
    // or signed: such a launch runs no body, and its arguments keep the unknown range instead
    // of an inverted one.
    if (size.umin().ugt(size.umax()) || size.smin().sgt(size.smax())) continue;
    setResultRange(entry.getArgument(pair.sizeArgument), size);
    setResultRange(entry.getArgument(pair.idArgument),
                   ConstantIntRanges::fromUnsigned(APInt(kWidth, 0), size.umax() - 1));
  }
}

} // namespace zuvo::gpu
