#ifndef GPU_SPARSE_SPARSECUSTOMFORM_H
#define GPU_SPARSE_SPARSECUSTOMFORM_H

// When the custom form of a sparse operation can write it. The form writes each single operand
// and result once, the token only as the keyword `async`, the required properties in fixed
// places and the enumeration properties as keywords; an operation whose groups break that
// layout (a segment array that does not match them, two token results, too few operands), that
// misses a required property or holds an enumeration value without a keyword prints in the
// generic form instead, which holds every state.

#include "gpu/GPUEnums.h"

#include "zuvo/IR/Operation.h"

#include <initializer_list>

namespace zuvo::gpu::sparse {

/// How many values a group holds: exactly one, at most one, or any number.
enum class Arity { Single, Optional, Variadic };

namespace detail {
/// True when the groups at `positions` follow one another from 0 up to `total` values, each
/// holding a count its arity allows.
template <typename PositionFn>
bool groupsFit(PositionFn &&position, std::initializer_list<Arity> arities, unsigned total) {
  unsigned next = 0, index = 0;
  for (Arity arity : arities) {
    auto [start, length] = position(index++);
    if (start != next) return false;
    if ((arity == Arity::Single && length != 1) || (arity == Arity::Optional && length > 1)) return false;
    next = start + length;
  }
  return next == total;
}
} // namespace detail

/// True when the operand and result groups of `op` (by the operation's own group positions)
/// have the counts of `operands` and `results`.
template <typename OpT>
bool groupsFit(OpT op, std::initializer_list<Arity> operands, std::initializer_list<Arity> results) {
  Operation *operation = op.getOperation();
  return detail::groupsFit([&](unsigned i) { return op.getOperandGroupIndexAndLength(i); }, operands,
                           operation->getNumOperands()) &&
         detail::groupsFit([&](unsigned i) { return op.getResultGroupIndexAndLength(i); }, results,
                           operation->getNumResults());
}

/// True for an empty enumeration property (its default stands for it) and for one holding a
/// case of its enumeration.
template <typename EnumAttrT> bool hasKeyword(EnumAttrT attr) {
  using EnumT = decltype(attr.getValue());
  return !attr || symbolizeEnum<EnumT>(static_cast<std::underlying_type_t<EnumT>>(attr.getValue())).has_value();
}

} // namespace zuvo::gpu::sparse

#endif // GPU_SPARSE_SPARSECUSTOMFORM_H
