// Device buffers: `gpu.alloc` and `gpu.dealloc`, and the answer to dimension queries on a fresh
// allocation from its own size operands.

#include "gpu/memory/MemoryOps.h"

#include "AsyncOpBuilders.h"

#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributeInterfaces.h"
#include "zuvo/IR/PatternMatch.h"

#include <cstdint>

namespace zuvo::gpu {

//===----------------------------------------------------------------------===//
// gpu.alloc
//===----------------------------------------------------------------------===//

namespace {
void buildAlloc(OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies, ValueRange dynamicSizes,
                ValueRange symbolOperands, UnitAttr hostShared) {
  state.addOperands(asyncDependencies);
  state.addOperands(dynamicSizes);
  state.addOperands(symbolOperands);
  auto &properties = state.getOrAddProperties<AllocOp::Properties>();
  properties.operandSegmentSizes = {int32_t(asyncDependencies.size()), int32_t(dynamicSizes.size()),
                                    int32_t(symbolOperands.size())};
  if (hostShared) properties.hostShared = hostShared;
  state.addTypes(resultTypes);
}

/// The memref type, then the token type when there is one.
SmallVector<Type, 2> allocResultTypes(Type memref, Type asyncToken) {
  SmallVector<Type, 2> types{memref};
  if (asyncToken) types.push_back(asyncToken);
  return types;
}

UnitAttr unitIf(OpBuilder &builder, bool set) { return set ? builder.getUnitAttr() : UnitAttr(); }
} // namespace

void AllocOp::build(OpBuilder &, OperationState &state, Type memref, Type asyncToken, ValueRange asyncDependencies,
                    ValueRange dynamicSizes, ValueRange symbolOperands, UnitAttr hostShared) {
  buildAlloc(state, allocResultTypes(memref, asyncToken), asyncDependencies, dynamicSizes, symbolOperands,
             hostShared);
}

void AllocOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                    ValueRange dynamicSizes, ValueRange symbolOperands, UnitAttr hostShared) {
  buildAlloc(state, resultTypes, asyncDependencies, dynamicSizes, symbolOperands, hostShared);
}

void AllocOp::build(OpBuilder &builder, OperationState &state, Type memref, Type asyncToken,
                    ValueRange asyncDependencies, ValueRange dynamicSizes, ValueRange symbolOperands,
                    bool hostShared) {
  buildAlloc(state, allocResultTypes(memref, asyncToken), asyncDependencies, dynamicSizes, symbolOperands,
             unitIf(builder, hostShared));
}

void AllocOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                    ValueRange dynamicSizes, ValueRange symbolOperands, bool hostShared) {
  buildAlloc(state, resultTypes, asyncDependencies, dynamicSizes, symbolOperands, unitIf(builder, hostShared));
}

LogicalResult AllocOp::verify() {
  // The generated checks have accepted result 0 as a ranked memref.
  auto type = cast<MemRefType>(getMemref().getType());
  if (failed(verifyDynamicDimensionCount(*this, cast<ShapedType>(type), getDynamicSizes()))) return failure();
  MemRefLayoutAttrInterface layout = type.getLayout();
  unsigned symbols = layout.isIdentity() ? 0 : layout.getAffineMap().getNumSymbols();
  if (getSymbolOperands().size() != symbols)
    return emitOpError("symbol operand count does not equal memref symbol count");
  return success();
}

void AllocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // An operation without results does not verify; it declares nothing rather than fail here.
  if (Value memref = getMemref())
    effects.emplace_back(MemoryEffects::Allocate::get(), cast<OpResult>(memref), /*stage=*/0,
                         /*effectOnFullRegion=*/true, SideEffects::DefaultResource::get());
}

namespace {
/// `memref.dim` of a dynamic dimension of a `gpu.alloc` result is the allocation's size operand
/// for that dimension.
struct SimplifyDimOfAllocOp : public OpRewritePattern<memref::DimOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(memref::DimOp dim, PatternRewriter &rewriter) const override {
    // Most dimensions asked for are of memrefs that no `gpu.alloc` made: that is looked at
    // first, before the index is matched as a constant.
    Value source = dim.getSource();
    auto alloc = dyn_cast_or_null<AllocOp>(source.getDefiningOp());
    if (!alloc || alloc.getMemref() != source) return failure();
    std::optional<int64_t> index = dim.getConstantIndex();
    if (!index) return failure();
    auto type = dyn_cast<MemRefType>(source.getType());
    if (!type) return failure();
    ArrayRef<int64_t> shape = type.getShape();
    if (*index < 0 || *index >= int64_t(shape.size()) || !ShapedType::isDynamic(shape[*index])) return failure();
    // The queried dimension's place among the dynamic ones picks its size operand.
    int64_t before = 0;
    for (int64_t i = 0; i < *index; ++i) before += ShapedType::isDynamic(shape[i]) ? 1 : 0;
    OperandRange sizes = alloc.getDynamicSizes();
    // An allocation that does not verify may have fewer sizes than its type asks for.
    if (before >= int64_t(sizes.size())) return failure();
    rewriter.replaceOp(dim, ValueRange(sizes[before]));
    return success();
  }
};
} // namespace

void AllocOp::getCanonicalizationPatterns(RewritePatternSet &results, ZUVOContext *context) {
  results.add<SimplifyDimOfAllocOp>(context);
}

//===----------------------------------------------------------------------===//
// gpu.dealloc
//===----------------------------------------------------------------------===//

void DeallocOp::build(OpBuilder &, OperationState &state, Type asyncToken, ValueRange asyncDependencies,
                      Value memref) {
  detail::buildAsyncOp(state, asyncToken, asyncDependencies, memref);
}

void DeallocOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                      Value memref) {
  detail::buildAsyncOp(state, resultTypes, asyncDependencies, memref);
}

void DeallocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  MutableOperandRange memref = getMemrefMutable();
  if (memref.size() == 1)
    effects.emplace_back(MemoryEffects::Free::get(), &memref[0], /*stage=*/0, /*effectOnFullRegion=*/true,
                         SideEffects::DefaultResource::get());
}

} // namespace zuvo::gpu
