// The typed builders of the sparse operations. Each records the dependencies first, then the
// operation's own operands; the own result types, then the token type when one is given; and
// the properties that the parameters carry. The result-type-range forms take every given type.

#include "SparseBuild.h"

#include "gpu/GPUTypes.h"
#include "gpu/sparse/SparseOps.h"

namespace zuvo::gpu {

namespace sparse {

// The three calls append, so their order fixes the positions: with two dependencies and own
// operands {a, b}, a is operand 2 and b operand 3. An empty dependency list or trailing group adds
// nothing and leaves no placeholder.
void addOperands(OperationState &state, ValueRange dependencies, ArrayRef<Value> own, ValueRange trailing) {
  state.addOperands(dependencies);
  state.addOperands(ValueRange(own));
  state.addOperands(trailing);
}

// The token has to stay the last result, since `resultSegmentsOf` recognises it only there. With
// one own type, the operation gets one result when the token is null and two when it is given.
void addResultTypes(OperationState &state, TypeRange own, Type asyncToken) {
  state.addTypes(own);
  if (asyncToken) state.addTypes(TypeRange(asyncToken));
}

// Splits a flat list by its last entry alone: two buffer sizes and a token give {2, 1}, one buffer
// size gives {1, 0}, and an empty list gives {0, 0}. A token at an earlier place would be counted
// among the buffer sizes.
std::array<int32_t, 2> resultSegmentsOf(TypeRange resultTypes) {
  size_t count = resultTypes.size();
  // The count is tested first because `count - 1` would wrap around for an empty list.
  bool hasToken = count != 0 && isa<AsyncTokenType>(resultTypes[count - 1]);
  return {int32_t(count - (hasToken ? 1 : 0)), hasToken ? 1 : 0};
}

} // namespace sparse

using sparse::addOperands;
using sparse::addResultTypes;
using sparse::kNonTranspose;
using sparse::setComputeProperties;

//===--- Dense tensor handles ---===//

void CreateDnTensorOp::build(OpBuilder &builder, OperationState &state, Type dnTensor, Type asyncToken,
                             ValueRange asyncDependencies, Value memref, ValueRange dims) {
  // The range form is called with no types and fills in operands and segments; the types are
  // appended afterwards. Passing them in the call as well would record them twice.
  build(builder, state, TypeRange(), asyncDependencies, memref, dims);
  addResultTypes(state, dnTensor, asyncToken);
}
void CreateDnTensorOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                             Value memref, ValueRange dims) {
  addOperands(state, asyncDependencies, {memref}, dims);
  // Both the dependencies and the dimensions vary in number, so the operand count alone cannot
  // tell where each group ends. Two dependencies, the memref and three dimensions are stored as
  // {2, 1, 3}. The counts must match what `addOperands` has just appended.
  sparse::setSegmentSizes<3>(state.getOrAddProperties<Properties>().operandSegmentSizes,
                             {asyncDependencies.size(), 1, dims.size()});
  state.addTypes(resultTypes);
}

// The operation has no result of its own, so the token, when given, is result 0, and without it
// there are no results. No segment sizes are set: the dependencies are the only group of varying
// length.
void DestroyDnTensorOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                              Value dense) {
  addOperands(state, asyncDependencies, {dense});
  addResultTypes(state, {}, asyncToken);
}
// Here a token is requested by including its type in `resultTypes`; an empty range builds the form
// without results.
void DestroyDnTensorOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes,
                              ValueRange asyncDependencies, Value dense) {
  addOperands(state, asyncDependencies, {dense});
  state.addTypes(resultTypes);
}

//===--- Sparse matrix creation ---===//

void CreateCooOp::build(OpBuilder &, OperationState &state, Type spmat, Type asyncToken, ValueRange asyncDependencies,
                        Value rows, Value cols, Value nnz, Value rowIndices, Value colIndices, Value values) {
  // All six operands are plain values, so the compiler does not notice two of them swapped. With
  // one dependency, rows is operand 1, the row indices are operand 4 and the values operand 6.
  addOperands(state, asyncDependencies, {rows, cols, nnz, rowIndices, colIndices, values});
  addResultTypes(state, spmat, asyncToken);
}
// Has to list the operands in the same order as the form above, because readers of the operation
// cannot tell which builder made it.
void CreateCooOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                        Value rows, Value cols, Value nnz, Value rowIndices, Value colIndices, Value values) {
  addOperands(state, asyncDependencies, {rows, cols, nnz, rowIndices, colIndices, values});
  state.addTypes(resultTypes);
}

// One `indices` buffer takes the place of the separate row and column buffers, which leaves five
// own operands and moves the values up to the fifth place.
void CreateCooAoSOp::build(OpBuilder &, OperationState &state, Type spmat, Type asyncToken,
                           ValueRange asyncDependencies, Value rows, Value cols, Value nnz, Value indices,
                           Value values) {
  addOperands(state, asyncDependencies, {rows, cols, nnz, indices, values});
  addResultTypes(state, spmat, asyncToken);
}
// The handle type is expected at the front of the range and a token type at its end, to match the
// results of the form above.
void CreateCooAoSOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                           Value rows, Value cols, Value nnz, Value indices, Value values) {
  addOperands(state, asyncDependencies, {rows, cols, nnz, indices, values});
  state.addTypes(resultTypes);
}

// The row positions stand before the column indices. They fill the places that the row and column
// index buffers have in the COO form, so only the operation tells how the fourth operand is to be
// read.
void CreateCsrOp::build(OpBuilder &, OperationState &state, Type spmat, Type asyncToken, ValueRange asyncDependencies,
                        Value rows, Value cols, Value nnz, Value rowPositions, Value colIndices, Value values) {
  addOperands(state, asyncDependencies, {rows, cols, nnz, rowPositions, colIndices, values});
  addResultTypes(state, spmat, asyncToken);
}
// Nothing compares `nnz` with the buffers here; the values are only recorded.
void CreateCsrOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                        Value rows, Value cols, Value nnz, Value rowPositions, Value colIndices, Value values) {
  addOperands(state, asyncDependencies, {rows, cols, nnz, rowPositions, colIndices, values});
  state.addTypes(resultTypes);
}

// Position and index buffers trade dimensions compared with CSR: the column positions come first,
// then the row indices. Rows still precede columns in the two sizes at the front.
void CreateCscOp::build(OpBuilder &, OperationState &state, Type spmat, Type asyncToken, ValueRange asyncDependencies,
                        Value rows, Value cols, Value nnz, Value colPositions, Value rowIndices, Value values) {
  addOperands(state, asyncDependencies, {rows, cols, nnz, colPositions, rowIndices, values});
  addResultTypes(state, spmat, asyncToken);
}
// When copying a call from the CSR builder, the fourth and fifth operands need attention, as the
// parameter types are the same and a wrong order still compiles.
void CreateCscOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                        Value rows, Value cols, Value nnz, Value colPositions, Value rowIndices, Value values) {
  addOperands(state, asyncDependencies, {rows, cols, nnz, colPositions, rowIndices, values});
  state.addTypes(resultTypes);
}

// Eight own operands: the three counts, the two block sizes, then the three buffers. The block
// sizes push the buffers back, so without dependencies the row positions are operand 5 rather than
// operand 3 as in CSR.
void CreateBsrOp::build(OpBuilder &, OperationState &state, Type spmat, Type asyncToken, ValueRange asyncDependencies,
                        Value blockRows, Value blockCols, Value blockNnz, Value rowBlockSize, Value colBlockSize,
                        Value rowPositions, Value colIndices, Value values) {
  addOperands(state, asyncDependencies,
              {blockRows, blockCols, blockNnz, rowBlockSize, colBlockSize, rowPositions, colIndices, values});
  addResultTypes(state, spmat, asyncToken);
}
// The operand list repeats that of the form above and has to be changed together with it.
void CreateBsrOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                        Value blockRows, Value blockCols, Value blockNnz, Value rowBlockSize, Value colBlockSize,
                        Value rowPositions, Value colIndices, Value values) {
  addOperands(state, asyncDependencies,
              {blockRows, blockCols, blockNnz, rowBlockSize, colBlockSize, rowPositions, colIndices, values});
  state.addTypes(resultTypes);
}

//===--- 2:4 structured sparse matrices ---===//

// The flag stands between `cols` and `memref` in the parameters; a null flag is left for the
// default to fill.
void Create2To4SpMatOp::build(OpBuilder &builder, OperationState &state, Type spMat, Type asyncToken,
                              ValueRange asyncDependencies, Value rows, Value cols, Prune2To4SpMatFlagAttr pruneFlag,
                              Value memref) {
  // The flag travels through the range form, which stores it as a property; the result types
  // follow once that call has returned.
  build(builder, state, TypeRange(), asyncDependencies, rows, cols, pruneFlag, memref);
  addResultTypes(state, spMat, asyncToken);
}
void Create2To4SpMatOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes,
                              ValueRange asyncDependencies, Value rows, Value cols, Prune2To4SpMatFlagAttr pruneFlag,
                              Value memref) {
  // The flag is an attribute and not a value, so it is left out of the operand list and `memref`
  // directly follows `cols`. Without dependencies the memref is operand 2.
  addOperands(state, asyncDependencies, {rows, cols, memref});
  if (pruneFlag) state.getOrAddProperties<Properties>().pruneFlag = pruneFlag;
  state.addTypes(resultTypes);
}
// An enum value cannot be null, so this form always sets the property. To leave it to the default,
// call the attribute form with a null flag.
void Create2To4SpMatOp::build(OpBuilder &builder, OperationState &state, Type spMat, Type asyncToken,
                              ValueRange asyncDependencies, Value rows, Value cols, Prune2To4SpMatFlag pruneFlag,
                              Value memref) {
  build(builder, state, spMat, asyncToken, asyncDependencies, rows, cols,
        Prune2To4SpMatFlagAttr::get(builder.getContext(), pruneFlag), memref);
}
// Only wraps the flag in an attribute; the null test in the attribute form then always succeeds.
void Create2To4SpMatOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                              ValueRange asyncDependencies, Value rows, Value cols, Prune2To4SpMatFlag pruneFlag,
                              Value memref) {
  build(builder, state, resultTypes, asyncDependencies, rows, cols,
        Prune2To4SpMatFlagAttr::get(builder.getContext(), pruneFlag), memref);
}

//===--- Release, pointer update and size query ---===//

void DestroySpMatOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                           Value sparse) {
  // The handle is the single own operand and the last one, so its index equals the number of
  // dependencies.
  addOperands(state, asyncDependencies, {sparse});
  addResultTypes(state, {}, asyncToken);
}
// Records whatever types are given, including none at all; with none, the operation has no token
// for others to depend on.
void DestroySpMatOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                           Value sparse) {
  addOperands(state, asyncDependencies, {sparse});
  state.addTypes(resultTypes);
}

// The handle comes first, then the three buffers in the order positions, coordinates, values. No
// new handle is among the results: the own type list is empty, so a token would be result 0.
void SetCsrPointersOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                             Value sparse, Value positions, Value coordinates, Value values) {
  addOperands(state, asyncDependencies, {sparse, positions, coordinates, values});
  addResultTypes(state, {}, asyncToken);
}
// The same four operands as above; only the source of the result types differs.
void SetCsrPointersOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                             Value sparse, Value positions, Value coordinates, Value values) {
  addOperands(state, asyncDependencies, {sparse, positions, coordinates, values});
  state.addTypes(resultTypes);
}

// The three sizes are separate results in the order rows, cols, nnz, and a token would be result
// 3. The three types are passed individually and may differ from each other.
void SpMatGetSizeOp::build(OpBuilder &, OperationState &state, Type rows, Type cols, Type nnz, Type asyncToken,
                           ValueRange asyncDependencies, Value sparse) {
  addOperands(state, asyncDependencies, {sparse});
  addResultTypes(state, {rows, cols, nnz}, asyncToken);
}
// The caller has to keep the order of the form above: three size types first, then the token type
// if one is wanted.
void SpMatGetSizeOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                           Value sparse) {
  addOperands(state, asyncDependencies, {sparse});
  state.addTypes(resultTypes);
}

//===--- SpMV ---===//

void SpMVBufferSizeOp::build(OpBuilder &builder, OperationState &state, Type bufferSz, Type asyncToken,
                             ValueRange asyncDependencies, Value sparseA, Value denseX, Value denseY,
                             Type computeType) {
  // The shortest form fixes the mode to non-transposed and goes on to the enum form, so the mode
  // is stored explicitly and not left to a default.
  build(builder, state, bufferSz, asyncToken, asyncDependencies, kNonTranspose, sparseA, denseX, denseY, computeType);
}
// Only the single result types are handled here. The call passes an empty type range, and the enum
// type of `modeA` selects the range form that makes the attributes.
void SpMVBufferSizeOp::build(OpBuilder &builder, OperationState &state, Type bufferSz, Type asyncToken,
                             ValueRange asyncDependencies, TransposeMode modeA, Value sparseA, Value denseX,
                             Value denseY, Type computeType) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, sparseA, denseX, denseY, computeType);
  addResultTypes(state, bufferSz, asyncToken);
}
// The same path for attributes; a null `modeA` is passed on unchanged and ends up as an unset
// property.
void SpMVBufferSizeOp::build(OpBuilder &builder, OperationState &state, Type bufferSz, Type asyncToken,
                             ValueRange asyncDependencies, TransposeModeAttr modeA, Value sparseA, Value denseX,
                             Value denseY, TypeAttr computeType) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, sparseA, denseX, denseY, computeType);
  addResultTypes(state, bufferSz, asyncToken);
}
void SpMVBufferSizeOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                             TransposeModeAttr modeA, Value sparseA, Value denseX, Value denseY,
                             TypeAttr computeType) {
  addOperands(state, asyncDependencies, {sparseA, denseX, denseY});
  // There is one matrix and hence one mode. The helper is shared with the two-matrix operations,
  // so its second mode is given as null, which it ignores.
  setComputeProperties<SpMVBufferSizeOp>(state, modeA, {}, computeType);
  state.addTypes(resultTypes);
}
void SpMVBufferSizeOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                             ValueRange asyncDependencies, TransposeMode modeA, Value sparseA, Value denseX,
                             Value denseY, Type computeType) {
  addOperands(state, asyncDependencies, {sparseA, denseX, denseY});
  // The second mode only fills the parameter of the shared helper, which stores it just for
  // operations whose properties have a `modeB`. A null compute type becomes a null attribute.
  setComputeProperties<SpMVBufferSizeOp>(builder, state, modeA, kNonTranspose, computeType);
  state.addTypes(resultTypes);
}

// Takes the non-transposed mode like the shortest form of the buffer-size query, so a query and a
// product built with these two forms agree on the mode.
void SpMVOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                   Value sparseA, Value denseX, Value denseY, Type computeType, Value buffer) {
  build(builder, state, asyncToken, asyncDependencies, kNonTranspose, sparseA, denseX, denseY, computeType, buffer);
}
// The buffer is passed last in the parameters, after the compute type, although among the operands
// it directly follows `denseY`.
void SpMVOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                   TransposeMode modeA, Value sparseA, Value denseX, Value denseY, Type computeType, Value buffer) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, sparseA, denseX, denseY, computeType, buffer);
  addResultTypes(state, {}, asyncToken);
}
// The attributes are passed through as they are; the token is the only type this form can add.
void SpMVOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                   TransposeModeAttr modeA, Value sparseA, Value denseX, Value denseY, TypeAttr computeType,
                   Value buffer) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, sparseA, denseX, denseY, computeType, buffer);
  addResultTypes(state, {}, asyncToken);
}
void SpMVOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                   TransposeModeAttr modeA, Value sparseA, Value denseX, Value denseY, TypeAttr computeType,
                   Value buffer) {
  // The buffer is exactly one value and so belongs to the own operands, not to a trailing group.
  // Compared with the query, it is the only extra operand: sparseA, denseX, denseY, buffer.
  addOperands(state, asyncDependencies, {sparseA, denseX, denseY, buffer});
  setComputeProperties<SpMVOp>(state, modeA, {}, computeType);
  state.addTypes(resultTypes);
}
void SpMVOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                   TransposeMode modeA, Value sparseA, Value denseX, Value denseY, Type computeType, Value buffer) {
  addOperands(state, asyncDependencies, {sparseA, denseX, denseY, buffer});
  // The mode and the compute type are properties and take no operand position, so changing them
  // does not shift the buffer.
  setComputeProperties<SpMVOp>(builder, state, modeA, kNonTranspose, computeType);
  state.addTypes(resultTypes);
}

//===--- SpMM ---===//

// The buffer-size query stores its result segments: the number of buffer sizes and whether a
// token follows. The result-type-range forms derive them from the types, so that a built
// operation verifies.
void SpMMBufferSizeOp::build(OpBuilder &builder, OperationState &state, Type bufferSz, Type asyncToken,
                             ValueRange asyncDependencies, Value sparseA, Value denseB, Value denseC,
                             Type computeType) {
  // The one buffer size is wrapped as a range because the next form accepts several. The stored
  // result segments are then {1, 0} without a token and {1, 1} with one.
  build(builder, state, TypeRange(bufferSz), asyncToken, asyncDependencies, kNonTranspose, kNonTranspose, sparseA,
        denseB, denseC, computeType);
}
void SpMMBufferSizeOp::build(OpBuilder &builder, OperationState &state, TypeRange bufferSzs, Type asyncToken,
                             ValueRange asyncDependencies, TransposeMode modeA, TransposeMode modeB, Value sparseA,
                             Value denseB, Value denseC, Type computeType) {
  // This form does all the recording itself, since it knows the buffer sizes and the token
  // separately and needs no guess from a flat list.
  addOperands(state, asyncDependencies, {sparseA, denseB, denseC});
  setComputeProperties<SpMMBufferSizeOp>(builder, state, modeA, modeB, computeType);
  // The token is tested the same way as in `addResultTypes`, so the segments agree with the types
  // added next: two buffer sizes with a token give {2, 1}, without one {2, 0}.
  state.getOrAddProperties<Properties>().resultSegmentSizes = {int32_t(bufferSzs.size()), asyncToken ? 1 : 0};
  addResultTypes(state, bufferSzs, asyncToken);
}
void SpMMBufferSizeOp::build(OpBuilder &, OperationState &state, TypeRange bufferSzs, Type asyncToken,
                             ValueRange asyncDependencies, TransposeModeAttr modeA, TransposeModeAttr modeB,
                             Value sparseA, Value denseB, Value denseC, TypeAttr computeType) {
  addOperands(state, asyncDependencies, {sparseA, denseB, denseC});
  setComputeProperties<SpMMBufferSizeOp>(state, modeA, modeB, computeType);
  // Here too the segments come from the parameters, not from the type list. A null token must give
  // 0, otherwise the stored counts would exceed the number of results.
  state.getOrAddProperties<Properties>().resultSegmentSizes = {int32_t(bufferSzs.size()), asyncToken ? 1 : 0};
  addResultTypes(state, bufferSzs, asyncToken);
}
void SpMMBufferSizeOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                             TransposeModeAttr modeA, TransposeModeAttr modeB, Value sparseA, Value denseB,
                             Value denseC, TypeAttr computeType) {
  addOperands(state, asyncDependencies, {sparseA, denseB, denseC});
  setComputeProperties<SpMMBufferSizeOp>(state, modeA, modeB, computeType);
  // A flat list does not say which types are buffer sizes, so the last one is examined: an index
  // type followed by a token type gives {1, 1}.
  state.getOrAddProperties<Properties>().resultSegmentSizes = sparse::resultSegmentsOf(resultTypes);
  state.addTypes(resultTypes);
}
// The enum counterpart of the form above. Both modes are always stored, as they are made from
// plain values.
void SpMMBufferSizeOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                             ValueRange asyncDependencies, TransposeMode modeA, TransposeMode modeB, Value sparseA,
                             Value denseB, Value denseC, Type computeType) {
  addOperands(state, asyncDependencies, {sparseA, denseB, denseC});
  setComputeProperties<SpMMBufferSizeOp>(builder, state, modeA, modeB, computeType);
  state.getOrAddProperties<Properties>().resultSegmentSizes = sparse::resultSegmentsOf(resultTypes);
  state.addTypes(resultTypes);
}

namespace {
/// The operands of gpu.spmm and their segments: the dependencies, the three handles, the buffers.
void addSpMMOperands(OperationState &state, ValueRange asyncDependencies, Value sparseA, Value denseB, Value denseC,
                     ValueRange buffers) {
  addOperands(state, asyncDependencies, {sparseA, denseB, denseC}, buffers);
  // The five counts must add up to the number of operands: one dependency, three handles and two
  // buffers give {1, 1, 1, 1, 2}, six in all. Without buffers the last count is 0. Dependencies
  // and buffers both vary, which is why the counts have to be stored.
  sparse::setSegmentSizes<5>(state.getOrAddProperties<SpMMOp::Properties>().operandSegmentSizes,
                             {asyncDependencies.size(), 1, 1, 1, buffers.size()});
}
} // namespace

// Both modes are fixed to non-transposed. The buffers are a range here, unlike the single buffer
// of gpu.spmv, so none, one or several can be given.
void SpMMOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                   Value sparseA, Value denseB, Value denseC, Type computeType, ValueRange buffers) {
  build(builder, state, asyncToken, asyncDependencies, kNonTranspose, kNonTranspose, sparseA, denseB, denseC,
        computeType, buffers);
}
// The range form sets the operand segments, so nothing about them is repeated here; only the token
// type remains to be added.
void SpMMOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                   TransposeMode modeA, TransposeMode modeB, Value sparseA, Value denseB, Value denseC,
                   Type computeType, ValueRange buffers) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, modeB, sparseA, denseB, denseC, computeType, buffers);
  addResultTypes(state, {}, asyncToken);
}
// Either mode may be null on its own, in which case just that one stays unset.
void SpMMOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                   TransposeModeAttr modeA, TransposeModeAttr modeB, Value sparseA, Value denseB, Value denseC,
                   TypeAttr computeType, ValueRange buffers) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, modeB, sparseA, denseB, denseC, computeType, buffers);
  addResultTypes(state, {}, asyncToken);
}
void SpMMOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                   TransposeModeAttr modeA, TransposeModeAttr modeB, Value sparseA, Value denseB, Value denseC,
                   TypeAttr computeType, ValueRange buffers) {
  // Operands and segment sizes are set together by the helper, which keeps this form and the enum
  // form from disagreeing. The properties object is then fetched again for the modes, so the
  // segments written before are kept.
  addSpMMOperands(state, asyncDependencies, sparseA, denseB, denseC, buffers);
  setComputeProperties<SpMMOp>(state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}
void SpMMOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                   TransposeMode modeA, TransposeMode modeB, Value sparseA, Value denseB, Value denseC,
                   Type computeType, ValueRange buffers) {
  addSpMMOperands(state, asyncDependencies, sparseA, denseB, denseC, buffers);
  // Adds to the same properties object that already holds the operand segments, this time with
  // attributes made from the enum values.
  setComputeProperties<SpMMOp>(builder, state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}

//===--- SDDMM ---===//

void SDDMMBufferSizeOp::build(OpBuilder &builder, OperationState &state, Type bufferSz, Type asyncToken,
                              ValueRange asyncDependencies, Value denseA, Value denseB, Value sparseC,
                              Type computeType) {
  // Both dense operands get a mode and the sparse one gets none. In contrast to SpMM the sparse
  // matrix is the last of the three operands, not the first.
  build(builder, state, bufferSz, asyncToken, asyncDependencies, kNonTranspose, kNonTranspose, denseA, denseB,
        sparseC, computeType);
}
// There is a single buffer size, so the result is a plain type and no result segments are stored,
// unlike the SpMM query.
void SDDMMBufferSizeOp::build(OpBuilder &builder, OperationState &state, Type bufferSz, Type asyncToken,
                              ValueRange asyncDependencies, TransposeMode modeA, TransposeMode modeB, Value denseA,
                              Value denseB, Value sparseC, Type computeType) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, modeB, denseA, denseB, sparseC, computeType);
  addResultTypes(state, bufferSz, asyncToken);
}
// Passing attributes selects the attribute range form; the buffer-size type and the token type are
// added after it.
void SDDMMBufferSizeOp::build(OpBuilder &builder, OperationState &state, Type bufferSz, Type asyncToken,
                              ValueRange asyncDependencies, TransposeModeAttr modeA, TransposeModeAttr modeB,
                              Value denseA, Value denseB, Value sparseC, TypeAttr computeType) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, modeB, denseA, denseB, sparseC, computeType);
  addResultTypes(state, bufferSz, asyncToken);
}
void SDDMMBufferSizeOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                              TransposeModeAttr modeA, TransposeModeAttr modeB, Value denseA, Value denseB,
                              Value sparseC, TypeAttr computeType) {
  // The modes belong to the first two operands: `modeA` to denseA and `modeB` to denseB.
  addOperands(state, asyncDependencies, {denseA, denseB, sparseC});
  setComputeProperties<SDDMMBufferSizeOp>(state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}
void SDDMMBufferSizeOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                              ValueRange asyncDependencies, TransposeMode modeA, TransposeMode modeB, Value denseA,
                              Value denseB, Value sparseC, Type computeType) {
  // Lists the operands as the attribute form does; the two forms share no helper, so a change to
  // one has to be made in the other too.
  addOperands(state, asyncDependencies, {denseA, denseB, sparseC});
  setComputeProperties<SDDMMBufferSizeOp>(builder, state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}

// Starts from the same two default modes as the shortest form of the query, and takes the buffer
// as its last argument.
void SDDMMOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                    Value denseA, Value denseB, Value sparseC, Type computeType, Value buffer) {
  build(builder, state, asyncToken, asyncDependencies, kNonTranspose, kNonTranspose, denseA, denseB, sparseC,
        computeType, buffer);
}
// The result goes into an operand and not into a new value, so the list of own result types is
// empty and the token is the only possible result.
void SDDMMOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                    TransposeMode modeA, TransposeMode modeB, Value denseA, Value denseB, Value sparseC,
                    Type computeType, Value buffer) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, modeB, denseA, denseB, sparseC, computeType, buffer);
  addResultTypes(state, {}, asyncToken);
}
// Null modes and a null compute type are accepted here and passed down without a check.
void SDDMMOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                    TransposeModeAttr modeA, TransposeModeAttr modeB, Value denseA, Value denseB, Value sparseC,
                    TypeAttr computeType, Value buffer) {
  build(builder, state, TypeRange(), asyncDependencies, modeA, modeB, denseA, denseB, sparseC, computeType, buffer);
  addResultTypes(state, {}, asyncToken);
}
void SDDMMOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                    TransposeModeAttr modeA, TransposeModeAttr modeB, Value denseA, Value denseB, Value sparseC,
                    TypeAttr computeType, Value buffer) {
  // The first three operands repeat those of the query in the same order, and the buffer is added
  // behind them. With one dependency the buffer is operand 4.
  addOperands(state, asyncDependencies, {denseA, denseB, sparseC, buffer});
  setComputeProperties<SDDMMOp>(state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}
void SDDMMOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                    TransposeMode modeA, TransposeMode modeB, Value denseA, Value denseB, Value sparseC,
                    Type computeType, Value buffer) {
  // The buffer is required as a value by the signature, but nothing here relates it to the size
  // that the query returned.
  addOperands(state, asyncDependencies, {denseA, denseB, sparseC, buffer});
  setComputeProperties<SDDMMOp>(builder, state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}

//===--- SpGEMM descriptors ---===//

void SpGEMMCreateDescrOp::build(OpBuilder &, OperationState &state, Type desc, Type asyncToken,
                                ValueRange asyncDependencies) {
  // There are no own operands, so the dependencies are the whole operand list, and without them
  // the operation has no operands. The descriptor is result 0, before the token.
  addOperands(state, asyncDependencies, {});
  addResultTypes(state, desc, asyncToken);
}

// Consumes the descriptor as the only own operand and yields at most a token.
void SpGEMMDestroyDescrOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                                 Value desc) {
  addOperands(state, asyncDependencies, {desc});
  addResultTypes(state, {}, asyncToken);
}
// An empty `resultTypes` gives the form without a token.
void SpGEMMDestroyDescrOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes,
                                 ValueRange asyncDependencies, Value desc) {
  addOperands(state, asyncDependencies, {desc});
  state.addTypes(resultTypes);
}

//===--- SpGEMM work estimation, compute and copy ---===//

// The descriptor is the first operand although the text writes it after the matrices.
void SpGEMMWorkEstimationOrComputeOp::build(OpBuilder &builder, OperationState &state, Type bufferSzNew,
                                            Type asyncToken, ValueRange asyncDependencies, Value desc, Value sparseA,
                                            Value sparseB, Value sparseC, Type computeType, Value bufferSz,
                                            Value buffer) {
  // The short form always selects work estimation as the kind. A compute step has to use one of
  // the forms that take `kind`, otherwise it is recorded as an estimation.
  build(builder, state, bufferSzNew, asyncToken, asyncDependencies, desc, kNonTranspose, kNonTranspose, sparseA,
        sparseB, sparseC, computeType, bufferSz, buffer, SpGEMMWorkEstimationOrComputeKind::WorkEstimation);
}
// The kind is the last parameter, while the modes stand between the descriptor and the matrices.
// The new buffer size is result 0, and a token would be result 1.
void SpGEMMWorkEstimationOrComputeOp::build(OpBuilder &builder, OperationState &state, Type bufferSzNew,
                                            Type asyncToken, ValueRange asyncDependencies, Value desc,
                                            TransposeMode modeA, TransposeMode modeB, Value sparseA, Value sparseB,
                                            Value sparseC, Type computeType, Value bufferSz, Value buffer,
                                            SpGEMMWorkEstimationOrComputeKind kind) {
  build(builder, state, TypeRange(), asyncDependencies, desc, modeA, modeB, sparseA, sparseB, sparseC, computeType,
        bufferSz, buffer, kind);
  addResultTypes(state, bufferSzNew, asyncToken);
}
// The order of the arguments is the same as in the enum form, and the attribute types alone decide
// which range form is called.
void SpGEMMWorkEstimationOrComputeOp::build(OpBuilder &builder, OperationState &state, Type bufferSzNew,
                                            Type asyncToken, ValueRange asyncDependencies, Value desc,
                                            TransposeModeAttr modeA, TransposeModeAttr modeB, Value sparseA,
                                            Value sparseB, Value sparseC, TypeAttr computeType, Value bufferSz,
                                            Value buffer, SpGEMMWorkEstimationOrComputeKindAttr kind) {
  build(builder, state, TypeRange(), asyncDependencies, desc, modeA, modeB, sparseA, sparseB, sparseC, computeType,
        bufferSz, buffer, kind);
  addResultTypes(state, bufferSzNew, asyncToken);
}
void SpGEMMWorkEstimationOrComputeOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes,
                                            ValueRange asyncDependencies, Value desc, TransposeModeAttr modeA,
                                            TransposeModeAttr modeB, Value sparseA, Value sparseB, Value sparseC,
                                            TypeAttr computeType, Value bufferSz, Value buffer,
                                            SpGEMMWorkEstimationOrComputeKindAttr kind) {
  // Six own operands: the descriptor, the three matrices, the old buffer size, then the buffer.
  // The size in `bufferSz` is an input; the new size is a result and so appears only among the
  // types.
  addOperands(state, asyncDependencies, {desc, sparseA, sparseB, sparseC, bufferSz, buffer});
  // The helper stores the kind even when it is null, unlike the modes, which it skips. A caller of
  // this form therefore has to supply the kind itself.
  setComputeProperties<SpGEMMWorkEstimationOrComputeOp>(state, modeA, modeB, computeType, kind);
  state.addTypes(resultTypes);
}
void SpGEMMWorkEstimationOrComputeOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                                            ValueRange asyncDependencies, Value desc, TransposeMode modeA,
                                            TransposeMode modeB, Value sparseA, Value sparseB, Value sparseC,
                                            Type computeType, Value bufferSz, Value buffer,
                                            SpGEMMWorkEstimationOrComputeKind kind) {
  addOperands(state, asyncDependencies, {desc, sparseA, sparseB, sparseC, bufferSz, buffer});
  // The kind is a plain value here and is wrapped by the helper, so the property is always set in
  // this form.
  setComputeProperties<SpGEMMWorkEstimationOrComputeOp>(builder, state, modeA, modeB, computeType, kind);
  state.addTypes(resultTypes);
}

// Takes neither a buffer nor a kind, and fixes both modes to non-transposed. Modes that differ
// from those of the earlier steps are not noticed here.
void SpGEMMCopyOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                         Value desc, Value sparseA, Value sparseB, Value sparseC, Type computeType) {
  build(builder, state, asyncToken, asyncDependencies, desc, kNonTranspose, kNonTranspose, sparseA, sparseB, sparseC,
        computeType);
}
// No own result type is added: `sparseC` is passed in as an operand, and the token alone can be a
// result.
void SpGEMMCopyOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                         Value desc, TransposeMode modeA, TransposeMode modeB, Value sparseA, Value sparseB,
                         Value sparseC, Type computeType) {
  build(builder, state, TypeRange(), asyncDependencies, desc, modeA, modeB, sparseA, sparseB, sparseC, computeType);
  addResultTypes(state, {}, asyncToken);
}
// Passes the attributes on as given; a null mode stays unset just as in the other computation
// builders.
void SpGEMMCopyOp::build(OpBuilder &builder, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                         Value desc, TransposeModeAttr modeA, TransposeModeAttr modeB, Value sparseA, Value sparseB,
                         Value sparseC, TypeAttr computeType) {
  build(builder, state, TypeRange(), asyncDependencies, desc, modeA, modeB, sparseA, sparseB, sparseC, computeType);
  addResultTypes(state, {}, asyncToken);
}
void SpGEMMCopyOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                         Value desc, TransposeModeAttr modeA, TransposeModeAttr modeB, Value sparseA, Value sparseB,
                         Value sparseC, TypeAttr computeType) {
  // The first four operands match those of the estimation and compute operation, so the descriptor
  // again precedes the matrices. Without dependencies, sparseC is operand 3.
  addOperands(state, asyncDependencies, {desc, sparseA, sparseB, sparseC});
  setComputeProperties<SpGEMMCopyOp>(state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}
void SpGEMMCopyOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                         ValueRange asyncDependencies, Value desc, TransposeMode modeA, TransposeMode modeB,
                         Value sparseA, Value sparseB, Value sparseC, Type computeType) {
  addOperands(state, asyncDependencies, {desc, sparseA, sparseB, sparseC});
  // No kind is passed, so the helper uses its empty default, which it stores only for operations
  // whose properties have that member.
  setComputeProperties<SpGEMMCopyOp>(builder, state, modeA, modeB, computeType);
  state.addTypes(resultTypes);
}

} // namespace zuvo::gpu
