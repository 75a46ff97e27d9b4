#ifndef ZUVO_IR_STORAGEUNIQUERSUPPORT_H
#define ZUVO_IR_STORAGEUNIQUERSUPPORT_H

// What attribute and type classes share: the description of a registered class (its dialect,
// TypeID, name, traits and interfaces), the storage base that points back at it, the uniquing
// entry points, and the CRTP base `StorageUserBase` that concrete classes derive from through
// `Type::TypeBase` and `Attribute::AttrBase`.

#include "zuvo/IR/StorageUniquer.h"
#include "zuvo/Support/InterfaceSupport.h"
#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include "wrax/Support/ErrorHandling.h"

#include <type_traits>
#include <utility>

namespace zuvo {
class Dialect;
class InFlightDiagnostic;
class ZUVOContext;

namespace detail {

/// The registered description of an attribute or type class.
class AbstractClassInfo {
public:
  using HasTraitFn = bool (*)(TypeID);

  AbstractClassInfo(Dialect &dialect, InterfaceMap &&interfaceMap, HasTraitFn hasTraitFn, TypeID typeID,
                    StringRef name)
      : dialect(dialect), interfaceMap(std::move(interfaceMap)), hasTraitFn(hasTraitFn), typeID(typeID),
        name(name) {}
  AbstractClassInfo(AbstractClassInfo &&) = default;

  Dialect &getDialect() const { return dialect; }
  TypeID getTypeID() const { return typeID; }
  /// The registered name, "dialect.mnemonic" (for instance "builtin.integer").
  StringRef getName() const { return name; }

  /// True when the class has a model of the interface (a promise does not count).
  bool hasInterface(TypeID interfaceID) const { return interfaceMap.contains(interfaceID); }
  template <typename Iface> bool hasInterface() const { return hasInterface(Iface::getInterfaceID()); }
  /// The concept of interface `Iface`, or null.
  template <typename Iface> typename Iface::Concept *getInterface() const { return interfaceMap.lookup<Iface>(); }

  bool hasTrait(TypeID traitID) const { return hasTraitFn && hasTraitFn(traitID); }
  template <template <typename> class Trait> bool hasTrait() const { return hasTrait(TypeID::get<Trait>()); }

  const InterfaceMap &getInterfaceMap() const { return interfaceMap; }
  /// For attaching external models after registration.
  InterfaceMap &getMutableInterfaceMap() { return interfaceMap; }

private:
  Dialect &dialect;
  InterfaceMap interfaceMap;
  HasTraitFn hasTraitFn;
  TypeID typeID;
  StringRef name;
};

/// The registered description of a class of one kind: `Derived` is AbstractType or
/// AbstractAttribute, each one per class per context and owned by the context.
template <typename Derived> class AbstractClassOfKind : public AbstractClassInfo {
public:
  using AbstractClassInfo::AbstractClassInfo;

  /// The description of class `typeID` in `context`; stops the process when the class is not
  /// registered (an instance was made before its dialect was loaded).
  static const Derived &lookup(TypeID typeID, ZUVOContext *context);
  static Derived &lookupMutable(TypeID typeID, ZUVOContext *context);
  /// The description registered under `name` (such as "builtin.integer"), or null.
  static const Derived *lookup(StringRef name, ZUVOContext *context);

  /// The description of class T for `dialect`.
  template <typename T> static Derived get(Dialect &dialect) {
    return Derived(dialect, T::getInterfaceMap(), T::getHasTraitFn(), T::getTypeID(), T::getRegisteredName());
  }

  /// The uniquer of the instances of this kind.
  static StorageUniquer &getUniquer(ZUVOContext *context);
};

/// Records that `concreteID` now has a model of `interfaceID`, settling a promise the dialect
/// made for it (a no-op without a promise).
void resolvePromisedInterface(Dialect &dialect, TypeID concreteID, TypeID interfaceID);

/// The base of attribute and type storage: the uniqued record knows its class's description.
template <typename AbstractT> class UniquedStorageBase : public StorageUniquer::BaseStorage {
public:
  UniquedStorageBase() = default;
  const AbstractT &getAbstract() const {
    assert(abstract && "storage used before its class description was attached");
    return *abstract;
  }
  /// Attaches the class description; run once, when the storage is created.
  void initializeAbstract(const AbstractT &description) { abstract = &description; }

private:
  const AbstractT *abstract = nullptr;
};

/// The uniquing entry points for the classes described by `AbstractT` (AbstractType or
/// AbstractAttribute), which provides `static StorageUniquer &getUniquer(ZUVOContext *)` and
/// `static const AbstractT &lookup(TypeID, ZUVOContext *)` and `lookupMutable`.
template <typename AbstractT, typename BaseStorageT> struct ClassUniquer {
  using Abstract = AbstractT;

  /// The uniqued instance of class T for `args`. A class whose storage is the plain base storage
  /// is a singleton, registered when its dialect registers it.
  template <typename T, typename... Args> static T get(ZUVOContext *ctx, Args &&...args) {
    using Storage = typename T::ImplType;
    StorageUniquer &uniquer = AbstractT::getUniquer(ctx);
    if constexpr (std::is_same_v<Storage, BaseStorageT>) {
      static_assert(sizeof...(Args) == 0, "a parameterless class takes no arguments");
      Storage *storage = uniquer.template get<Storage>(T::getTypeID());
      if (!storage) wrax::report_fatal_error(StringRef("class used before its dialect was loaded"));
      return T(storage);
    } else {
      // The class's description is looked up at its first creation and kept by the uniquer.
      auto init = [ctx](Storage *storage, const void *&description) {
        if (!description) description = &AbstractT::lookup(T::getTypeID(), ctx);
        storage->initializeAbstract(*static_cast<const AbstractT *>(description));
        if constexpr (requires { storage->initialize(ctx); }) storage->initialize(ctx);
      };
      return T(uniquer.template getWithClassData<Storage>(function_ref<void(Storage *, const void *&)>(init),
                                                          T::getTypeID(), std::forward<Args>(args)...));
    }
  }

  /// Prepares the uniquer for class T: creates the singleton of a parameterless class.
  template <typename T> static void registerClass(ZUVOContext *ctx) {
    using Storage = typename T::ImplType;
    if constexpr (std::is_same_v<Storage, BaseStorageT>) {
      auto init = [ctx](Storage *storage) { storage->initializeAbstract(AbstractT::lookup(T::getTypeID(), ctx)); };
      AbstractT::getUniquer(ctx).template registerSingletonStorageType<Storage>(T::getTypeID(),
                                                                                function_ref<void(Storage *)>(init));
    }
  }
};

/// The base of trait classes of attributes and types: `template <typename ConcreteT> class X :
/// public AttributeTrait::TraitBase<ConcreteT, X> {...}`.
template <typename ConcreteType, template <typename> class TraitType> class StorageUserTraitBase {
protected:
  ConcreteType getInstance() const { return *static_cast<const ConcreteType *>(this); }
};

/// The CRTP base of concrete attribute and type classes.
///  - ConcreteT: the class itself; BaseT: Type, Attribute or a class derived from them;
///  - StorageT: its storage (the plain TypeStorage/AttributeStorage for a parameterless class);
///  - UniquerT: the ClassUniquer of its kind;
///  - Traits: trait templates, interface traits (`Iface::Trait`) included.
/// ConcreteT provides `static constexpr StringRef name = "dialect.mnemonic";`, optionally
/// `static LogicalResult verify(function_ref<InFlightDiagnostic()>, params...)` (or its own
/// `verifyInvariants`), and usually its own `get` forwarding to `Base::get(context, params...)`.
template <typename ConcreteT, typename BaseT, typename StorageT, typename UniquerT,
          template <typename T> class... Traits>
class StorageUserBase : public BaseT, public Traits<ConcreteT>... {
public:
  using BaseT::BaseT;
  using Base = StorageUserBase;
  using ImplType = StorageT;

  static TypeID getTypeID() { return TypeID::get<ConcreteT>(); }

  /// True when `value` is an instance of ConcreteT.
  template <typename T> static bool classof(T value) { return value.getTypeID() == getTypeID(); }

  /// True when ConcreteT lists the trait (or interface trait) with identifier `traitID`.
  static bool hasTraitImpl(TypeID traitID) {
    (void)traitID;
    return (false || ... || (traitID == TypeID::get<Traits>()));
  }
  static AbstractClassInfo::HasTraitFn getHasTraitFn() { return &hasTraitImpl; }

  /// The interface map of ConcreteT's interface traits.
  static InterfaceMap getInterfaceMap() { return InterfaceMap::template get<Traits<ConcreteT>...>(); }

  /// The registered name of ConcreteT, or empty when it declares none.
  static StringRef getRegisteredName() {
    if constexpr (requires { ConcreteT::name; }) return StringRef(ConcreteT::name);
    else return StringRef();
  }

  /// Attaches external models of interfaces to ConcreteT in `context`; each model resolves a
  /// promise of its interface made by the class's dialect. ConcreteT must be registered.
  template <typename... Models> static void attachInterface(ZUVOContext &context) {
    auto &description = UniquerT::Abstract::lookupMutable(getTypeID(), &context);
    description.getMutableInterfaceMap().template insertModels<Models...>();
    (resolvePromisedInterface(description.getDialect(), getTypeID(), Models::InterfaceT::getInterfaceID()), ...);
  }

  /// The typed storage.
  ImplType *getImpl() const { return static_cast<ImplType *>(this->impl); }

  /// The uniqued instance for `args`, created when new.
  template <typename... Args> static ConcreteT get(ZUVOContext *ctx, Args &&...args) {
    return UniquerT::template get<ConcreteT>(ctx, std::forward<Args>(args)...);
  }

  /// Like `get`, but first runs ConcreteT's `verifyInvariants`; on failure (already reported
  /// through `emitError`) gives a null instance.
  template <typename... Args>
  static ConcreteT getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *ctx, Args... args) {
    if (failed(ConcreteT::verifyInvariants(emitError, args...))) return ConcreteT();
    return UniquerT::template get<ConcreteT>(ctx, args...);
  }

  /// The checks `getChecked` runs: ConcreteT's `verify` when it has one, else none.
  template <typename... Args>
  static LogicalResult verifyInvariants(function_ref<InFlightDiagnostic()> emitError, Args... args) {
    if constexpr (requires { ConcreteT::verify(emitError, args...); }) return ConcreteT::verify(emitError, args...);
    else return success();
  }
};

} // namespace detail
} // namespace zuvo

#endif // ZUVO_IR_STORAGEUNIQUERSUPPORT_H
