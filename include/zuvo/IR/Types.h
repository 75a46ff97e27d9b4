#ifndef ZUVO_IR_TYPES_H
#define ZUVO_IR_TYPES_H

#include "zuvo/IR/TypeSupport.h"
#include "zuvo/Support/WRAX.h"

#include <functional>

namespace zuvo {
class Dialect;
class ZUVOContext;

namespace dialect_extension_detail {
/// True when `dialect` promised an implementation of `interfaceID` for class `interfaceRequestorID`
/// that has not been attached yet.
bool hasPromisedInterface(Dialect &dialect, TypeID interfaceRequestorID, TypeID interfaceID);
} // namespace dialect_extension_detail

/// A handle to a uniqued type: a pointer to its storage in the context. Handles compare by
/// identity; the default handle is null.
class Type {
public:
  using ImplType = TypeStorage;
  using AbstractTy = AbstractType;

  /// The CRTP base of concrete type classes: `class FooType : public Type::TypeBase<FooType,
  /// Type, FooTypeStorage, Traits...>`.
  template <typename ConcreteType, typename BaseType, typename StorageType, template <typename T> class... Traits>
  using TypeBase = detail::StorageUserBase<ConcreteType, BaseType, StorageType, detail::TypeUniquer, Traits...>;

  constexpr Type() = default;
  Type(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  friend bool operator==(Type a, Type b) { return a.impl == b.impl; }

  /// The TypeID of the type's class.
  TypeID getTypeID() const { return impl->getAbstractType().getTypeID(); }
  ZUVOContext *getContext() const;
  Dialect &getDialect() const { return impl->getAbstractType().getDialect(); }
  const AbstractType &getAbstractType() const { return impl->getAbstractType(); }

  bool hasTrait(TypeID traitID) const { return getAbstractType().hasTrait(traitID); }
  template <template <typename> class Trait> bool hasTrait() const { return hasTrait(TypeID::get<Trait>()); }

  /// True when the type's class has a model of `Iface`, or its dialect promised one.
  template <typename Iface> bool hasPromiseOrImplementsInterface() const {
    return dialect_extension_detail::hasPromisedInterface(getDialect(), getTypeID(), Iface::getInterfaceID()) ||
           getAbstractType().hasInterface(Iface::getInterfaceID());
  }

  ImplType *getImpl() const { return impl; }
  const void *getAsOpaquePointer() const { return impl; }
  static Type getFromOpaquePointer(const void *pointer) { return Type(static_cast<const ImplType *>(pointer)); }

  /// Writes the type in the textual syntax (`i32`, `memref<4xf32>`, `!gpu.async.token`).
  void print(raw_ostream &os) const;
  /// Prints to stderr, for debugging.
  void dump() const;

  // Queries over the builtin types.
  bool isIndex() const;
  bool isBF16() const;
  bool isF16() const;
  bool isTF32() const;
  bool isF32() const;
  bool isF64() const;
  bool isF80() const;
  bool isF128() const;
  /// An integer type of any signedness (and of width `width`).
  bool isInteger() const;
  bool isInteger(unsigned width) const;
  bool isSignlessInteger() const;
  bool isSignlessInteger(unsigned width) const;
  bool isSignedInteger() const;
  bool isSignedInteger(unsigned width) const;
  bool isUnsignedInteger() const;
  bool isUnsignedInteger(unsigned width) const;
  bool isSignlessIntOrIndex() const;
  bool isSignlessIntOrIndexOrFloat() const;
  bool isSignlessIntOrFloat() const;
  bool isIntOrIndex() const;
  bool isIntOrFloat() const;
  bool isIntOrIndexOrFloat() const;
  /// The width of an integer or float type (the type must be one).
  unsigned getIntOrFloatBitWidth() const;

protected:
  ImplType *impl = nullptr;
};

inline hash_code hash_value(Type type) { return wrax::hash_value(type.getAsOpaquePointer()); }
raw_ostream &operator<<(raw_ostream &os, Type type);

/// The base of type interfaces: `class FloatType : public TypeInterface<FloatType, detail::FloatTypeInterfaceTraits>`.
template <typename ConcreteType, typename Traits>
class TypeInterface : public detail::Interface<ConcreteType, Type, Traits, Type, TypeTrait::TraitBase> {
public:
  using Base = TypeInterface<ConcreteType, Traits>;
  using InterfaceBase = detail::Interface<ConcreteType, Type, Traits, Type, TypeTrait::TraitBase>;
  using InterfaceBase::InterfaceBase;

  /// The concept of the type's class, or null when it has no model.
  static typename Traits::Concept *getInterfaceFor(Type type) {
    return type.getAbstractType().template getInterface<ConcreteType>();
  }
};

} // namespace zuvo

namespace wrax {
/// Casts between type handles: the target is made from the storage pointer (an interface through
/// the type, which finds its concept).
template <typename To, typename From>
struct CastInfo<To, From, std::enable_if_t<std::is_base_of_v<zuvo::Type, From>>> {
  static bool isPossible(const From &from) {
    // A cast to the same class or to a base always holds; only downcasts ask the target.
    if constexpr (std::is_base_of_v<To, From>) return true;
    else return To::classof(from);
  }
  static To doCast(const From &from) { return To(static_cast<const zuvo::Type &>(from).getImpl()); }
  static bool isNull(const From &from) { return !static_cast<const zuvo::Type &>(from); }
  using CastResult = To;
  static To nullValue() { return To(); }
};
} // namespace wrax

template <> struct std::hash<zuvo::Type> {
  size_t operator()(zuvo::Type type) const { return std::hash<const void *>()(type.getAsOpaquePointer()); }
};

#endif // ZUVO_IR_TYPES_H
