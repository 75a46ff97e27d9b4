// gpu.initialize_named_barrier: creates a named barrier, the handle that gpu.barrier waits on.

#include "gpu/collectives/BarrierOps.h"

#include "gpu/GPUTypes.h"

namespace zuvo::gpu {

// Builds a named barrier from a count, with the result type either given or inferred, and declares
// its memory effect. Inference needs no operand, since the result has one fixed type.
void InitializeNamedBarrierOp::build(OpBuilder &, OperationState &state, Type result, Value count) {
  state.addOperands(count);
  state.addTypes(result);
}
void InitializeNamedBarrierOp::build(OpBuilder &, OperationState &state, Value count) {
  state.addOperands(count);
  addInferredReturnTypesOrReport(state);
}
void InitializeNamedBarrierOp::build(OpBuilder &, OperationState &state, TypeRange results, Value count) {
  state.addOperands(count);
  state.addTypes(results);
}

LogicalResult InitializeNamedBarrierOp::inferReturnTypes(ZUVOContext *context, std::optional<Location>, ValueRange,
                                                         DictionaryAttr, PropertyRef, RegionRange,
                                                         SmallVectorImpl<Type> &inferredReturnTypes) {
  // Assigning replaces whatever the list held, leaving exactly one type.
  inferredReturnTypes.assign(1, NamedBarrierType::get(context));
  return success();
}

void InitializeNamedBarrierOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // The allocation effect keeps the operation from counting as pure; without it, two creations
  // with equal counts could be merged into one barrier.
  effects.emplace_back(MemoryEffects::Allocate::get(), SideEffects::DefaultResource::get());
}

} // namespace zuvo::gpu
