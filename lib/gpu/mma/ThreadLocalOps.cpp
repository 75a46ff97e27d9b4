// Reading and writing single elements of the part of a fragment that the executing lane holds.

#include "gpu/mma/MatrixOps.h"

#include "zuvo/Interfaces/InferTypeOpInterface.h"

namespace zuvo::gpu {

//===----------------------------------------------------------------------===//
// gpu.subgroup_mma_extract_thread_local
//===----------------------------------------------------------------------===//

void SubgroupMmaExtractThreadLocalOp::build(OpBuilder &builder, OperationState &state, Type res, Value matrix,
                                            ValueRange indices) {
  // Hands the single type over as a range of one; the range form records it without comparing it
  // to the element type of the fragment.
  build(builder, state, TypeRange(res), matrix, indices);
}

// The fragment has to be operand 0 and already in the state when the inference is called, as that
// is where it looks for the element type.
void SubgroupMmaExtractThreadLocalOp::build(OpBuilder &, OperationState &state, Value matrix, ValueRange indices) {
  state.addOperands(matrix);
  state.addOperands(indices);
  addInferredReturnTypesOrReport(state);
}

// Takes the result types as given, so no inference runs here and a mismatch is not noticed while
// building.
void SubgroupMmaExtractThreadLocalOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value matrix,
                                            ValueRange indices) {
  state.addOperands(matrix);
  state.addOperands(indices);
  state.addTypes(resultTypes);
}

/// The result is the element type of the fragment; without a fragment as operand 0 there is
/// nothing to infer from.
LogicalResult SubgroupMmaExtractThreadLocalOp::inferReturnTypes(ZUVOContext *, std::optional<Location>,
                                                                ValueRange operands, DictionaryAttr,
                                                                OpaqueProperties, RegionRange,
                                                                SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.resize(1);
  if (operands.empty()) return failure();
  // The operand may be of some other type at this point, so a checked cast is used and a
  // non-fragment ends in failure instead of an assertion.
  auto matrix = dyn_cast_if_present<MMAMatrixType>(operands[0].getType());
  if (!matrix) return failure();
  inferredReturnTypes[0] = matrix.getElementType();
  return success();
}

//===----------------------------------------------------------------------===//
// gpu.subgroup_mma_insert_thread_local
//===----------------------------------------------------------------------===//

void SubgroupMmaInsertThreadLocalOp::build(OpBuilder &builder, OperationState &state, Type res, Value value,
                                           Value matrix, ValueRange indices) {
  // The result type has to be supplied by the caller; it is not derived from `matrix`.
  build(builder, state, TypeRange(res), value, matrix, indices);
}

// The scalar goes before the fragment, so the fragment is operand 1 here but operand 0 in the
// extraction. With two indices the order is value, matrix, i, j.
void SubgroupMmaInsertThreadLocalOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value value,
                                           Value matrix, ValueRange indices) {
  state.addOperands({value, matrix});
  state.addOperands(indices);
  state.addTypes(resultTypes);
}

} // namespace zuvo::gpu
