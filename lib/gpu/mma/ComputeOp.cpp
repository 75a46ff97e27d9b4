// Multiply-accumulate of warp-level matrix fragments.

#include "gpu/mma/MatrixOps.h"

#include "zuvo/Interfaces/InferTypeOpInterface.h"

namespace zuvo::gpu {

namespace {
// Shared by the builders that fill the state themselves. The order A, B, C matters beyond the
// text: `inferReturnTypes` takes the result type from operand 2. A null flag leaves its property
// untouched.
void addComputeOperands(OperationState &state, Value opA, Value opB, Value opC, UnitAttr aTranspose,
                        UnitAttr bTranspose) {
  state.addOperands({opA, opB, opC});
  auto &properties = state.getOrAddProperties<SubgroupMmaComputeOp::Properties>();
  if (aTranspose) properties.a_transpose = aTranspose;
  if (bTranspose) properties.b_transpose = bTranspose;
}
} // namespace

void SubgroupMmaComputeOp::build(OpBuilder &builder, OperationState &state, Type res, Value opA, Value opB,
                                 Value opC, UnitAttr a_transpose, UnitAttr b_transpose) {
  build(builder, state, TypeRange(res), opA, opB, opC, a_transpose, b_transpose);
}

// No result type is passed here, so the operands have to be in the state before the inference
// runs; it finds the type of `opC` among them.
void SubgroupMmaComputeOp::build(OpBuilder &, OperationState &state, Value opA, Value opB, Value opC,
                                 UnitAttr a_transpose, UnitAttr b_transpose) {
  addComputeOperands(state, opA, opB, opC, a_transpose, b_transpose);
  addInferredReturnTypesOrReport(state);
}

void SubgroupMmaComputeOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value opA, Value opB,
                                 Value opC, UnitAttr a_transpose, UnitAttr b_transpose) {
  addComputeOperands(state, opA, opB, opC, a_transpose, b_transpose);
  state.addTypes(resultTypes);
}

/// The result has the accumulator's type.
LogicalResult SubgroupMmaComputeOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands,
                                                     DictionaryAttr, OpaqueProperties, RegionRange,
                                                     SmallVectorImpl<Type> &inferredReturnTypes) {
  // The slot is made before the operand count is checked, so a failed inference leaves one null
  // type in the list.
  inferredReturnTypes.resize(1);
  if (operands.size() < 3) return failure();
  inferredReturnTypes[0] = operands[2].getType();
  return success();
}

LogicalResult SubgroupMmaComputeOp::verify() {
  auto a = cast<MMAMatrixType>(getOpA().getType());
  auto b = cast<MMAMatrixType>(getOpB().getType());
  auto c = cast<MMAMatrixType>(getOpC().getType());
  // Each fragment type carries its role, and the role has to match the position: a COp fragment
  // given as `opA` is rejected even if its shape would fit.
  if (a.getOperand() != "AOp" || b.getOperand() != "BOp" || c.getOperand() != "COp")
    return emitError("operands must be in the order AOp, BOp, COp");
  // The shapes chain as written (M x K times K x N into M x N); the transpose flags are not read.
  ArrayRef<int64_t> aShape = a.getShape(), bShape = b.getShape(), cShape = c.getShape();
  // The ranks are tested first, so the indexing after them stays in range. For example, 8x16 times
  // 16x4 into 8x4 passes (16 = 16, 8 = 8, 4 = 4), while an 8x8 accumulator fails on 4 against 8.
  if (aShape.size() != 2 || bShape.size() != 2 || cShape.size() != 2 || aShape[1] != bShape[0] ||
      aShape[0] != cShape[0] || bShape[1] != cShape[1])
    return emitError("operand shapes do not satisfy matmul constraints");
  return success();
}

} // namespace zuvo::gpu
