/*
 * Defines a bit-counting operation and the dialect that owns it. Creating the dialect loads arith
 * as well, because a constant produced by folding is turned back into an operation by arith's
 * hook. The result type mirrors the operand type, whether the op is built directly or its type is
 * inferred.
 */
#include "zuvo/Dialect/Math/IR/MathOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::math {

MathDialect::MathDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<MathDialect>()) {
  // Constants are arith's; loading it here lets materializeConstant create them.
  context->getOrLoadDialect<arith::ArithDialect>();
  opgen::registerOperations(*this, MathOpsList{});
}

Operation *MathDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) {
  return builder.getContext()->getOrLoadDialect<arith::ArithDialect>()->materializeConstant(builder, value, type, loc);
}

void registerMathDialect(DialectRegistry &registry) { registry.insert<MathDialect>(); }

void CountPopulationOp::build(OpBuilder &, OperationState &state, Value operand) {
  state.addOperands(operand);
  state.addTypes(operand.getType());
}

LogicalResult CountPopulationOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands,
                                                  DictionaryAttr, OpaqueProperties, RegionRange,
                                                  SmallVectorImpl<Type> &inferredReturnTypes) {
  if (operands.empty()) return failure();
  inferredReturnTypes.push_back(operands[0].getType());
  return success();
}

// Folds only when the operand is a constant integer attribute of exactly the result type; the
// empty result otherwise leaves the op as it is.
OpFoldResult CountPopulationOp::fold(FoldAdaptor adaptor) {
  auto constant = dyn_cast_or_null<IntegerAttr>(adaptor.getInput());
  Type type = getOperation()->getResult(0).getType();
  if (!constant || constant.getType() != type) return {};
  const APInt &value = constant.getValue();
  // The count keeps the operand's width: 8-bit 10110000 gives an 8-bit 3. It cannot overflow,
  // since a count is at most the width n and n is below 2^n, even for one bit.
  return IntegerAttr::get(type, APInt(value.getBitWidth(), uint64_t(value.popcount())));
}

} // namespace zuvo::math

#include "MathOps.cpp.inc"
