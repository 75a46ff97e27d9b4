// Loading warp-level matrix fragments from memory and storing them back.

#include "gpu/mma/MatrixOps.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpGenSupport.h"

namespace zuvo::gpu {

namespace {
/// Adds the operands of a load or store (the leading ones, then the indices) and stores its
/// two properties; a null transpose flag leaves the property unset.
template <typename OpT>
void buildMatrixAccess(OperationState &state, ValueRange leading, ValueRange indices, IntegerAttr leadDimension,
                       UnitAttr transpose) {
  // The leading operands must come before the indices, because `getEffects` addresses the memref
  // by position: operand 0 of a load, operand 1 of a store.
  state.addOperands(leading);
  state.addOperands(indices);
  auto &properties = state.getOrAddProperties<typename OpT::Properties>();
  // The lead dimension is stored even when the attribute is null, whereas the transpose flag is
  // only stored when given.
  properties.leadDimension = leadDimension;
  if (transpose) properties.transpose = transpose;
}

// Turns a plain lead dimension into the attribute that the property holds, so that the `APInt`
// builders can hand over to the attribute builders.
IntegerAttr indexAttr(OpBuilder &builder, const APInt &value) {
  return opgen::makeIndexAttr(builder.getContext(), value);
}

/// The role of a fragment type; the callers run after the type checks accepted a fragment.
StringRef roleOf(Type type) { return cast<MMAMatrixType>(type).getOperand(); }
} // namespace

//===----------------------------------------------------------------------===//
// gpu.subgroup_mma_load_matrix
//===----------------------------------------------------------------------===//

void SubgroupMmaLoadMatrixOp::build(OpBuilder &, OperationState &state, Type res, Value srcMemref,
                                    ValueRange indices, IntegerAttr leadDimension, UnitAttr transpose) {
  // The memref alone is the leading group, so it becomes operand 0 and the first index operand 1.
  buildMatrixAccess<SubgroupMmaLoadMatrixOp>(state, srcMemref, indices, leadDimension, transpose);
  state.addTypes(res);
}

// Stores the result types as given; their number is not checked at this point.
void SubgroupMmaLoadMatrixOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value srcMemref,
                                    ValueRange indices, IntegerAttr leadDimension, UnitAttr transpose) {
  buildMatrixAccess<SubgroupMmaLoadMatrixOp>(state, srcMemref, indices, leadDimension, transpose);
  state.addTypes(resultTypes);
}

// Only the lead dimension is converted here; the overload taking an `IntegerAttr` does the rest.
void SubgroupMmaLoadMatrixOp::build(OpBuilder &builder, OperationState &state, Type res, Value srcMemref,
                                    ValueRange indices, const APInt &leadDimension, UnitAttr transpose) {
  build(builder, state, res, srcMemref, indices, indexAttr(builder, leadDimension), transpose);
}

void SubgroupMmaLoadMatrixOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                                    Value srcMemref, ValueRange indices, const APInt &leadDimension,
                                    UnitAttr transpose) {
  build(builder, state, resultTypes, srcMemref, indices, indexAttr(builder, leadDimension), transpose);
}

// Checks the layout of the source and the role of the result. The shape of the fragment is not
// compared with the memref or with the lead dimension.
LogicalResult SubgroupMmaLoadMatrixOp::verify() {
  // Elements that are neighbours in the last dimension must be adjacent in memory. A layout that
  // steps by 2 there is rejected, while the strides of the outer dimensions are not looked at.
  if (!cast<MemRefType>(getSrcMemref().getType()).isLastDimUnitStride())
    return emitError("expected source memref most minor dim must have unit stride");
  StringRef role = roleOf(getRes().getType());
  if (role != "AOp" && role != "BOp" && role != "COp") return emitError("only AOp, BOp and COp can be loaded");
  return success();
}

void SubgroupMmaLoadMatrixOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // Two reads are reported: this one names no operand, and the next is tied to the memref operand
  // and marked as covering the full region.
  effects.emplace_back(MemoryEffects::Read::get(), /*stage=*/0, /*effectOnFullRegion=*/false);
  effects.emplace_back(MemoryEffects::Read::get(), &getOperation()->getOpOperand(0), /*stage=*/0,
                       /*effectOnFullRegion=*/true);
}

//===----------------------------------------------------------------------===//
// gpu.subgroup_mma_store_matrix
//===----------------------------------------------------------------------===//

void SubgroupMmaStoreMatrixOp::build(OpBuilder &, OperationState &state, Value src, Value dstMemref,
                                     ValueRange indices, IntegerAttr leadDimension, UnitAttr transpose) {
  // The fragment goes first and the memref second, so with two indices the operands are src,
  // dstMemref, i, j at positions 0 to 3. No type is added, as a store yields nothing.
  buildMatrixAccess<SubgroupMmaStoreMatrixOp>(state, ValueRange{src, dstMemref}, indices, leadDimension,
                                              transpose);
}

// The given types are recorded even though a store has no result of its own; this form does not
// reject a non-empty range.
void SubgroupMmaStoreMatrixOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value src,
                                     Value dstMemref, ValueRange indices, IntegerAttr leadDimension,
                                     UnitAttr transpose) {
  buildMatrixAccess<SubgroupMmaStoreMatrixOp>(state, ValueRange{src, dstMemref}, indices, leadDimension,
                                              transpose);
  state.addTypes(resultTypes);
}

// Makes the index attribute and passes on to the form without result types.
void SubgroupMmaStoreMatrixOp::build(OpBuilder &builder, OperationState &state, Value src, Value dstMemref,
                                     ValueRange indices, const APInt &leadDimension, UnitAttr transpose) {
  build(builder, state, src, dstMemref, indices, indexAttr(builder, leadDimension), transpose);
}

void SubgroupMmaStoreMatrixOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, Value src,
                                     Value dstMemref, ValueRange indices, const APInt &leadDimension,
                                     UnitAttr transpose) {
  build(builder, state, resultTypes, src, dstMemref, indices, indexAttr(builder, leadDimension), transpose);
}

// Stricter about roles than the load: a fragment loaded as AOp or BOp cannot be stored, only one
// with the accumulator role COp.
LogicalResult SubgroupMmaStoreMatrixOp::verify() {
  if (!cast<MemRefType>(getDstMemref().getType()).isLastDimUnitStride())
    return emitError("expected destination memref most minor dim must have unit stride");
  if (roleOf(getSrc().getType()) != "COp")
    return emitError("expected the operand matrix being stored to have 'COp' operand type");
  return success();
}

// Mirrors the load with writes. The operand index is 1 here because the stored fragment takes
// position 0; index 0 would tie the write to the fragment instead of the memref.
void SubgroupMmaStoreMatrixOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Write::get(), /*stage=*/0, /*effectOnFullRegion=*/false);
  effects.emplace_back(MemoryEffects::Write::get(), &getOperation()->getOpOperand(1), /*stage=*/0,
                       /*effectOnFullRegion=*/true);
}

} // namespace zuvo::gpu
