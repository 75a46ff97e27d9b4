#ifndef ZUVO_IR_ATTRIBUTES_H
#define ZUVO_IR_ATTRIBUTES_H

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include <functional>

namespace zuvo {
class Dialect;
class StringAttr;
class ZUVOContext;

/// A handle to a uniqued attribute: a pointer to its storage in the context. Handles compare by
/// identity; the default handle is null.
class Attribute {
public:
  using ImplType = AttributeStorage;
  using AbstractTy = AbstractAttribute;

  /// The CRTP base of concrete attribute classes: `class FooAttr : public Attribute::AttrBase<FooAttr,
  /// Attribute, FooAttrStorage, Traits...>`.
  template <typename ConcreteType, typename BaseType, typename StorageType, template <typename T> class... Traits>
  using AttrBase = detail::StorageUserBase<ConcreteType, BaseType, StorageType, detail::AttributeUniquer, Traits...>;

  constexpr Attribute() = default;
  Attribute(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  friend bool operator==(Attribute a, Attribute b) { return a.impl == b.impl; }

  /// The TypeID of the attribute's class.
  TypeID getTypeID() const { return impl->getAbstractAttribute().getTypeID(); }
  ZUVOContext *getContext() const;
  Dialect &getDialect() const { return impl->getAbstractAttribute().getDialect(); }
  const AbstractAttribute &getAbstractAttribute() const { return impl->getAbstractAttribute(); }

  bool hasTrait(TypeID traitID) const { return getAbstractAttribute().hasTrait(traitID); }
  template <template <typename> class Trait> bool hasTrait() const { return hasTrait(TypeID::get<Trait>()); }

  /// True when the attribute's class has a model of `Iface`, or its dialect promised one.
  template <typename Iface> bool hasPromiseOrImplementsInterface() const {
    return dialect_extension_detail::hasPromisedInterface(getDialect(), getTypeID(), Iface::getInterfaceID()) ||
           getAbstractAttribute().hasInterface(Iface::getInterfaceID());
  }

  ImplType *getImpl() const { return impl; }
  const void *getAsOpaquePointer() const { return impl; }
  static Attribute getFromOpaquePointer(const void *pointer) {
    return Attribute(static_cast<const ImplType *>(pointer));
  }

  /// Writes the attribute in the textual syntax (`3 : i64`, `"text"`, `#gpu.address_space<global>`).
  void print(raw_ostream &os, bool elideType = false) const;
  /// Prints to stderr, for debugging.
  void dump() const;

protected:
  ImplType *impl = nullptr;
};

inline hash_code hash_value(Attribute attr) { return wrax::hash_value(attr.getAsOpaquePointer()); }
raw_ostream &operator<<(raw_ostream &os, Attribute attr);

/// A (name, value) pair: the entries of attribute dictionaries. Ordered by name.
class NamedAttribute {
public:
  NamedAttribute(StringAttr name, Attribute value);

  StringAttr getName() const;
  /// The dialect namespace of the name: the text before its first '.', or empty.
  StringRef getNameDialect() const;
  Attribute getValue() const { return value; }
  void setName(StringAttr newName);
  void setValue(Attribute newValue) { value = newValue; }

  /// Compares by the name's text.
  bool operator<(const NamedAttribute &rhs) const;
  bool operator<(StringRef rhs) const;
  friend bool operator==(const NamedAttribute &a, const NamedAttribute &b) {
    return a.name == b.name && a.value == b.value;
  }

private:
  Attribute name;
  Attribute value;
};

hash_code hash_value(const NamedAttribute &attr);

/// The base of attribute interfaces: `class TypedAttr : public AttributeInterface<TypedAttr, detail::TypedAttrInterfaceTraits>`.
template <typename ConcreteType, typename Traits>
class AttributeInterface
    : public detail::Interface<ConcreteType, Attribute, Traits, Attribute, AttributeTrait::TraitBase> {
public:
  using Base = AttributeInterface<ConcreteType, Traits>;
  using InterfaceBase = detail::Interface<ConcreteType, Attribute, Traits, Attribute, AttributeTrait::TraitBase>;
  using InterfaceBase::InterfaceBase;

  /// The concept of the attribute's class, or null when it has no model.
  static typename Traits::Concept *getInterfaceFor(Attribute attr) {
    return attr.getAbstractAttribute().template getInterface<ConcreteType>();
  }
};

} // namespace zuvo

namespace wrax {
/// Casts between attribute handles: the target is made from the storage pointer (an interface
/// through the attribute, which finds its concept).
template <typename To, typename From>
struct CastInfo<To, From, std::enable_if_t<std::is_base_of_v<zuvo::Attribute, From>>> {
  static bool isPossible(const From &from) {
    // A cast to the same class or to a base always holds; only downcasts ask the target.
    if constexpr (std::is_base_of_v<To, From>) return true;
    else return To::classof(from);
  }
  static To doCast(const From &from) { return To(static_cast<const zuvo::Attribute &>(from).getImpl()); }
  static bool isNull(const From &from) { return !static_cast<const zuvo::Attribute &>(from); }
  using CastResult = To;
  static To nullValue() { return To(); }
};
} // namespace wrax

template <> struct std::hash<zuvo::Attribute> {
  size_t operator()(zuvo::Attribute attr) const { return std::hash<const void *>()(attr.getAsOpaquePointer()); }
};

#endif // ZUVO_IR_ATTRIBUTES_H
