/*
 * Tests region control flow and result type inference on small operations made for the purpose.
 * The control flow tests build an operation with one region whose block ends in a yield, giving an
 * edge from the operands to the block arguments and one from the yielded values to the results.
 * One test runs the verifier over a table of such operations, and another walks both edges through
 * the interfaces. The inference tests reach the same inference function through builders and the
 * verifier, then cover inference that fails. Expected diagnostics are compared in full, and the
 * errors are taken after each verification so that they belong to one operation.
 */
#include "InterfacesTestSupport.h"

#include "zuvo/IR/Verifier.h"
#include "zuvo/Interfaces/ControlFlowInterfaces.h"
#include "zuvo/Interfaces/InferTypeOpInterface.h"

namespace zuvo::test {
namespace {

using ControlFlowTest = InterfacesTest;

/// A `test.region_branch` with `operands` and `resultTypes`, whose body takes `argumentTypes`
/// and yields `yielded(arguments)`.
RegionBranchOp makeBranch(InterfacesTest &test, ValueRange operands, TypeRange resultTypes, TypeRange argumentTypes,
                          std::function<SmallVector<Value>(ArrayRef<BlockArgument>)> yielded, bool compatibleWidths = false) {
  SmallVector<NamedAttribute, 1> attrs;
  // The presence of this unit attribute switches the operation to its own width rule; without it
  // the table expects i32 and i64 to be refused in either direction.
  if (compatibleWidths) attrs.push_back(test.named("compatible_widths", UnitAttr::get(&test.context)));
  RegionBranchOp op = test.make<RegionBranchOp>(resultTypes, operands, attrs);
  // createBlock moves the insertion point into the new body. The guard puts it back on return, so
  // the next operation is not built inside this region.
  OpBuilder::InsertionGuard guard(test.builder);
  // createBlock needs one location for each block argument.
  SmallVector<Location, 2> locs(argumentTypes.size(), test.loc);
  Block *body = test.builder.createBlock(&op->getRegion(0), {}, argumentTypes, locs);
  // Runs after the block exists, because the callback receives the block's own arguments, and
  // lands in the body because createBlock left the insertion point there.
  test.make<RegionYieldOp>({}, yielded(body->getArguments()));
  return op;
}

// Yields the block arguments unchanged, so the number and types of yielded values follow the
// region's arguments.
SmallVector<Value> all(ArrayRef<BlockArgument> arguments) { return SmallVector<Value>(arguments.begin(), arguments.end()); }

TEST_F(ControlFlowTest, RegionBranchEdgesAreCheckedCountsFirstThenTypes) {
  Value a = makeValue(i32Type), b = makeValue(i32Type), wide = makeValue(i64Type);
  // The build step is deferred, so each operation is created just before it is verified. The
  // callbacks capture the values above by reference and must run while this test body is active.
  struct Case {
    const char *name;
    std::function<RegionBranchOp()> build;
    std::string error; // empty: verifies
  };
  // A failing row breaks one edge where it can, so the reported edge is not in doubt. In "entry
  // type" the body yields the outer i64 value instead of its i32 argument; that matches the i64
  // result and leaves the entry edge as the sole mismatch. The rows with the width rule fix the
  // argument order: i32 into i64 passes, i64 into i32 does not.
  std::vector<Case> cases = {
      {"matching edges", [&] { return makeBranch(*this, {a}, {i32Type}, {i32Type}, all); }, ""},
      {"entry count", [&] { return makeBranch(*this, {a, b}, {i32Type}, {i32Type}, all); },
       "'test.region_branch' op region control flow edge from parent operands to Region #0: source has 2 operands, "
       "but target successor needs 1"},
      // Both the count and a type are wrong: the count is reported.
      {"entry count before types", [&] { return makeBranch(*this, {wide, b}, {i32Type}, {i32Type}, all); },
       "'test.region_branch' op region control flow edge from parent operands to Region #0: source has 2 operands, "
       "but target successor needs 1"},
      {"entry type", [&] { return makeBranch(*this, {wide}, {i64Type}, {i32Type}, [&](auto) { return SmallVector<Value>{wide}; }); },
       "'test.region_branch' op along control flow edge from parent operands to Region #0: source type #0 i64 should "
       "match input type #0 i32"},
      {"yield count", [&] { return makeBranch(*this, {a}, {i32Type, i32Type}, {i32Type}, all); },
       "'test.region_branch' op region control flow edge from Region #0 to parent results: source has 1 operands, "
       "but target successor needs 2"},
      {"yield type", [&] { return makeBranch(*this, {a}, {i64Type}, {i32Type}, all); },
       "'test.region_branch' op along control flow edge from Region #0 to parent results: source type #0 i32 should "
       "match input type #0 i64"},
      // The operation's own compatibility rule decides, called with (source, input).
      {"narrower source accepted", [&] { return makeBranch(*this, {a}, {i64Type}, {i32Type}, all, true); }, ""},
      {"wider source refused", [&] { return makeBranch(*this, {wide}, {i64Type}, {i32Type}, [&](auto) { return SmallVector<Value>{wide}; }, true); },
       "'test.region_branch' op along control flow edge from parent operands to Region #0: source type #0 i64 should "
       "match input type #0 i32"},
  };
  for (const Case &c : cases) {
    RegionBranchOp op = c.build();
    LogicalResult result = verify(op);
    // Taken for passing rows as well, so that a stray diagnostic cannot be counted against the
    // next row.
    std::vector<std::string> errors = takeErrors();
    if (c.error.empty()) {
      EXPECT_TRUE(succeeded(result)) << c.name;
      EXPECT_TRUE(errors.empty()) << c.name << ": " << (errors.empty() ? "" : errors.front());
    } else {
      EXPECT_TRUE(failed(result)) << c.name;
      // Guards the front() call below. A failed ASSERT leaves the whole test, so later rows do not
      // run after it.
      ASSERT_EQ(errors.size(), 1u) << c.name;
      EXPECT_EQ(errors.front(), c.error) << c.name;
    }
  }
}

TEST_F(ControlFlowTest, SuccessorsAndForwardedOperands) {
  Value a = makeValue(i32Type);
  RegionBranchOp op = makeBranch(*this, {a}, {i32Type}, {i32Type}, all);
  auto branch = cast<RegionBranchOpInterface>(op.getOperation());
  SmallVector<RegionSuccessor, 2> successors;
  // Starting from the parent means entering the operation, and the one place to go is its region.
  branch.getSuccessorRegions(RegionBranchPoint::parent(), successors);
  ASSERT_EQ(successors.size(), 1u);
  EXPECT_EQ(successors[0].getSuccessor(), &op->getRegion(0));
  EXPECT_FALSE(successors[0].isParent());
  EXPECT_EQ(successors[0].getSuccessorInputs().size(), 1u);
  EXPECT_EQ(branch.getEntrySuccessorOperands(successors[0]).size(), 1u);
  EXPECT_TRUE(branch.areTypesCompatible(i32Type, i32Type));
  // This operation was built without the width attribute, so the pair accepted by the "narrower
  // source accepted" row is refused here.
  EXPECT_FALSE(branch.areTypesCompatible(i32Type, i64Type));

  auto terminator = cast<RegionBranchTerminatorOpInterface>(&op->getRegion(0).front().back());
  // A point made from a terminator stands for leaving the region that holds it, which is why it
  // reports both that region and the terminator.
  RegionBranchPoint point(terminator);
  EXPECT_FALSE(point.isParent());
  EXPECT_EQ(point.getRegionOrNull(), &op->getRegion(0));
  EXPECT_EQ(point.getTerminatorOrNull(), terminator.getOperation());
  // Emptied so that the count below covers the terminator's successors alone.
  successors.clear();
  terminator.getSuccessorRegions(successors);
  ASSERT_EQ(successors.size(), 1u);
  EXPECT_TRUE(successors[0].isParent());
  EXPECT_EQ(successors[0].getSuccessorInputs()[0], op->getResult(0));
  // A terminator that says nothing forwards all its operands.
  OperandRange forwarded = terminator.getSuccessorOperands(successors[0]);
  ASSERT_EQ(forwarded.size(), 1u);
  // Together with the successor input above, this gives the full return edge: block argument 0
  // flows into result 0.
  EXPECT_EQ(forwarded[0], op->getRegion(0).front().getArgument(0));
}

using InferTypeTest = InterfacesTest;

TEST_F(InferTypeTest, TypedBuilderInfersAndVerifierComparesInferredTypes) {
  Value input = makeValue(i32Type);
  InferSameOp inferred = InferSameOp::create(builder, loc, input);
  ASSERT_TRUE(inferred);
  EXPECT_EQ(inferred.getOutput().getType(), i32Type);
  EXPECT_TRUE(succeeded(verify(inferred)));

  // Passing the result type explicitly skips inference at build time, so the mismatch first
  // appears when the verifier infers i32 and finds i64.
  InferSameOp wrong = make<InferSameOp>(i64Type, input);
  EXPECT_TRUE(failed(verify(wrong)));
  std::vector<std::string> errors = takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "'test.infer_same' op inferred type(s) i32 are incompatible with return type(s) of operation i64");

  // The result type is the correct i32, which leaves the failed inference as the reason for the
  // error.
  InferSameOp failing = make<InferSameOp>(i32Type, input, {named("fail", UnitAttr::get(&context))});
  EXPECT_TRUE(failed(verify(failing)));
  errors = takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "'test.infer_same' op failed to infer returned types");

  // The generic inferring builder uses the same function.
  InferSameOp generic = InferSameOp::create(builder, loc, ValueRange(input), ArrayRef<NamedAttribute>());
  EXPECT_EQ(generic.getOutput().getType(), i32Type);
  // The lookup goes by operation name and gives null for an operation without an inference
  // function, such as test.value.
  EXPECT_TRUE(InferTypeOpInterface::lookupInferReturnTypes(generic->getName()) != nullptr);
  EXPECT_TRUE(InferTypeOpInterface::lookupInferReturnTypes(OperationName("test.value", &context)) == nullptr);
}

TEST_F(InferTypeTest, FailedInferenceInATypedBuilderStopsTheProcess) {
  Value input = makeValue(i32Type);
  // The statement runs in a child process, since it ends the process with code 1. The pattern is a
  // regular expression, hence the escaped parentheses.
  EXPECT_EXIT(
      {
        OperationState state(loc, InferSameOp::getOperationName());
        state.addOperands(input);
        reportFatalInferReturnTypesError(state);
      },
      ::testing::ExitedWithCode(1), "Failed to infer result type\\(s\\)");
  OperationState state(loc, "test.value");
  // Here the failure comes back as a result the caller can handle, and the process goes on.
  EXPECT_TRUE(failed(inferReturnTypesForState(state)));
}

} // namespace
} // namespace zuvo::test
