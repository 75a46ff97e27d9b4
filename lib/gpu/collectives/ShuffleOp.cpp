// gpu.shuffle: a lane exchange within a subgroup by one of four indexing modes.

#include "gpu/collectives/CollectiveOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"

namespace zuvo::gpu {

namespace {
void addShuffleOperands(OperationState &state, Value value, Value offset, Value width, ShuffleModeAttr mode) {
  state.addOperands({value, offset, width});
  state.getOrAddProperties<ShuffleOp::Properties>().mode = mode;
}
void inferShuffleResults(OperationState &state) {
  SmallVector<Type, 2> types;
  if (failed(ShuffleOp::inferReturnTypes(state.getContext(), state.location, ValueRange(state.operands), {},
                                         state.getRawProperties(), {}, types)))
    reportFatalInferReturnTypesError(state);
  state.addTypes(TypeRange(types));
}
} // namespace

void ShuffleOp::build(OpBuilder &builder, OperationState &state, Value value, int32_t offset, int32_t width,
                      ShuffleMode mode) {
  auto offsetConstant = arith::ConstantOp::create(builder, state.location, builder.getI32IntegerAttr(offset));
  auto widthConstant = arith::ConstantOp::create(builder, state.location, builder.getI32IntegerAttr(width));
  build(builder, state, value, offsetConstant->getResult(0), widthConstant->getResult(0), mode);
}
void ShuffleOp::build(OpBuilder &builder, OperationState &state, Value value, Value offset, Value width,
                      ShuffleMode mode) {
  build(builder, state, value, offset, width, ShuffleModeAttr::get(builder.getContext(), mode));
}
void ShuffleOp::build(OpBuilder &, OperationState &state, Value value, Value offset, Value width,
                      ShuffleModeAttr mode) {
  addShuffleOperands(state, value, offset, width, mode);
  inferShuffleResults(state);
}
void ShuffleOp::build(OpBuilder &, OperationState &state, Type shuffleResult, Type valid, Value value, Value offset,
                      Value width, ShuffleModeAttr mode) {
  addShuffleOperands(state, value, offset, width, mode);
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
                                          DictionaryAttr, OpaqueProperties, RegionRange,
                                          SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.resize(2);
  if (operands.empty()) return failure();
  inferredReturnTypes[0] = operands[0].getType();
  inferredReturnTypes[1] = IntegerType::get(context, 1);
  return success();
}

} // namespace zuvo::gpu
