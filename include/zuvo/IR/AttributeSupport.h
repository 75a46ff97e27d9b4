#ifndef ZUVO_IR_ATTRIBUTESUPPORT_H
#define ZUVO_IR_ATTRIBUTESUPPORT_H

#include "zuvo/IR/StorageUniquerSupport.h"

namespace zuvo {
class Dialect;
class ZUVOContext;

/// The registered description of an attribute class: its dialect, TypeID, registered name (such
/// as "gpu.address_space"), traits and interfaces. One per class per context, owned by the context.
class AbstractAttribute : public detail::AbstractClassInfo {
public:
  using AbstractClassInfo::AbstractClassInfo;

  /// The description of class `typeID` in `context`; stops the process when the class is not
  /// registered (an attribute was made before its dialect was loaded).
  static const AbstractAttribute &lookup(TypeID typeID, ZUVOContext *context);
  static AbstractAttribute &lookupMutable(TypeID typeID, ZUVOContext *context);
  /// The description registered under `name`, or null.
  static const AbstractAttribute *lookup(StringRef name, ZUVOContext *context);

  /// The description of class T for `dialect`.
  template <typename T> static AbstractAttribute get(Dialect &dialect) {
    return AbstractAttribute(dialect, T::getInterfaceMap(), T::getHasTraitFn(), T::getTypeID(),
                             T::getRegisteredName());
  }

  static StorageUniquer &getUniquer(ZUVOContext *context);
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
