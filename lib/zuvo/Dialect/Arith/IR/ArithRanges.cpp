// Integer ranges of the arith operations. Each result range is sound: every value the operation
// can produce from operands in their ranges lies in it. Where a bound would overflow, the
// corresponding (signed or unsigned) half widens to the full range.

#include "zuvo/Dialect/Arith/IR/ArithOps.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::arith {

namespace {
/// The range whose unsigned and signed halves are given, each optional (full when absent).
ConstantIntRanges combine(unsigned width, std::optional<std::pair<APInt, APInt>> unsignedBounds,
                          std::optional<std::pair<APInt, APInt>> signedBounds) {
  // Starting from the full range and intersecting makes an absent half add no limit. When both
  // halves are given, the result has to satisfy both at once.
  ConstantIntRanges full = ConstantIntRanges::maxRange(width);
  ConstantIntRanges result = full;
  if (unsignedBounds) result = result.intersection(ConstantIntRanges::fromUnsigned(unsignedBounds->first, unsignedBounds->second));
  if (signedBounds) result = result.intersection(ConstantIntRanges::fromSigned(signedBounds->first, signedBounds->second));
  return result;
}

using Bounds = std::optional<std::pair<APInt, APInt>>;

/// [lo, hi] from a checked operation on both ends; nothing if either overflows.
template <typename Fn> Bounds checkedBounds(const APInt &loA, const APInt &loB, const APInt &hiA, const APInt &hiB, Fn fn) {
  // Testing the two ends is enough because the callers pass operations that are monotonic in each
  // operand, paired so that the first pair gives the smallest result and the second the largest.
  // Unsigned [10, 20] plus [1, 5] gives [11, 25]. In 8 bits, [10, 200] plus [1, 100] overflows at
  // 300, and since some results then wrap to small values, no interval is returned.
  bool overflowLo = false, overflowHi = false;
  APInt lo = fn(loA, loB, overflowLo), hi = fn(hiA, hiB, overflowHi);
  if (overflowLo || overflowHi) return std::nullopt;
  return std::make_pair(lo, hi);
}

/// Signed bounds of a product: the extremes of the four corner products, unless one overflows.
Bounds signedProductBounds(const ConstantIntRanges &a, const ConstantIntRanges &b) {
  // A signed product is not monotonic, as a negative factor reverses the order, so the extremes
  // can sit at any corner. For [-3, 2] times [4, 5] the corners are -12, -15, 8 and 10, which
  // gives [-15, 10].
  const APInt *lhs[] = {&a.smin(), &a.smax()}, *rhs[] = {&b.smin(), &b.smax()};
  std::optional<APInt> lo, hi;
  for (const APInt *x : lhs)
    for (const APInt *y : rhs) {
      bool overflow = false;
      APInt product = x->smul_ov(*y, overflow);
      // One overflowing corner discards the whole signed half, as with -128 times -1 in 8 bits,
      // where 128 does not fit.
      if (overflow) return std::nullopt;
      if (!lo || product.slt(*lo)) lo = product;
      if (!hi || product.sgt(*hi)) hi = product;
    }
  // Both optionals are set here, because the first corner fills them and an overflow has already
  // returned.
  return std::make_pair(*lo, *hi);
}

// Returns false for an empty list. The call to front() stays inside the loop, so it runs with at
// least one element present.
bool sameWidth(ArrayRef<ConstantIntRanges> ranges) {
  for (const ConstantIntRanges &range : ranges)
    if (range.getBitWidth() != ranges.front().getBitWidth()) return false;
  return !ranges.empty();
}
} // namespace

// A constant has no operand ranges to read, so its range comes from the attribute alone. With a
// value that is not an IntegerAttr, the callback is not called and no range is reported.
void ConstantOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  if (auto integer = dyn_cast<IntegerAttr>(getValueAttr()))
    setResultRange(getOperation()->getResult(0), ConstantIntRanges::constant(integer.getValue()));
}

// Computes the two halves independently, so one can survive when the other overflows. In 8 bits,
// [100, 120] plus [10, 20] has the unsigned bounds [110, 140], while the signed upper end 140
// exceeds 127 and drops the signed half.
void AddIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  // This guard must come before ranges[0] and ranges[1] are read, and APInt arithmetic needs equal
  // widths. Returning here reports nothing, which differs from reporting the full range.
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  const ConstantIntRanges &a = ranges[0], &b = ranges[1];
  auto uadd = [](const APInt &x, const APInt &y, bool &overflow) { return x.uadd_ov(y, overflow); };
  auto sadd = [](const APInt &x, const APInt &y, bool &overflow) { return x.sadd_ov(y, overflow); };
  setResultRange(getOperation()->getResult(0),
                 combine(a.getBitWidth(), checkedBounds(a.umin(), b.umin(), a.umax(), b.umax(), uadd),
                         checkedBounds(a.smin(), b.smin(), a.smax(), b.smax(), sadd)));
}

// Subtraction falls as the right operand grows, so the ends are crossed: the smallest result is
// a's minimum minus b's maximum. For [10, 20] minus [3, 15], the unsigned low end 10 - 15 borrows
// and that half is dropped, while the signed half is [-5, 17].
void SubIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  const ConstantIntRanges &a = ranges[0], &b = ranges[1];
  auto usub = [](const APInt &x, const APInt &y, bool &overflow) { return x.usub_ov(y, overflow); };
  auto ssub = [](const APInt &x, const APInt &y, bool &overflow) { return x.ssub_ov(y, overflow); };
  setResultRange(getOperation()->getResult(0),
                 combine(a.getBitWidth(), checkedBounds(a.umin(), b.umax(), a.umax(), b.umin(), usub),
                         checkedBounds(a.smin(), b.smax(), a.smax(), b.smin(), ssub)));
}

// Unsigned products grow with both operands, so the two ends suffice there, but the signed half
// needs all four corners. In 8 bits, [10, 20] times [0, 10] keeps the unsigned bounds [0, 200] and
// loses the signed ones, since 200 exceeds 127.
void MulIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  const ConstantIntRanges &a = ranges[0], &b = ranges[1];
  auto umul = [](const APInt &x, const APInt &y, bool &overflow) { return x.umul_ov(y, overflow); };
  setResultRange(getOperation()->getResult(0),
                 combine(a.getBitWidth(), checkedBounds(a.umin(), b.umin(), a.umax(), b.umax(), umul),
                         signedProductBounds(a, b)));
}

// The smallest quotient pairs the smallest dividend with the largest divisor, and the largest
// quotient the reverse. For [20, 100] divided by [0, 5], the divisor minimum is raised to 1 and
// the result is [4, 100].
void DivUIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  const ConstantIntRanges &a = ranges[0], &b = ranges[1];
  unsigned width = a.getBitWidth();
  // A zero divisor is undefined behaviour; excluding it, the quotient is at most the dividend.
  APInt divisorMin = b.umin().isZero() ? APInt(width, 1) : b.umin();
  // Here zero is the one possible divisor. Returning before the division below keeps udiv from
  // being called with a zero b.umax().
  if (b.umax().isZero()) return setResultRange(getOperation()->getResult(0), ConstantIntRanges::maxRange(width));
  setResultRange(getOperation()->getResult(0),
                 combine(width, std::make_pair(a.umin().udiv(b.umax()), a.umax().udiv(divisorMin)), std::nullopt));
}

void DivSIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  // Signed quotients are not tracked: the full range.
  setResultRange(getOperation()->getResult(0), ConstantIntRanges::maxRange(ranges[0].getBitWidth()));
}

// For a dividend in [0, 100] and a divisor in [1, 8], the bound is min(100, 7) = 7, so the result
// is [0, 7]. The dividend's lower end does not help, as a multiple of the divisor leaves 0.
void RemUIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  const ConstantIntRanges &a = ranges[0], &b = ranges[1];
  unsigned width = a.getBitWidth();
  // With a maximum of zero, b.umax() - 1 below would wrap to all ones and stop expressing a limit
  // from the divisor.
  if (b.umax().isZero()) return setResultRange(getOperation()->getResult(0), ConstantIntRanges::maxRange(width));
  // The remainder is below the divisor and at most the dividend.
  APInt bound = wrax::APIntOps::umin(a.umax(), b.umax() - 1);
  setResultRange(getOperation()->getResult(0), combine(width, std::make_pair(APInt(width, 0), bound), std::nullopt));
}

// The result can exceed neither operand, so the smaller maximum bounds it: [0, 12] and [0, 7] give
// [0, 7]. The lower bound stays 0 because the operands may share no set bit.
void AndIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  unsigned width = ranges[0].getBitWidth();
  // Clearing bits never increases an unsigned value.
  APInt bound = wrax::APIntOps::umin(ranges[0].umax(), ranges[1].umax());
  setResultRange(getOperation()->getResult(0), combine(width, std::make_pair(APInt(width, 0), bound), std::nullopt));
}

// The result is at least as large as either operand, so the larger minimum bounds it from below:
// [8, 12] or [3, 5] starts at 8. The upper end is left at all ones.
void OrIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  unsigned width = ranges[0].getBitWidth();
  // Setting bits never decreases an unsigned value.
  APInt bound = wrax::APIntOps::umax(ranges[0].umin(), ranges[1].umin());
  setResultRange(getOperation()->getResult(0),
                 combine(width, std::make_pair(bound, APInt::getAllOnes(width)), std::nullopt));
}

// Flipping bits can raise or lower a value, so neither operand's bounds carry over and the full
// range is reported.
void XOrIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  setResultRange(getOperation()->getResult(0), ConstantIntRanges::maxRange(ranges[0].getBitWidth()));
}

// A left shift can push set bits out at the top, so the operand's bounds do not carry over to the
// result.
void ShLIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  setResultRange(getOperation()->getResult(0), ConstantIntRanges::maxRange(ranges[0].getBitWidth()));
}

// The shift amount's range is not consulted: the bounds [0, umax] hold for whatever amount is
// applied, including 0, which leaves the value unchanged.
void ShRUIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  unsigned width = ranges[0].getBitWidth();
  // A logical right shift never increases an unsigned value.
  setResultRange(getOperation()->getResult(0),
                 combine(width, std::make_pair(APInt(width, 0), ranges[0].umax()), std::nullopt));
}

void ShRSIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 2 || !sameWidth(ranges)) return;
  unsigned width = ranges[0].getBitWidth();
  // An arithmetic right shift moves a value toward 0 (non-negative) or -1 (negative).
  APInt zero(width, 0);
  // Both ends are stretched to include 0, so the bounds hold without looking at the shift amount.
  // [4, 9] becomes [0, 9], and [-8, -4] becomes [-8, 0], which covers the -1 that a long shift
  // reaches.
  APInt lo = ranges[0].smin().slt(zero) ? ranges[0].smin() : zero;
  APInt hi = ranges[0].smax().sgt(zero) ? ranges[0].smax() : zero;
  setResultRange(getOperation()->getResult(0), combine(width, std::nullopt, std::make_pair(lo, hi)));
}

// Tries to prove the predicate, then its inverse, and otherwise reports both truth values as
// possible. For a in [0, 4] and b in [5, 9], ult is proven by 4 < 5 and gives 1. For uge on the
// same ranges the first test fails, but its inverse ult holds, so the result is 0.
void CmpIOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  Value result = getOperation()->getResult(0);
  std::optional<CmpIPredicate> predicate = symbolizeCmpIPredicate(getPredicate());
  if (ranges.size() != 2 || !sameWidth(ranges) || !predicate || !result.getType().isSignlessInteger(1)) return;
  const ConstantIntRanges &a = ranges[0], &b = ranges[1];
  // The comparison is decided when it holds (or fails) at both extreme pairs of the ranges.
  auto decided = [&](CmpIPredicate p) -> bool {
    switch (p) {
    // Equality can be proven only when each side is a single value, since overlapping or even
    // identical wider ranges still contain unequal pairs.
    case CmpIPredicate::eq: return a.getConstantValue() && b.getConstantValue() && a.umin() == b.umin();
    // Disjoint unsigned intervals prove inequality. The signed halves are not examined here.
    case CmpIPredicate::ne: return a.umax().ult(b.umin()) || b.umax().ult(a.umin());
    case CmpIPredicate::slt: return a.smax().slt(b.smin());
    case CmpIPredicate::sle: return a.smax().sle(b.smin());
    case CmpIPredicate::sgt: return a.smin().sgt(b.smax());
    case CmpIPredicate::sge: return a.smin().sge(b.smax());
    case CmpIPredicate::ult: return a.umax().ult(b.umin());
    case CmpIPredicate::ule: return a.umax().ule(b.umin());
    case CmpIPredicate::ugt: return a.umin().ugt(b.umax());
    case CmpIPredicate::uge: return a.umin().uge(b.umax());
    }
    return false;
  };
  // Indexed by the numeric value of the predicate, so the entries must stay in the order of the
  // enumerators: eq, ne, slt, sle, sgt, sge, ult, ule, ugt, uge. A predicate added or moved in the
  // enum needs the same change here.
  static constexpr CmpIPredicate inverse[] = {CmpIPredicate::ne,  CmpIPredicate::eq,  CmpIPredicate::sge,
                                              CmpIPredicate::sgt, CmpIPredicate::sle, CmpIPredicate::slt,
                                              CmpIPredicate::uge, CmpIPredicate::ugt, CmpIPredicate::ule,
                                              CmpIPredicate::ult};
  if (decided(*predicate)) return setResultRange(result, ConstantIntRanges::constant(APInt(1, 1)));
  if (decided(inverse[static_cast<uint64_t>(*predicate)]))
    return setResultRange(result, ConstantIntRanges::constant(APInt(1, 0)));
  setResultRange(result, ConstantIntRanges::maxRange(1));
}

// The condition's width normally differs from that of the two values, so only ranges[1] and
// ranges[2] are compared and sameWidth is not used.
void SelectOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  if (ranges.size() != 3 || ranges[1].getBitWidth() != ranges[2].getBitWidth()) return;
  Value result = getOperation()->getResult(0);
  // A condition known to be 0 selects the third operand and 1 the second, so the other operand's
  // range does not widen the result.
  if (std::optional<APInt> condition = ranges[0].getConstantValue(); condition && condition->getBitWidth() == 1)
    return setResultRange(result, condition->isZero() ? ranges[2] : ranges[1]);
  setResultRange(result, ranges[1].rangeUnion(ranges[2]));
}

void IndexCastOp::inferResultRanges(ArrayRef<ConstantIntRanges> ranges, SetIntRangeFn setResultRange) {
  Type resultType = getOperation()->getResult(0).getType();
  if (ranges.size() != 1 || !isa<IntegerType, IndexType>(resultType)) return;
  // The width is taken from the result type, as it may differ from the operand's. An index has no
  // width of its own in the type, so its internal storage width is used.
  unsigned width = isa<IndexType>(resultType) ? IndexType::kInternalStorageBitWidth : resultType.getIntOrFloatBitWidth();
  const ConstantIntRanges &in = ranges[0];
  Value result = getOperation()->getResult(0);
  if (width >= in.getBitWidth()) {
    // Sign extension keeps the signed range.
    return setResultRange(result, ConstantIntRanges::fromSigned(in.smin().sext(width), in.smax().sext(width)));
  }
  // Truncation keeps the signed range when both ends fit the narrower width.
  if (in.smin().isSignedIntN(width) && in.smax().isSignedIntN(width))
    return setResultRange(result, ConstantIntRanges::fromSigned(in.smin().trunc(width), in.smax().trunc(width)));
  // Reached when an end does not fit: for [0, 200] narrowed to 8 bits, 200 exceeds 127, so the
  // truncated values may change sign and nothing narrower than the full range is claimed.
  setResultRange(result, ConstantIntRanges::maxRange(width));
}

} // namespace zuvo::arith
