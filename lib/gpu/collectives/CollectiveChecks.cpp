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

// Bit k set: kind k needs an integer type (minui, minsi, maxui, maxsi, and, or, xor), or a
// floating-point type (minnumf, maxnumf, minimumf, maximumf).
constexpr uint32_t kIntegerKinds = 0x76C;
constexpr uint32_t kFloatKinds = 0x1890;
constexpr uint32_t kLastKind = 12;

LogicalResult checkAttr(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError, bool accepted,
                        StringRef text) {
  if (!attr || accepted) return success();
  return opgen::reportAttributeMismatch(emitError, name, text);
}

bool isSignlessIntegerOrFloat(Type type) { return type.isSignlessInteger() || isa<FloatType>(type); }

} // namespace

LogicalResult verifyReduceOpAndType(AllReduceOperation kind, Type type) {
  uint32_t value = static_cast<uint32_t>(kind);
  if (value > kLastKind) return success();
  uint32_t bit = uint32_t(1) << value;
  if (kIntegerKinds & bit) return success(isa<IntegerType>(type));
  if (kFloatKinds & bit) return success(isa<FloatType>(type));
  return success();
}

LogicalResult emitReduceOpTypeError(Operation *op, AllReduceOperation kind, Type type) {
  return op->emitError() << "`" << stringifyAllReduceOperation(kind)
                         << "` reduction operation is not compatible with type " << type;
}

ParseResult parseAllReduceOperation(AsmParser &parser, AllReduceOperationAttr &attr) {
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword))) return success();
  std::optional<AllReduceOperation> kind = symbolizeAllReduceOperation(keyword);
  if (!kind) return parser.emitError(parser.getCurrentLocation(), "invalid op kind");
  attr = AllReduceOperationAttr::get(parser.getContext(), *kind);
  return success();
}

void printAllReduceOperation(OpAsmPrinter &printer, Operation *, AllReduceOperationAttr attr) {
  if (attr) printer.getStream() << stringifyAllReduceOperation(attr.getValue());
}

LogicalResult attrConstraintAllReduceOperation(Attribute attr, StringRef attrName,
                                               function_ref<InFlightDiagnostic()> emitError) {
  // A value that is no kind (from an unchecked `get`) would print as an empty keyword.
  auto kind = dyn_cast_or_null<AllReduceOperationAttr>(attr);
  bool accepted = kind && static_cast<uint32_t>(kind.getValue()) <= kLastKind;
  return checkAttr(attr, attrName, emitError, accepted, AllReduceOperationAttr::constraintText);
}
LogicalResult attrConstraintAllReduceOperation(Operation *op, Attribute attr, StringRef attrName) {
  return attrConstraintAllReduceOperation(attr, attrName, [op] { return op->emitOpError(); });
}

LogicalResult inferTypeOfFirstOperand(ValueRange operands, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.resize(1);
  if (operands.empty() || !operands[0]) return failure();
  inferredReturnTypes[0] = operands[0].getType();
  return success();
}

LogicalResult inferValueAndValidFlag(ZUVOContext *context, ValueRange operands,
                                     SmallVectorImpl<Type> &inferredReturnTypes) {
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
  bool accepted = array && all_of(array.getValue(), [](Attribute element) {
                    return isa_and_nonnull<AddressSpaceAttr>(element);
                  });
  return checkAttr(attr, attrName, emitError, accepted, addressSpaceArrayConstraintText);
}
LogicalResult attrConstraintAddressSpaceArray(Operation *op, Attribute attr, StringRef attrName) {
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
