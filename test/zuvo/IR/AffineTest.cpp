// Affine expressions and maps: simplification, uniquing, queries, strides, and a text form that
// keeps the structure (each printed expression is the one the operators build from the text).

#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace zuvo;

namespace {

// Builds affine expressions with the overloaded operators and compares them by equality, by query
// results and by printed text. The two print helpers turn an expression or a map into a string for
// the text tables. Strided layouts are checked in both directions: strides and an offset are made
// into a map, and the map is then taken apart into the same numbers.
std::string toString(AffineExpr e) {
  std::string text;
  raw_string_ostream os(text);
  os << e;
  return text;
}
std::string toString(AffineMap m) {
  std::string text;
  raw_string_ostream os(text);
  m.print(os);
  return text;
}

class AffineTest : public ::testing::Test {
protected:
  // Expressions are uniqued in this one context, which is why the tests can compare separately
  // built ones with EXPECT_EQ.
  AffineExpr d(unsigned i) { return getAffineDimExpr(i, &context); }
  AffineExpr s(unsigned i) { return getAffineSymbolExpr(i, &context); }
  AffineExpr c(int64_t v) { return getAffineConstantExpr(v, &context); }
  ZUVOContext context;
};

TEST_F(AffineTest, SimplificationAndUniquing) {
  EXPECT_EQ(d(0) + 0, d(0));
  EXPECT_EQ(d(0) * 1, d(0));
  EXPECT_EQ(d(0) * 0, c(0));
  EXPECT_EQ(c(2) + c(3), c(5));
  EXPECT_EQ(c(7).floorDiv(2), c(3));
  // Floor division rounds towards negative infinity: -7 / 2 is -3.5, giving -4, while the ceiling
  // gives -3. The remainder follows the floor: -7 - 3 * (-3) is 2.
  EXPECT_EQ(c(-7).floorDiv(2), c(-4));
  EXPECT_EQ(c(-7).ceilDiv(2), c(-3));
  EXPECT_EQ(c(-7) % 3, c(2));
  EXPECT_EQ(d(0) % 1, c(0));
  EXPECT_EQ((d(0) + 2) + 3, d(0) + 5);
  EXPECT_EQ((d(0) * 2) * 3, d(0) * 6);
  EXPECT_EQ(3 + d(0), d(0) + 3) << "constants go to the right";
  EXPECT_EQ(d(0) + s(0), d(0) + s(0));
  // Only constants are moved to the right. A dimension and a symbol keep the order they were
  // written in, so these are two different expressions.
  EXPECT_NE(d(0) + s(0), s(0) + d(0));
  EXPECT_TRUE(d(1) == d(1));
  EXPECT_TRUE(c(4) == 4);
  EXPECT_FALSE(d(0) == 0);
  // Division by zero and overflow stay unfolded rather than misbehave.
  EXPECT_TRUE(isa<AffineBinaryOpExpr>(c(1).floorDiv(c(0))));
  EXPECT_TRUE(isa<AffineBinaryOpExpr>(c(std::numeric_limits<int64_t>::max()) + 1));
}

TEST_F(AffineTest, Queries) {
  // Uses d0 and s1 but not d1 or s0, so the position queries below have both a yes and a no case.
  AffineExpr e = d(0) * 4 + s(1);
  EXPECT_TRUE(e.isPureAffine());
  // A product of two dimensions isn't affine, and neither is a division by a symbol in the pure
  // sense.
  EXPECT_FALSE((d(0) * d(1)).isPureAffine());
  EXPECT_FALSE(d(0).floorDiv(s(0)).isPureAffine());
  EXPECT_TRUE(e.isFunctionOfDim(0));
  EXPECT_FALSE(e.isFunctionOfDim(1));
  EXPECT_TRUE(e.isFunctionOfSymbol(1));
  EXPECT_TRUE((s(0) + 3).isSymbolicOrConstant());
  EXPECT_FALSE(e.isSymbolicOrConstant());
  std::vector<AffineExpr> dims = {c(2)}, symbols = {c(0), c(5)};
  // With d0 = 2 and s1 = 5 the result is 2 * 4 + 5 = 13. The entry for s0 only fills its position,
  // since e doesn't use it.
  EXPECT_EQ(e.replaceDimsAndSymbols(dims, symbols), c(13));
  EXPECT_EQ(cast<AffineBinaryOpExpr>(e).getRHS(), s(1));
  EXPECT_EQ(cast<AffineDimExpr>(d(3)).getPosition(), 3u);
  EXPECT_EQ(e.getContext(), &context);
}

TEST_F(AffineTest, ExpressionText) {
  // Operators group to the left when read, so a right-nested sum needs its parentheses: without
  // them d0 + d1 + d2 would build another tree. A left-nested chain such as the double floordiv
  // needs none. Negation alone prints as a product with -1.
  std::vector<std::pair<AffineExpr, std::string>> cases = {
      {d(0) + s(0), "d0 + s0"},
      {d(0) - 1, "d0 - 1"},
      {d(0) - d(1), "d0 - d1"},
      {d(0) * 2 + d(1), "d0 * 2 + d1"},
      {(d(0) + d(1)) * 2, "(d0 + d1) * 2"},
      {d(0) + (d(1) + d(2)), "d0 + (d1 + d2)"},
      {d(0) * (d(1) * d(2)), "d0 * (d1 * d2)"},
      {d(0).floorDiv(4), "d0 floordiv 4"},
      {d(0).ceilDiv(s(0)), "d0 ceildiv s0"},
      {d(0) % 8, "d0 mod 8"},
      {d(0) - (d(1) + d(2)), "d0 - (d1 + d2)"},
      {-d(0), "d0 * -1"},
      {c(-5), "-5"},
      {d(0).floorDiv(2).floorDiv(3), "d0 floordiv 2 floordiv 3"},
  };
  for (auto &[expr, expected] : cases) EXPECT_EQ(toString(expr), expected);
}

TEST_F(AffineTest, Maps) {
  AffineMap identity = AffineMap::getMultiDimIdentityMap(2, &context);
  EXPECT_TRUE(identity.isIdentity());
  EXPECT_EQ(identity, AffineMap::getMultiDimIdentityMap(2, &context));
  EXPECT_EQ(identity.getNumDims(), 2u);
  EXPECT_EQ(identity.getNumSymbols(), 0u);
  EXPECT_EQ(identity.getNumResults(), 2u);
  EXPECT_EQ(toString(identity), "(d0, d1) -> (d0, d1)");

  // The results are dimensions only, but in the wrong order for an identity.
  std::vector<AffineExpr> swapped = {d(1), d(0)};
  AffineMap permutation = AffineMap::get(2, 0, swapped, &context);
  EXPECT_FALSE(permutation.isIdentity());
  std::vector<AffineExpr> withSymbol = {d(0) + s(0)};
  AffineMap map = AffineMap::get(1, 1, withSymbol, &context);
  EXPECT_EQ(toString(map), "(d0)[s0] -> (d0 + s0)");
  EXPECT_EQ(toString(AffineMap::get(&context)), "() -> ()");
  EXPECT_TRUE(AffineMap::getConstantMap(4, &context).isSingleConstant());
  EXPECT_EQ(AffineMap::getConstantMap(4, &context).getSingleConstantResult(), 4);
  EXPECT_TRUE(AffineMap::getMultiDimIdentityMap(0, &context).isIdentity());
  EXPECT_TRUE(AffineMap::get(&context).isEmpty());
}

TEST_F(AffineTest, StridedMapsRoundTripThroughStrides) {
  const int64_t dyn = ShapedType::kDynamic;
  struct Case {
    std::vector<int64_t> strides;
    int64_t offset;
    std::string text;
    unsigned symbols;
  };
  // The texts fit a sum that starts with the offset and adds one term per dimension. A dynamic
  // offset takes s0 and pushes the dynamic stride to s1; with the static offset 2, the stride
  // itself gets s0. In that row 2 + d0 * 8 becomes d0 * 8 + 2, because constants go to the right,
  // before d1 * s0 is added.
  std::vector<Case> cases = {
      {{4, 1}, 0, "(d0, d1) -> (d0 * 4 + d1)", 0},
      {{dyn, 1}, dyn, "(d0, d1)[s0, s1] -> (s0 + d0 * s1 + d1)", 2},
      {{1}, 3, "(d0) -> (d0 + 3)", 0},
      {{8, dyn}, 2, "(d0, d1)[s0] -> (d0 * 8 + 2 + d1 * s0)", 1},
  };
  for (const Case &c : cases) {
    AffineMap map = makeStridedLinearLayoutMap(c.strides, c.offset, &context);
    EXPECT_EQ(toString(map), c.text);
    EXPECT_EQ(map.getNumSymbols(), c.symbols);
    SmallVector<int64_t, 4> strides;
    int64_t offset = 0;
    ASSERT_TRUE(succeeded(getStridesAndOffset(map, strides, offset))) << c.text;
    EXPECT_EQ(std::vector<int64_t>(strides.begin(), strides.end()), c.strides) << c.text;
    EXPECT_EQ(offset, c.offset) << c.text;
  }
  SmallVector<int64_t, 4> strides;
  int64_t offset;
  // The factor of d0 is another dimension, so no constant or symbol can be its stride.
  std::vector<AffineExpr> nonLinear = {d(0) * d(1)};
  EXPECT_TRUE(failed(getStridesAndOffset(AffineMap::get(2, 0, nonLinear, &context), strides, offset)));
  EXPECT_TRUE(failed(getStridesAndOffset(AffineMap::getMultiDimIdentityMap(2, &context), strides, offset)))
      << "two results are not a linear layout";
}

} // namespace
