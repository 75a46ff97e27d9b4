/*
 * Supplies the functions that the generated test operations call but leave to be written by hand:
 * a type checker, builders, a verifier and a result type inference. The builders only fill an
 * operation state, and the checks look at the finished operation. The dialect's constructor
 * registers the operations from the generated list.
 */
#include "TestOps.h"

#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::test_scheme {

LogicalResult typeConstraintVariadicIndexOrI64(Operation *op, Type type, StringRef valueKind, unsigned index) {
  if (isa<IndexType>(type) || type.isSignlessInteger(64)) return success();
  return opgen::reportTypeMismatch(op, type, valueKind, index, "variadic of index or 64-bit signless integer");
}

TestSchemeDialect::TestSchemeDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TestSchemeDialect>()) {
  opgen::registerOperations(*this, TestSchemeOpsList{});
}

// Hand-written pieces that the definitions announce.

void SegmentedOp::build(OpBuilder &, OperationState &state, SymbolRefAttr kernel, Value lhs, Value rhs,
                        ValueRange rest) {
  state.addOperands(lhs);
  state.addOperands(rhs);
  state.addOperands(rest);
  Properties &properties = state.getOrAddProperties<Properties>();
  properties.kernel = kernel;
  // `lhs` and `rhs` take one entry each, and the two groups around them that this builder does not
  // offer stay empty. With three values in `rest` the sizes are {0, 1, 1, 0, 3}, which add up to
  // the 5 operands.
  properties.operandSegmentSizes = {0, 1, 1, 0, int32_t(rest.size())};
  properties.resultSegmentSizes = {0, 0};
}

void RegionOp::build(OpBuilder &, OperationState &state) {
  state.addRegion();
  state.addRegion();
}

LogicalResult RegionOp::verify() {
  // `front()` needs a block to be there. The generated region check runs earlier and guarantees
  // exactly one.
  if (getBody().front().empty()) return emitOpError("expects a non-empty body");
  return success();
}

LogicalResult InferOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands,
                                        DictionaryAttr, OpaqueProperties properties, RegionRange,
                                        SmallVectorImpl<Type> &inferredReturnTypes) {
  // The result has the operand's type; a set `fail` property makes the inference fail.
  if (properties && properties.as<Properties *>()->fail) return failure();
  // The result type is read from the first operand, so there has to be one.
  if (operands.empty()) return failure();
  inferredReturnTypes.push_back(operands[0].getType());
  return success();
}

void InferOp::build(OpBuilder &, OperationState &state, Value input, bool makeOther) {
  // `makeOther` builds an operation of another class, for which `create` answers null.
  if (makeOther) {
    state.name = OperationName(EmptyOp::getOperationName(), state.getContext());
    state.addOperands(input);
    return;
  }
  state.addOperands(input);
  state.types.push_back(input.getType());
}

} // namespace zuvo::test_scheme

#include "TestOps.cpp.inc"
