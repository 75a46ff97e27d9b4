// The arith operations built in memory: constant folding at several widths, algebraic
// identities, speculation of divisions and the inferred integer ranges.

#include "zuvo/Dialect/Arith/IR/ArithOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Interfaces/InferTypeOpInterface.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/Interfaces/SpeculationInterfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace zuvo::arith {
namespace {

// Checks the arith operations by building them in memory and asking them directly for folds,
// inferred types, speculatability and integer ranges, without running a pass. The fixture owns one
// context with the arith dialect loaded and one module, and helpers append operations and block
// arguments to that module's body. Most tests walk a table of cases: they create the operation by
// name, hand its hook the constants or ranges to assume, and compare the answer with the table.
// The hooks work from what they are handed, so an operand can be an opaque block argument and
// still be treated as a known constant.
class ArithTest : public ::testing::Test {
protected:
  // The builder and the location are both made from the context. The dialect is loaded before a
  // test creates operations, and the insertion point at the end of the module body is where the
  // helpers and the typed builders put theirs.
  ArithTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    context.loadDialect<ArithDialect>();
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module.getBody());
  }
  // The module is a plain handle that does not free its operation, so it is erased here. This body
  // runs before the members are destroyed, while the context that the operations refer to still
  // exists.
  ~ArithTest() override { module->erase(); }

  Type intType(unsigned width) { return builder.getIntegerType(width); }
  // The bits are a pattern of the given width, not a signed number: -1 at width 8 is written 0xFF.
  IntegerAttr intAttr(unsigned width, uint64_t bits) { return IntegerAttr::get(intType(width), APInt(width, bits)); }
  // The attribute must carry a type, because the cast requires a TypedAttr and the constant takes
  // its result type from it.
  Value constant(Attribute value) { return ConstantOp::create(builder, loc, cast<TypedAttr>(value)); }
  /// A value of `type` nothing is known about: an argument of the module body.
  Value opaque(Type type) { return module.getBody()->addArgument(type, loc); }

  /// Creates the operation `name` on `operands` with a result of `resultType`.
  Operation *create(StringRef name, ValueRange operands, Type resultType) {
    // Going through the operation's name lets a table choose the operation with a string. The
    // result type is taken as given and not inferred, so a case can also build an operation whose
    // result type is wrong.
    OperationState state(loc, name);
    state.addOperands(operands);
    state.addTypes(resultType);
    return builder.create(state);
  }

  /// The single fold result of `op` with `operands` as the known constant operands.
  std::optional<OpFoldResult> fold(Operation *op, ArrayRef<Attribute> operands) {
    SmallVector<OpFoldResult, 1> results;
    // No value stands for a failed fold and also for a success that lists no single result, so
    // callers see both as "does not fold".
    if (failed(op->fold(operands, results)) || results.size() != 1) return std::nullopt;
    return results.front();
  }

  // The context is declared first because members are constructed in declaration order and the
  // builder and location need it. Destruction runs in reverse, so the context goes last.
  ZUVOContext context;
  OpBuilder builder;
  Location loc;
  ModuleOp module;
};

// Operands and result are bit patterns of `width` bits, for signed operations too: the i8 operand
// 0xF9 of a signed division is -7.
struct BinaryFoldCase {
  const char *op;
  unsigned width;
  uint64_t lhs, rhs;
  std::optional<uint64_t> expected; // no value: the operation does not fold
};

TEST_F(ArithTest, IntegerOperationsFoldConstantsWithWrappingSemantics) {
  const uint64_t max64 = ~uint64_t(0);
  // Results wrap at the width: 200 + 100 is 300, which leaves 44 in i8. Signed division rounds
  // toward zero, so 0xF9 / 2 is -7 / 2 = -3, or 0xFD. Cases without a defined result must stay
  // unfolded: division by zero, a shift by the full width or more, and signed overflow such as
  // -128 / -1 in i8. The i1 division 1 / 1 belongs to the last group: it is -1 / -1, and i1 cannot
  // hold +1 as a signed value.
  const BinaryFoldCase cases[] = {
      {"arith.addi", 1, 1, 1, 0},          {"arith.addi", 8, 200, 100, 44},
      {"arith.addi", 32, 0xFFFFFFFF, 1, 0}, {"arith.addi", 64, max64, 2, 1},
      {"arith.subi", 1, 0, 1, 1},          {"arith.subi", 8, 0, 1, 255},
      {"arith.subi", 32, 5, 7, 0xFFFFFFFE}, {"arith.subi", 64, 0, 1, max64},
      {"arith.muli", 1, 1, 0, 0},          {"arith.muli", 8, 3, 0x55, 0xFF},          {"arith.muli", 8, 16, 16, 0},
      {"arith.muli", 32, 0x10000, 0x10001, 0x10000}, {"arith.muli", 64, uint64_t(1) << 63, 2, 0},
      {"arith.divui", 8, 255, 2, 127},     {"arith.divui", 64, max64, max64, 1},
      {"arith.divui", 8, 7, 0, std::nullopt}, {"arith.divui", 1, 1, 0, std::nullopt},
      {"arith.divsi", 8, 0xF9, 2, 0xFD},   {"arith.divsi", 32, 0xFFFFFFF8, 2, 0xFFFFFFFC},
      {"arith.divsi", 8, 0x80, 0xFF, std::nullopt}, {"arith.divsi", 64, uint64_t(1) << 63, max64, std::nullopt},
      {"arith.divsi", 32, 9, 0, std::nullopt}, {"arith.divsi", 1, 1, 1, std::nullopt},
      {"arith.remui", 8, 255, 10, 5},      {"arith.remui", 64, max64, 10, 5},
      {"arith.remui", 32, 3, 0, std::nullopt},
      {"arith.andi", 8, 0xF0, 0x3C, 0x30}, {"arith.ori", 8, 0xF0, 0x3C, 0xFC},
      {"arith.xori", 8, 0xF0, 0x3C, 0xCC}, {"arith.xori", 1, 1, 1, 0},
      {"arith.andi", 64, max64, 0x1234, 0x1234},
      {"arith.shli", 8, 1, 7, 128},        {"arith.shli", 8, 1, 8, std::nullopt},
      {"arith.shli", 64, 1, 63, uint64_t(1) << 63}, {"arith.shli", 32, 3, 31, 0x80000000},
      {"arith.shrui", 8, 0x80, 7, 1},      {"arith.shrui", 32, 0x80000000, 32, std::nullopt},
      {"arith.shrsi", 8, 0x80, 7, 0xFF},   {"arith.shrsi", 64, uint64_t(1) << 63, 63, max64},
      {"arith.shrsi", 1, 1, 1, std::nullopt},
  };
  for (const BinaryFoldCase &c : cases) {
    SCOPED_TRACE(std::string(c.op) + " i" + std::to_string(c.width) + " " + std::to_string(c.lhs) + ", " +
                 std::to_string(c.rhs));
    IntegerAttr lhs = intAttr(c.width, c.lhs), rhs = intAttr(c.width, c.rhs);
    Operation *op = create(c.op, {constant(lhs), constant(rhs)}, intType(c.width));
    // The constants are passed as attributes as well as operands, since the fold hook reads known
    // values from this list.
    std::optional<OpFoldResult> result = fold(op, {lhs, rhs});
    if (!c.expected) {
      EXPECT_FALSE(result.has_value());
      continue;
    }
    ASSERT_TRUE(result.has_value());
    // A fold may return an existing value instead of an attribute. The attribute is then null, and
    // the assertion below stops before it is used.
    auto attr = dyn_cast_or_null<IntegerAttr>(result->dyn_cast<Attribute>());
    ASSERT_TRUE(attr);
    EXPECT_EQ(attr.getType(), intType(c.width));
    // APInt equality needs equal widths, so the expected number is built at the width of the case.
    EXPECT_EQ(attr.getValue(), APInt(c.width, *c.expected));
  }
}

// The left operand is a block argument with no known value, so these folds can succeed only
// through an algebraic identity, not by computing on two constants.
TEST_F(ArithTest, IdentitiesFoldToAnOperandOrAConstant) {
  Type i32 = intType(32);
  Value x = opaque(i32);
  IntegerAttr zero = intAttr(32, 0), one = intAttr(32, 1), ones = intAttr(32, 0xFFFFFFFF);
  struct Case {
    const char *op;
    Attribute rhs;      // the constant right operand, or none for `x op x`
    bool foldsToLhs;    // otherwise to the constant `expected`
    // Read only when `foldsToLhs` is false; the rows that fold to the operand leave it at 0.
    uint64_t expected;
  };
  // An empty attribute selects the form with the same value on both sides: `x - x` and `x ^ x`
  // give 0, while `x & x` and `x | x` give x. The remainder by 1 is the constant 0, whereas
  // division by 1 gives x back.
  const Case cases[] = {
      {"arith.addi", zero, true, 0},  {"arith.subi", zero, true, 0},  {"arith.subi", {}, false, 0},
      {"arith.muli", one, true, 0},   {"arith.muli", zero, false, 0}, {"arith.divui", one, true, 0},
      {"arith.divsi", one, true, 0},  {"arith.remui", one, false, 0}, {"arith.andi", ones, true, 0},
      {"arith.andi", zero, false, 0}, {"arith.andi", {}, true, 0},    {"arith.ori", zero, true, 0},
      {"arith.ori", ones, false, 0xFFFFFFFF}, {"arith.ori", {}, true, 0}, {"arith.xori", zero, true, 0},
      {"arith.xori", {}, false, 0},   {"arith.shli", zero, true, 0},  {"arith.shrui", zero, true, 0},
      {"arith.shrsi", zero, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.op) + (c.rhs ? " with a constant" : " of x and x"));
    Value rhs = c.rhs ? constant(c.rhs) : x;
    Operation *op = create(c.op, {x, rhs}, i32);
    // The null attribute says the left operand is unknown. For `x op x` the right one is null too,
    // so the fold has to notice that both operands are the same value.
    std::optional<OpFoldResult> result = fold(op, {Attribute(), c.rhs});
    ASSERT_TRUE(result.has_value());
    if (c.foldsToLhs) {
      EXPECT_EQ(result->dyn_cast<Value>(), x);
      continue;
    }
    auto attr = dyn_cast_or_null<IntegerAttr>(result->dyn_cast<Attribute>());
    ASSERT_TRUE(attr);
    EXPECT_EQ(attr.getValue(), APInt(32, c.expected));
  }
  // Nothing is known about `x + y`.
  Operation *sum = create("arith.addi", {x, opaque(i32)}, i32);
  EXPECT_FALSE(fold(sum, {Attribute(), Attribute()}).has_value());
}

TEST_F(ArithTest, ComparisonsFoldByTheirPredicate) {
  struct Case {
    CmpIPredicate predicate;
    uint64_t lhs, rhs; // i8 bit patterns
    bool expected;
  };
  // The same bits order differently by signedness: 0xFF is -1 for slt, so it is less than 1, but
  // 255 for ult, so it is not. Likewise 0x80 against 0x7F is -128 against 127 for sge and 128
  // against 127 for ugt.
  const Case cases[] = {
      {CmpIPredicate::eq, 3, 3, true},     {CmpIPredicate::ne, 3, 3, false},
      {CmpIPredicate::slt, 0xFF, 1, true}, {CmpIPredicate::ult, 0xFF, 1, false},
      {CmpIPredicate::sle, 0x80, 0x80, true}, {CmpIPredicate::sgt, 1, 0xFF, true},
      {CmpIPredicate::sge, 0x80, 0x7F, false}, {CmpIPredicate::ule, 0x80, 0x7F, false},
      {CmpIPredicate::ugt, 0x80, 0x7F, true}, {CmpIPredicate::uge, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(stringifyCmpIPredicate(c.predicate).str() + " " + std::to_string(c.lhs) + ", " + std::to_string(c.rhs));
    IntegerAttr lhs = intAttr(8, c.lhs), rhs = intAttr(8, c.rhs);
    CmpIOp op = CmpIOp::create(builder, loc, c.predicate, constant(lhs), constant(rhs));
    EXPECT_EQ(op->getResult(0).getType(), intType(1));
    std::optional<OpFoldResult> result = fold(op, {lhs, rhs});
    ASSERT_TRUE(result.has_value());
    auto attr = dyn_cast_or_null<IntegerAttr>(result->dyn_cast<Attribute>());
    ASSERT_TRUE(attr);
    // The outcome is an i1 constant, so true is the one-bit pattern 1, which would read as -1 if
    // sign-extended.
    EXPECT_EQ(attr.getValue(), APInt(1, c.expected ? 1 : 0));
  }
  // `x <p> x` is decided by whether the predicate is reflexive.
  Value x = opaque(intType(8));
  for (auto [predicate, expected] : {std::pair{CmpIPredicate::sle, 1}, {CmpIPredicate::ult, 0}, {CmpIPredicate::eq, 1}}) {
    std::optional<OpFoldResult> result = fold(CmpIOp::create(builder, loc, predicate, x, x), {Attribute(), Attribute()});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(cast<IntegerAttr>(result->dyn_cast<Attribute>()).getValue(), APInt(1, expected));
  }
}

TEST_F(ArithTest, SelectAndIndexCastFold) {
  Type i32 = intType(32);
  Value a = opaque(i32), b = opaque(i32), condition = opaque(intType(1));
  SelectOp select = SelectOp::create(builder, loc, condition, a, b);
  // The condition operand is a block argument; the fold picks an arm from the attribute passed for
  // it. One select therefore serves three assumptions: true, false and unknown.
  EXPECT_EQ(fold(select, {intAttr(1, 1), Attribute(), Attribute()})->dyn_cast<Value>(), a);
  EXPECT_EQ(fold(select, {intAttr(1, 0), Attribute(), Attribute()})->dyn_cast<Value>(), b);
  EXPECT_FALSE(fold(select, {Attribute(), Attribute(), Attribute()}).has_value());
  // With the same value in both arms the condition does not matter, so this folds although nothing
  // is known.
  EXPECT_EQ(fold(SelectOp::create(builder, loc, condition, a, a), {Attribute(), Attribute(), Attribute()})->dyn_cast<Value>(), a);

  // To index sign-extends, from index truncates.
  IntegerAttr minusOne = intAttr(8, 0xFF);
  IndexCastOp widen = IndexCastOp::create(builder, loc, builder.getIndexType(), constant(minusOne));
  auto widened = cast<IntegerAttr>(fold(widen, {minusOne})->dyn_cast<Attribute>());
  EXPECT_EQ(widened.getType(), builder.getIndexType());
  // Reading the result as signed tells the two extensions apart: zero extension of 0xFF would give
  // 255 here instead of -1.
  EXPECT_EQ(widened.getValue().getSExtValue(), -1);
  // 0x1FF has a bit set above the low eight, so the narrowing below really drops something: 511
  // becomes 0xFF.
  IntegerAttr big = builder.getIndexAttr(0x1FF);
  IndexCastOp narrow = IndexCastOp::create(builder, loc, intType(8), constant(big));
  EXPECT_EQ(cast<IntegerAttr>(fold(narrow, {big})->dyn_cast<Attribute>()).getValue(), APInt(8, 0xFF));
}

TEST_F(ArithTest, FloatOperationsFoldConstants) {
  Type f32 = builder.getF32Type();
  FloatAttr two = FloatAttr::get(f32, 2.0), three = FloatAttr::get(f32, 3.0);
  FloatAttr negZero = FloatAttr::get(f32, -0.0), posZero = FloatAttr::get(f32, 0.0);
  // The lambda dereferences the fold result without testing it, so it is meant for operand pairs
  // that do fold to a float constant. The inputs and results used here are exact in f32, which
  // makes comparing doubles with equality valid.
  auto folded = [&](StringRef name, FloatAttr lhs, FloatAttr rhs) {
    Operation *op = create(name, {constant(lhs), constant(rhs)}, f32);
    return cast<FloatAttr>(fold(op, {lhs, rhs})->dyn_cast<Attribute>()).getValue().convertToDouble();
  };
  EXPECT_EQ(folded("arith.addf", two, three), 5.0);
  EXPECT_EQ(folded("arith.mulf", two, three), 6.0);
  EXPECT_EQ(folded("arith.maximumf", two, three), 3.0);
  EXPECT_EQ(folded("arith.minimumf", two, three), 2.0);
  // Negative and positive zero compare equal, so the sign bit is tested instead. In both checks
  // the expected zero is the second operand, so a fold that simply kept the first operand on a tie
  // would fail.
  EXPECT_FALSE(std::signbit(folded("arith.maximumf", negZero, posZero)));
  EXPECT_TRUE(std::signbit(folded("arith.minimumf", posZero, negZero)));
}

TEST_F(ArithTest, ConstantsAndTheirBuilders) {
  ConstantOp index = ConstantIndexOp::create(builder, loc, 4);
  EXPECT_EQ(index->getResult(0).getType(), builder.getIndexType());
  EXPECT_EQ(cast<IntegerAttr>(index.getValueAttr()).getInt(), 4);
  ConstantOp i16 = ConstantIntOp::create(builder, loc, -2, 16);
  EXPECT_EQ(i16->getResult(0).getType(), intType(16));
  // A constant folds to its own value attribute, and the comparison is with that very attribute,
  // not just with its number.
  EXPECT_EQ(fold(i16, {Attribute()})->dyn_cast<Attribute>(), i16.getValueAttr());
  EXPECT_TRUE(i16->hasTrait<OpTrait::ConstantLike>());

  // The dialect materializes integer and float constants of their own type only.
  auto *dialect = context.getLoadedDialect<ArithDialect>();
  Operation *made = dialect->materializeConstant(builder, intAttr(8, 7), intType(8), loc);
  ASSERT_TRUE(made);
  EXPECT_TRUE(isa<ConstantOp>(made));
  // A null result reports that no constant was made: first because an i8 value is asked for as
  // i16, then because a string is not a numeric constant.
  EXPECT_EQ(dialect->materializeConstant(builder, intAttr(8, 7), intType(16), loc), nullptr);
  EXPECT_EQ(dialect->materializeConstant(builder, builder.getStringAttr("x"), intType(8), loc), nullptr);
}

/// Whether the full inference of `op` succeeds and gives exactly its result types.
bool inferenceGivesResultTypes(Operation *op) {
  // A false answer covers three cases: the operation lacks the interface, the inference fails, or
  // it succeeds with other types.
  auto inferring = dyn_cast<InferTypeOpInterface>(op);
  SmallVector<Type, 2> inferred;
  if (!inferring || failed(inferring.inferReturnTypes(op->getContext(), op->getLoc(), op->getOperands(),
                                                      op->getDiscardableAttrDictionary(),
                                                      op->getPropertiesStorage(), op->getRegions(), inferred)))
    return false;
  // The lists are compared as a whole, so a differing number of results is a mismatch too.
  return TypeRange(inferred) == op->getResultTypes();
}

// Wraps the static test of each operation class in a free function of one signature, so that the
// table can hold a pointer to it.
template <typename OpT> bool hasInferredResultTypes(Operation *op) { return OpT::hasInferredResultTypes(op); }

TEST_F(ArithTest, InPlaceResultTypeTestsAgreeWithInference) {
  // The verifier trusts the in-place test when it answers true and runs the full inference
  // otherwise: a true answer must mean the full inference gives the result types.
  Type i1 = intType(1), i32 = intType(32), i64 = intType(64), f32 = builder.getF32Type();
  Type v4i32 = VectorType::get({4}, i32), v4i1 = VectorType::get({4}, i1);
  struct Case {
    const char *name;
    bool (*inPlace)(Operation *);
    SmallVector<Type, 3> operands;
    Type result;
    bool inPlaceAnswer; // what the test answers: true for the common forms
    bool inferred;      // whether the full inference gives the result type
  };
  // The two answers may differ in one direction. The vector comparison yielding v4i1 is false in
  // place but true in full, which costs just the slower check; a row with true in place and false
  // in full would break the verifier's assumption.
  const Case cases[] = {
      {"arith.addi", &hasInferredResultTypes<AddIOp>, {i32, i32}, i32, true, true},
      {"arith.addi", &hasInferredResultTypes<AddIOp>, {i32, i32}, i64, false, false},
      {"arith.shrsi", &hasInferredResultTypes<ShRSIOp>, {v4i32, v4i32}, v4i32, true, true},
      {"arith.addf", &hasInferredResultTypes<AddFOp>, {f32, f32}, f32, true, true},
      {"arith.addf", &hasInferredResultTypes<AddFOp>, {f32, f32}, i32, false, false},
      {"arith.cmpi", &hasInferredResultTypes<CmpIOp>, {i32, i32}, i1, true, true},
      {"arith.cmpi", &hasInferredResultTypes<CmpIOp>, {i32, i32}, i32, false, false},
      // A vector comparison is left to the full inference.
      {"arith.cmpi", &hasInferredResultTypes<CmpIOp>, {v4i32, v4i32}, v4i1, false, true},
      {"arith.cmpi", &hasInferredResultTypes<CmpIOp>, {v4i32, v4i32}, i1, false, false},
      {"arith.select", &hasInferredResultTypes<SelectOp>, {i1, i64, i64}, i64, true, true},
      {"arith.select", &hasInferredResultTypes<SelectOp>, {i1, i64, i64}, i1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name));
    SmallVector<Value, 3> operands;
    // Fresh block arguments supply operands of exactly the listed types.
    for (Type type : c.operands) operands.push_back(opaque(type));
    Operation *op = create(c.name, operands, c.result);
    EXPECT_EQ(c.inPlace(op), c.inPlaceAnswer);
    EXPECT_EQ(inferenceGivesResultTypes(op), c.inferred);
    // Some cases carry a result type that inference rejects, so the operation is removed before
    // the next one is built.
    op->erase();
  }

  // A constant's result has the type of its value.
  for (Type result : {i32, i64}) {
    // The constant is assembled by hand because the typed builder takes the result type from the
    // value. Here the value stays i32 while the result is i32 or i64, and the i64 form must be
    // refused by both tests.
    OperationState state(loc, ConstantOp::getOperationName());
    state.getOrAddProperties<ConstantOp::Properties>().value = intAttr(32, 5);
    state.addTypes(result);
    Operation *op = builder.create(state);
    EXPECT_EQ(ConstantOp::hasInferredResultTypes(op), result == i32);
    EXPECT_EQ(inferenceGivesResultTypes(op), result == i32);
    op->erase();
  }
}

TEST_F(ArithTest, DivisionsAreSpeculatableOnlyByASafeConstant) {
  Type i32 = intType(32);
  Value x = opaque(i32);
  // Speculatability is asked of the operation alone, with no list of known values, so the divisors
  // have to be real constant operations.
  Value two = constant(intAttr(32, 2)), zero = constant(intAttr(32, 0)), minusOne = constant(intAttr(32, 0xFFFFFFFF));
  EXPECT_TRUE(isPure(create("arith.addi", {x, x}, i32)));
  EXPECT_TRUE(isPure(create("arith.divui", {x, two}, i32)));
  // Dividing by an unknown x touches no memory, yet it cannot be speculated because x may be zero.
  // The two properties are checked separately for that reason.
  EXPECT_TRUE(isMemoryEffectFree(create("arith.divui", {x, x}, i32)));
  EXPECT_FALSE(isSpeculatable(create("arith.divui", {x, x}, i32)));
  EXPECT_FALSE(isSpeculatable(create("arith.remui", {x, zero}, i32)));
  // The bits 0xFFFFFFFF are a large nonzero divisor when unsigned, so the division cannot trap. As
  // the signed divisor -1 below, they overflow when x is the minimum, -2147483648.
  EXPECT_TRUE(isSpeculatable(create("arith.divui", {x, minusOne}, i32)));
  EXPECT_FALSE(isSpeculatable(create("arith.divsi", {x, minusOne}, i32)));
  EXPECT_TRUE(isSpeculatable(create("arith.divsi", {x, two}, i32)));
}

/// The range inferred for the single result of `op` from `ranges`.
std::optional<ConstantIntRanges> inferRange(Operation *op, ArrayRef<ConstantIntRanges> ranges) {
  auto interface = dyn_cast<InferIntRangeInterface>(op);
  if (!interface) return std::nullopt;
  std::optional<ConstantIntRanges> result;
  // The range arrives through a callback and is copied out. If the operation reports nothing, the
  // result stays empty, as it does without the interface.
  interface.inferResultRanges(ranges, [&](Value, const ConstantIntRanges &range) { result = range; });
  return result;
}

TEST_F(ArithTest, IntegerRangesAreSoundAndTightWithoutOverflow) {
  Type i8 = intType(8);
  // This one value serves as both operands throughout. That works because the ranges are passed in
  // explicitly, so the two sides can have different ranges even though the value is the same.
  Value x = opaque(i8);
  auto unsignedRange = [](uint64_t lo, uint64_t hi) { return ConstantIntRanges::fromUnsigned(APInt(8, lo), APInt(8, hi)); };
  auto signedRange = [](int64_t lo, int64_t hi) {
    // A negative bound is converted to 64 bits and cut to its low eight: -5 becomes 0xFB, which is
    // -5 again in i8.
    return ConstantIntRanges::fromSigned(APInt(8, uint64_t(lo)), APInt(8, uint64_t(hi)));
  };
  struct Case {
    const char *op;
    ConstantIntRanges lhs, rhs;
    uint64_t umin, umax;
  };
  // Adding 100 to [100, 200] gives 200 to 300, which passes 255, and the signed view overflows as
  // well, so the full range is expected. For the unsigned division a divisor of zero is left out:
  // the bounds are 100 / 10 = 10 and 200 / 1 = 200. The bitwise or is bounded loosely, from its
  // larger lower bound 16 up to 255.
  const Case cases[] = {
      {"arith.addi", unsignedRange(1, 5), unsignedRange(10, 20), 11, 25},
      // Wraps unsigned, but not signed: [-6, -1] + 10 is [4, 9].
      {"arith.addi", unsignedRange(250, 255), unsignedRange(10, 10), 4, 9},
      {"arith.addi", unsignedRange(100, 200), unsignedRange(100, 100), 0, 255},
      {"arith.subi", unsignedRange(10, 20), unsignedRange(1, 5), 5, 19},
      {"arith.muli", unsignedRange(2, 3), unsignedRange(4, 5), 8, 15},
      {"arith.divui", unsignedRange(100, 200), unsignedRange(0, 10), 10, 200},
      {"arith.remui", unsignedRange(0, 255), unsignedRange(1, 10), 0, 9},
      {"arith.andi", unsignedRange(0, 255), unsignedRange(0, 15), 0, 15},
      {"arith.ori", unsignedRange(16, 20), unsignedRange(0, 3), 16, 255},
      {"arith.shrui", unsignedRange(0, 100), unsignedRange(0, 7), 0, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    std::optional<ConstantIntRanges> range = inferRange(create(c.op, {x, x}, i8), {c.lhs, c.rhs});
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->umin(), APInt(8, c.umin));
    EXPECT_EQ(range->umax(), APInt(8, c.umax));
  }
  // Signed sums and shifts.
  std::optional<ConstantIntRanges> sum = inferRange(create("arith.addi", {x, x}, i8), {signedRange(-5, 5), signedRange(-3, 3)});
  ASSERT_TRUE(sum);
  // The bounds add up end by end, -5 + -3 and 5 + 3, and both sums fit in i8.
  EXPECT_EQ(sum->smin().getSExtValue(), -8);
  EXPECT_EQ(sum->smax().getSExtValue(), 8);
  // An arithmetic shift moves a value toward 0 or -1, so the extremes come from shifting by 0 and
  // the input bounds remain.
  std::optional<ConstantIntRanges> shifted =
      inferRange(create("arith.shrsi", {x, x}, i8), {signedRange(-100, 50), unsignedRange(0, 7)});
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->smin().getSExtValue(), -100);
  EXPECT_EQ(shifted->smax().getSExtValue(), 50);

  // Comparisons decided by disjoint ranges, selects as unions, constants exactly.
  CmpIOp less = CmpIOp::create(builder, loc, CmpIPredicate::ult, x, x);
  EXPECT_EQ(inferRange(less, {unsignedRange(0, 3), unsignedRange(4, 9)})->getConstantValue(), APInt(1, 1));
  // The smallest left value, 4, is not below the largest right value, 4, so the answer is false
  // even though the ranges touch. In the next check 0 < 4 holds but 5 < 4 does not, which leaves
  // no constant.
  EXPECT_EQ(inferRange(less, {unsignedRange(4, 9), unsignedRange(0, 4)})->getConstantValue(), APInt(1, 0));
  EXPECT_FALSE(inferRange(less, {unsignedRange(0, 5), unsignedRange(4, 9)})->getConstantValue().has_value());
  SelectOp select = SelectOp::create(builder, loc, opaque(intType(1)), x, x);
  ConstantIntRanges either = ConstantIntRanges::maxRange(1);
  // A range is a single interval, so the union of [1, 2] and [7, 9] also takes in 3 to 6. When the
  // condition is known to be 0, the second arm's range is returned unwidened.
  EXPECT_EQ(*inferRange(select, {either, unsignedRange(1, 2), unsignedRange(7, 9)}), unsignedRange(1, 9));
  EXPECT_EQ(*inferRange(select, {ConstantIntRanges::constant(APInt(1, 0)), unsignedRange(1, 2), unsignedRange(7, 9)}),
            unsignedRange(7, 9));
  ConstantOp seven = ConstantIntOp::create(builder, loc, 7, 8);
  // A constant has no operands, hence the empty list; its range comes from its value attribute.
  EXPECT_EQ(inferRange(seven, {})->getConstantValue(), APInt(8, 7));
  IndexCastOp widen = IndexCastOp::create(builder, loc, builder.getIndexType(), x);
  std::optional<ConstantIntRanges> wide = inferRange(widen, {signedRange(-4, 4)});
  EXPECT_EQ(wide->smin().getSExtValue(), -4);
  EXPECT_EQ(wide->smax().getSExtValue(), 4);
  // The index type is treated as 64 bits wide in range inference, so the i8 bounds are
  // sign-extended and -4 stays -4.
  EXPECT_EQ(wide->getBitWidth(), 64u);
}

} // namespace
} // namespace zuvo::arith
