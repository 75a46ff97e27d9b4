/*
 * Describes integer constants and additions to the value-bounds analysis as equalities in a
 * constraint set. The two models are stateless and are attached by operation name through a
 * dialect extension, so the operations themselves need no dependency on the analysis.
 */
#include "zuvo/Dialect/Arith/ValueBoundsOpInterfaceImpl.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/Interfaces/ValueBoundsModelSupport.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"

namespace zuvo::arith {

namespace {
/// `arith.constant`: an index result equals its integer value.
struct ConstantOpInterface : public ValueBoundsOpInterface::FallbackModel<ConstantOpInterface> {
  void populateBoundsForIndexValue(Operation *op, Value value, ValueBoundsConstraintSet &cstr) const {
    auto attr = dyn_cast_or_null<IntegerAttr>(op->getAttr("value"));
    if (!attr) return;
    // The comparison is an overloaded operator that records a constraint, so its unused result is
    // intended. A constant that does not fit in int64_t adds no constraint.
    if (std::optional<int64_t> constant = attr.getValue().trySExtValue()) cstr.bound(value) == *constant;
  }
};

/// `arith.addi`: the result equals the sum of the operands (as mathematical integers).
struct AddIOpInterface : public ValueBoundsOpInterface::FallbackModel<AddIOpInterface> {
  void populateBoundsForIndexValue(Operation *op, Value value, ValueBoundsConstraintSet &cstr) const {
    if (op->getNumOperands() != 2) return;
    cstr.bound(value) == cstr.getExpr(op->getOperand(0)) + cstr.getExpr(op->getOperand(1));
  }
};

// Empty tag type that gives the extension registered below its identity.
struct ArithValueBoundsExtension {};
} // namespace

void registerValueBoundsOpInterfaceExternalModels(DialectRegistry &registry) {
  addNamedDialectExtension<ArithValueBoundsExtension>(registry, "arith", [](ZUVOContext *context) {
    RegisteredOperationName::attachInterface<ConstantOpInterface>("arith.constant", context);
    RegisteredOperationName::attachInterface<AddIOpInterface>("arith.addi", context);
  });
}

} // namespace zuvo::arith
