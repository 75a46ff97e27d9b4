#ifndef GPU_GPUMAPPINGIDATTRS_H
#define GPU_GPUMAPPINGIDATTRS_H

// Views of i64 integer attributes as mapping identifiers and as processors. They add no storage:
// an instance is a builtin integer attribute of the signless 64-bit type whose value is a case of
// the enumeration, written and read as a plain integer (`3 : i64`).

#include "gpu/GPUEnums.h"
#include "zuvo/IR/BuiltinAttributes.h"

namespace zuvo::gpu {
namespace detail {

/// The shared implementation of the views: `ConcreteT` is the view class, `EnumT` the enumeration
/// whose cases its values are.
template <typename ConcreteT, typename EnumT> class I64EnumAttrView : public IntegerAttr {
public:
  using IntegerAttr::IntegerAttr;

  /// The uniqued i64 integer attribute holding `value`. The value is not range-tested: one that
  /// is no case gives an integer attribute that `classof` rejects.
  static ConcreteT get(ZUVOContext *context, EnumT value);

  /// True for an integer attribute of the signless 64-bit type holding a case value.
  static bool classof(Attribute attr);

  /// The low 64 bits of the value, as the enumeration (no range test).
  EnumT getValue() const;

  static ConcreteT getFromOpaquePointer(const void *pointer) {
    return ConcreteT(static_cast<const Attribute::ImplType *>(pointer));
  }
};

} // namespace detail

/// An i64 integer attribute holding a `MappingId`.
class MappingIdAttr : public detail::I64EnumAttrView<MappingIdAttr, MappingId> {
public:
  using I64EnumAttrView::I64EnumAttrView;
};

/// An i64 integer attribute holding a `Processor`.
class ProcessorAttr : public detail::I64EnumAttrView<ProcessorAttr, Processor> {
public:
  using I64EnumAttrView::I64EnumAttrView;
};

} // namespace zuvo::gpu

#endif // GPU_GPUMAPPINGIDATTRS_H
