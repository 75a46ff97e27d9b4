#ifndef ZUVO_IR_ATTRIBUTESUPPORT_H
#define ZUVO_IR_ATTRIBUTESUPPORT_H

#include "zuvo/IR/StorageUniquerSupport.h"

namespace zuvo {
class Dialect;
class ZUVOContext;

/// The registered description of an attribute class: its dialect, TypeID, registered name (such
/// as "gpu.address_space"), traits and interfaces. One per class per context, owned by the context.
class AbstractAttribute : public detail::AbstractClassOfKind<AbstractAttribute> {
public:
  using AbstractClassOfKind::AbstractClassOfKind;
};

/// The base of every attribute storage class. A parameterless attribute class uses it as is.
/// A storage class may define `void initialize(ZUVOContext *)`, run once when it is created.
class AttributeStorage : public detail::UniquedStorageBase<AbstractAttribute> {
public:
  const AbstractAttribute &getAbstractAttribute() const { return getAbstract(); }
};

namespace detail {
using AttributeUniquer = ClassUniquer<AbstractAttribute, AttributeStorage>;
} // namespace detail

namespace AttributeTrait {
/// The base of attribute traits: `template <typename ConcreteT> class X : public AttributeTrait::TraitBase<ConcreteT, X>`.
template <typename ConcreteType, template <typename> class TraitType>
using TraitBase = detail::StorageUserTraitBase<ConcreteType, TraitType>;
} // namespace AttributeTrait

} // namespace zuvo

#endif // ZUVO_IR_ATTRIBUTESUPPORT_H
