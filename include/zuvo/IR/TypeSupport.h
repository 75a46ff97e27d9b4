#ifndef ZUVO_IR_TYPESUPPORT_H
#define ZUVO_IR_TYPESUPPORT_H

#include "zuvo/IR/StorageUniquerSupport.h"

namespace zuvo {
class Dialect;
class ZUVOContext;

/// The registered description of a type class: its dialect, TypeID, registered name (such as
/// "builtin.integer"), traits and interfaces. One per class per context, owned by the context.
class AbstractType : public detail::AbstractClassOfKind<AbstractType> {
public:
  using AbstractClassOfKind::AbstractClassOfKind;
};

/// The base of every type storage class. A parameterless type class uses it as is.
class TypeStorage : public detail::UniquedStorageBase<AbstractType> {
public:
  const AbstractType &getAbstractType() const { return getAbstract(); }
};

namespace detail {
using TypeUniquer = ClassUniquer<AbstractType, TypeStorage>;
} // namespace detail

namespace TypeTrait {
/// The base of type traits: `template <typename ConcreteT> class X : public TypeTrait::TraitBase<ConcreteT, X>`.
template <typename ConcreteType, template <typename> class TraitType>
using TraitBase = detail::StorageUserTraitBase<ConcreteType, TraitType>;
} // namespace TypeTrait

} // namespace zuvo

#endif // ZUVO_IR_TYPESUPPORT_H
