// The reduction-kind rule and the value and attribute checkers of the collective operations.

#include "CollectiveTestSupport.h"

#include "zuvo/IR/BuiltinAttributes.h"

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::collectivetest;

namespace {

// Calls the checkers directly on types and attributes, without building a collective operation.
// The reduction rule is judged by its result alone, while the type and attribute checkers also
// report a diagnostic, which a ScopedDiagnosticCapture collects for comparison. The type checkers
// take an operation to name in the message, and the attribute checkers take a callback that starts
// the diagnostic. Captured messages are indexed in the order of the failing calls, so reordering
// those calls means reordering the expectations.
class CollectiveChecksTest : public CollectiveTest {};

TEST_F(CollectiveChecksTest, ReductionKindsAgainstElementTypes) {
  const AllReduceOperation integerKinds[] = {AllReduceOperation::And,   AllReduceOperation::Or,
                                             AllReduceOperation::Xor,   AllReduceOperation::MinUI,
                                             AllReduceOperation::MinSI, AllReduceOperation::MaxUI,
                                             AllReduceOperation::MaxSI};
  const AllReduceOperation floatKinds[] = {AllReduceOperation::MinNumF, AllReduceOperation::MaxNumF,
                                           AllReduceOperation::MinimumF, AllReduceOperation::MaximumF};
  // Signless, signed and unsigned integers all pass for each integer kind. Signedness is not
  // matched against the kind: MinSI is accepted on a 16-bit unsigned type and MaxUI on a 32-bit
  // signed one.
  Type integers[] = {builder.getI1Type(), builder.getIntegerType(8), builder.getI64Type(),
                     IntegerType::get(&context, 32, IntegerType::Signed),
                     IntegerType::get(&context, 16, IntegerType::Unsigned)};
  Type floats[] = {builder.getF16Type(), builder.getBF16Type(), builder.getF32Type(), builder.getF64Type()};
  for (AllReduceOperation kind : integerKinds) {
    SCOPED_TRACE(stringifyAllReduceOperation(kind).str());
    for (Type type : integers) EXPECT_TRUE(succeeded(verifyReduceOpAndType(kind, type)));
    EXPECT_TRUE(failed(verifyReduceOpAndType(kind, f32())));
  }
  for (AllReduceOperation kind : floatKinds) {
    SCOPED_TRACE(stringifyAllReduceOperation(kind).str());
    for (Type type : floats) EXPECT_TRUE(succeeded(verifyReduceOpAndType(kind, type)));
    EXPECT_TRUE(failed(verifyReduceOpAndType(kind, i32())));
  }
  // Add and Mul go with floats and integers alike, and with index. The braced list needs a single
  // element type to be deduced, so the index type is converted to Type explicitly.
  for (AllReduceOperation kind : {AllReduceOperation::Add, AllReduceOperation::Mul})
    for (Type type : {f32(), i32(), Type(builder.getIndexType())})
      EXPECT_TRUE(succeeded(verifyReduceOpAndType(kind, type)));
  // A value that is no kind constrains nothing here; the attribute checker rejects it.
  EXPECT_TRUE(succeeded(verifyReduceOpAndType(static_cast<AllReduceOperation>(13), f32())));
}

TEST_F(CollectiveChecksTest, ValueTypeCheckers) {
  // The operation only lends its name to the messages; the type under test is passed separately
  // and need not be the f32 of its result.
  Operation *op = value(f32()).getDefiningOp();
  struct Case {
    Type type;
    bool i1;
    bool integerOrFloatOrVector;
  };
  // The first flag is for the i1 checker, the second for the scalar-or-vector one. Both want
  // signless integers, so the signed and unsigned 1-bit types fail twice. Width is free for the
  // second checker, hence i7 passes, but a vector must have exactly one dimension of fixed length:
  // rank 0, rank 2 and the scalable vector made by the trailing {true} are rejected, and so is
  // index, alone or as an element.
  const Case cases[] = {
      {i1(), true, true},
      {builder.getIntegerType(7), false, true},
      {builder.getIntegerType(8), false, true},
      {f32(), false, true},
      {vector({4}, f32()), false, true},
      {vector({1}, builder.getI64Type()), false, true},
      {vector({4}, i1()), false, true},
      {IntegerType::get(&context, 1, IntegerType::Signed), false, false},
      {IntegerType::get(&context, 1, IntegerType::Unsigned), false, false},
      {IntegerType::get(&context, 32, IntegerType::Signed), false, false},
      {builder.getIndexType(), false, false},
      {vector({4}, builder.getIndexType()), false, false},
      {vector({2, 2}, f32()), false, false},
      {vector({}, f32()), false, false},
      {VectorType::get({4}, f32(), {true}), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    // A capture for each case takes the failures expected there, so they stay out of the count of
    // two made after the loop.
    ScopedDiagnosticCapture capture(&context);
    EXPECT_EQ(succeeded(typeConstraintI1(op, c.type, "operand", 0)), c.i1);
    EXPECT_EQ(succeeded(typeConstraintIntegerOrFloatOrVector1D(op, c.type, "result", 1)), c.integerOrFloatOrVector);
  }
  // The results are dropped because the wording matters here. The kind and index arguments go into
  // the text: "operand" with 2 becomes "operand #2", and "result" with 0 becomes "result #0".
  ScopedDiagnosticCapture capture(&context);
  (void)typeConstraintI1(op, builder.getIntegerType(8), "operand", 2);
  (void)typeConstraintIntegerOrFloatOrVector1D(op, builder.getIndexType(), "result", 0);
  ASSERT_EQ(capture.getDiagnostics().size(), 2u);
  EXPECT_EQ(capture.getDiagnostics()[0].message,
            "'test.value' op operand #2 must be 1-bit signless integer, but got i8");
  EXPECT_EQ(capture.getDiagnostics()[1].message,
            "'test.value' op result #0 must be Integer or Float or fixed-length vector of Integer or Float values of "
            "ranks 1, but got index");
}

TEST_F(CollectiveChecksTest, ReductionKindAttributes) {
  ScopedDiagnosticCapture capture(&context);
  // The call is qualified because, inside its own initializer, the plain name `emitError` already
  // means this lambda variable.
  auto emitError = [&] { return zuvo::emitError(loc); };
  // A null attribute passes: these checkers constrain the kind of an attribute that is present,
  // and leave it to others to demand its presence.
  EXPECT_TRUE(succeeded(attrConstraintAllReduceOperation(Attribute(), "op", emitError)));
  EXPECT_TRUE(succeeded(
      attrConstraintAllReduceOperation(AllReduceOperationAttr::get(&context, AllReduceOperation::MaximumF), "op",
                                       emitError)));
  EXPECT_TRUE(capture.getDiagnostics().empty());
  // An integer under the kind's name, and a value beyond the last kind (which would print as an
  // empty keyword), fail.
  EXPECT_TRUE(failed(attrConstraintAllReduceOperation(builder.getI32IntegerAttr(1), "op", emitError)));
  EXPECT_TRUE(failed(attrConstraintAllReduceOperation(
      AllReduceOperationAttr::get(&context, static_cast<AllReduceOperation>(13)), "op", emitError)));
  // Both failures give the same text, with no operation name in front, since the callback emits at
  // a bare location.
  ASSERT_EQ(capture.getDiagnostics().size(), 2u);
  for (const CapturedDiagnostic &diag : capture.getDiagnostics())
    EXPECT_EQ(diag.message,
              "attribute 'op' failed to satisfy constraint: built-in reduction operations supported by gpu.allreduce.");
}

TEST_F(CollectiveChecksTest, BarrierAttributes) {
  ScopedDiagnosticCapture capture(&context);
  auto emitError = [&] { return zuvo::emitError(loc); };
  Attribute global = AddressSpaceAttr::get(&context, AddressSpace::Global);
  EXPECT_TRUE(succeeded(attrConstraintAddressSpaceArray(Attribute(), "address_spaces", emitError)));
  // An empty fence list is as valid as an absent one.
  EXPECT_TRUE(succeeded(attrConstraintAddressSpaceArray(builder.getArrayAttr({}), "address_spaces", emitError)));
  EXPECT_TRUE(succeeded(attrConstraintAddressSpaceArray(builder.getArrayAttr({global}), "address_spaces", emitError)));
  EXPECT_TRUE(succeeded(attrConstraintBarrierScope(BarrierScopeAttr::get(&context, BarrierScope::Cluster), "scope",
                                                   emitError)));
  EXPECT_TRUE(capture.getDiagnostics().empty());
  // A bare address space fails because the list has to be an array, even for one entry. In the
  // next call one unit attribute is enough to reject an array whose other element is valid.
  EXPECT_TRUE(failed(attrConstraintAddressSpaceArray(global, "address_spaces", emitError)));
  EXPECT_TRUE(failed(attrConstraintAddressSpaceArray(builder.getArrayAttr({global, builder.getUnitAttr()}),
                                                     "address_spaces", emitError)));
  EXPECT_TRUE(failed(attrConstraintBarrierScope(global, "scope", emitError)));
  ASSERT_EQ(capture.getDiagnostics().size(), 3u);
  EXPECT_EQ(capture.getDiagnostics()[1].message,
            "attribute 'address_spaces' failed to satisfy constraint: GPU Address Space array");
  EXPECT_EQ(capture.getDiagnostics()[2].message, "attribute 'scope' failed to satisfy constraint: barrier execution scope");
}

} // namespace
