// gpu.rotate: a lane rotation within a subgroup by a constant offset below a power-of-two width.

#include "gpu/collectives/CollectiveOps.h"

namespace zuvo::gpu {

namespace {
// Builds, types and checks a subgroup rotation whose offset and width are attributes, not
// operands. The builders taking plain numbers turn them into i32 attributes and forward to the
// matching attribute builder, which stores them beside the single value operand. Result types are
// passed in or inferred as the value's type followed by a validity flag. The range rule is left to
// the verifier, so a builder accepts an offset that verification later rejects.
void addRotateOperand(OperationState &state, Value value, IntegerAttr offset, IntegerAttr width) {
  state.addOperands(value);
  RotateOp::Properties &properties = state.getOrAddProperties<RotateOp::Properties>();
  properties.offset = offset;
  properties.width = width;
}
/// An i32 attribute of the number; one of 2^31 or more wraps into the negative values.
IntegerAttr i32Attr(OpBuilder &builder, unsigned value) {
  // Narrowing to 32 signed bits before widening keeps the number within what a signed i32 can
  // hold: 3000000000 becomes -1294967296, with the same 32 bits.
  return builder.getIntegerAttr(builder.getI32Type(), static_cast<int64_t>(static_cast<int32_t>(value)));
}
} // namespace

void RotateOp::build(OpBuilder &, OperationState &state, Type rotateResult, Type valid, Value value,
                     IntegerAttr offset, IntegerAttr width) {
  addRotateOperand(state, value, offset, width);
  // The order matters: the rotated value is result 0 and the flag is result 1, as in the inferred
  // form.
  state.addTypes({rotateResult, valid});
}
void RotateOp::build(OpBuilder &, OperationState &state, Value value, IntegerAttr offset, IntegerAttr width) {
  addRotateOperand(state, value, offset, width);
  addInferredReturnTypesOrReport(state);
}
void RotateOp::build(OpBuilder &, OperationState &state, TypeRange results, Value value, IntegerAttr offset,
                     IntegerAttr width) {
  addRotateOperand(state, value, offset, width);
  state.addTypes(results);
}
void RotateOp::build(OpBuilder &builder, OperationState &state, Type rotateResult, Type valid, Value value,
                     unsigned offset, unsigned width) {
  build(builder, state, rotateResult, valid, value, i32Attr(builder, offset), i32Attr(builder, width));
}
void RotateOp::build(OpBuilder &builder, OperationState &state, Value value, unsigned offset, unsigned width) {
  build(builder, state, value, i32Attr(builder, offset), i32Attr(builder, width));
}
void RotateOp::build(OpBuilder &builder, OperationState &state, TypeRange results, Value value, unsigned offset,
                     unsigned width) {
  build(builder, state, results, value, i32Attr(builder, offset), i32Attr(builder, width));
}

LogicalResult RotateOp::inferReturnTypes(ZUVOContext *context, std::optional<Location>, ValueRange operands,
                                  DictionaryAttr, PropertyRef, RegionRange,
                                  SmallVectorImpl<Type> &inferredReturnTypes) {
  // Offset and width play no part in the types, so the value operand alone decides them.
  return inferValueAndValidFlag(context, operands, inferredReturnTypes);
}

LogicalResult RotateOp::verify() {
  uint32_t offset = getOffset();
  uint32_t width = getWidth();
  // The comparison is unsigned and excludes the width itself: offset 3 with width 4 passes, offset
  // 4 with width 4 fails. A width of 0 leaves no valid offset and is rejected too.
  if (offset < width) return success();
  return emitOpError("offset must be in the range [0, ") << width << ")";
}

} // namespace zuvo::gpu
