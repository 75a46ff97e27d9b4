// gpu.subgroup_broadcast: the value of one lane of a subgroup, the first active one or a given
// one, for every lane.

#include "gpu/collectives/CollectiveOps.h"

namespace zuvo::gpu {

namespace {
// Builds, checks and simplifies a broadcast of one lane's value across a subgroup. The lane
// operand is optional: builders leave it out when it is null, and the verifier ties its presence
// to the broadcast type. The result takes the type of the source and its integer range as well,
// and a broadcast fed by another broadcast folds to the inner one. Whether the operation may be
// speculated also depends on the broadcast type.
void addBroadcastOperands(OperationState &state, Value src, Value lane, BroadcastTypeAttr broadcastType) {
  state.addOperands(src);
  // A null lane adds no operand, so the operation has one operand or two and readers must check
  // the count before asking for the lane.
  if (lane) state.addOperands(lane);
  state.getOrAddProperties<SubgroupBroadcastOp::Properties>().broadcast_type = broadcastType;
}
} // namespace

void SubgroupBroadcastOp::build(OpBuilder &, OperationState &state, Type result, Value src, Value lane,
                                BroadcastTypeAttr broadcast_type) {
  addBroadcastOperands(state, src, lane, broadcast_type);
  state.addTypes(result);
}
void SubgroupBroadcastOp::build(OpBuilder &, OperationState &state, Value src, Value lane,
                                BroadcastTypeAttr broadcast_type) {
  addBroadcastOperands(state, src, lane, broadcast_type);
  // The source is operand 0 whether or not a lane follows, so inference gives the same type in
  // both cases.
  addInferredReturnTypesOrReport(state);
}
void SubgroupBroadcastOp::build(OpBuilder &, OperationState &state, TypeRange results, Value src, Value lane,
                                BroadcastTypeAttr broadcast_type) {
  addBroadcastOperands(state, src, lane, broadcast_type);
  state.addTypes(results);
}
void SubgroupBroadcastOp::build(OpBuilder &builder, OperationState &state, Type result, Value src, Value lane,
                                BroadcastType broadcast_type) {
  build(builder, state, result, src, lane, BroadcastTypeAttr::get(builder.getContext(), broadcast_type));
}
void SubgroupBroadcastOp::build(OpBuilder &builder, OperationState &state, Value src, Value lane,
                                BroadcastType broadcast_type) {
  build(builder, state, src, lane, BroadcastTypeAttr::get(builder.getContext(), broadcast_type));
}
void SubgroupBroadcastOp::build(OpBuilder &builder, OperationState &state, TypeRange results, Value src, Value lane,
                                BroadcastType broadcast_type) {
  build(builder, state, results, src, lane, BroadcastTypeAttr::get(builder.getContext(), broadcast_type));
}

LogicalResult SubgroupBroadcastOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
                                  PropertyRef, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  return inferTypeOfFirstOperand(operands, inferredReturnTypes);
}

LogicalResult SubgroupBroadcastOp::verify() {
  // The count is tested first so that the lane is not looked up on an operation holding just the
  // source.
  bool hasLane = (*this)->getNumOperands() > 1 && getLane();
  // Presence must match the type in both directions: first active lane with a lane operand is an
  // error, and so is another type without one.
  if (getBroadcastType() != BroadcastType::FirstActiveLane) {
    if (!hasLane) return emitOpError("lane must be specified for `specific_lane` broadcast");
  } else if (hasLane) {
    return emitOpError("lane can only be specified for `specific_lane` broadcast");
  }
  return success();
}

OpFoldResult SubgroupBroadcastOp::fold(FoldAdaptor) {
  Value src = getSrc();
  if (!src) return {};
  // The inner result already holds one value for the whole subgroup, so broadcasting it again
  // changes nothing, whichever lane either operation names.
  if (auto inner = src.getDefiningOp<SubgroupBroadcastOp>()) return inner.getResult();
  return {};
}

void SubgroupBroadcastOp::inferResultRanges(ArrayRef<ConstantIntRanges> argRanges, SetIntRangeFn setResultRange) {
  if (argRanges.empty()) return;
  // Broadcasting picks one of the source's values and computes nothing new, so the source's bounds
  // hold for the result. The lane's range, if there is one, is ignored.
  setResultRange(getResult(), argRanges.front());
}

// Which lane is the first active one depends on the lanes running at that point, so hoisting such
// a broadcast out of a branch could select another lane. A named lane does not shift in this way.
Speculation::Speculatability SubgroupBroadcastOp::getSpeculatability() {
  // Every value but the first active lane names a lane, as `specific_lane` does.
  return getBroadcastType() == BroadcastType::FirstActiveLane ? Speculation::NotSpeculatable
                                                              : Speculation::Speculatable;
}

} // namespace zuvo::gpu
