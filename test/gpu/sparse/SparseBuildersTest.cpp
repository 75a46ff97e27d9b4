// The typed builders of the sparse operations: what each records, the defaults that creation
// fills, and the segment arrays that the builders derive.

#include "SparseTestSupport.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/ImplicitLocOpBuilder.h"

namespace zuvo::gpu::sparsetest {
namespace {

// Builds the sparse GPU operations through their typed, attribute and generic builders and checks
// the recorded operands, results and attributes. The fixture parses a module with an empty
// function body, inserts new operations ahead of that body's last operation and feeds them the
// function's own arguments, so no test needs to create input values. Most tests build several
// operations and verify the whole module once at the end, so an invalid operation from any earlier
// step fails that final check. The test that builds incomplete operations verifies them one by one
// instead.
class SparseBuildersTest : public SparseTest {
protected:
  SparseBuildersTest() {
    OwningOpRef<ModuleOp> parsed = parseBody("");
    module = std::move(parsed);
    // The first operation of the module has to be the function, since the cast accepts nothing
    // else.
    Block &entry = cast<func::FuncOp>(&module->getBody()->front()).getBody().front();
    // New operations go in front of the block's last operation, so that one stays last however
    // many a test adds. The block must not be empty here.
    builder.setInsertionPoint(&entry.back());
    // The order must match the order of the function's parameters: slot 0 takes argument 0 and
    // slot 8 takes argument 8. Swapping two entries would hand the builders values of the wrong
    // type or role.
    Value *slots[] = {&t0, &t1, &t2, &sp, &dn, &desc, &i, &m, &n};
    // The bound has to equal both the length of the slot array and the number of arguments read.
    for (unsigned k = 0; k < 9; ++k) *slots[k] = entry.getArgument(k);
  }

  /// Verifies the function holding everything built so far.
  LogicalResult verifyAll() { return verifyOp(module->getOperation()); }

  // Owns the function whose arguments the values below refer to, so those values are usable only
  // while this module lives.
  OwningOpRef<ModuleOp> module;
  OpBuilder builder{&context};
  // Initialized from the builder, so it must stay declared after it.
  Location loc = builder.getUnknownLoc();
  Value t0, t1, t2, sp, dn, desc, i, m, n;
  Type token = AsyncTokenType::get(&context), index = IndexType::get(&context);
  Type f32 = Float32Type::get(&context);
};

// Each operation built with its first typed builder, with a token and one dependency, and
// without either, verifies; the token comes last.
TEST_F(SparseBuildersTest, TypedBuildersVerify) {
  Type spmat = SparseSpMatHandleType::get(&context), dense = SparseDnTensorHandleType::get(&context);
  Type descType = SparseSpGEMMOpHandleType::get(&context);
  // Both rounds insert into the same function, so the single verification after the loop covers
  // the forms with and without a token.
  for (bool async : {false, true}) {
    // A null type asks the builder for no token result.
    Type tok = async ? token : Type();
    SmallVector<Value> deps;
    if (async) deps.push_back(t0);
    auto tensor = CreateDnTensorOp::create(builder, loc, dense, tok, deps, m, ValueRange{i, i});
    // Result 0 is the tensor handle, which puts the token at index 1; without a token the getter
    // returns a null value.
    EXPECT_EQ(tensor.getAsyncToken(), async ? tensor->getResult(1) : Value());
    EXPECT_EQ(tensor.getDims().size(), 2u);
    DestroyDnTensorOp::create(builder, loc, tok, deps, dn);
    CreateCooOp::create(builder, loc, spmat, tok, deps, i, i, i, m, m, m);
    CreateCooAoSOp::create(builder, loc, spmat, tok, deps, i, i, i, m, m);
    CreateCsrOp::create(builder, loc, spmat, tok, deps, i, i, i, m, m, m);
    CreateCscOp::create(builder, loc, spmat, tok, deps, i, i, i, m, m, m);
    CreateBsrOp::create(builder, loc, spmat, tok, deps, i, i, i, i, i, m, m, m);
    // Passes the flag that is not the default, so the recorded value cannot come from default
    // filling.
    Create2To4SpMatOp::create(builder, loc, spmat, tok, deps, i, i, Prune2To4SpMatFlag::PruneOnly, m);
    DestroySpMatOp::create(builder, loc, tok, deps, sp);
    SetCsrPointersOp::create(builder, loc, tok, deps, sp, m, m, m);
    auto size = SpMatGetSizeOp::create(builder, loc, index, index, index, tok, deps, sp);
    // Three index results, plus the token as a fourth in the second round.
    EXPECT_EQ(size->getNumResults(), async ? 4u : 3u);
    SpMVBufferSizeOp::create(builder, loc, index, tok, deps, sp, dn, dn, f32);
    SpMVOp::create(builder, loc, tok, deps, sp, dn, dn, f32, m);
    SpMMBufferSizeOp::create(builder, loc, index, tok, deps, sp, dn, dn, f32);
    SpMMOp::create(builder, loc, tok, deps, sp, dn, dn, f32, ValueRange{m, m});
    // The sparse operand comes last here, after both dense ones, whereas the SpMM builders above
    // take it first.
    SDDMMBufferSizeOp::create(builder, loc, index, tok, deps, dn, dn, sp, f32);
    SDDMMOp::create(builder, loc, tok, deps, dn, dn, sp, f32, m);
    SpGEMMCreateDescrOp::create(builder, loc, descType, tok, deps);
    SpGEMMDestroyDescrOp::create(builder, loc, tok, deps, desc);
    SpGEMMWorkEstimationOrComputeOp::create(builder, loc, index, tok, deps, desc, sp, sp, sp, f32, i, m);
    SpGEMMCopyOp::create(builder, loc, tok, deps, desc, sp, sp, sp, f32);
  }
  EXPECT_TRUE(succeeded(verifyAll())) << firstError();
}

// The convenience builders pass NON_TRANSPOSE and, for the SpGEMM phase, WORK_ESTIMATION.
TEST_F(SparseBuildersTest, ConvenienceBuildersUseTheDefaults) {
  auto spmm = SpMMOp::create(builder, loc, Type(), ValueRange(), sp, dn, dn, f32, ValueRange{m});
  EXPECT_EQ(spmm.getModeA(), TransposeMode::NonTranspose);
  EXPECT_EQ(spmm.getModeB(), TransposeMode::NonTranspose);
  EXPECT_EQ(spmm.getComputeType(), f32);
  auto phase = SpGEMMWorkEstimationOrComputeOp::create(builder, loc, index, Type(), ValueRange(), desc, sp, sp, sp,
                                                       f32, i, m);
  EXPECT_EQ(phase.getKind(), SpGEMMWorkEstimationOrComputeKind::WorkEstimation);
  EXPECT_EQ(phase.getModeB(), TransposeMode::NonTranspose);
  // The descriptor is the first operand after the dependencies, as the builders take it.
  EXPECT_EQ(phase.getDesc(), desc);
  EXPECT_EQ(phase.getBuffer(), m);
  EXPECT_TRUE(succeeded(verifyAll())) << firstError();
}

// The value, attribute and result-range forms record the same state; a null mode is filled
// with NON_TRANSPOSE, a null flag with PRUNE_AND_CHECK.
TEST_F(SparseBuildersTest, ModesFlagsAndKinds) {
  TransposeModeAttr transpose = TransposeModeAttr::get(&context, TransposeMode::Transpose);
  // Mode A is a null attribute and mode B a real one, so one call shows both the filled default
  // and a value that must be kept.
  auto byAttr = SDDMMOp::create(builder, loc, token, ValueRange{t0}, TransposeModeAttr(), transpose, dn, dn, sp,
                                TypeAttr::get(f32), m);
  EXPECT_EQ(byAttr.getModeA(), TransposeMode::NonTranspose);
  // Checks that the attribute itself is stored, beyond the enum value that the getter reports.
  ASSERT_TRUE(byAttr.getModeAAttr());
  EXPECT_EQ(byAttr.getModeB(), TransposeMode::Transpose);
  auto byValue = SDDMMOp::create(builder, loc, TypeRange{token}, ValueRange{t0}, TransposeMode::ConjugateTranspose,
                                 TransposeMode::Transpose, dn, dn, sp, f32, m);
  EXPECT_EQ(byValue.getModeA(), TransposeMode::ConjugateTranspose);
  // This operation has no result besides the token, so the token sits at index 0.
  EXPECT_EQ(byValue.getAsyncToken(), byValue->getResult(0));

  auto defaulted = Create2To4SpMatOp::create(builder, loc, SparseSpMatHandleType::get(&context), Type(),
                                             ValueRange(), i, i, Prune2To4SpMatFlagAttr(), m);
  EXPECT_EQ(defaulted.getPruneFlag(), Prune2To4SpMatFlag::PruneAndCheck);
  // The result types arrive as one flat range, with the token after the index, hence result 1
  // below.
  auto compute = SpGEMMWorkEstimationOrComputeOp::create(
      builder, loc, TypeRange{index, token}, ValueRange{t0}, desc, TransposeMode::Transpose,
      TransposeMode::NonTranspose, sp, sp, sp, f32, i, m, SpGEMMWorkEstimationOrComputeKind::Compute);
  EXPECT_EQ(compute.getKind(), SpGEMMWorkEstimationOrComputeKind::Compute);
  EXPECT_EQ(compute.getModeA(), TransposeMode::Transpose);
  EXPECT_EQ(compute.getAsyncToken(), compute->getResult(1));
  EXPECT_TRUE(succeeded(verifyAll())) << firstError();
}

// The segment arrays: the dependencies and the variadic group of gpu.create_dn_tensor and
// gpu.spmm; the buffer sizes and the token of gpu.spmm_buffer_size, also when only a range of
// result types is given, so that the built operation verifies.
TEST_F(SparseBuildersTest, SegmentArrays) {
  auto tensor = CreateDnTensorOp::create(builder, loc, TypeRange{SparseDnTensorHandleType::get(&context)},
                                         ValueRange{t0, t1}, m, ValueRange{i, i, i});
  // Two dependencies, one size and three dimensions give 2, 1, 3.
  EXPECT_EQ(tensor.getProperties().operandSegmentSizes, (std::array<int32_t, 3>{2, 1, 3}));
  auto spmm = SpMMOp::create(builder, loc, token, ValueRange{t0}, TransposeMode::Transpose,
                             TransposeMode::NonTranspose, sp, dn, dn, f32, ValueRange{m, m});
  // One dependency, three single operands and two buffers give 1, 1, 1, 1, 2.
  EXPECT_EQ(spmm.getProperties().operandSegmentSizes, (std::array<int32_t, 5>{1, 1, 1, 1, 2}));

  auto listed = SpMMBufferSizeOp::create(builder, loc, TypeRange{index, index}, token, ValueRange{t0},
                                         TransposeMode::NonTranspose, TransposeMode::Transpose, sp, dn, dn, f32);
  EXPECT_EQ(listed.getProperties().resultSegmentSizes, (std::array<int32_t, 2>{2, 1}));
  // No separate token type is passed: the builder has to split the three types itself, counting
  // two sizes and one trailing token.
  auto ranged = SpMMBufferSizeOp::create(builder, loc, TypeRange{index, index, token}, ValueRange(),
                                         TransposeModeAttr(), TransposeModeAttr(), sp, dn, dn, TypeAttr::get(f32));
  EXPECT_EQ(ranged.getProperties().resultSegmentSizes, (std::array<int32_t, 2>{2, 1}));
  EXPECT_EQ(ranged.getAsyncToken(), ranged->getResult(2));
  auto noToken = SpMMBufferSizeOp::create(builder, loc, TypeRange{index}, ValueRange(), TransposeMode::NonTranspose,
                                          TransposeMode::NonTranspose, sp, dn, dn, f32);
  // With a lone index type the token group is recorded as 0, not left out.
  EXPECT_EQ(noToken.getProperties().resultSegmentSizes, (std::array<int32_t, 2>{1, 0}));
  EXPECT_EQ(noToken.getAsyncToken(), Value());
  EXPECT_TRUE(succeeded(verifyAll())) << firstError();

  // Through the dependency range the first entry follows the group.
  spmm.getAsyncDependenciesMutable().append(ValueRange{t1});
  EXPECT_EQ(spmm.getProperties().operandSegmentSizes, (std::array<int32_t, 5>{2, 1, 1, 1, 2}));
  // Removes the first of two buffers, so only the last entry drops, from 2 to 1.
  spmm.getBuffersMutable().erase(0);
  EXPECT_EQ(spmm.getProperties().operandSegmentSizes, (std::array<int32_t, 5>{2, 1, 1, 1, 1}));
  // Erases two dimensions starting at position 0, leaving one of three.
  tensor.getDimsMutable().erase(0, 2);
  EXPECT_EQ(tensor.getProperties().operandSegmentSizes, (std::array<int32_t, 3>{2, 1, 1}));
  // Verifies again after the edits, when the entries must still add up to the operand counts: 6
  // for the product and 4 for the tensor.
  EXPECT_TRUE(succeeded(verifyAll())) << firstError();
}

// The generic attribute builder converts the attributes; without a compute type the operation
// fails verification, with its modes filled all the same. The adaptor reports presence alone.
TEST_F(SparseBuildersTest, GenericBuilderWithoutComputeType) {
  // Operands are given as one flat list without dependencies, and the only attribute is unrelated
  // to the operation, so the modes have to come from the builder.
  auto spmv = SpMVOp::create(builder, loc, TypeRange(), ValueRange{sp, dn, dn, m},
                             {builder.getNamedAttr("tag", builder.getUnitAttr())});
  EXPECT_EQ(spmv.getModeA(), TransposeMode::NonTranspose);
  ASSERT_TRUE(spmv.getModeAAttr());
  // Verifies this operation alone. It stays in the module in its invalid state, which is why this
  // test never verifies the whole module.
  EXPECT_TRUE(failed(verifyOp(spmv)));
  EXPECT_EQ(firstError(), "'gpu.spmv' op requires attribute 'computeType'");

  {
    // The inner scope ends this capture before the next operation is verified and its message is
    // read through firstError.
    ScopedDiagnosticCapture capture(&context);
    // The adaptor has no operation to report on, so the location is passed in; the message text
    // matches that of the full verifier.
    EXPECT_TRUE(failed(SpMVOpAdaptor(spmv).verify(loc)));
    ASSERT_EQ(capture.getDiagnostics().size(), 1u);
    EXPECT_EQ(capture.getDiagnostics()[0].message, "'gpu.spmv' op requires attribute 'computeType'");
  }
  // Here the compute type is present and the phase kind is missing. Unlike the modes, the kind is
  // not filled by this builder; only the convenience builder supplies one.
  auto phase = SpGEMMWorkEstimationOrComputeOp::create(
      builder, loc, TypeRange{index}, ValueRange{desc, sp, sp, sp, i, m},
      {builder.getNamedAttr("computeType", TypeAttr::get(f32))});
  EXPECT_TRUE(failed(verifyOp(phase)));
  EXPECT_EQ(firstError(), "'gpu.spgemm_work_estimation_or_compute' op requires attribute 'kind'");
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(failed(SpGEMMWorkEstimationOrComputeOpAdaptor(phase).verify(loc)));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics()[0].message,
            "'gpu.spgemm_work_estimation_or_compute' op requires attribute 'kind'");
}

// The ImplicitLocOpBuilder forms build the same operations.
TEST_F(SparseBuildersTest, ImplicitLocationForms) {
  // Starts from the fixture builder's insertion point, so the operations land in the same function
  // and the final verification reaches them.
  ImplicitLocOpBuilder implicit(loc, builder);
  // This local hides the fixture member of the same name, so the copy below uses the descriptor
  // created here, not the function argument.
  auto desc = SpGEMMCreateDescrOp::create(implicit, SparseSpGEMMOpHandleType::get(&context), token, ValueRange{t0});
  ASSERT_TRUE(desc);
  EXPECT_EQ(desc.getAsyncToken(), desc->getResult(1));
  auto copy = SpGEMMCopyOp::create(implicit, Type(), ValueRange(), desc.getDesc(), sp, sp, sp, f32);
  // Stops the test on a null operation before its getters are called.
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.getAsyncToken(), Value());
  EXPECT_TRUE(succeeded(verifyAll())) << firstError();
}

} // namespace
} // namespace zuvo::gpu::sparsetest
