// The reduction-kind rule and directive and the constraint checkers of the collective and
// synchronisation operations.

#include "gpu/collectives/CollectiveChecks.h"

#include "gpu/GPUTypes.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Operation.h"

namespace zuvo::gpu {
namespace {


// Supplies the result-type inference and the operand, result and attribute constraints that the
// collective and barrier operations share. Type checkers return success on a match and otherwise
// report the offending type with its value kind and index. Attribute checkers come in pairs: the
// form taking an operation wraps it in an error callback and forwards to the form taking a
// callback, which tests the attribute and leaves the verdict to one common helper. That helper
// lets a null attribute pass, so these checks never demand that an attribute be present.
LogicalResult checkAttr(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError, bool accepted,
                        StringRef text) {
  if (!attr || accepted) return success();
  return opgen::reportAttributeMismatch(emitError, name, text);
}

// Signless integers of whatever width qualify, while explicitly signed or unsigned ones such as
// si32 do not, nor does index.
bool isSignlessIntegerOrFloat(Type type) { return type.isSignlessInteger() || isa<FloatType>(type); }

} // namespace

LogicalResult inferTypeOfFirstOperand(ValueRange operands, SmallVectorImpl<Type> &inferredReturnTypes) {
  // The slot is made before the operand is checked, so a failure leaves one null type in the list;
  // callers must test the result before reading it.
  inferredReturnTypes.resize(1);
  if (operands.empty() || !operands[0]) return failure();
  inferredReturnTypes[0] = operands[0].getType();
  return success();
}

LogicalResult inferValueAndValidFlag(ZUVOContext *context, ValueRange operands,
                                     SmallVectorImpl<Type> &inferredReturnTypes) {
  // Two slots are filled in result order: the type of the first operand, then an i1 flag. For an
  // f32 operand the list becomes f32, i1. On failure both slots exist but hold no inferred type.
  inferredReturnTypes.resize(2);
  if (operands.empty() || !operands[0]) return failure();
  inferredReturnTypes[0] = operands[0].getType();
  inferredReturnTypes[1] = IntegerType::get(context, 1);
  return success();
}

LogicalResult typeConstraintI1(Operation *op, Type type, StringRef valueKind, unsigned index) {
  if (type.isSignlessInteger(1)) return success();
  return opgen::reportTypeMismatch(op, type, valueKind, index, "1-bit signless integer");
}

LogicalResult typeConstraintIntegerOrFloatOrVector1D(Operation *op, Type type, StringRef valueKind, unsigned index) {
  if (isSignlessIntegerOrFloat(type)) return success();
  // A vector needs a fixed length, one dimension and an accepted element type: vector<4xf32>
  // passes, while vector<2x4xf32> fails on rank and vector<[4]xf32> because it is scalable.
  if (auto vector = dyn_cast<VectorType>(type))
    if (!vector.isScalable() && isSignlessIntegerOrFloat(vector.getElementType()) && vector.getShape().size() == 1)
      return success();
  return opgen::reportTypeMismatch(op, type, valueKind, index,
                                   "Integer or Float or fixed-length vector of Integer or Float values of ranks 1");
}

LogicalResult typeConstraintNamedBarrier(Operation *op, Type type, StringRef valueKind, unsigned index) {
  if (isa<NamedBarrierType>(type)) return success();
  return opgen::reportTypeMismatch(op, type, valueKind, index, "named barrier type");
}

LogicalResult attrConstraintAddressSpaceArray(Attribute attr, StringRef attrName,
                                              function_ref<InFlightDiagnostic()> emitError) {
  auto array = dyn_cast_or_null<ArrayAttr>(attr);
  // An empty array is accepted because no element contradicts the test, whereas a null element or
  // one of another attribute kind rejects the whole array.
  bool accepted = array && all_of(array.getValue(), [](Attribute element) {
                    return isa_and_nonnull<AddressSpaceAttr>(element);
                  });
  return checkAttr(attr, attrName, emitError, accepted, addressSpaceArrayConstraintText);
}
LogicalResult attrConstraintAddressSpaceArray(Operation *op, Attribute attr, StringRef attrName) {
  // The callback captures the operation pointer and starts a diagnostic when invoked, so a passing
  // check emits nothing.
  return attrConstraintAddressSpaceArray(attr, attrName, [op] { return op->emitOpError(); });
}

LogicalResult attrConstraintBarrierScope(Attribute attr, StringRef attrName,
                                         function_ref<InFlightDiagnostic()> emitError) {
  return checkAttr(attr, attrName, emitError, isa_and_nonnull<BarrierScopeAttr>(attr),
                   BarrierScopeAttr::constraintText);
}
LogicalResult attrConstraintBarrierScope(Operation *op, Attribute attr, StringRef attrName) {
  return attrConstraintBarrierScope(attr, attrName, [op] { return op->emitOpError(); });
}

} // namespace zuvo::gpu
