// gpu.all_reduce: a workgroup reduction by a built-in kind or by a body that combines two values.

#include "gpu/collectives/CollectiveOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"

namespace zuvo::gpu {

namespace {
// Builds, types, checks and folds a workgroup reduction whose combining step is either a built-in
// kind or a two-argument body. The builders share one helper that fills in the operand, the
// properties that were given and an empty region; they differ in whether the result type is passed
// in or inferred from the operand. A caller that passes no kind has to fill the region afterwards,
// because the region verifier accepts exactly one of the two forms. The fold marks a reduction as
// uniform when it sits in the entry block of a launch body.
void buildAllReduce(OperationState &state, Value value, AllReduceOperationAttr op, UnitAttr uniform) {
  state.addOperands(value);
  AllReduceOp::Properties &properties = state.getOrAddProperties<AllReduceOp::Properties>();
  if (op) properties.op = op;
  if (uniform) properties.uniform = uniform;
  state.addRegion();
}
} // namespace

void AllReduceOp::build(OpBuilder &, OperationState &state, Type result, Value value, AllReduceOperationAttr op,
                        UnitAttr uniform) {
  buildAllReduce(state, value, op, uniform);
  state.addTypes(result);
}
void AllReduceOp::build(OpBuilder &, OperationState &state, Value value, AllReduceOperationAttr op,
                        UnitAttr uniform) {
  buildAllReduce(state, value, op, uniform);
  // Inference works from what the state already holds, so the operand has to be added before this
  // call.
  addInferredReturnTypesOrReport(state);
}
void AllReduceOp::build(OpBuilder &, OperationState &state, TypeRange results, Value value, AllReduceOperationAttr op,
                        UnitAttr uniform) {
  buildAllReduce(state, value, op, uniform);
  state.addTypes(results);
}
void AllReduceOp::build(OpBuilder &builder, OperationState &state, Type result, Value value,
                        AllReduceOperationAttr op, bool uniform) {
  build(builder, state, result, value, op, uniform ? builder.getUnitAttr() : UnitAttr());
}
void AllReduceOp::build(OpBuilder &builder, OperationState &state, Value value, AllReduceOperationAttr op,
                        bool uniform) {
  build(builder, state, value, op, uniform ? builder.getUnitAttr() : UnitAttr());
}
void AllReduceOp::build(OpBuilder &builder, OperationState &state, TypeRange results, Value value,
                        AllReduceOperationAttr op, bool uniform) {
  build(builder, state, results, value, op, uniform ? builder.getUnitAttr() : UnitAttr());
}

LogicalResult AllReduceOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
                                  PropertyRef, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  return inferTypeOfFirstOperand(operands, inferredReturnTypes);
}

LogicalResult AllReduceOp::verifyRegions() {
  Region &body = getBody();
  std::optional<AllReduceOperation> kind = getOp();
  // Equal sides mean neither form or both: no kind with an empty body gives true == true, a kind
  // with a filled body gives false == false. Past this check an empty body implies a kind, which
  // makes the dereference below valid.
  if (body.empty() == !kind) return emitError("expected either an op attribute or a non-empty body");
  Type resultType = getType();
  if (body.empty()) {
    if (failed(verifyReduceOpAndType(*kind, resultType)))
      return emitReduceOpTypeError(getOperation(), *kind, resultType);
    return success();
  }
  Block &entry = body.front();
  if (entry.getNumArguments() != 2) return emitError("expected two region arguments");
  for (BlockArgument argument : entry.getArguments())
    if (argument.getType() != resultType) return emitError("incorrect region argument type");
  unsigned yields = 0;
  for (Block &block : body) {
    auto yield = dyn_cast_or_null<YieldOp>(block.getTerminator());
    // Blocks with another terminator are passed over, so a body may branch through several blocks.
    // Each gpu.yield found is still checked, and at least one has to exist.
    if (!yield) continue;
    if (yield->getNumOperands() != 1) return emitError("expected one gpu.yield operand");
    if (yield->getOperand(0).getType() != resultType) return emitError("incorrect gpu.yield type");
    ++yields;
  }
  if (yields == 0) return emitError("expected gpu.yield op in region");
  return success();
}

OpFoldResult AllReduceOp::fold(FoldAdaptor) {
  // An operation that is already uniform yields an empty result, so the change happens once and
  // repeated folding comes to rest.
  if (getUniform() || !isInLaunchBodyEntryBlock(getOperation())) return {};
  setUniform(true);
  // Returning the operation's own result tells the folder that it was updated in place, not
  // replaced.
  return getResult();
}

} // namespace zuvo::gpu
