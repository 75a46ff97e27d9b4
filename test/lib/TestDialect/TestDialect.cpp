#include "TestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/Region.h"

namespace zuvo::test {

TestDialect::TestDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
  opgen::registerOperations(*this, TestOpsList{});
}

void registerTestDialect(DialectRegistry &registry) { registry.insert<TestDialect>(); }

//===----------------------------------------------------------------------===//
// Constants
//===----------------------------------------------------------------------===//

OpFoldResult ConstantOp::fold(FoldAdaptor) { return getValueAttr(); }

//===----------------------------------------------------------------------===//
// Side effects and speculation
//===----------------------------------------------------------------------===//

void AllocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getResult(0), 0, true);
}

void FreeOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Free::get(), &getOperation()->getOpOperand(0), 0, true);
}

void ReadOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  if (getWhole()) effects.emplace_back(MemoryEffects::Read::get(), 0, false);
  effects.emplace_back(MemoryEffects::Read::get(), &getOperation()->getOpOperand(0), 0, true);
}

void WriteOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Write::get(), getOperation()->getOperand(0), 1, false,
                       SideEffects::AutomaticAllocationScopeResource::get());
}

void ReallocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Read::get(), &getOperation()->getOpOperand(0));
  effects.emplace_back(MemoryEffects::Free::get(), &getOperation()->getOpOperand(0), 1, true);
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getResult(0), 2, true);
}

Speculation::Speculatability SpeculationOp::getSpeculatability() {
  switch (getKind()) {
  case 1:
    return Speculation::Speculatable;
  case 2:
    return Speculation::RecursivelySpeculatable;
  default:
    return Speculation::NotSpeculatable;
  }
}

//===----------------------------------------------------------------------===//
// Region branches
//===----------------------------------------------------------------------===//

void RegionBranchOp::getSuccessorRegions(RegionBranchPoint point, SmallVectorImpl<RegionSuccessor> &regions) {
  if (point.isParent()) regions.push_back(RegionSuccessor(&getOperation()->getRegion(0)));
  else regions.push_back(RegionSuccessor(ValueRange(getOperation()->getResults())));
}

OperandRange RegionBranchOp::getEntrySuccessorOperands(RegionSuccessor) { return getOperation()->getOperands(); }

bool RegionBranchOp::areTypesCompatible(Type lhs, Type rhs) {
  if (lhs == rhs) return true;
  // With `compatible_widths`, an integer may flow into an integer at least as wide (a rule that
  // tells the source from the input).
  auto source = dyn_cast<IntegerType>(lhs), input = dyn_cast<IntegerType>(rhs);
  return getCompatibleWidths() && source && input && source.getWidth() <= input.getWidth();
}

//===----------------------------------------------------------------------===//
// Type inference
//===----------------------------------------------------------------------===//

LogicalResult InferSameOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
                                            OpaqueProperties properties, RegionRange,
                                            SmallVectorImpl<Type> &inferredReturnTypes) {
  if (operands.empty() || (properties && properties.as<Properties *>()->fail)) return failure();
  inferredReturnTypes.push_back(operands[0].getType());
  return success();
}

void InferSameOp::build(OpBuilder &, OperationState &state, Value input) {
  state.addOperands(input);
  if (failed(inferReturnTypesForState(state))) reportFatalInferReturnTypesError(state);
}

//===----------------------------------------------------------------------===//
// Integer ranges
//===----------------------------------------------------------------------===//

namespace {
/// The range the four attributes spell, at the width of `umin`; null attributes give nothing.
std::optional<ConstantIntRanges> rangeFromAttributes(IntegerAttr umin, IntegerAttr umax, IntegerAttr smin,
                                                     IntegerAttr smax) {
  if (!umin || !umax || !smin || !smax) return std::nullopt;
  unsigned width = umin.getValue().getBitWidth();
  auto at = [&](IntegerAttr attr) { return attr.getValue().sextOrTrunc(width); };
  return ConstantIntRanges(at(umin), at(umax), at(smin), at(smax));
}
} // namespace

void WithBoundsOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  if (auto range = rangeFromAttributes(getUminAttr(), getUmaxAttr(), getSminAttr(), getSmaxAttr()))
    setResultRange(getOutput(), *range);
}

void JoinOp::inferResultRanges(ArrayRef<ConstantIntRanges> argRanges, SetIntRangeFn setResultRange) {
  if (argRanges.empty()) return;
  ConstantIntRanges joined = argRanges.front();
  for (const ConstantIntRanges &range : argRanges.drop_front()) {
    if (range.getBitWidth() != joined.getBitWidth()) return;
    joined = joined.rangeUnion(range);
  }
  setResultRange(getOutput(), joined);
}

void RegionWithBoundsOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  std::optional<ConstantIntRanges> range =
      rangeFromAttributes(getUminAttr(), getUmaxAttr(), getSminAttr(), getSmaxAttr());
  Region &body = getOperation()->getRegion(0);
  if (!range || body.empty()) return;
  for (BlockArgument argument : body.front().getArguments()) setResultRange(argument, *range);
}

//===----------------------------------------------------------------------===//
// Value bounds
//===----------------------------------------------------------------------===//

void BoundedOp::populateBoundsForIndexValue(Value value, ValueBoundsConstraintSet &cstr) {
  if (IntegerAttr lower = getLowerAttr()) cstr.bound(value) >= lower.getValue().getSExtValue();
  if (IntegerAttr upper = getUpperAttr()) cstr.bound(value) <= upper.getValue().getSExtValue();
}

LogicalResult LinearOp::verify() {
  if (getCoefficients().size() != getOperation()->getNumOperands())
    return emitOpError() << "has " << getOperation()->getNumOperands() << " operands but "
                         << getCoefficients().size() << " coefficients";
  return success();
}

void LinearOp::populateBoundsForIndexValue(Value value, ValueBoundsConstraintSet &cstr) {
  ArrayRef<int64_t> coefficients = getCoefficients();
  if (coefficients.size() != getOperation()->getNumOperands()) return;
  AffineExpr sum = cstr.getExpr(int64_t(getConstant()));
  for (unsigned i = 0; i < coefficients.size(); ++i)
    sum = sum + cstr.getExpr(getOperation()->getOperand(i)) * coefficients[i];
  cstr.bound(value) == sum;
}

void ShapedOp::populateBoundsForShapedValueDim(Value value, int64_t dim, ValueBoundsConstraintSet &cstr) {
  auto shaped = dyn_cast<ShapedType>(value.getType());
  if (!shaped || !shaped.hasRank() || dim < 0 || dim >= shaped.getRank() || !shaped.isDynamicDim(unsigned(dim)))
    return;
  // The position of this dimension among the dynamic ones picks the operand.
  unsigned position = 0;
  for (int64_t d = 0; d < dim; ++d) position += shaped.isDynamicDim(unsigned(d)) ? 1 : 0;
  if (position >= getOperation()->getNumOperands()) return;
  cstr.bound(value)[dim] == getOperation()->getOperand(position);
}

void BoundedRegionOp::populateBoundsForIndexValue(Value value, ValueBoundsConstraintSet &cstr) {
  auto argument = dyn_cast<BlockArgument>(value);
  Region &body = getOperation()->getRegion(0);
  if (!argument || body.empty() || argument.getOwner() != &body.front()) return;
  cstr.bound(value) >= 0;
  cstr.bound(value) < getOperation()->getOperand(0);
}

} // namespace zuvo::test

#include "TestOps.cpp.inc"
