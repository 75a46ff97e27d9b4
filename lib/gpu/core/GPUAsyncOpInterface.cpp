#include "gpu/GPUAsyncOpInterface.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"

#include <cstdint>

namespace zuvo::gpu {

namespace {
constexpr StringRef kOperandSegmentSizes = "operandSegmentSizes";

/// The operand segment sizes of `op`: the inherent attribute when the operation stores
/// properties and has one of that name, else the discardable one; null when neither is set.
Attribute lookUpOperandSegmentSizes(Operation *op) {
  if (op->getPropertiesStorage())
    if (std::optional<Attribute> inherent = op->getInherentAttr(kOperandSegmentSizes)) return *inherent;
  return op->getDiscardableAttr(kOperandSegmentSizes);
}
} // namespace

void addAsyncDependency(Operation *op, Value token) {
  // Every dependency list begins at operand 0, so the token becomes the first dependency.
  op->insertOperands(0, ValueRange(token));
  if (!op->hasTrait<OpTrait::AttrSizedOperandSegments>()) return;
  auto sizes = dyn_cast_if_present<DenseI32ArrayAttr>(lookUpOperandSegmentSizes(op));
  if (!sizes) return;
  SmallVector<int32_t, 16> updated(sizes.asArrayRef().begin(), sizes.asArrayRef().end());
  if (!updated.empty()) ++updated.front();
  op->setAttr(kOperandSegmentSizes, Builder(op->getContext()).getDenseI32ArrayAttr(updated));
}

namespace detail {
void addAsyncDependencyUnlessPresent(Operation *op, OperandRange dependencies, Value token) {
  for (Value dependency : dependencies)
    if (dependency == token) return;
  addAsyncDependency(op, token);
}
} // namespace detail

} // namespace zuvo::gpu
