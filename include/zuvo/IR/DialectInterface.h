#ifndef ZUVO_IR_DIALECTINTERFACE_H
#define ZUVO_IR_DIALECTINTERFACE_H

#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <vector>

namespace zuvo {
class Dialect;
class ZUVOContext;

/// The base of dialect interfaces: virtual classes a dialect instantiates once and hands to
/// `Dialect::addInterface`, which owns them. Each carries its owning dialect and the TypeID of
/// the interface class it implements.
class DialectInterface {
public:
  virtual ~DialectInterface();

  /// The CRTP base of an interface class: `class DialectInlinerInterface : public
  /// DialectInterface::Base<DialectInlinerInterface> { ... }`.
  template <typename ConcreteType> class Base;

  Dialect *getDialect() const { return dialect; }
  ZUVOContext *getContext() const;
  TypeID getID() const { return interfaceID; }

protected:
  DialectInterface(Dialect *dialect, TypeID id) : dialect(dialect), interfaceID(id) {}

private:
  Dialect *dialect;
  TypeID interfaceID;
};

template <typename ConcreteType> class DialectInterface::Base : public DialectInterface {
public:
  using Base_ = Base;
  static TypeID getInterfaceID() { return TypeID::get<ConcreteType>(); }

protected:
  explicit Base(Dialect *dialect) : DialectInterface(dialect, getInterfaceID()) {}
};

/// The models of one dialect interface across the loaded dialects of a context (those that
/// implement it, in namespace order), gathered when the collection is made.
template <typename InterfaceType> class DialectInterfaceCollection {
public:
  explicit DialectInterfaceCollection(ZUVOContext *context);

  const InterfaceType *getInterfaceFor(const Dialect *dialect) const {
    for (const InterfaceType *iface : interfaces)
      if (iface->getDialect() == dialect) return iface;
    return nullptr;
  }
  auto begin() const { return interfaces.begin(); }
  auto end() const { return interfaces.end(); }
  size_t size() const { return interfaces.size(); }

private:
  std::vector<const InterfaceType *> interfaces;
};

} // namespace zuvo

#endif // ZUVO_IR_DIALECTINTERFACE_H
