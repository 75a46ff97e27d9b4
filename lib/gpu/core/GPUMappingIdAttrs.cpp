#include "gpu/GPUMappingIdAttrs.h"

#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::gpu::detail {

template <typename ConcreteT, typename EnumT>
ConcreteT I64EnumAttrView<ConcreteT, EnumT>::get(ZUVOContext *context, EnumT value) {
  // Built from the storage directly, not through a checked cast: a value that is no case still
  // yields its (non-matching) integer attribute.
  IntegerAttr attr = IntegerAttr::get(IntegerType::get(context, 64), static_cast<int64_t>(value));
  return ConcreteT::getFromOpaquePointer(attr.getAsOpaquePointer());
}

template <typename ConcreteT, typename EnumT>
bool I64EnumAttrView<ConcreteT, EnumT>::classof(Attribute attr) {
  auto integer = dyn_cast<IntegerAttr>(attr);
  if (!integer) return false;
  auto type = dyn_cast<IntegerType>(integer.getType());
  if (!type || !type.isSignless() || type.getWidth() != 64) return false;
  // The 64-bit pattern of the value: a negative value is no case.
  return symbolizeEnum<EnumT>(integer.getUInt()).has_value();
}

template <typename ConcreteT, typename EnumT> EnumT I64EnumAttrView<ConcreteT, EnumT>::getValue() const {
  return static_cast<EnumT>(getUInt());
}

template class I64EnumAttrView<MappingIdAttr, MappingId>;
template class I64EnumAttrView<ProcessorAttr, Processor>;

} // namespace zuvo::gpu::detail
