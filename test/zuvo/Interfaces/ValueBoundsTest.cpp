/*
 * Checks which constant bounds, differences and comparisons the constraint set can prove for index
 * values, shaped dimensions and affine maps. Each test builds values with known ranges through
 * `bounded`, combines them with `linear` or a map, and asks for a lower, upper or exact bound. A
 * query that proves nothing fails, and `value` turns that into an empty optional so that it can be
 * compared directly. Several cases depend on relations between values and not just on their
 * separate ranges.
 */
#include "InterfacesTestSupport.h"

#include "zuvo/IR/AffineExpr.h"
#include "zuvo/IR/AffineMap.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"

#include <limits>

namespace zuvo::test {
namespace {

using Cstr = ValueBoundsConstraintSet;
using Cmp = ValueBoundsConstraintSet::ComparisonOperator;

class ValueBoundsTest : public InterfacesTest {
protected:
  /// An index value in [lower, upper] (each end optional).
  Value bounded(std::optional<int64_t> lower, std::optional<int64_t> upper) {
    // An end that is not given leaves its attribute out altogether, so the value is open on that
    // side and not bounded by some extreme number.
    SmallVector<NamedAttribute, 2> attrs;
    if (lower) attrs.push_back(named("lower", integer(i64Type, *lower)));
    if (upper) attrs.push_back(named("upper", integer(i64Type, *upper)));
    return make<BoundedOp>(indexType, {}, attrs).getOutput();
  }
  /// sum(coefficients[i] * operands[i]) + constant.
  Value linear(ValueRange operands, ArrayRef<int64_t> coefficients, int64_t constant = 0) {
    // Coefficients are paired with operands by position: `linear({a}, {2}, 3)` stands for 2a + 3.
    return make<LinearOp>(indexType, operands,
                          {named("coefficients", DenseI64ArrayAttr::get(&context, coefficients)),
                           named("constant", integer(i64Type, constant))})
        .getOutput();
  }
  FailureOr<int64_t> bound(BoundType type, const Cstr::Variable &var) { return Cstr::computeConstantBound(type, var); }
  // A bound of 0 still gives an engaged optional, so `EXPECT_FALSE(value(...))` tests that there
  // is no bound and not that the bound is zero.
  std::optional<int64_t> value(FailureOr<int64_t> result) {
    if (failed(result)) return std::nullopt;
    return *result;
  }
};

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST_F(ValueBoundsTest, ConstantsAndDirectBounds) {
  Value five = constant(5);
  EXPECT_EQ(value(bound(BoundType::EQ, five)), 5);
  EXPECT_EQ(value(bound(BoundType::LB, five)), 5);
  EXPECT_EQ(value(bound(BoundType::UB, five)), 5);

  Value x = bounded(0, 127);
  EXPECT_EQ(value(bound(BoundType::LB, x)), 0);
  EXPECT_EQ(value(bound(BoundType::UB, x)), 127);
  // The ends 0 and 127 differ, so no single value is proven.
  EXPECT_FALSE(value(bound(BoundType::EQ, x)));

  Value half = bounded(std::nullopt, 10);
  EXPECT_FALSE(value(bound(BoundType::LB, half)));
  EXPECT_EQ(value(bound(BoundType::UB, half)), 10);

  // A value nothing is known about.
  Value unknown = makeValue(indexType);
  EXPECT_FALSE(value(bound(BoundType::LB, unknown)));
  EXPECT_FALSE(value(bound(BoundType::UB, unknown)));
  EXPECT_EQ(Cstr::getConstantIntValue(five), 5);
  EXPECT_FALSE(Cstr::getConstantIntValue(x).has_value());
}

TEST_F(ValueBoundsTest, LinearCombinationsFollowTheirOperands) {
  Value a = bounded(0, 10), b = bounded(-3, 3);
  struct Case {
    const char *name;
    Value value;
    std::optional<int64_t> lower, upper;
  };
  // With a in [0, 10] and b in [-3, 3], a - b runs from 0 - 3 = -3 to 10 + 3 = 13, and a negative
  // coefficient swaps the ends. In the chain, 3a - 1 is in [-1, 29], and twice that plus 1 is in
  // [-1, 59]. For a - a the shared operand must cancel to 0; treating the two uses as separate
  // ranges would give [-10, 10].
  const Case cases[] = {
      {"2a + 3", linear({a}, {2}, 3), 3, 23},
      {"a - b", linear({a, b}, {1, -1}), -3, 13},
      {"-a", linear({a}, {-1}), -10, 0},
      {"a + a", linear({a, a}, {1, 1}), 0, 20},
      {"a - a", linear({a, a}, {1, -1}), 0, 0},
      {"chain", linear({linear({a}, {3}, -1)}, {2}, 1), -1, 59},
      {"with a constant operand", linear({a, constant(7)}, {1, 2}), 14, 24},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(value(bound(BoundType::LB, c.value)), c.lower) << c.name;
    EXPECT_EQ(value(bound(BoundType::UB, c.value)), c.upper) << c.name;
  }
  // a - a + 4 is exactly 4 although a itself is not fixed.
  EXPECT_EQ(value(bound(BoundType::EQ, linear({a, a}, {1, -1}, 4))), 4);
}

TEST_F(ValueBoundsTest, BoundsAtThe64BitExtremesDoNotOverflow) {
  Value all = bounded(kMin, kMax);
  EXPECT_EQ(value(bound(BoundType::LB, all)), kMin);
  EXPECT_EQ(value(bound(BoundType::UB, all)), kMax);
  // One past the largest value is no 64-bit bound; the other end still is.
  Value plusOne = linear({all}, {1}, 1);
  EXPECT_FALSE(value(bound(BoundType::UB, plusOne)));
  // Each end is judged alone: kMax + 1 does not fit in 64 bits, but kMin + 1 does.
  EXPECT_EQ(value(bound(BoundType::LB, plusOne)), kMin + 1);
  // Wide intermediate values that come back into range.
  Value doubled = linear({all}, {2});
  // `doubled` reaches from -2^64 to 2^64 - 2, beyond 64 bits, but subtracting 2 * `all` cancels it
  // to exactly 0. Cutting the intermediate to 64 bits would lose this.
  Value back = linear({doubled, all}, {1, -2});
  EXPECT_EQ(value(bound(BoundType::EQ, back)), 0);
  Value top = bounded(kMax, kMax);
  EXPECT_EQ(value(bound(BoundType::EQ, top)), kMax);
  Value bottom = bounded(kMin, kMin);
  // kMin + kMax is -1, so the extremes may meet in one sum as long as the result fits.
  EXPECT_EQ(value(bound(BoundType::EQ, linear({bottom, top}, {1, 1}))), -1);
  EXPECT_EQ(value(Cstr::computeConstantDelta(top, bottom)), std::nullopt); // 2^64 - 1 does not fit
  // The delta is the first value minus the second: kMin - (kMin + 1) = -1.
  EXPECT_EQ(value(Cstr::computeConstantDelta(bottom, linear({bottom}, {1}, 1))), -1);
}

TEST_F(ValueBoundsTest, BlockArgumentsAreBoundedByTheirParent) {
  // Gives the operation `upper` as its operand and a body with two index arguments. The guard
  // brings the builder back out, so that later values are not built inside the body.
  auto makeRegion = [&](Value upper) {
    BoundedRegionOp op = make<BoundedRegionOp>({}, upper);
    OpBuilder::InsertionGuard guard(builder);
    Block *body = builder.createBlock(&op->getRegion(0), {}, {indexType, indexType}, {loc, loc});
    return body;
  };
  Block *constantBound = makeRegion(constant(64));
  EXPECT_EQ(value(bound(BoundType::LB, constantBound->getArgument(0))), 0);
  // The operand is an exclusive bound, so 64 allows at most 63.
  EXPECT_EQ(value(bound(BoundType::UB, constantBound->getArgument(1))), 63);

  Block *boundedBound = makeRegion(bounded(1, 10));
  // The bound is at most 10, which leaves 9 for the argument.
  EXPECT_EQ(value(bound(BoundType::UB, boundedBound->getArgument(0))), 9);
  // The argument is below the bound operand whatever that is.
  EXPECT_TRUE(Cstr::compare(boundedBound->getArgument(0), Cmp::LT, boundedBound->getParentOp()->getOperand(0)));
  Block *unknownBound = makeRegion(makeValue(indexType));
  EXPECT_FALSE(value(bound(BoundType::UB, unknownBound->getArgument(0))));
  // No number bounds the argument from above here, but its relation to the operand is still
  // proven.
  EXPECT_TRUE(Cstr::compare(unknownBound->getArgument(0), Cmp::LT, unknownBound->getParentOp()->getOperand(0)));
  EXPECT_TRUE(Cstr::compare(unknownBound->getArgument(0), Cmp::GE, constant(0)));
}

TEST_F(ValueBoundsTest, ShapedDimensionsStaticOrFromTheDefiningOperation) {
  Type type = MemRefType::get({ShapedType::kDynamic, 4, ShapedType::kDynamic}, i32Type);
  Value size = bounded(2, 8);
  // The operands are the sizes of the dynamic dimensions in order: 7 for dimension 0 and `size`
  // for dimension 2. Dimension 1 takes its 4 from the type.
  Value shaped = make<ShapedOp>(type, {constant(7), size}).getOutput();
  EXPECT_EQ(value(bound(BoundType::EQ, Cstr::Variable(shaped, 0))), 7);
  EXPECT_EQ(value(bound(BoundType::EQ, Cstr::Variable(shaped, 1))), 4);
  EXPECT_EQ(value(bound(BoundType::LB, Cstr::Variable(shaped, 2))), 2);
  EXPECT_EQ(value(bound(BoundType::UB, Cstr::Variable(shaped, 2))), 8);
  // Dimensions out of range say nothing.
  EXPECT_FALSE(value(bound(BoundType::EQ, Cstr::Variable(shaped, 3))));
  // A block argument has no defining operation to give its sizes, so the dynamic dimension is
  // unknown, while the static one still comes from the type.
  EXPECT_FALSE(value(bound(BoundType::EQ, Cstr::Variable(makeValue(type), 0))));
  EXPECT_EQ(value(bound(BoundType::EQ, Cstr::Variable(makeValue(type), 1))), 4);
}

TEST_F(ValueBoundsTest, ComparisonsAndEquality) {
  Value a = bounded(0, 10);
  Value b = linear({a}, {1}, 1);
  Value c = bounded(20, 30);
  struct Case {
    Value lhs;
    Cmp cmp;
    Value rhs;
    bool proven;
  };
  // False means that the relation is not proven, not that it is wrong: a <= [0, 5] may hold for
  // some values. Since b is a + 1, its order against a is proven although their ranges overlap.
  const Case cases[] = {
      {a, Cmp::LT, b, true},  {a, Cmp::LE, b, true},  {b, Cmp::LE, a, false}, {b, Cmp::GT, a, true},
      {b, Cmp::GE, a, true},  {a, Cmp::EQ, a, true},  {a, Cmp::EQ, b, false}, {a, Cmp::LT, c, true},
      {c, Cmp::GT, b, true},  {a, Cmp::LE, bounded(0, 5), false},
  };
  for (const Case &k : cases) EXPECT_EQ(Cstr::compare(k.lhs, k.cmp, k.rhs), k.proven) << int(k.cmp);

  // Equality has three answers: proven equal, proven different, and failure when neither can be
  // shown.
  FailureOr<bool> same = Cstr::areEqual(a, linear({a}, {1})), different = Cstr::areEqual(a, b);
  ASSERT_TRUE(succeeded(same) && succeeded(different));
  EXPECT_TRUE(*same);
  EXPECT_FALSE(*different);
  // Two separate values with the same range may or may not be equal.
  EXPECT_TRUE(failed(Cstr::areEqual(a, bounded(0, 10))));
  EXPECT_EQ(value(Cstr::computeConstantDelta(b, a)), 1);
  // c - a can be anything from 20 - 10 = 10 to 30 - 0 = 30, so there is no single difference. For
  // b and a it is 1 whatever a is.
  EXPECT_FALSE(value(Cstr::computeConstantDelta(c, a)));
}

TEST_F(ValueBoundsTest, AffineMapVariables) {
  Value a = bounded(0, 10), b = bounded(1, 2);
  AffineExpr d0 = getAffineDimExpr(0, &context), d1 = getAffineDimExpr(1, &context);
  auto map = [&](AffineExpr expr, unsigned dims) { return AffineMap::get(dims, 0, {expr}, &context); };
  // The largest value is 10 + 3 * 2 = 16, and in the next check the smallest is 0 - 2 = -2.
  EXPECT_EQ(value(bound(BoundType::UB, Cstr::Variable(map(d0 + d1 * 3, 2), ArrayRef<Value>{a, b}))), 16);
  EXPECT_EQ(value(bound(BoundType::LB, Cstr::Variable(map(d0 - d1, 2), ArrayRef<Value>{a, b}))), -2);
  // At the upper end 10 / 4 rounds down to 2, and with `ceilDiv` below it rounds up to 3.
  EXPECT_EQ(value(bound(BoundType::UB, Cstr::Variable(map(d0.floorDiv(4), 1), ArrayRef<Value>{a}))), 2);
  EXPECT_EQ(value(bound(BoundType::LB, Cstr::Variable(map(d0.floorDiv(4), 1), ArrayRef<Value>{a}))), 0);
  EXPECT_EQ(value(bound(BoundType::UB, Cstr::Variable(map(d0.ceilDiv(4), 1), ArrayRef<Value>{a}))), 3);
  // The range of a is wider than the divisor, so the remainder can take every value from 0 to 3.
  EXPECT_EQ(value(bound(BoundType::UB, Cstr::Variable(map(d0 % 4, 1), ArrayRef<Value>{a}))), 3);
  EXPECT_EQ(value(bound(BoundType::LB, Cstr::Variable(map(d0 % 4, 1), ArrayRef<Value>{a}))), 0);
  // Products of two quantities are not linear: nothing is proven.
  EXPECT_FALSE(value(bound(BoundType::UB, Cstr::Variable(map(d0 * d1, 2), ArrayRef<Value>{a, b}))));
  // Nested variables: (d0 + 1) applied to (2 * a).
  Cstr::Variable twice(map(d0 * 2, 1), ArrayRef<Value>{a});
  // The operand here is another variable and not a value, so the two maps are composed: 2a + 1, at
  // most 21.
  Cstr::Variable nested(map(d0 + 1, 1), ArrayRef<Cstr::Variable>{twice});
  EXPECT_EQ(value(bound(BoundType::UB, nested)), 21);
  // Integer attributes are constants.
  EXPECT_EQ(value(bound(BoundType::EQ, Cstr::Variable(OpFoldResult(index(12))))), 12);
}

TEST_F(ValueBoundsTest, StopConditionKeepsAQuantityFree) {
  Value a = bounded(0, 10);
  Value b = linear({a}, {1}, 5);
  EXPECT_EQ(value(Cstr::computeConstantBound(BoundType::UB, b)), 15);
  // Returning true at a keeps the set from using what is known about a. Then b is just a + 5 with
  // a free, and the upper bound 10 + 5 = 15 of the check above is gone.
  auto stopAtA = [&](Value v, std::optional<int64_t>, Cstr &) { return v == a; };
  EXPECT_FALSE(value(Cstr::computeConstantBound(BoundType::UB, b, stopAtA)));
}

TEST_F(ValueBoundsTest, ContradictoryConstraintsProveNothing) {
  // No number is both at least 5 and at most 4. Every statement about such a value would hold
  // vacuously, so the queries must fail or answer false instead of proving nonsense.
  Value empty = bounded(5, 4);
  EXPECT_FALSE(value(bound(BoundType::LB, empty)));
  EXPECT_FALSE(value(bound(BoundType::EQ, empty)));
  EXPECT_FALSE(Cstr::compare(empty, Cmp::LT, constant(0)));
}

} // namespace
} // namespace zuvo::test
