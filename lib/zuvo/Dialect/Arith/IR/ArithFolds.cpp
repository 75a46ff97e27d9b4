// Folds of the arith operations: constant operands evaluated with wrapping integer arithmetic
// (nothing folds where the result is undefined, as division by zero), and algebraic identities.

#include "zuvo/Dialect/Arith/IR/ArithOps.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpFoldResult.h"

#include <optional>

namespace zuvo::arith {

namespace {
/// The value of a scalar integer constant of `type`.
std::optional<APInt> getConstantInt(Attribute attr, Type type) {
  // Gives nothing for a null attribute (an operand that is not constant), another attribute kind
  // or another type. Two constants taken with the same `type` therefore have the same width, which
  // APInt arithmetic requires.
  auto integer = dyn_cast_or_null<IntegerAttr>(attr);
  if (!integer || integer.getType() != type) return std::nullopt;
  return integer.getValue();
}

using IntFn = function_ref<std::optional<APInt>(const APInt &, const APInt &)>;

/// Evaluates `fn` on two scalar integer constants of the result type.
OpFoldResult foldBinaryConstants(Operation *op, ArrayRef<Attribute> operands, IntFn fn) {
  // Most operations folded have an operand that is not a constant.
  if (!operands[0] || !operands[1]) return {};
  Type type = op->getResult(0).getType();
  std::optional<APInt> lhs = getConstantInt(operands[0], type), rhs = getConstantInt(operands[1], type);
  if (!lhs || !rhs) return {};
  // `fn` refuses by returning nothing, and the operation then stays as it is.
  std::optional<APInt> value = fn(*lhs, *rhs);
  if (!value) return {};
  return IntegerAttr::get(type, *value);
}

/// The right operand's constant value, if it is one.
std::optional<APInt> getRhsConstant(Operation *op, ArrayRef<Attribute> operands) {
  // The identities below ask only about the right operand, so `x + 0` is simplified by them while
  // `0 + x` with an unknown `x` is not.
  return getConstantInt(operands[1], op->getResult(0).getType());
}

IntegerAttr getZeroAttr(Operation *op) {
  Type type = op->getResult(0).getType();
  // A vector type gives a null attribute, since a scalar zero would not have the result's type.
  // Callers that test it fall through to their other folds.
  if (!isa<IntegerType, IndexType>(type)) return {};
  return IntegerAttr::get(type, int64_t(0));
}

// The comparison is unsigned and at full width, so it has to come before the amount is narrowed to
// `unsigned`. For an i8 value, 7 is in range and 8 is not.
bool inShiftRange(const APInt &value, const APInt &amount) { return amount.ult(value.getBitWidth()); }
} // namespace

// A constant folds to the attribute it holds.
OpFoldResult ConstantOp::fold(FoldAdaptor) { return getValueAttr(); }

OpFoldResult AddIOp::fold(FoldAdaptor adaptor) {
  // A fold returns either an existing value, as here, or a constant attribute. The identity needs
  // only the right operand to be constant, so it is tried before both are evaluated.
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isZero()) return getLhs();
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    // Wraps at the type's width: 127 + 1 on i8 gives -128. The overflow flags are not consulted.
    return a + b;
  });
}

OpFoldResult SubIOp::fold(FoldAdaptor adaptor) {
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isZero()) return getLhs();
  // The same value on both sides gives zero even when it is unknown. For a vector there is no
  // scalar zero, and the fold goes on.
  if (getLhs() == getRhs())
    if (IntegerAttr zero = getZeroAttr(*this)) return zero;
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    return a - b;
  });
}

OpFoldResult MulIOp::fold(FoldAdaptor adaptor) {
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands())) {
    if (rhs->isOne()) return getLhs();
    // The operand's own attribute is already a zero of the result type, so it is returned instead
    // of a new one.
    if (rhs->isZero()) return adaptor.getRhs();
  }
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    return a * b;
  });
}

OpFoldResult DivUIOp::fold(FoldAdaptor adaptor) {
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isOne()) return getLhs();
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    // Leaves a division by a constant zero in the IR instead of evaluating it.
    if (b.isZero()) return std::nullopt;
    return a.udiv(b);
  });
}

OpFoldResult DivSIOp::fold(FoldAdaptor adaptor) {
  // At width 1 the bit pattern 1 is -1, not one.
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands());
      rhs && rhs->isOne() && rhs->getBitWidth() > 1)
    return getLhs();
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    bool overflow = false;
    if (b.isZero()) return std::nullopt;
    // The one overflowing quotient is the minimum divided by -1: on i8, -128 / -1 would be 128,
    // above the maximum of 127. Zero is tested before this call because the division itself needs
    // a non-zero divisor.
    APInt quotient = a.sdiv_ov(b, overflow);
    if (overflow) return std::nullopt;
    return quotient;
  });
}

OpFoldResult RemUIOp::fold(FoldAdaptor adaptor) {
  // Any number leaves remainder 0 when divided by 1, so the left operand need not be constant.
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isOne())
    return getZeroAttr(*this);
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    if (b.isZero()) return std::nullopt;
    return a.urem(b);
  });
}

OpFoldResult AndIOp::fold(FoldAdaptor adaptor) {
  if (getLhs() == getRhs()) return getLhs();
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands())) {
    // A zero mask clears every bit and an all-ones mask (255 on i8) keeps every bit, whatever the
    // left operand is.
    if (rhs->isZero()) return adaptor.getRhs();
    if (rhs->isAllOnes()) return getLhs();
  }
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    return a & b;
  });
}

OpFoldResult OrIOp::fold(FoldAdaptor adaptor) {
  if (getLhs() == getRhs()) return getLhs();
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands())) {
    // The mirror image of the AND rules: zero changes nothing, and all ones decides every bit, so
    // the right constant is the result.
    if (rhs->isZero()) return getLhs();
    if (rhs->isAllOnes()) return adaptor.getRhs();
  }
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    return a | b;
  });
}

OpFoldResult XOrIOp::fold(FoldAdaptor adaptor) {
  // Equal bits cancel. As in the subtraction, a vector gets no scalar zero here and falls through.
  if (getLhs() == getRhs())
    if (IntegerAttr zero = getZeroAttr(*this)) return zero;
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isZero()) return getLhs();
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    return a ^ b;
  });
}

OpFoldResult ShLIOp::fold(FoldAdaptor adaptor) {
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isZero()) return getLhs();
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    // An amount of the width or more has no defined result, so it is not folded. The check also
    // guarantees that the narrowing on the next line loses nothing.
    if (!inShiftRange(a, b)) return std::nullopt;
    return a.shl(unsigned(b.getZExtValue()));
  });
}

OpFoldResult ShRUIOp::fold(FoldAdaptor adaptor) {
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isZero()) return getLhs();
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    if (!inShiftRange(a, b)) return std::nullopt;
    // Fills with zeros from the left: on i8, the pattern of -8 (0xF8) shifted by 1 gives 0x7C,
    // which is 124.
    return a.lshr(unsigned(b.getZExtValue()));
  });
}

OpFoldResult ShRSIOp::fold(FoldAdaptor adaptor) {
  if (std::optional<APInt> rhs = getRhsConstant(*this, adaptor.getOperands()); rhs && rhs->isZero()) return getLhs();
  return foldBinaryConstants(*this, adaptor.getOperands(), [](const APInt &a, const APInt &b) -> std::optional<APInt> {
    if (!inShiftRange(a, b)) return std::nullopt;
    // Fills with copies of the sign bit: on i8, -8 shifted by 1 gives -4, where the logical shift
    // gives 124.
    return a.ashr(unsigned(b.getZExtValue()));
  });
}

OpFoldResult CmpIOp::fold(FoldAdaptor adaptor) {
  std::optional<CmpIPredicate> predicate = symbolizeCmpIPredicate(getPredicate());
  Type resultType = getOperation()->getResult(0).getType();
  // The predicate is held as a plain number, so it may name no comparison. A vector comparison has
  // a vector result and is not folded either.
  if (!predicate || !resultType.isSignlessInteger(1)) return {};
  if (getLhs() == getRhs()) {
    APInt zero(1, 0);
    // For one value compared with itself only the predicate matters, so any equal pair gives the
    // answer: true for `eq`, `sle`, `sge`, `ule` and `uge`, false for the other five.
    bool reflexive = applyCmpPredicate(*predicate, zero, zero);
    return IntegerAttr::get(resultType, APInt(1, reflexive ? 1 : 0));
  }
  // The constants have the operands' type, not the i1 of the result, so the shared helper for
  // binary constants, which checks against the result type, cannot be used.
  Type type = getLhs().getType();
  std::optional<APInt> lhs = getConstantInt(adaptor.getLhs(), type), rhs = getConstantInt(adaptor.getRhs(), type);
  if (!lhs || !rhs) return {};
  return IntegerAttr::get(resultType, APInt(1, applyCmpPredicate(*predicate, *lhs, *rhs) ? 1 : 0));
}

OpFoldResult SelectOp::fold(FoldAdaptor adaptor) {
  // With equal arms the condition does not matter, so it may be unknown or a vector.
  if (getTrueValue() == getFalseValue()) return getTrueValue();
  auto condition = dyn_cast_or_null<IntegerAttr>(adaptor.getCondition());
  // Only a constant scalar i1 picks one whole arm.
  if (!condition || !condition.getType().isSignlessInteger(1)) return {};
  return condition.getValue().isZero() ? getFalseValue() : getTrueValue();
}

OpFoldResult IndexCastOp::fold(FoldAdaptor adaptor) {
  auto constant = dyn_cast_or_null<IntegerAttr>(adaptor.getIn());
  Type resultType = getOperation()->getResult(0).getType();
  if (!constant || !isa<IntegerType, IndexType>(resultType) || constant.getType() != getIn().getType()) return {};
  // `index` has no width of its own in the type, so its constants are held at the internal storage
  // width.
  unsigned width = isa<IndexType>(resultType) ? IndexType::kInternalStorageBitWidth : resultType.getIntOrFloatBitWidth();
  // Widening copies the sign bit, so the i8 pattern 255 becomes -1 as an index. Narrowing drops
  // the high bits: index 300 becomes 44 on i8.
  return IntegerAttr::get(resultType, constant.getValue().sextOrTrunc(width));
}

namespace {
using FloatFn = function_ref<std::optional<APFloat>(const APFloat &, const APFloat &)>;

OpFoldResult foldFloatConstants(Operation *op, ArrayRef<Attribute> operands, FloatFn fn) {
  Type type = op->getResult(0).getType();
  auto lhs = dyn_cast_or_null<FloatAttr>(operands[0]), rhs = dyn_cast_or_null<FloatAttr>(operands[1]);
  // Both constants must have exactly the result type, so the two values share one float format, as
  // APFloat arithmetic requires.
  if (!lhs || !rhs || lhs.getType() != type || rhs.getType() != type) return {};
  std::optional<APFloat> value = fn(lhs.getValue(), rhs.getValue());
  if (!value) return {};
  return FloatAttr::get(type, *value);
}

/// The maximum (`wantGreater`) or minimum of two floats, NaN if either is; -0 < +0.
APFloat pickExtremum(const APFloat &a, const APFloat &b, bool wantGreater) {
  // NaN has to be handled before the comparison, whose result would be unordered and would fall
  // into the last line as if it were an order.
  if (a.isNaN()) return a;
  if (b.isNaN()) return b;
  APFloat::cmpResult order = a.compare(b);
  if (order == APFloat::cmpEqual) {
    // Equal values differ only in the sign of zero.
    bool aNegative = a.isNegative();
    // For the maximum of -0 and +0, `a` is negative and `wantGreater` is true, so `b`, the +0, is
    // taken. For the minimum the two differ and `a`, the -0, is taken.
    return (aNegative == wantGreater) ? b : a;
  }
  // Picks `a` when it is greater and the maximum is wanted, or when it is less and the minimum is
  // wanted.
  return ((order == APFloat::cmpGreaterThan) == wantGreater) ? a : b;
}
} // namespace

OpFoldResult AddFOp::fold(FoldAdaptor adaptor) {
  return foldFloatConstants(*this, adaptor.getOperands(), [](const APFloat &a, const APFloat &b) -> std::optional<APFloat> {
    // `add` works in place, so it runs on a copy. There is no identity for adding zero here: with
    // x = -0, `x + 0.0` is +0 and not x.
    APFloat sum = a;
    sum.add(b, APFloat::rmNearestTiesToEven);
    return sum;
  });
}

OpFoldResult MulFOp::fold(FoldAdaptor adaptor) {
  return foldFloatConstants(*this, adaptor.getOperands(), [](const APFloat &a, const APFloat &b) -> std::optional<APFloat> {
    APFloat product = a;
    // Rounds to nearest, ties to even. The returned status is not looked at, so an inexact product
    // folds too.
    product.multiply(b, APFloat::rmNearestTiesToEven);
    return product;
  });
}

OpFoldResult MaximumFOp::fold(FoldAdaptor adaptor) {
  // Holds for NaN as well, since the maximum of NaN and NaN is NaN.
  if (getLhs() == getRhs()) return getLhs();
  return foldFloatConstants(*this, adaptor.getOperands(), [](const APFloat &a, const APFloat &b) -> std::optional<APFloat> {
    return pickExtremum(a, b, true);
  });
}

OpFoldResult MinimumFOp::fold(FoldAdaptor adaptor) {
  if (getLhs() == getRhs()) return getLhs();
  return foldFloatConstants(*this, adaptor.getOperands(), [](const APFloat &a, const APFloat &b) -> std::optional<APFloat> {
    return pickExtremum(a, b, false);
  });
}

} // namespace zuvo::arith
