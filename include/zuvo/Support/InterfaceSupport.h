#ifndef ZUVO_SUPPORT_INTERFACESUPPORT_H
#define ZUVO_SUPPORT_INTERFACESUPPORT_H

// The machinery shared by attribute, type, operation and dialect-independent interfaces.
//
// An interface is described by a traits struct with:
//  - `struct Concept`: a table of function pointers; each takes `const Concept *` and the entity
//    (a Type, an Attribute, an Operation*) and then the method's arguments;
//  - `template <typename ConcreteT> struct Model : Concept`: fills the table for a class that
//    implements the interface itself (its functions `cast` the entity to ConcreteT and call it);
//  - `template <typename ConcreteModel> struct FallbackModel : Concept`: fills the table by
//    calling the members of an external model object (`static_cast<const ConcreteModel *>(impl)`);
//  - optionally `template <typename ConcreteModel, typename ConcreteT> struct ExternalModel`
//    (default: FallbackModel<ConcreteModel>), which may hold default implementations for models;
//  - optionally `template <typename ConcreteT> struct Trait`: default methods that the
//    implementing class inherits.
// The interface class itself derives from `detail::Interface<...>` (through AttributeInterface,
// TypeInterface, OpInterface) and forwards each method to `getImpl()->fn(getImpl(), *this, ...)`.
//
// A class implements an interface by listing `Iface::Trait` among its traits; an external model
// `struct M : Iface::ExternalModel<M, ConcreteT>` is attached later through the class's
// `attachInterface<M>(context)`.

#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace zuvo {
namespace detail {

/// The interfaces of one registered class: (interface TypeID, concept) pairs sorted by TypeID.
/// The map owns its concepts. An entry whose concept is null means "not implemented".
class InterfaceMap {
public:
  InterfaceMap() = default;
  InterfaceMap(InterfaceMap &&other) noexcept : entries(std::move(other.entries)) { other.entries.clear(); }
  InterfaceMap &operator=(InterfaceMap &&other) noexcept {
    if (this != &other) {
      clear();
      entries = std::move(other.entries);
      other.entries.clear();
    }
    return *this;
  }
  InterfaceMap(const InterfaceMap &) = delete;
  InterfaceMap &operator=(const InterfaceMap &) = delete;
  ~InterfaceMap() { clear(); }

  /// The map of the interface traits among `Types` (classes with a nested `ModelT`); other types
  /// are ignored, so a class can pass its whole trait list.
  template <typename... Types> static InterfaceMap get() {
    InterfaceMap map;
    (map.insertIfInterfaceTrait<Types>(), ...);
    return map;
  }

  /// The concept of interface `Iface` (a class with `getInterfaceID()` and `Concept`), or null.
  template <typename Iface> typename Iface::Concept *lookup() const {
    return static_cast<typename Iface::Concept *>(lookup(Iface::getInterfaceID()));
  }
  /// The concept registered for `interfaceID`, or null. A class has a handful of interfaces, and
  /// verification, printing and rewriting look them up for most operations: a scan in line of
  /// the sorted entries, which stops at the first one not below `interfaceID`, costs less than a
  /// call and a binary search.
  void *lookup(TypeID interfaceID) const {
    for (const Entry &entry : entries)
      if (!(entry.id < interfaceID)) return entry.id == interfaceID ? entry.conceptImpl : nullptr;
    return nullptr;
  }
  bool contains(TypeID interfaceID) const { return lookup(interfaceID) != nullptr; }

  /// Adds the external or fallback models `Models` (each carrying `InterfaceT`), replacing a
  /// model already present for the same interface.
  template <typename... Models> void insertModels() { (insertModel<Models>(Models::InterfaceT::getInterfaceID()), ...); }

  /// Adds `conceptImpl` for `interfaceID`, replacing (and freeing) an earlier one. `deleter`
  /// frees `conceptImpl` when the map goes; it may be null for a concept the map must not free.
  void insert(TypeID interfaceID, void *conceptImpl, void (*deleter)(void *));

  size_t size() const { return entries.size(); }
  /// The interface identifiers, in sorted order.
  SmallVector<TypeID, 4> getInterfaceIDs() const;

private:
  struct Entry {
    TypeID id;
    void *conceptImpl;
    void (*deleter)(void *);
  };

  template <typename T> void insertIfInterfaceTrait() {
    if constexpr (requires { typename T::ModelT; }) insertModel<typename T::ModelT>(T::getInterfaceID());
  }
  template <typename ModelT> void insertModel(TypeID id) {
    using ConceptT = typename ModelT::InterfaceT::Concept;
    ConceptT *conceptImpl = new ModelT();
    insert(id, conceptImpl, [](void *p) { delete static_cast<ModelT *>(static_cast<ConceptT *>(p)); });
  }
  void clear();

  SmallVector<Entry, 4> entries;
};

/// Default methods a class inherits when it lists an interface's trait: the traits struct's
/// `Trait<ConcreteT>` when it has one.
template <typename Traits, typename ConcreteT> struct InterfaceTraitDefaults {};
template <typename Traits, typename ConcreteT>
  requires requires { typename Traits::template Trait<ConcreteT>; }
struct InterfaceTraitDefaults<Traits, ConcreteT> : public Traits::template Trait<ConcreteT> {};

/// The base of external models: the traits struct's `ExternalModel` when it has one, else its
/// `FallbackModel`.
template <typename Traits, typename ConcreteModel, typename ConcreteT> struct ExternalModelBase {
  using type = typename Traits::template FallbackModel<ConcreteModel>;
};
template <typename Traits, typename ConcreteModel, typename ConcreteT>
  requires requires { typename Traits::template ExternalModel<ConcreteModel, ConcreteT>; }
struct ExternalModelBase<Traits, ConcreteModel, ConcreteT> {
  using type = typename Traits::template ExternalModel<ConcreteModel, ConcreteT>;
};

/// The generic interface handle: an entity (`ValueT`: Type, Attribute, Operation*, held through
/// `BaseType`) together with the concept of its class. `ConcreteType` provides
/// `static Concept *getInterfaceFor(ValueT)`, which finds the concept in the entity's interface
/// map (null when absent: a promise without a model does not count).
template <typename ConcreteType, typename ValueT, typename Traits, typename BaseType,
          template <typename, template <typename> class> class BaseTrait>
class Interface : public BaseType {
public:
  using Concept = typename Traits::Concept;
  using InterfaceBase = Interface;

  template <typename ConcreteT> struct Model : public Traits::template Model<ConcreteT> {
    using InterfaceT = ConcreteType;
  };
  template <typename ConcreteModel> struct FallbackModel : public Traits::template FallbackModel<ConcreteModel> {
    using InterfaceT = ConcreteType;
  };
  /// The base of an external model `M` of this interface for class `ConcreteT`:
  /// `struct M : Iface::ExternalModel<M, ConcreteT> { ...methods taking the entity first... };`
  template <typename ConcreteModel, typename ConcreteT>
  struct ExternalModel : public ExternalModelBase<Traits, ConcreteModel, ConcreteT>::type {
    using InterfaceT = ConcreteType;
  };

  /// Listing `Iface::Trait` among a class's traits implements the interface with `Model`.
  template <typename ConcreteT>
  struct Trait : public BaseTrait<ConcreteT, Trait>, public InterfaceTraitDefaults<Traits, ConcreteT> {
    using ModelT = Model<ConcreteT>;
    static TypeID getInterfaceID() { return TypeID::get<ConcreteType>(); }
  };

  Interface() : BaseType(), conceptImpl(nullptr) {}
  Interface(std::nullptr_t) : BaseType(), conceptImpl(nullptr) {}
  /// Views `value`, which must implement the interface (or be null).
  Interface(ValueT value)
      : BaseType(value), conceptImpl(value ? ConcreteType::getInterfaceFor(value) : nullptr) {
    assert((!value || conceptImpl) && "the value does not implement the interface");
  }

  static TypeID getInterfaceID() { return TypeID::get<ConcreteType>(); }

  /// True when `value`'s class has a model of the interface.
  static bool classof(ValueT value) { return ConcreteType::getInterfaceFor(value) != nullptr; }

  /// The concept (function table) of the viewed entity's class.
  const Concept *getImpl() const { return conceptImpl; }
  Concept *getImpl() { return conceptImpl; }

protected:
  Concept *conceptImpl;
};

} // namespace detail
} // namespace zuvo

#endif // ZUVO_SUPPORT_INTERFACESUPPORT_H
