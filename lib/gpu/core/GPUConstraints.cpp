/*
 * Holds the checks that operation verifiers apply to single types, attributes and regions, each
 * with the fixed wording of its constraint. Type checks compute a yes or no and hand it to one
 * shared reporter. Attribute checks pass a predicate and come in two forms, one that takes an
 * error callback and one that wraps an operation into such a callback. Success is silent, and a
 * failure is reported exactly once.
 */
#include "gpu/GPUConstraints.h"

#include "gpu/GPUTypes.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

namespace zuvo::gpu {
namespace {

// The caller has already evaluated the test, so this only words the failure, as in "operand #1
// must be index, but got f32" when valueKind is "operand".
LogicalResult checkType(Operation *op, Type type, StringRef valueKind, unsigned index, bool accepted,
                        StringRef constraintText) {
  if (accepted) return success();
  return op->emitOpError(valueKind) << " #" << index << " must be " << constraintText << ", but got " << type;
}

// A null attribute passes: these checks constrain what is set, and whether it has to be set must
// be decided elsewhere. The callback is called only on failure, so no diagnostic is started for a
// valid attribute.
LogicalResult checkAttr(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError,
                        bool (*accepts)(Attribute), StringRef constraintText) {
  if (!attr || accepts(attr)) return success();
  return emitError() << "attribute '" << name << "' failed to satisfy constraint: " << constraintText;
}

bool isNonToken(Type type) { return !isa<TokenType>(type); }

bool isUnit(Attribute attr) { return isa<UnitAttr>(attr); }
bool isString(Attribute attr) { return isa<StringAttr>(attr); }
// The type of the integer decides, not its value: 4 : index passes and 4 : i64 does not.
bool isIndexInteger(Attribute attr) {
  auto integer = dyn_cast<IntegerAttr>(attr);
  return integer && isa<IndexType>(integer.getType());
}

} // namespace

// Signless integers of any width pass, while signed and unsigned ones such as si32 and index
// itself do not.
LogicalResult typeConstraintIntegerOrFloat(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, type.isSignlessInteger() || isa<FloatType>(type), "Integer or Float");
}
// The variadic forms still test one type per call; the caller goes through the values and passes
// the position of each as index.
LogicalResult typeConstraintVariadicAsyncToken(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, isa<AsyncTokenType>(type), "variadic of async token type");
}
LogicalResult typeConstraintVariadicIndex(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, isa<IndexType>(type), "variadic of index");
}
LogicalResult typeConstraintNonTokenMemRef(Operation *op, Type type, StringRef valueKind, unsigned index) {
  auto memref = dyn_cast<MemRefType>(type);
  // The null test comes first, so a type that is no memref fails with the same message as a memref
  // of tokens.
  return checkType(op, type, valueKind, index, memref && isNonToken(memref.getElementType()),
                   "memref of any non-token type values");
}
LogicalResult typeConstraintAsyncToken(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, isa<AsyncTokenType>(type), "async token type");
}
LogicalResult typeConstraintIndex(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, isa<IndexType>(type), "index");
}
LogicalResult typeConstraintI32(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, type.isSignlessInteger(32), "32-bit signless integer");
}
LogicalResult typeConstraintVariadicNonToken(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, isNonToken(type), "variadic of any non-token type");
}
LogicalResult typeConstraintNonToken(Operation *op, Type type, StringRef valueKind, unsigned index) {
  return checkType(op, type, valueKind, index, isNonToken(type), "any non-token type");
}

LogicalResult attrConstraintUnit(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError) {
  return checkAttr(attr, name, emitError, isUnit, "unit attribute");
}
// The callback form above needs no operation, so it can serve before one exists; this overload
// binds an existing operation and leaves the decision to that form.
LogicalResult attrConstraintUnit(Operation *op, Attribute attr, StringRef name) {
  return attrConstraintUnit(attr, name, [op] { return op->emitOpError(); });
}
LogicalResult attrConstraintString(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError) {
  return checkAttr(attr, name, emitError, isString, "string attribute");
}
LogicalResult attrConstraintString(Operation *op, Attribute attr, StringRef name) {
  return attrConstraintString(attr, name, [op] { return op->emitOpError(); });
}
LogicalResult attrConstraintIndex(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError) {
  return checkAttr(attr, name, emitError, isIndexInteger, "index attribute");
}
LogicalResult attrConstraintIndex(Operation *op, Attribute attr, StringRef name) {
  return attrConstraintIndex(attr, name, [op] { return op->emitOpError(); });
}

// An empty region fails just like one with several blocks. For index 0 and the name body the
// message begins "region #0 ('body') failed to verify constraint"; without a name the parenthesis
// is dropped.
LogicalResult regionConstraintOneBlock(Operation *op, Region &region, StringRef name, unsigned index) {
  if (region.hasOneBlock()) return success();
  InFlightDiagnostic diag = op->emitOpError("region #");
  diag << index;
  if (!name.empty()) diag << " ('" << name << "') ";
  else diag << " ";
  return diag << "failed to verify constraint: region with 1 blocks";
}

} // namespace zuvo::gpu
