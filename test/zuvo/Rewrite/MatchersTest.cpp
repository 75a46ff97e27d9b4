// Constant and operation matchers.

#include "RewriteTestSupport.h"

#include "zuvo/IR/Matchers.h"

namespace zuvo::testrewrite {
namespace {

class MatchersTest : public RewriteTestBase {
protected:
  // The attribute and the result type are passed on as given, even when they do not fit together;
  // the table below needs such pairs, for example an integer attribute on a float result.
  ConstantOp constantOf(Attribute value, Type type) {
    return builder.create<ConstantOp>(loc, TypeRange{type}, ValueRange{},
                                      ArrayRef<NamedAttribute>{builder.getNamedAttr("value", value)});
  }
};

TEST_F(MatchersTest, ConstantIntegersByResultTypeAndAttribute) {
  Type i32 = this->i32();
  Type vector = VectorType::get({4}, i32);
  Type tensor = RankedTensorType::get({2, 2}, i32);
  Type f32 = builder.getF32Type();
  Attribute seven = builder.getIntegerAttr(i32, 7);
  // One element given for the whole shape makes a splat. `mixed` lists four elements, one of them
  // different, so there is no single integer to bind.
  Attribute splat = DenseElementsAttr::get(cast<ShapedType>(vector), {seven});
  Attribute mixed = DenseElementsAttr::get(cast<ShapedType>(tensor), {seven, builder.getIntegerAttr(i32, 1),
                                                                      seven, seven});

  struct Case {
    const char *what;
    Attribute value;
    Type type;
    bool matches;
  } cases[] = {
      {"integer attribute, integer result", seven, i32, true},
      {"index attribute, index result", builder.getIndexAttr(7), index(), true},
      {"splat on a vector result", splat, vector, true},
      {"splat on a ranked tensor result", DenseElementsAttr::get(cast<ShapedType>(tensor), {seven}), tensor, true},
      {"non-splat elements", mixed, tensor, false},
      {"integer attribute on a float result", seven, f32, false},
      {"float attribute", builder.getFloatAttr(f32, 7.0), i32, false},
      {"string attribute", builder.getStringAttr("7"), i32, false},
  };
  for (const Case &c : cases) {
    ConstantOp op = constantOf(c.value, c.type);
    APInt value;
    EXPECT_EQ(matchPattern(op->getResult(0), m_ConstantInt(&value)), c.matches) << c.what;
    // The bound value is read only after a match, since a failed match need not set it.
    if (c.matches) {
      EXPECT_EQ(value.getZExtValue(), 7u) << c.what;
    }
    // Every one of them is a constant of some attribute.
    EXPECT_TRUE(matchPattern(op->getResult(0), m_Constant())) << c.what;
  }
}

TEST_F(MatchersTest, ValuesAtTheirOwnWidth) {
  // The value keeps the attribute's width; a wide constant is not cut.
  Type i128 = builder.getIntegerType(128);
  // 1 shifted left by 100 needs 101 bits, so passing it through 64 bits would lose it.
  APInt wide = APInt(128, 1).shl(100);
  ConstantOp op = constantOf(builder.getIntegerAttr(i128, wide), i128);
  APInt value;
  ASSERT_TRUE(matchPattern(op->getResult(0), m_ConstantInt(&value)));
  EXPECT_EQ(value.getBitWidth(), 128u);
  EXPECT_EQ(value.getActiveBits(), 101u);

  ConstantOp minusOne = constantOf(builder.getIntegerAttr(i32(), -1), i32());
  // The same `APInt` is bound again, and its width goes from 128 to 32 along with the attribute.
  ASSERT_TRUE(matchPattern(minusOne->getResult(0), m_ConstantInt(&value)));
  EXPECT_EQ(value.getBitWidth(), 32u);
  EXPECT_TRUE(value.isAllOnes());
}

TEST_F(MatchersTest, NonConstants) {
  // Not constant-like although it folds to an attribute.
  NameOp named = name("n");
  EXPECT_FALSE(matchPattern(named->getResult(0), m_Constant()));
  // A value nothing is known about, and a block argument.
  EXPECT_FALSE(matchPattern(opaque(), m_ConstantInt()));
  RegionOp holder = region();
  Block *block = builder.createBlock(&holder->getRegion(0), holder->getRegion(0).end(), TypeRange{i32()}, {loc});
  // A block argument has no defining operation that could be a constant.
  EXPECT_FALSE(matchPattern(block->getArgument(0), m_Constant()));
  // A null value is a plain mismatch, so callers need not check first. The cast in the next check
  // gives the null pointer the type `Operation *`, which selects the operation form.
  EXPECT_FALSE(matchPattern(Value(), m_Constant()));
  EXPECT_FALSE(matchPattern(static_cast<Operation *>(nullptr), m_Constant()));
}

TEST_F(MatchersTest, TypedConstantBinding) {
  ConstantOp op = constant(5);
  // The class of the bound variable is also the filter: an `IntegerAttr` accepts this constant,
  // while the `StringAttr` below rejects it.
  IntegerAttr bound;
  ASSERT_TRUE(matchPattern(op->getResult(0), m_Constant(&bound)));
  EXPECT_EQ(bound.getInt(), 5);
  // Another attribute class does not match.
  StringAttr text;
  EXPECT_FALSE(matchPattern(op->getResult(0), m_Constant(&text)));
}

TEST_F(MatchersTest, ValuePredicates) {
  // -1 is both non-zero and all ones, while 1 is non-zero but has a single bit set, so the
  // predicates overlap without being the same.
  struct Case {
    int64_t value;
    bool zero, one, nonZero, allOnes;
  } cases[] = {
      {0, true, false, false, false},
      {1, false, true, true, false},
      {-1, false, false, true, true},
      {42, false, false, true, false},
  };
  for (const Case &c : cases) {
    Value v = constant(c.value);
    EXPECT_EQ(matchPattern(v, m_Zero()), c.zero) << c.value;
    EXPECT_EQ(matchPattern(v, m_One()), c.one) << c.value;
    EXPECT_EQ(matchPattern(v, m_NonZero()), c.nonZero) << c.value;
    EXPECT_EQ(matchPattern(v, m_AllOnes()), c.allOnes) << c.value;
  }
  // Predicates on attributes directly.
  EXPECT_TRUE(matchPattern(builder.getIntegerAttr(i32(), 0), m_Zero()));
  // The text "0" is not an integer, so it does not count as zero.
  EXPECT_FALSE(matchPattern(builder.getStringAttr("0"), m_Zero()));
}

TEST_F(MatchersTest, OperationsWithOperandMatchers) {
  Value x = opaque();
  Value zero = constant(0);
  AddOp sum = add(x, zero);
  Value bound;
  // Without operand matchers the operands are not looked at, so an addition with two operands
  // matches.
  EXPECT_TRUE(matchPattern(sum.getOperation(), m_Op<AddOp>()));
  // `m_Any` accepts every operand and stores it in `bound`; `m_Val` below accepts just the one
  // given value.
  EXPECT_TRUE(matchPattern(sum->getResult(0), m_Op<AddOp>(m_Any(&bound), m_Zero())));
  EXPECT_EQ(bound, x);
  EXPECT_TRUE(matchPattern(sum->getResult(0), m_Op<AddOp>(m_Val(x), m_Constant())));
  // Operand matchers go by position. The zero is operand 1, and the operands are not tried in
  // swapped order.
  EXPECT_FALSE(matchPattern(sum->getResult(0), m_Op<AddOp>(m_Zero(), m_Any())));
  // One matcher against two operands fails: once matchers are given, their number must equal the
  // number of operands.
  EXPECT_FALSE(matchPattern(sum->getResult(0), m_Op<AddOp>(m_Any())));
  EXPECT_FALSE(matchPattern(sum->getResult(0), m_Op<PureOp>()));
  // Nested.
  AddOp outer = add(sum, x);
  // The inner matcher is applied to the operation that defines operand 0, so a whole tree can be
  // matched at once.
  EXPECT_TRUE(matchPattern(outer->getResult(0), m_Op<AddOp>(m_Op<AddOp>(m_Any(), m_Zero()), m_Val(x))));
}

} // namespace
} // namespace zuvo::testrewrite
