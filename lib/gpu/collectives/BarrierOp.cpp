// gpu.barrier: builders, the named-barrier scope rule and the merging of adjacent barriers.

#include "gpu/collectives/BarrierOps.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/PatternMatch.h"

namespace zuvo::gpu {

namespace {
/// The address space of a memref whose memory space is a gpu address space.
std::optional<AddressSpace> memrefAddressSpace(Value value) {
  Attribute memorySpace;
  if (auto ranked = dyn_cast<MemRefType>(value.getType())) memorySpace = ranked.getMemorySpace();
  else if (auto unranked = dyn_cast<UnrankedMemRefType>(value.getType())) memorySpace = unranked.getMemorySpace();
  if (auto space = dyn_cast_or_null<AddressSpaceAttr>(memorySpace)) return space.getValue();
  return std::nullopt;
}

/// The elements of `first` then those of `second`, each at its first occurrence only.
ArrayAttr orderedUnion(ZUVOContext *context, ArrayAttr first, ArrayAttr second) {
  SmallVector<Attribute, 4> elements;
  for (ArrayAttr list : {first, second})
    for (Attribute element : list.getValue())
      if (!is_contained(elements, element)) elements.push_back(element);
  return ArrayAttr::get(context, elements);
}

/// Merges the barrier that directly follows `barrier` into it when both have one scope and one
/// named barrier: the fence lists join (an absent list, which fences everything, absorbs the
/// other) and the later barrier goes.
LogicalResult eraseRedundantGpuBarrierOps(BarrierOp barrier, PatternRewriter &rewriter) {
  Operation *nextOp = barrier->getNextNode();
  auto next = dyn_cast_or_null<BarrierOp>(nextOp);
  if (!next) return failure();
  if (barrier.getScope() != next.getScope()) return failure();
  if (barrier.getNamedBarrier() != next.getNamedBarrier()) return failure();
  std::optional<ArrayAttr> spaces = barrier.getAddressSpaces();
  if (!spaces) {
    rewriter.eraseOp(next);
    return success();
  }
  rewriter.modifyOpInPlace(barrier, [&] {
    std::optional<ArrayAttr> nextSpaces = next.getAddressSpaces();
    if (!nextSpaces) barrier.setAddressSpaces(std::nullopt);
    else if (*nextSpaces != *spaces) barrier.setAddressSpaces(orderedUnion(barrier->getContext(), *spaces, *nextSpaces));
  });
  rewriter.eraseOp(next);
  return success();
}
} // namespace

void BarrierOp::build(OpBuilder &builder, OperationState &state, std::optional<AddressSpace> addressSpace) {
  ArrayAttr spaces;
  if (addressSpace) spaces = builder.getArrayAttr({AddressSpaceAttr::get(builder.getContext(), *addressSpace)});
  build(builder, state, spaces, Value(), BarrierScope::Workgroup);
}
void BarrierOp::build(OpBuilder &builder, OperationState &state, Value memref) {
  build(builder, state, memref ? memrefAddressSpace(memref) : std::nullopt);
}
void BarrierOp::build(OpBuilder &, OperationState &state, ArrayAttr address_spaces, Value namedBarrier,
                      BarrierScopeAttr scope) {
  if (namedBarrier) state.addOperands(namedBarrier);
  Properties &properties = state.getOrAddProperties<Properties>();
  if (address_spaces) properties.address_spaces = address_spaces;
  if (scope) properties.scope = scope;
}
void BarrierOp::build(OpBuilder &builder, OperationState &state, ArrayAttr address_spaces, Value namedBarrier,
                      BarrierScope scope) {
  build(builder, state, address_spaces, namedBarrier, BarrierScopeAttr::get(builder.getContext(), scope));
}
void BarrierOp::build(OpBuilder &builder, OperationState &state, TypeRange results, ArrayAttr address_spaces,
                      Value namedBarrier, BarrierScopeAttr scope) {
  build(builder, state, address_spaces, namedBarrier, scope);
  state.addTypes(results);
}
void BarrierOp::build(OpBuilder &builder, OperationState &state, TypeRange results, ArrayAttr address_spaces,
                      Value namedBarrier, BarrierScope scope) {
  build(builder, state, address_spaces, namedBarrier, scope);
  state.addTypes(results);
}

LogicalResult BarrierOp::verify() {
  if (getNamedBarrier() && getScope() != BarrierScope::Workgroup)
    return emitOpError("named barriers require workgroup scope");
  return success();
}

void BarrierOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *) {
  results.add(eraseRedundantGpuBarrierOps);
}

} // namespace zuvo::gpu
