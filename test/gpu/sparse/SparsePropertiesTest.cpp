// The property hooks of the sparse operations: conversion from and to dictionaries with the
// older segment keys, inherent attributes, cleared and out-of-range enumeration properties, the
// parse-time check of inherent attributes, and when the custom form can write an operation.

#include "SparseTestSupport.h"

#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"

namespace zuvo::gpu::sparsetest {
namespace {

class SparsePropertiesTest : public SparseTest {
protected:
  template <typename OpT> OpT parseOne(const std::string &text) {
    module = parseBody(text);
    if (!module) return OpT();
    return cast<OpT>(find(*module, OpT::getOperationName()));
  }

  DenseI32ArrayAttr array(ArrayRef<int32_t> values) { return DenseI32ArrayAttr::get(&context, values); }
  NamedAttribute named(StringRef name, Attribute value) {
    return NamedAttribute(StringAttr::get(&context, name), value);
  }
  DictionaryAttr dictionary(ArrayRef<NamedAttribute> entries) { return DictionaryAttr::get(&context, entries); }

  /// `module` written as bytecode of `version` and read back; null after a failed write or read.
  OwningOpRef<ModuleOp> throughBytecode(int64_t version) {
    std::string bytes;
    raw_string_ostream os(bytes);
    ScopedDiagnosticCapture capture(&context);
    if (failed(writeBytecodeToFile(*module, os, BytecodeWriterConfig().setDesiredBytecodeVersion(version))))
      return nullptr;
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    OwningOpRef<ModuleOp> back = readBytecodeFile(os.str(), config);
    errors.clear();
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) errors.push_back(diag.message);
    return back;
  }

  OwningOpRef<ModuleOp> module;
};

const char *const kSpMMBufferSize =
    "%r:2 = \"gpu.spmm_buffer_size\"(%t0, %sp, %dn, %dn) <{computeType = f32, resultSegmentSizes = array<i32: 1, 1>}>"
    " : (!gpu.async.token, !gpu.sparse.spmat_handle, !gpu.sparse.dntensor_handle, !gpu.sparse.dntensor_handle)"
    " -> (index, !gpu.async.token)";

// The current segment key wins over the older one; the older one alone is read; neither leaves
// the counts; the older key is answered by getInherentAttr but never produced.
TEST_F(SparsePropertiesTest, OlderSegmentKeys) {
  CreateDnTensorOp::Properties properties;
  properties.operandSegmentSizes = {7, 7, 7};
  auto noError = [] { return InFlightDiagnostic(); };
  ASSERT_TRUE(succeeded(CreateDnTensorOp::setPropertiesFromAttr(properties, dictionary({}), noError)));
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 3>{7, 7, 7}));
  ASSERT_TRUE(succeeded(CreateDnTensorOp::setPropertiesFromAttr(
      properties, dictionary({named("operand_segment_sizes", array({0, 1, 2}))}), noError)));
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 3>{0, 1, 2}));
  ASSERT_TRUE(succeeded(CreateDnTensorOp::setPropertiesFromAttr(
      properties,
      dictionary({named("operandSegmentSizes", array({1, 1, 0})), named("operand_segment_sizes", array({0, 1, 2}))}),
      noError)));
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 3>{1, 1, 0}));

  auto op = parseOne<SpMMBufferSizeOp>(kSpMMBufferSize);
  ASSERT_TRUE(op) << firstError();
  for (StringRef name : {"resultSegmentSizes", "result_segment_sizes"}) {
    std::optional<Attribute> inherent = op->getInherentAttr(name);
    ASSERT_TRUE(inherent && *inherent) << name.str();
    EXPECT_EQ(*inherent, array({1, 1}));
  }
  auto asDictionary = dyn_cast<DictionaryAttr>(op->getPropertiesAsAttribute());
  ASSERT_TRUE(asDictionary);
  EXPECT_TRUE(asDictionary.get("resultSegmentSizes"));
  EXPECT_FALSE(asDictionary.get("result_segment_sizes"));
}

// setInherentAttr takes a segment array of exactly the right length and ignores anything else.
TEST_F(SparsePropertiesTest, SegmentArraysOfTheWrongLength) {
  auto op = parseOne<SpMMBufferSizeOp>(kSpMMBufferSize);
  ASSERT_TRUE(op) << firstError();
  op->setInherentAttr(StringAttr::get(&context, "resultSegmentSizes"), array({1, 1, 0}));
  EXPECT_EQ(op.getProperties().resultSegmentSizes, (std::array<int32_t, 2>{1, 1}));
  op->setInherentAttr(StringAttr::get(&context, "result_segment_sizes"), array({0, 2}));
  EXPECT_EQ(op.getProperties().resultSegmentSizes, (std::array<int32_t, 2>{0, 2}));
  // The array no longer matches the layout: no token is read at a position the results lack,
  // no result is named, and the custom form gives way to the generic one.
  EXPECT_EQ(op.getAsyncToken(), Value());
  EXPECT_FALSE(op.canPrintCustomForm());

  auto tensor = parseOne<CreateDnTensorOp>(
      "%d = \"gpu.create_dn_tensor\"(%m, %i) <{operandSegmentSizes = array<i32: 0, 1, 1>}>"
      " : (memref<?xf64>, index) -> !gpu.sparse.dntensor_handle");
  ASSERT_TRUE(tensor) << firstError();
  tensor->setInherentAttr(StringAttr::get(&context, "operandSegmentSizes"), array({0, 1, 1, 0}));
  tensor->setInherentAttr(StringAttr::get(&context, "operand_segment_sizes"), UnitAttr::get(&context));
  EXPECT_EQ(tensor.getProperties().operandSegmentSizes, (std::array<int32_t, 3>{0, 1, 1}));
  EXPECT_TRUE(tensor.canPrintCustomForm());
  // (d, 0, k + 1): the memref group is empty, so the memref reads as null and the form cannot
  // write the operation.
  tensor->setInherentAttr(StringAttr::get(&context, "operandSegmentSizes"), array({0, 0, 2}));
  EXPECT_EQ(tensor.getMemref(), Value());
  EXPECT_FALSE(tensor.canPrintCustomForm());
  EXPECT_TRUE(failed(verifyOp(tensor)));
  EXPECT_EQ(firstError(), "'gpu.create_dn_tensor' op operand group starting at #0 requires 1 element, but found 0");
}

// A mode or flag cleared after creation reads as its default and still verifies; a required
// property that is missing makes the custom form give way.
TEST_F(SparsePropertiesTest, ClearedProperties) {
  auto sddmm = parseOne<SDDMMOp>(
      "\"gpu.sddmm\"(%dn, %dn, %sp, %m) <{computeType = f32, modeB = #gpu<mat_transpose_mode TRANSPOSE>}>"
      " : (!gpu.sparse.dntensor_handle, !gpu.sparse.dntensor_handle, !gpu.sparse.spmat_handle, memref<?xf64>) -> ()");
  ASSERT_TRUE(sddmm) << firstError();
  sddmm->setInherentAttr(StringAttr::get(&context, "modeB"), Attribute());
  sddmm->setInherentAttr(StringAttr::get(&context, "modeA"), IntegerAttr::get(IndexType::get(&context), 1));
  EXPECT_FALSE(sddmm.getModeAAttr());
  EXPECT_EQ(sddmm.getModeA(), TransposeMode::NonTranspose);
  EXPECT_EQ(sddmm.getModeB(), TransposeMode::NonTranspose);
  EXPECT_EQ(SDDMMOpAdaptor(sddmm).getModeB(), TransposeMode::NonTranspose);
  EXPECT_TRUE(succeeded(verifyOp(sddmm))) << firstError();
  EXPECT_TRUE(sddmm.canPrintCustomForm());
  sddmm->setInherentAttr(StringAttr::get(&context, "computeType"), Attribute());
  EXPECT_FALSE(sddmm.canPrintCustomForm());

  auto spmat = parseOne<Create2To4SpMatOp>(
      "%s = \"gpu.create_2to4_spmat\"(%i, %i, %m) : (index, index, memref<?xf64>) -> !gpu.sparse.spmat_handle");
  ASSERT_TRUE(spmat) << firstError();
  ASSERT_TRUE(spmat.getPruneFlagAttr());
  EXPECT_EQ(spmat.getPruneFlag(), Prune2To4SpMatFlag::PruneAndCheck);
  auto asDictionary = dyn_cast<DictionaryAttr>(spmat->getPropertiesAsAttribute());
  ASSERT_TRUE(asDictionary);
  EXPECT_EQ(asDictionary.size(), 1u);
  spmat->setInherentAttr(StringAttr::get(&context, "pruneFlag"), UnitAttr::get(&context));
  EXPECT_FALSE(spmat.getPruneFlagAttr());
  EXPECT_EQ(spmat.getPruneFlag(), Prune2To4SpMatFlag::PruneAndCheck);
  EXPECT_TRUE(succeeded(verifyOp(spmat))) << firstError();

  // A failed conversion leaves the flag as it was.
  Create2To4SpMatOp::Properties properties;
  properties.pruneFlag = Prune2To4SpMatFlagAttr::get(&context, Prune2To4SpMatFlag::None);
  EXPECT_TRUE(failed(Create2To4SpMatOp::setPropertiesFromAttr(
      properties, dictionary({named("pruneFlag", IntegerAttr::get(IndexType::get(&context), 1))}), nullptr)));
  EXPECT_EQ(properties.pruneFlag.getValue(), Prune2To4SpMatFlag::None);
}

// A value outside its enumeration fails verification, so verified IR never holds a value
// without a keyword.
TEST_F(SparsePropertiesTest, OutOfRangeEnumerationValues) {
  auto copy = parseOne<SpGEMMCopyOp>(
      "\"gpu.spgemm_copy\"(%desc, %sp, %sp, %sp) <{computeType = f32}> : (!gpu.sparse.spgemmop_handle,"
      " !gpu.sparse.spmat_handle, !gpu.sparse.spmat_handle, !gpu.sparse.spmat_handle) -> ()");
  ASSERT_TRUE(copy) << firstError();
  copy.setModeB(static_cast<TransposeMode>(3));
  EXPECT_TRUE(failed(verifyOp(copy)));
  EXPECT_EQ(firstError(), "'gpu.spgemm_copy' op attribute 'modeB' failed to satisfy constraint: transpose mode of "
                          "sparse matrix supported by sparse tensor ops");

  auto phase = parseOne<SpGEMMWorkEstimationOrComputeOp>(
      "%r = \"gpu.spgemm_work_estimation_or_compute\"(%desc, %sp, %sp, %sp, %i, %m) <{computeType = f32, kind ="
      " #gpu<spgemm_work_estimation_or_compute_kind COMPUTE>}> : (!gpu.sparse.spgemmop_handle,"
      " !gpu.sparse.spmat_handle, !gpu.sparse.spmat_handle, !gpu.sparse.spmat_handle, index, memref<?xf64>) -> index");
  ASSERT_TRUE(phase) << firstError();
  phase.setKind(static_cast<SpGEMMWorkEstimationOrComputeKind>(2));
  EXPECT_TRUE(failed(verifyOp(phase)));
  EXPECT_EQ(firstError(), "'gpu.spgemm_work_estimation_or_compute' op attribute 'kind' failed to satisfy "
                          "constraint: choose whether spgemm_work_estimation_or_compute does work estimation or "
                          "compute");

  auto spmat = parseOne<Create2To4SpMatOp>(
      "%s = \"gpu.create_2to4_spmat\"(%i, %i, %m) : (index, index, memref<?xf64>) -> !gpu.sparse.spmat_handle");
  ASSERT_TRUE(spmat) << firstError();
  spmat.setPruneFlag(static_cast<Prune2To4SpMatFlag>(9));
  EXPECT_TRUE(failed(verifyOp(spmat)));
  EXPECT_EQ(firstError(), "'gpu.create_2to4_spmat' op attribute 'pruneFlag' failed to satisfy constraint: pruning "
                          "strategy for 2:4 sparse matrix");
}

// The check of inherent attributes written in a dictionary: the compute type first, then the
// modes, each with its constraint text.
TEST_F(SparsePropertiesTest, InherentAttributesInADictionary) {
  std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup("gpu.sddmm_buffer_size", &context);
  ASSERT_TRUE(name);
  IntegerAttr one = IntegerAttr::get(IntegerType::get(&context, 32), 1);
  ScopedDiagnosticCapture capture(&context);
  auto check = [&](ArrayRef<NamedAttribute> entries) {
    NamedAttrList attrs(entries);
    return SDDMMBufferSizeOp::verifyInherentAttrs(*name, attrs, [&]() {
      return ::zuvo::emitError(UnknownLoc::get(&context)) << "'gpu.sddmm_buffer_size' op ";
    });
  };
  EXPECT_TRUE(failed(check({named("modeB", one)})));
  EXPECT_TRUE(failed(check({named("modeA", one), named("computeType", one)})));
  EXPECT_TRUE(succeeded(check({named("computeType", TypeAttr::get(IndexType::get(&context)))})));
  ASSERT_EQ(capture.getDiagnostics().size(), 2u);
  EXPECT_EQ(capture.getDiagnostics()[0].message, "'gpu.sddmm_buffer_size' op attribute 'modeB' failed to satisfy "
                                                 "constraint: transpose mode of sparse matrix supported by sparse "
                                                 "tensor ops");
  EXPECT_EQ(capture.getDiagnostics()[1].message, "'gpu.sddmm_buffer_size' op attribute 'computeType' failed to "
                                                 "satisfy constraint: any type attribute");
}

// Bytecode without a pruning flag reads back as PRUNE_AND_CHECK, and without a mode as
// NON_TRANSPOSE; an operation without its required compute type is refused by the writer.
TEST_F(SparsePropertiesTest, BytecodeOfClearedProperties) {
  for (int64_t version : {5, 6}) {
    auto spmat = parseOne<Create2To4SpMatOp>(
        "%s = \"gpu.create_2to4_spmat\"(%i, %i, %m) <{pruneFlag = #gpu<prune_2to4_spmat_flag NONE>}>"
        " : (index, index, memref<?xf64>) -> !gpu.sparse.spmat_handle");
    ASSERT_TRUE(spmat) << firstError();
    spmat->setInherentAttr(StringAttr::get(&context, "pruneFlag"), Attribute());
    OwningOpRef<ModuleOp> back = throughBytecode(version);
    ASSERT_TRUE(back) << firstError();
    EXPECT_EQ(cast<Create2To4SpMatOp>(find(*back, "gpu.create_2to4_spmat")).getPruneFlag(),
              Prune2To4SpMatFlag::PruneAndCheck);

    auto spmv = parseOne<SpMVOp>(
        "\"gpu.spmv\"(%sp, %dn, %dn, %m) <{computeType = f32, modeA = #gpu<mat_transpose_mode TRANSPOSE>}>"
        " : (!gpu.sparse.spmat_handle, !gpu.sparse.dntensor_handle, !gpu.sparse.dntensor_handle, memref<?xf64>) -> ()");
    ASSERT_TRUE(spmv) << firstError();
    spmv->setInherentAttr(StringAttr::get(&context, "modeA"), Attribute());
    back = throughBytecode(version);
    ASSERT_TRUE(back) << firstError();
    auto read = cast<SpMVOp>(find(*back, "gpu.spmv"));
    ASSERT_TRUE(read.getModeAAttr());
    EXPECT_EQ(read.getModeA(), TransposeMode::NonTranspose);
    spmv->setInherentAttr(StringAttr::get(&context, "computeType"), Attribute());
    EXPECT_FALSE(throughBytecode(version)) << version;
  }
}

// What the custom form cannot write prints in the generic form: a segment array that does not
// match the groups, a missing compute type, a mode without a keyword. A cleared mode prints as
// NON_TRANSPOSE, without braces.
TEST_F(SparsePropertiesTest, GenericFormWhereTheCustomFormCannotWrite) {
  auto prints = [&](StringRef text) {
    std::string all = printed(module->getOperation());
    return all.find(text.str()) != std::string::npos ? ::testing::AssertionSuccess()
                                                     : ::testing::AssertionFailure() << all;
  };
  auto sizes = parseOne<SpMMBufferSizeOp>(kSpMMBufferSize);
  ASSERT_TRUE(sizes) << firstError();
  EXPECT_TRUE(prints("= gpu.spmm_buffer_size async [%arg0] %arg3, %arg4, %arg4 : index into f32"));
  sizes->setInherentAttr(StringAttr::get(&context, "resultSegmentSizes"), array({0, 2}));
  EXPECT_TRUE(prints("\"gpu.spmm_buffer_size\"("));

  auto sddmm = parseOne<SDDMMOp>(
      "\"gpu.sddmm\"(%dn, %dn, %sp, %m) <{computeType = f32, modeB = #gpu<mat_transpose_mode TRANSPOSE>}>"
      " : (!gpu.sparse.dntensor_handle, !gpu.sparse.dntensor_handle, !gpu.sparse.spmat_handle, memref<?xf64>) -> ()");
  ASSERT_TRUE(sddmm) << firstError();
  EXPECT_TRUE(prints("gpu.sddmm  %arg4, %arg4{TRANSPOSE}, %arg3, %arg7 : memref<?xf64> into f32"));
  sddmm->setInherentAttr(StringAttr::get(&context, "modeB"), Attribute());
  EXPECT_TRUE(prints("gpu.sddmm  %arg4, %arg4, %arg3, %arg7 : memref<?xf64> into f32"));
  sddmm.setModeA(static_cast<TransposeMode>(5));
  EXPECT_TRUE(prints("\"gpu.sddmm\"("));
  sddmm.setModeA(TransposeMode::NonTranspose);
  sddmm->setInherentAttr(StringAttr::get(&context, "computeType"), Attribute());
  EXPECT_TRUE(prints("\"gpu.sddmm\"("));
}

} // namespace
} // namespace zuvo::gpu::sparsetest
