/*
 * Tells the value-bounds analysis how memref sizes relate to SSA values. One model equates a
 * dimension query with the queried dimension, and the other equates a dynamic dimension of an
 * allocation with its size operand. Both add no constraint when the facts are not certain, which
 * leaves the value unbounded but not wrong. Registration attaches them by operation name through
 * an extension of the memref dialect.
 */
#include "zuvo/Dialect/MemRef/ValueBoundsOpInterfaceImpl.h"

#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/Interfaces/ValueBoundsModelSupport.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"

namespace zuvo::memref {

namespace {
/// `memref.dim %source, %index`: with a constant index, the result equals that dimension.
struct DimOpInterface : public ValueBoundsOpInterface::FallbackModel<DimOpInterface> {
  void populateBoundsForIndexValue(Operation *op, Value value, ValueBoundsConstraintSet &cstr) const {
    if (op->getNumOperands() != 2) return;
    std::optional<int64_t> index = ValueBoundsConstraintSet::getConstantIntValue(op->getOperand(1));
    if (!index) return;
    Value source = op->getOperand(0);
    auto shaped = dyn_cast<ShapedType>(source.getType());
    if (!shaped || !shaped.hasRank() || *index < 0 || *index >= shaped.getRank()) return;
    // This comparison is used as a statement: it records an equality in the constraint set and
    // tests nothing.
    cstr.bound(value) == cstr.getExpr(source, *index);
  }
};

/// `memref.alloc(%sizes)[%symbols]`: dynamic dimension k (counting dynamic ones only) equals
/// size operand k; the sizes come first among the operands.
struct AllocOpInterface : public ValueBoundsOpInterface::FallbackModel<AllocOpInterface> {
  void populateBoundsForShapedValueDim(Operation *op, Value value, int64_t dim, ValueBoundsConstraintSet &cstr) const {
    auto shaped = dyn_cast<ShapedType>(value.getType());
    if (!shaped || !shaped.hasRank() || dim < 0 || dim >= shaped.getRank() || !shaped.isDynamicDim(unsigned(dim)))
      return;
    // Counts the dynamic dimensions before `dim`. For a shape of ?x4x? and dimension 2, only
    // dimension 0 counts, so the matching size is operand 1.
    unsigned position = 0;
    for (int64_t d = 0; d < dim; ++d) position += shaped.isDynamicDim(unsigned(d)) ? 1 : 0;
    if (position >= unsigned(shaped.getNumDynamicDims()) || position >= op->getNumOperands()) return;
    cstr.bound(value)[dim] == op->getOperand(position);
  }
};

// An empty type used only to identify the extension at registration.
struct MemRefValueBoundsExtension {};
} // namespace

void registerValueBoundsOpInterfaceExternalModels(DialectRegistry &registry) {
  addNamedDialectExtension<MemRefValueBoundsExtension>(registry, "memref", [](ZUVOContext *context) {
    RegisteredOperationName::attachInterface<DimOpInterface>("memref.dim", context);
    RegisteredOperationName::attachInterface<AllocOpInterface>("memref.alloc", context);
  });
}

} // namespace zuvo::memref
