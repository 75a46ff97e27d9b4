/*
 * Gives the test operations the behaviour that the rewrite tests observe: folds, constant
 * materialization, memory effects and canonicalization patterns. A fold hands back an attribute or
 * an existing value; an attribute becomes an operation only if materializeConstant accepts it.
 * Patterns reach a caller by two routes, through the dialect's own hook or through the hooks of
 * single operation classes, so a pattern set holds just what its builder asked for. The effects
 * decide whether an unused operation may be erased as dead.
 */
#include "RewriteTestDialect.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/PatternMatch.h"

namespace zuvo::testrewrite {

RewriteTestDialect::RewriteTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<RewriteTestDialect>()) {
  opgen::registerOperations(*this, RewriteTestOpsList{});
}

void registerRewriteTestDialect(DialectRegistry &registry) { registry.insert<RewriteTestDialect>(); }

Operation *RewriteTestDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) {
  auto integer = dyn_cast<IntegerAttr>(value);
  // Null refuses the fold, so the folded operation stays. NameOp relies on this: its text
  // attribute is not an integer.
  if (!integer || integer.getType() != type) return nullptr;
  return builder.create<ConstantOp>(loc, TypeRange{type}, ValueRange{},
                                    ArrayRef<NamedAttribute>{builder.getNamedAttr("value", integer)});
}

namespace {
LogicalResult forwardOperand(ForwardOp op, PatternRewriter &rewriter) {
  rewriter.replaceOp(op, op.getInput());
  return success();
}
} // namespace

// Added through the dialect, so collecting the patterns of ForwardOp's class alone does not bring
// this one in.
void RewriteTestDialect::getCanonicalizationPatterns(RewritePatternSet &results) const { results.add(forwardOperand); }

//===----------------------------------------------------------------------===//
// Folds
//===----------------------------------------------------------------------===//

OpFoldResult ConstantOp::fold(FoldAdaptor) { return getValueAttr(); }

OpFoldResult NameOp::fold(FoldAdaptor) { return getTextAttr(); }

namespace {
/// Two integer constants of `type`, or nothing.
bool getIntegers(Attribute lhs, Attribute rhs, Type type, APInt &lhsValue, APInt &rhsValue) {
  // An operand that is not a known constant arrives as a null attribute, hence the null-tolerant
  // casts.
  auto lhsInt = dyn_cast_or_null<IntegerAttr>(lhs), rhsInt = dyn_cast_or_null<IntegerAttr>(rhs);
  // Matching both types against the result type also gives both values the same bit width, which
  // APInt arithmetic requires.
  if (!lhsInt || !rhsInt || lhsInt.getType() != type || rhsInt.getType() != type) return false;
  lhsValue = lhsInt.getValue();
  rhsValue = rhsInt.getValue();
  return true;
}
} // namespace

OpFoldResult AddOp::fold(FoldAdaptor adaptor) {
  Type type = getOperation()->getResult(0).getType();
  APInt lhs, rhs;
  if (getIntegers(adaptor.getLhs(), adaptor.getRhs(), type, lhs, rhs)) return IntegerAttr::get(type, lhs + rhs);
  auto rhsInt = dyn_cast_or_null<IntegerAttr>(adaptor.getRhs());
  if (rhsInt && rhsInt.getValue().isZero()) return getLhs();
  // A constant goes to the right: the operation changes in place and folds to itself.
  if (adaptor.getLhs() && !adaptor.getRhs()) {
    // Both operands are read before either is written, or the second write would see the new
    // operand 0. `5 + x` becomes `x + 5`, which no longer meets the condition, so the swap cannot
    // repeat. `0 + x` takes two folds: first `x + 0`, then `x`.
    Value left = getLhs(), right = getRhs();
    getOperation()->setOperand(0, right);
    getOperation()->setOperand(1, left);
    return getOperation()->getResult(0);
  }
  return {};
}

LogicalResult DivRemOp::fold(FoldAdaptor adaptor, SmallVectorImpl<OpFoldResult> &results) {
  Type type = getOperation()->getResult(0).getType();
  APInt lhs, rhs;
  // A zero divisor is refused because APInt division by zero is undefined. Failing here leaves
  // `results` untouched; otherwise both are pushed, quotient first. The division is unsigned: 7
  // and 2 give 3 and 1.
  if (!getIntegers(adaptor.getLhs(), adaptor.getRhs(), type, lhs, rhs) || rhs.isZero()) return failure();
  results.push_back(IntegerAttr::get(type, lhs.udiv(rhs)));
  results.push_back(IntegerAttr::get(type, lhs.urem(rhs)));
  return success();
}

//===----------------------------------------------------------------------===//
// Effects
//===----------------------------------------------------------------------===//

void AllocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // The effect is tied to the operation's own result, which lets an allocation nobody uses count
  // as dead.
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getResult(0), 0, true);
}

void StoreOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // The write keeps a store alive although nothing uses it, and with it the buffer it refers to.
  effects.emplace_back(MemoryEffects::Write::get(), &getOperation()->getOpOperand(0), 0, true);
}

//===----------------------------------------------------------------------===//
// Canonicalization patterns
//===----------------------------------------------------------------------===//

namespace {
/// `size(alloc(n))` is `n`. Contributed by the allocation, rooted at the size query.
struct SizeOfAllocation : public OpRewritePattern<SizeOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(SizeOp op, PatternRewriter &rewriter) const override {
    // A block argument has no defining operation, so the pointer may be null.
    auto alloc = dyn_cast_or_null<AllocOp>(op.getBuffer().getDefiningOp());
    if (!alloc) return rewriter.notifyMatchFailure(op, "the buffer does not come from an allocation");
    rewriter.replaceOp(op, alloc.getSize());
    return success();
  }
};

/// Sets `tag` to its text when the operation has no tag yet.
struct SetTag : public OpRewritePattern<TaggedOp> {
  SetTag(ZUVOContext *context, PatternBenefit benefit, StringRef text)
      : OpRewritePattern(context, benefit), text(text) {}
  LogicalResult matchAndRewrite(TaggedOp op, PatternRewriter &rewriter) const override {
    // This check ends the rewriting: setting the tag queues the operation again, and every SetTag
    // then gives up on it.
    if (op.getTagAttr()) return rewriter.notifyMatchFailure(op, "already tagged");
    rewriter.modifyOpInPlace(op, [&] { op.setTag(text); });
    return success();
  }
  // An owned copy, so the pattern does not depend on the lifetime of the caller's string.
  std::string text;
};

LogicalResult eatPrecedingSink(EatOp op, PatternRewriter &rewriter) {
  // Null when the operation is first in its block. One sink is erased per application, and the
  // root itself stays unchanged.
  auto sink = dyn_cast_or_null<SinkOp>(op->getPrevNode());
  if (!sink || !sink.getEdibleAttr()) return failure();
  rewriter.eraseOp(sink);
  return success();
}

LogicalResult reportText(RemarkOp op, PatternRewriter &) {
  op->emitRemark() << op.getText();
  // Failure reports that the IR is unchanged; the remark is emitted again whenever the pattern is
  // tried.
  return failure();
}
} // namespace

void AllocOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *context) {
  results.add<SizeOfAllocation>(context);
}

void TaggedOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *context) {
  results.add<SetTag>(context, PatternBenefit(1), StringRef("low"));
  // Of the two patterns with benefit 2, the one added first wins, so the tag becomes "high";
  // swapping these lines would change the result.
  results.add<SetTag>(context, PatternBenefit(2), StringRef("high"));
  results.add<SetTag>(context, PatternBenefit(2), StringRef("second"));
}

void EatOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *) { results.add(eatPrecedingSink); }
void RemarkOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *) { results.add(reportText); }

} // namespace zuvo::testrewrite

#include "RewriteTestOps.cpp.inc"
