/*
 * Checks what the verifier reports for operations that break or keep the rules of their traits, in
 * which order it runs its steps, and how operation classes, interfaces and dialect loading behave.
 * The trait rules are a table of cases run as one parameterized test: each case builds an
 * operation inside a common parent, and the test compares the errors with the single expected
 * message. The later tests build their operations directly, most of them detached; these have no
 * parent to own them, so each test destroys them itself while its context is alive. The order
 * tests read a static log written by the test operation, which has to be cleared before each run.
 */
#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zuvo;
using namespace zuvo::test;

namespace {

/// One trait check: how to build the failing operation (inside `parent`'s block, which the
/// builder points at) and the one error it must report; an empty message means "verifies".
struct TraitCase {
  // Also used as the test's name in the parameterized suite, so it must be unique and made of
  // letters, digits and underscores.
  const char *name;
  // The value passed in is an i32 defined earlier in the same block. The function returns the
  // operation to verify, which need not be the last one it creates.
  std::function<Operation *(TestContext &, OpBuilder &, Value)> build;
  std::string expected;
};

// Creates an operation by name at the builder's insertion point. Creation does not enforce the
// counts a trait demands, so malformed operations can be built here and are found only by verify.
// The regions it adds have no blocks; a case that needs some adds them afterwards.
Operation *make(OpBuilder &b, TestContext &t, StringRef name, ValueRange operands = {}, TypeRange types = {},
                unsigned regions = 0, ArrayRef<Block *> successors = {}) {
  OperationState state(t.loc, name, operands, types, {}, successors);
  for (unsigned i = 0; i < regions; ++i) state.addRegion();
  return b.create(state);
}

// Called while the tests are being registered, before any of them runs. The cases therefore hold
// only functions and strings, and each context, builder and value is passed in later by the
// running test.
std::vector<TraitCase> traitCases() {
  using T = TestContext;
  using B = OpBuilder;
  return {
      {"ZeroOperands", [](T &t, B &b, Value v) { return make(b, t, "test.zero_operands", {v}); },
       "'test.zero_operands' op requires zero operands"},
      {"OneOperand", [](T &t, B &b, Value v) { return make(b, t, "test.one_operand", {v, v}); },
       "'test.one_operand' op requires a single operand"},
      {"OneOperandHolds", [](T &t, B &b, Value v) { return make(b, t, "test.one_operand", {v}); }, ""},
      {"NOperands", [](T &t, B &b, Value v) { return make(b, t, "test.two_operands", {v}); },
       "'test.two_operands' op expected 2 operands, but found 1"},
      {"AtLeastNOperands", [](T &t, B &b, Value v) { return make(b, t, "test.at_least_two_operands", {v}); },
       "'test.at_least_two_operands' op expected 2 or more operands, but found 1"},
      {"AtLeastNOperandsHolds",
       [](T &t, B &b, Value v) { return make(b, t, "test.at_least_two_operands", {v, v, v}); }, ""},
      {"ZeroResults", [](T &t, B &b, Value) { return make(b, t, "test.zero_results", {}, {t.i32()}); },
       "'test.zero_results' op requires zero results"},
      {"OneResult", [](T &t, B &b, Value) { return make(b, t, "test.one_result"); },
       "'test.one_result' op requires a single result"},
      {"NResults", [](T &t, B &b, Value) { return make(b, t, "test.two_results", {}, {t.i32()}); },
       "'test.two_results' op expected 2 results, but found 1"},
      {"AtLeastNResults", [](T &t, B &b, Value) { return make(b, t, "test.at_least_one_result"); },
       "'test.at_least_one_result' op expected 1 or more results, but found 0"},
      {"ZeroRegions", [](T &t, B &b, Value) { return make(b, t, "test.zero_regions", {}, {}, 1); },
       "'test.zero_regions' op requires zero regions"},
      {"OneRegion", [](T &t, B &b, Value) { return make(b, t, "test.one_region", {}, {}, 2); },
       "'test.one_region' op requires a single region"},
      {"NRegions", [](T &t, B &b, Value) { return make(b, t, "test.two_regions", {}, {}, 1); },
       "'test.two_regions' op expected 2 regions, but found 1"},
      {"AtLeastNRegions", [](T &t, B &b, Value) { return make(b, t, "test.at_least_one_region"); },
       "'test.at_least_one_region' op expected 1 or more regions, but found 0"},
      {"ZeroSuccessors",
       [](T &t, B &b, Value) {
         // The block the operation itself stands in serves as the target; the rule is about the
         // number of successors, not where they lead.
         Block *target = b.getInsertionBlock();
         return make(b, t, "test.zero_successors", {}, {}, 0, {target});
       },
       "'test.zero_successors' op requires zero successors"},
      {"OneSuccessor", [](T &t, B &b, Value) { return make(b, t, "test.one_successor"); },
       "'test.one_successor' op requires a single successor"},
      {"NSuccessors",
       [](T &t, B &b, Value) {
         // One target where the operation needs two, so that the message has a count of 1 to
         // report.
         Block *target = b.getInsertionBlock();
         return make(b, t, "test.two_successors", {}, {}, 0, {target});
       },
       "'test.two_successors' op expected 2 successors, but found 1"},
      {"SameOperandsAndResultType", [](T &t, B &b, Value v) { return make(b, t, "test.same_type", {v}, {t.i64()}); },
       "'test.same_type' op requires the same type for all operands and results"},
      {"SameOperandsAndResultTypeHolds",
       [](T &t, B &b, Value v) { return make(b, t, "test.same_type", {v, v}, {t.i32()}); }, ""},
      // The first type is the first operand's, or without operands the first result's; a null
      // type (of a malformed operation) is passed over.
      {"SameOperandsAndResultTypeSecondOperand",
       [](T &t, B &b, Value v) {
         // The operands are i32 and then i64, with no results: the second operand has to be
         // compared with the first, not only the results with the operands.
         Value wide = make(b, t, "test.def", {}, {t.i64()})->getResult(0);
         return make(b, t, "test.same_type", {v, wide});
       },
       "'test.same_type' op requires the same type for all operands and results"},
      {"SameOperandsAndResultTypeResultsOnly",
       [](T &t, B &b, Value) { return make(b, t, "test.same_type", {}, {t.i32(), t.i64()}); },
       "'test.same_type' op requires the same type for all operands and results"},
      {"SameOperandsAndResultTypeResultsOnlyHold",
       [](T &t, B &b, Value) { return make(b, t, "test.same_type", {}, {t.i32(), t.i32()}); }, ""},
      {"SameOperandsAndResultTypeNullTypeFirst",
       [](T &t, B &b, Value) { return make(b, t, "test.same_type", {}, {Type(), t.i32(), t.i32()}); }, ""},
      {"SameOperandsAndResultTypeNullTypeFirstThenDiffer",
       [](T &t, B &b, Value) { return make(b, t, "test.same_type", {}, {Type(), t.i32(), t.i64()}); },
       "'test.same_type' op requires the same type for all operands and results"},
      {"HasParent", [](T &t, B &b, Value) { return make(b, t, "test.child"); },
       "'test.child' op expects parent op 'test.region_op'"},
      {"HasParentOneOf", [](T &t, B &b, Value) { return make(b, t, "test.child_of_either"); },
       "'test.child_of_either' op expects parent op to be one of 'test.region_op', 'test.isolated'"},
      {"IsTerminator",
       [](T &t, B &b, Value) {
         // Another operation follows the terminator, so it is no longer last in the block. The
         // terminator is returned, because the error is reported on it and not on its follower.
         Operation *term = make(b, t, "test.terminator");
         make(b, t, "test.def");
         return term;
       },
       "'test.terminator' op must be the last operation in its block"},
      {"NoRegionArguments",
       [](T &t, B &b, Value) {
         Operation *op = make(b, t, "test.no_region_args", {}, {}, 1);
         // The region has a single block with one i32 argument, which is all it takes to break the
         // rule.
         op->getRegion(0).emplaceBlock().addArgument(t.i32(), t.loc);
         return op;
       },
       "'test.no_region_args' op requires region #0 to have no arguments"},
      {"SingleBlockTwoBlocks",
       [](T &t, B &b, Value) {
         // Both blocks are empty too, which would be an error for a single block as the next case
         // shows; the count is checked first and is the only error reported.
         Operation *op = make(b, t, "test.single_block", {}, {}, 1);
         op->getRegion(0).emplaceBlock();
         op->getRegion(0).emplaceBlock();
         return op;
       },
       "'test.single_block' op expects region #0 to have 0 or 1 blocks"},
      {"SingleBlockEmptyBlock",
       [](T &t, B &b, Value) {
         Operation *op = make(b, t, "test.single_block", {}, {}, 1);
         op->getRegion(0).emplaceBlock();
         return op;
       },
       "'test.single_block' op expects a non-empty block"},
      {"ElementwiseShapes",
       [](T &t, B &b, Value) {
         // Same element type and rank, so only the length, 4 against 8, tells the shapes apart.
         Type v4 = VectorType::get({4}, t.i32()), v8 = VectorType::get({8}, t.i32());
         Value x = make(b, t, "test.def", {}, {v4})->getResult(0);
         return make(b, t, "test.elementwise", {x}, {v8});
       },
       "'test.elementwise' op requires all non-scalar operands and results to have the same shape and kind"},
      {"ElementwiseScalarsWithVectors",
       [](T &t, B &b, Value v) {
         Type v4 = VectorType::get({4}, t.i32());
         // The vector operand agrees with the vector result; what fails is the scalar operand
         // standing beside them.
         Value x = make(b, t, "test.def", {}, {v4})->getResult(0);
         return make(b, t, "test.elementwise", {x, v}, {v4});
       },
       "'test.elementwise' op requires non-scalar operands when a result is non-scalar"},
      {"AttrSizedOperandSegmentsSum",
       [](T &t, B &b, Value v) {
         // The build records segment sizes of 1 and 0, which fit the one operand given.
         Operation *op = b.create<PropsOp>(t.loc, ValueRange{v}, ValueRange{}, int64_t(1));
         // The label is a required attribute, set here so that its absence cannot be the error
         // that is reported.
         op->setAttr("label", StringAttr::get(&t.context, "l"));
         // Inserting on the operation itself leaves the segment sizes alone: they still add up to
         // 1 while there are now 2 operands.
         op->insertOperands(0, {v});
         return op;
       },
       "'test.props' op the sizes in 'operandSegmentSizes' add up to 1, but the operation has 2 operands"},
      {"AttrSizedOperandSegmentsNegative",
       [](T &t, B &b, Value v) {
         Operation *op = b.create<PropsOp>(t.loc, ValueRange{v}, ValueRange{}, int64_t(1));
         // The sizes 2 and -1 add up to 1, the true number of operands, so a check of the sum
         // alone would accept them; the sign has to be checked too. The label is also missing
         // here, and yet only the negative size is reported.
         cast<PropsOp>(op).getProperties().operandSegmentSizes[0] = 2;
         cast<PropsOp>(op).getProperties().operandSegmentSizes[1] = -1;
         return op;
       },
       "'test.props' op 'operandSegmentSizes' holds a negative size (-1)"},
      {"SingleBlockImplicitTerminatorWrongEnd",
       [](T &t, B &b, Value) {
         Operation *op = make(b, t, "test.implicit_terminator", {}, {}, 1);
         // The inner builder fills the new block, while the outer one stays in the parent's body.
         // The block ends in a real terminator, only not the kind this operation implies.
         OpBuilder inner = OpBuilder::atBlockEnd(&op->getRegion(0).emplaceBlock());
         make(inner, t, "test.terminator");
         return op;
       },
       "'test.implicit_terminator' op expects regions to end with 'test.yield', found 'test.terminator'"},
      {"SingleBlockImplicitTerminatorEnsured",
       [](T &t, B &b, Value) {
         Operation *op = make(b, t, "test.implicit_terminator", {}, {}, 1);
         Builder builder(&t.context);
         // The region has no block yet, so the first call must supply both the block and its
         // terminator. The second call finds them and must add nothing, or the region would no
         // longer verify.
         ImplicitTerminatorOp::ensureTerminator(op->getRegion(0), builder, t.loc);
         ImplicitTerminatorOp::ensureTerminator(op->getRegion(0), builder, t.loc);
         return op;
       },
       ""},
      {"AttrSizedResultSegments",
       [](T &t, B &b, Value) {
         Operation *op = make(b, t, "test.result_segments", {}, {t.i32(), t.i32()});
         // The sizes add up to 3 for an operation with 2 results.
         int32_t sizes[] = {1, 2};
         op->setAttr("resultSegmentSizes", DenseI32ArrayAttr::get(&t.context, sizes));
         return op;
       },
       "'test.result_segments' op the sizes in 'resultSegmentSizes' add up to 3, but the operation has 2 results"},
      {"AttrSizedResultSegmentsMissing",
       [](T &t, B &b, Value) { return make(b, t, "test.result_segments", {}, {t.i32()}); },
       "'test.result_segments' op requires 'resultSegmentSizes' to be a dense i32 array"},
      {"OpInvariantsRunTheGeneratedChecks",
       [](T &t, B &b, Value v) { return b.create<PropsOp>(t.loc, ValueRange{v}, ValueRange{}, int64_t(1)).getOperation(); },
       "'test.props' op requires attribute 'label'"},
  };
}

// The fixture keeps no state: each case gets its own context and parent inside the test body.
class TraitVerifierTest : public ::testing::TestWithParam<TraitCase> {};

TEST_P(TraitVerifierTest, ReportsTheExpectedMessage) {
  TestContext t;
  OpBuilder builder(&t.context);
  // A parent without terminator rules, whose block holds a value to use.
  OperationState parentState(t.loc, NoTerminatorOp::getOperationName());
  parentState.addRegion()->push_back(new Block());
  // The parent is detached, so nothing owns it and the test has to destroy it at the end.
  Operation *parent = Operation::create(parentState);
  Block *body = &parent->getRegion(0).front();
  builder.setInsertionPointToEnd(body);
  // Placed in the block before the case runs, so that the operation under test can use it as an
  // operand defined above it.
  Value value = make(builder, t, "test.def", {}, {t.i32()})->getResult(0);

  const TraitCase &c = GetParam();
  Operation *op = c.build(t, builder, value);
  // Only the returned operation is verified, not the parent, so helper operations that a case
  // leaves beside it add no errors.
  LogicalResult result = verify(op);
  std::vector<std::string> errors = t.takeErrors();
  if (c.expected.empty()) {
    EXPECT_TRUE(succeeded(result));
    // The message is evaluated only when the check fails, and then there is at least one error, so
    // front() is not reached on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
  } else {
    EXPECT_TRUE(failed(result));
    EXPECT_EQ(errors, (std::vector<std::string>{c.expected}));
  }
  // Takes the block with it, including the value, the operation under test and anything else the
  // case created.
  parent->destroy();
}

INSTANTIATE_TEST_SUITE_P(Traits, TraitVerifierTest, ::testing::ValuesIn(traitCases()),
                         [](const ::testing::TestParamInfo<TraitCase> &info) { return info.param.name; });

TEST(TraitHelpersTest, EnsureTerminatorAddsOneTerminatorOnce) {
  TestContext t;
  OperationState state(t.loc, ImplicitTerminatorOp::getOperationName());
  state.addRegion();
  Operation *op = Operation::create(state);
  Builder builder(&t.context);
  ImplicitTerminatorOp::ensureTerminator(op->getRegion(0), builder, t.loc);
  // The second call has to leave the block as it is; the size of 1 below would be 2 if it added
  // another terminator.
  ImplicitTerminatorOp::ensureTerminator(op->getRegion(0), builder, t.loc);
  // An assertion rather than an expectation, because the lines below take the region's first
  // block.
  ASSERT_TRUE(op->getRegion(0).hasOneBlock());
  Block &body = op->getRegion(0).front();
  EXPECT_EQ(body.getOperations().size(), 1u);
  EXPECT_TRUE(isa<YieldOp>(&body.back()));
  EXPECT_TRUE(succeeded(verify(op)));
  op->destroy();
}

TEST(TraitHelpersTest, SegmentArrayConversion) {
  TestContext t;
  // Makes the diagnostic on demand, so the conversion reports an error only when it has one.
  auto emit = [&] { return emitError(t.loc); };
  // The length of the array sets how many elements are expected. The nines are placeholders that a
  // successful conversion overwrites.
  int32_t storage[3] = {9, 9, 9};
  int32_t three[] = {1, 2, 3}, two[] = {1, 2};
  int64_t wide[] = {1, 2, 3};
  EXPECT_TRUE(succeeded(convertFromAttribute(storage, DenseI32ArrayAttr::get(&t.context, three), emit)));
  EXPECT_EQ(storage[2], 3);
  EXPECT_TRUE(failed(convertFromAttribute(storage, DenseI32ArrayAttr::get(&t.context, two), emit)));
  EXPECT_TRUE(failed(convertFromAttribute(storage, DenseI64ArrayAttr::get(&t.context, wide), emit)));
  EXPECT_TRUE(failed(convertFromAttribute(storage, Attribute(), emit)));
  // Without an emitter the conversion still fails, but silently: of the four failures here only
  // three leave a message.
  EXPECT_TRUE(failed(convertFromAttribute(storage, Attribute(), nullptr)));
  EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"expected 3 elements, but got 2",
                                                      "expected a dense i32 array, but got array<i64: 1, 2, 3>",
                                                      "expected a dense i32 array, but got nothing"}));
}

TEST(TraitHelpersTest, ShapedValueHelpers) {
  TestContext t;
  // Two of the three dimensions are dynamic, so this memref<?x4x?xi32> needs exactly two sizes.
  int64_t shape[] = {ShapedType::kDynamic, 4, ShapedType::kDynamic};
  MemRefType memref = MemRefType::get(shape, t.i32());
  Operation *def = t.create("test.def", {}, {memref, t.i64()});
  EXPECT_EQ(getElementTypeOrSelf(Value(def->getResult(0))), Type(t.i32()));
  // A type without elements is returned as it is: i64 for the second result, where the memref
  // above gave its i32.
  EXPECT_EQ(getElementTypeOrSelf(Value(def->getResult(1))), Type(t.i64()));
  Value size = def->getResult(1);
  // The same value may stand for both sizes; what is checked here is their number.
  Value sizes[] = {size, size};
  EXPECT_TRUE(succeeded(verifyDynamicDimensionCount(def, cast<ShapedType>(Type(memref)), sizes)));
  EXPECT_TRUE(failed(verifyDynamicDimensionCount(def, cast<ShapedType>(Type(memref)), ValueRange(size))));
  EXPECT_EQ(t.takeErrors(),
            (std::vector<std::string>{"'test.def' op expected 2 dynamic dimension sizes for memref<?x4x?xi32>, but got 1"}));
  def->destroy();
}

//===----------------------------------------------------------------------===//
// Order of verification
//===----------------------------------------------------------------------===//

class TraitOrderTest : public ::testing::Test {
protected:
  // The log is static and keeps the entries of earlier tests unless it is cleared.
  void SetUp() override { OrderedOp::log().clear(); }
  // Builds a detached operation whose verification steps log the tag. The second argument names
  // the step that is to fail; left empty, no attribute is set and all steps pass. The region gets
  // a block so that another such operation can be nested in it, and the caller destroys the
  // result.
  Operation *ordered(StringRef tag, StringRef fail = "") {
    OperationState state(t.loc, OrderedOp::getOperationName());
    state.addAttribute("tag", StringAttr::get(&t.context, tag));
    if (!fail.empty()) state.addAttribute("fail", StringAttr::get(&t.context, fail));
    state.addRegion()->push_back(new Block());
    return Operation::create(state);
  }
  TestContext t;
};

TEST_F(TraitOrderTest, TraitsInDeclarationOrderThenVerifyThenRegionsAfterNested) {
  Operation *outer = ordered("outer");
  // The inner operation now belongs to the outer one's block, so destroying the outer one is
  // enough.
  outer->getRegion(0).front().push_back(ordered("inner"));
  ASSERT_TRUE(succeeded(verify(outer)));
  // The outer operation's own steps come first, the generated invariants between the two traits as
  // declared. Then the nested operation is verified completely, and only after that do the outer
  // region checks run, so these can rely on valid contents.
  EXPECT_EQ(OrderedOp::log(), (std::vector<std::string>{
                                  "first:outer", "invariants:outer", "second:outer", "verify:outer",
                                  "first:inner", "invariants:inner", "second:inner", "verify:inner",
                                  "second-region:inner", "regions:inner", "second-region:outer", "regions:outer"}));
  outer->destroy();
}

TEST_F(TraitOrderTest, FirstFailureStops) {
  struct Case {
    const char *fail;
    std::vector<std::string> log;
  };
  // Each expected log is the full order cut off right after the failing step: failing in "second"
  // gives three entries, and "verify" is not reached. Only "regions" runs through all six.
  for (const Case &c : {Case{"first", {"first:x"}}, Case{"invariants", {"first:x", "invariants:x"}},
                        Case{"second", {"first:x", "invariants:x", "second:x"}},
                        Case{"verify", {"first:x", "invariants:x", "second:x", "verify:x"}},
                        Case{"regions", {"first:x", "invariants:x", "second:x", "verify:x", "second-region:x",
                                         "regions:x"}}}) {
    // Needed for each round, as SetUp clears the log only once for the whole test.
    OrderedOp::log().clear();
    Operation *op = ordered("x", c.fail);
    EXPECT_TRUE(failed(verify(op))) << c.fail;
    EXPECT_EQ(OrderedOp::log(), c.log) << c.fail;
    EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"'test.ordered' op " + std::string(c.fail) + " failed"}));
    op->destroy();
  }
}

TEST_F(TraitOrderTest, TraitQueries) {
  OperationName name(PropsOp::getOperationName(), &t.context);
  EXPECT_TRUE(name.hasTrait<OpTrait::AttrSizedOperandSegments>());
  // The same question can be put with a type id in place of a template argument.
  EXPECT_TRUE(name.hasTrait(TypeID::get<OpTrait::OpInvariants>()));
  EXPECT_FALSE(name.hasTrait<OpTrait::IsTerminator>());
  EXPECT_TRUE(PropsOp::hasTrait<OpTrait::AttrSizedOperandSegments>());
  EXPECT_FALSE(PropsOp::hasTrait<OpTrait::ZeroOperands>());
  // Each count makes a trait type of its own, so having the one for 2 operands says nothing about
  // the one for 3.
  EXPECT_TRUE(OperationName(TwoOperandsOp::getOperationName(), &t.context).hasTrait<OpTrait::NOperands<2>::Impl>());
  EXPECT_FALSE(OperationName(TwoOperandsOp::getOperationName(), &t.context).hasTrait<OpTrait::NOperands<3>::Impl>());
}

//===----------------------------------------------------------------------===//
// Operation classes, casts and interfaces
//===----------------------------------------------------------------------===//

TEST(OpClassTest, CastsByRegisteredClass) {
  TestContext t;
  Operation *op = t.create(ZeroOperandsOp::getOperationName());
  EXPECT_TRUE(isa<ZeroOperandsOp>(op));
  EXPECT_FALSE(isa<OneOperandOp>(op));
  auto typed = dyn_cast<ZeroOperandsOp>(op);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed.getOperation(), op);
  EXPECT_EQ(typed->getName().getStringRef(), "test.zero_operands");
  EXPECT_FALSE(dyn_cast<OneOperandOp>(op));
  // A handle is only a pointer to the operation, so going through an opaque pointer gives the same
  // operation back.
  EXPECT_EQ(ZeroOperandsOp::getFromOpaquePointer(op).getOperation(), op);
  EXPECT_EQ(OperationName(ZeroOperandsOp::getOperationName(), &t.context).getTypeID(), TypeID::get<ZeroOperandsOp>());
  // A handle made without an operation is null and tests false, just like a failed dyn_cast.
  ZeroOperandsOp null;
  EXPECT_FALSE(null);
  op->destroy();

  // One typed result.
  Operation *withResult = t.create(OneResultOp::getOperationName(), {}, {t.i64()});
  auto oneResult = cast<OneResultOp>(withResult);
  EXPECT_EQ(oneResult.getType(), t.i64());
  // The handle of an operation with one result can stand for that result wherever a value is
  // wanted.
  EXPECT_EQ(Value(oneResult), Value(withResult->getResult(0)));
  withResult->destroy();
}

TEST(OpClassTest, CreateReturnsTheTypedHandleOrNullForAnotherClass) {
  TestContext t;
  // Declared after the context and so destroyed before it, along with the operations the builder
  // puts in it.
  Region region;
  OpBuilder builder(&t.context);
  builder.setInsertionPointToEnd(&region.emplaceBlock());
  auto props = builder.create<PropsOp>(t.loc, ValueRange{}, ValueRange{}, int64_t(4));
  ASSERT_TRUE(props);
  // The plain integer 4 handed to the build is kept as an i64 attribute in the properties.
  EXPECT_EQ(props.getProperties().count, IntegerAttr::get(t.i64(), 4));
  EXPECT_EQ(&region.front().back(), props.getOperation());

  // The build renames the state: the created operation is of another class.
  auto renamed = builder.create<RenamingOp>(t.loc);
  // The null handle does not mean that nothing was created: the operation is in the block, as the
  // next line shows, and a caller that looks only at the handle would miss it.
  EXPECT_FALSE(renamed);
  EXPECT_TRUE(isa<ZeroOperandsOp>(&region.front().back()));
}

TEST(OpInterfaceTest, ImplementedExternalAndPromised) {
  TestContext t;
  // The value is kept as an i32 attribute, from which an implementation of the interface can read
  // it.
  auto valueOp = [&](StringRef name, int value) {
    OperationState state(t.loc, name);
    state.addAttribute("value", IntegerAttr::get(t.i32(), value));
    return Operation::create(state);
  };
  Operation *implemented = valueOp(ValueOp::getOperationName(), 5);
  Operation *external = valueOp(ExternalValueOp::getOperationName(), 6);
  Operation *promised = valueOp(PromisedValueOp::getOperationName(), 7);

  auto iface = dyn_cast<ValueInterface>(implemented);
  ASSERT_TRUE(iface);
  EXPECT_EQ(iface.getValue(), 5);
  EXPECT_EQ(cast<ValueOp>(implemented).getValueTwice(), 10);
  EXPECT_TRUE(OperationName(ValueOp::getOperationName(), &t.context).hasInterface<ValueInterface>());
  // Casting an op handle works too.
  EXPECT_TRUE(dyn_cast<ValueInterface>(cast<ValueOp>(implemented)));

  // The class does not implement the interface itself, so the cast gives null until a model is
  // attached.
  EXPECT_FALSE(dyn_cast<ValueInterface>(external));
  struct ExternalModel : ValueInterface::ExternalModel<ExternalModel, ExternalValueOp> {
    // An external model is not part of the operation's class, so the operation is passed in. With
    // the stored 6 this gives 106, which shows that the model answers and that it sees the right
    // operation.
    int getValue(Operation *op) const { return 100 + int(op->getAttrOfType<IntegerAttr>("value").getInt()); }
  };
  // Attached to the operation's class within this context, so the operation created earlier gains
  // the interface too.
  ExternalValueOp::attachInterface<ExternalModel>(t.context);
  ASSERT_TRUE(dyn_cast<ValueInterface>(external));
  EXPECT_EQ(cast<ValueInterface>(external).getValue(), 106);

  // A promise without a model: the cast gives null, the promise is visible.
  EXPECT_FALSE(dyn_cast<ValueInterface>(promised));
  // True for a promise alone, so code that asks this must not take it to mean that the cast will
  // succeed. The plain operation below has neither promise nor model.
  EXPECT_TRUE(ValueInterface::hasPromiseOrImplementsInterface(promised));
  Operation *plain = t.create(ZeroOperandsOp::getOperationName());
  EXPECT_FALSE(ValueInterface::hasPromiseOrImplementsInterface(plain));
  plain->destroy();
  struct PromiseKept : ValueInterface::ExternalModel<PromiseKept, PromisedValueOp> {
    int getValue(Operation *) const { return -7; }
  };
  // Attaching a model settles the promise: the cast now works, and the dialect no longer lists the
  // interface as promised.
  PromisedValueOp::attachInterface<PromiseKept>(t.context);
  EXPECT_EQ(cast<ValueInterface>(promised).getValue(), -7);
  Dialect *dialect = t.context.getLoadedDialect("test");
  EXPECT_FALSE((dialect->hasPromisedInterface<ValueInterface, PromisedValueOp>()));

  // Unregistered operations have no interfaces.
  Operation *unknown = t.create("other.op");
  EXPECT_FALSE(dyn_cast<ValueInterface>(unknown));
  for (Operation *op : {implemented, external, promised, unknown}) op->destroy();
}

TEST(OpInterfaceDeathTest, AttachingToAnUnknownOperationStopsTheProcess) {
  // The model itself is complete, so the unknown operation name is the only thing that can stop
  // the process.
  struct Model : ValueInterface::ExternalModel<Model, ExternalValueOp> {
    int getValue(Operation *) const { return 0; }
  };
  // The statement runs in a child process, which dies in place of the test; the context is made
  // inside it. The expected text is a regular expression, hence the escaped dots.
  EXPECT_DEATH(
      {
        TestContext t;
        RegisteredOperationName::attachInterface<Model>("test.not_an_op", &t.context);
      },
      "Attempting to attach an interface to an unregistered operation test\\.not_an_op\\.");
}

TEST(OpRegistrationTest, CreatingAnOperationLoadsItsRegisteredDialect) {
  DialectRegistry registry;
  registry.insert<TestDialect>();
  ZUVOContext context(registry);
  // A registered dialect is not loaded until something needs it.
  EXPECT_EQ(context.getLoadedDialect("test"), nullptr);
  // Naming the operation is what loads the dialect, so it is already there before the operation is
  // created.
  OperationState state(UnknownLoc::get(&context), ZeroOperandsOp::getOperationName());
  EXPECT_NE(context.getLoadedDialect("test"), nullptr);
  Operation *op = Operation::create(state);
  EXPECT_TRUE(op->isRegistered());
  EXPECT_TRUE(isa<ZeroOperandsOp>(op));
  EXPECT_EQ(op->getDialect(), context.getLoadedDialect("test"));
  op->destroy();

  // Registration order is kept.
  std::vector<RegisteredOperationName> ops = context.getRegisteredOperations();
  std::vector<std::string> testOps;
  // Other dialects may have operations in the context too, so only those of "test" are kept, in
  // the order the context lists them.
  for (RegisteredOperationName name : ops)
    if (name.getDialectNamespace() == "test") testOps.push_back(name.getStringRef().str());
  // The first two entries are read by index below, so a list too short has to end the test here.
  ASSERT_GE(testOps.size(), 3u);
  EXPECT_EQ(testOps[0], "test.zero_operands");
  EXPECT_EQ(testOps[1], "test.one_operand");
  EXPECT_EQ(testOps.back(), "test.props");
}

} // namespace
