// gpu.shuffle: a lane exchange within a subgroup by one of four indexing modes.

#include "gpu/collectives/CollectiveOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"

namespace zuvo::gpu {

namespace {
// Builds and types a subgroup shuffle, whose offset and width are operands and whose mode is a
// property. Builders taking an enum mode wrap it in an attribute and forward; those taking an
// attribute fill the state through one helper and then add the result types, given or inferred.
// The integer builder goes one step further back and first creates constants for its two numbers.
// Whichever path is taken, the operands end up in the order value, offset, width.
void addShuffleOperands(OperationState &state, Value value, Value offset, Value width, ShuffleModeAttr mode) {
  state.addOperands({value, offset, width});
  state.getOrAddProperties<ShuffleOp::Properties>().mode = mode;
}
} // namespace

void ShuffleOp::build(OpBuilder &builder, OperationState &state, Value value, int32_t offset, int32_t width,
                      ShuffleMode mode) {
  // Building from integers also inserts two i32 constants at the builder's current position, ahead
  // of the shuffle that uses them. The builder therefore needs a valid insertion point, and a
  // rewrite calling this adds three operations, not one.
  auto offsetConstant = arith::ConstantOp::create(builder, state.location, builder.getI32IntegerAttr(offset));
  auto widthConstant = arith::ConstantOp::create(builder, state.location, builder.getI32IntegerAttr(width));
  // This lands in the enum overload, then in the attribute overload that infers the result types.
  build(builder, state, value, offsetConstant->getResult(0), widthConstant->getResult(0), mode);
}
void ShuffleOp::build(OpBuilder &builder, OperationState &state, Value value, Value offset, Value width,
                      ShuffleMode mode) {
  build(builder, state, value, offset, width, ShuffleModeAttr::get(builder.getContext(), mode));
}
void ShuffleOp::build(OpBuilder &, OperationState &state, Value value, Value offset, Value width,
                      ShuffleModeAttr mode) {
  addShuffleOperands(state, value, offset, width, mode);
  // Inference takes the type of operand 0, so the operands must already be in the state, with the
  // value first.
  addInferredReturnTypesOrReport(state);
}
void ShuffleOp::build(OpBuilder &, OperationState &state, Type shuffleResult, Type valid, Value value, Value offset,
                      Value width, ShuffleModeAttr mode) {
  addShuffleOperands(state, value, offset, width, mode);
  // The shuffled value comes first and the validity flag second, matching the order that inference
  // produces.
  state.addTypes({shuffleResult, valid});
}
void ShuffleOp::build(OpBuilder &builder, OperationState &state, Type shuffleResult, Type valid, Value value,
                      Value offset, Value width, ShuffleMode mode) {
  build(builder, state, shuffleResult, valid, value, offset, width, ShuffleModeAttr::get(builder.getContext(), mode));
}
void ShuffleOp::build(OpBuilder &, OperationState &state, TypeRange results, Value value, Value offset, Value width,
                      ShuffleModeAttr mode) {
  addShuffleOperands(state, value, offset, width, mode);
  state.addTypes(results);
}
void ShuffleOp::build(OpBuilder &builder, OperationState &state, TypeRange results, Value value, Value offset,
                      Value width, ShuffleMode mode) {
  build(builder, state, results, value, offset, width, ShuffleModeAttr::get(builder.getContext(), mode));
}

LogicalResult ShuffleOp::inferReturnTypes(ZUVOContext *context, std::optional<Location>, ValueRange operands,
                                  DictionaryAttr, PropertyRef, RegionRange,
                                  SmallVectorImpl<Type> &inferredReturnTypes) {
  // An f32 value gives the results f32 and i1; the types of offset and width are not consulted.
  return inferValueAndValidFlag(context, operands, inferredReturnTypes);
}

} // namespace zuvo::gpu
