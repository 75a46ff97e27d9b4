#ifndef ZUVO_IR_DIALECT_H
#define ZUVO_IR_DIALECT_H

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/DialectInterface.h"
#include "zuvo/IR/TypeSupport.h"
#include "zuvo/IR/Types.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace zuvo {
class DialectAsmParser;
class DialectAsmPrinter;
class Location;
class NamedAttribute;
class OpAsmParser;
class OpAsmPrinter;
class OpBuilder;
class Operation;
class OperationName;
class OperationState;
class RegisteredOperationName;
class RewritePatternSet;

namespace detail {
/// Makes a non-dependent class name dependent on a template parameter, so that a member
/// template naming a class declared later is checked only when instantiated.
template <typename T, typename U> struct DependentClass {
  using type = U;
};
} // namespace detail

/// The base of dialect classes. A dialect is constructed once per context, on the context's
/// request, and registers its types, attributes, operations and interfaces in its constructor.
/// A concrete dialect has `static StringRef getDialectNamespace()` and a constructor taking
/// `ZUVOContext *`.
class Dialect {
public:
  using ParseOpHook = std::function<ParseResult(OpAsmParser &, OperationState &)>;
  using OperationPrinter = std::function<void(Operation *, OpAsmPrinter &)>;

  virtual ~Dialect();

  StringRef getNamespace() const { return name; }
  ZUVOContext *getContext() const { return context; }
  TypeID getTypeID() const { return dialectID; }

  /// Whether the context finished loading the dialect: its constructor ran and the registry's
  /// extensions for it were applied. Until then, what it registered is for the loading thread
  /// alone (see ZUVOContext::waitForDialect).
  bool isLoaded() const { return loaded.load(std::memory_order_acquire); }

  /// Whether operations (types) of this namespace that the dialect did not register are allowed.
  bool allowsUnknownOperations() const { return unknownOpsAllowed; }
  bool allowsUnknownTypes() const { return unknownTypesAllowed; }

  /// True when `name` is a valid dialect namespace: empty, or a letter or `_` followed by
  /// letters, digits, `_` and `$`.
  static bool isValidNamespace(StringRef name);

  // ---- Hooks the framework calls ---------------------------------------------------------------

  /// Parses the body of an attribute of this dialect (after `#ns.` or `#ns<`). The default
  /// reports that the dialect has no attribute syntax and gives null.
  virtual Attribute parseAttribute(DialectAsmParser &parser, Type type) const;
  /// Writes the body of an attribute of this dialect; the framework adds the `#ns` prefix. The
  /// default writes nothing.
  virtual void printAttribute(Attribute attr, DialectAsmPrinter &printer) const;
  /// Parses the body of a type of this dialect (after `!ns.`). The default reports that the
  /// dialect has no type syntax and gives null.
  virtual Type parseType(DialectAsmParser &parser) const;
  /// Writes the body of a type of this dialect; the framework has written `!ns.`. The default
  /// writes nothing.
  virtual void printType(Type type, DialectAsmPrinter &printer) const;

  /// Checks a discardable attribute whose name starts with this dialect's namespace and a dot.
  /// The default accepts everything.
  virtual LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attribute);
  /// Checks an attribute of argument `argIndex` of region `regionIndex`. Default: success.
  virtual LogicalResult verifyRegionArgAttribute(Operation *op, unsigned regionIndex, unsigned argIndex,
                                                 NamedAttribute attribute);
  /// Checks an attribute of result `resultIndex` of region `regionIndex`. Default: success.
  virtual LogicalResult verifyRegionResultAttribute(Operation *op, unsigned regionIndex, unsigned resultIndex,
                                                    NamedAttribute attribute);

  /// Builds an operation producing the constant `value` of `type`; null when the dialect cannot
  /// (the default).
  virtual Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc);
  /// Adds the dialect-wide canonicalization patterns. The default adds none.
  virtual void getCanonicalizationPatterns(RewritePatternSet &results) const;
  /// The parser of an operation `opName` the dialect did not register; none by default.
  virtual std::optional<ParseOpHook> getParseOperationHook(StringRef opName) const;
  /// The printer of an operation the dialect did not register; none by default.
  virtual std::optional<OperationPrinter> getOperationPrinter(Operation *op) const;
  /// An interface the dialect implements on behalf of operation `opName`; null by default.
  virtual void *getRegisteredInterfaceForOp(TypeID interfaceID, OperationName opName);

  // ---- Dialect interfaces ------------------------------------------------------------------------

  /// The dialect interface of class `interfaceID`, or null.
  const DialectInterface *getRegisteredInterface(TypeID interfaceID) const;
  template <typename InterfaceT> const InterfaceT *getRegisteredInterface() const {
    return static_cast<const InterfaceT *>(getRegisteredInterface(InterfaceT::getInterfaceID()));
  }
  /// Takes ownership of `interface`; a second interface of the same class replaces nothing and is
  /// dropped.
  void addInterface(std::unique_ptr<DialectInterface> interface);
  /// Creates and adds interfaces constructed from this dialect (`Iface(Dialect *, args...)`).
  template <typename... Ifaces, typename... Args> void addInterfaces(Args &&...args) {
    (addInterface(std::make_unique<Ifaces>(this, args...)), ...);
  }
  template <typename Iface, typename... Args> Iface &addInterface(Args &&...args) {
    auto owned = std::make_unique<Iface>(this, std::forward<Args>(args)...);
    Iface &result = *owned;
    addInterface(std::move(owned));
    return result;
  }

  // ---- Promised interfaces ---------------------------------------------------------------------

  /// Records that models of interface `Iface` for the classes `Concretes` (attributes, types or
  /// operations) will be attached later, by an extension. A cast to a promised interface that was
  /// never attached yields null; `hasPromiseOrImplementsInterface` counts the promise.
  template <typename Iface, typename... Concretes> void declarePromisedInterface() {
    (declarePromisedInterface(TypeID::get<Concretes>(), Iface::getInterfaceID()), ...);
  }
  template <typename Iface, typename... Concretes> void declarePromisedInterfaces() {
    declarePromisedInterface<Iface, Concretes...>();
  }
  void declarePromisedInterface(TypeID interfaceRequestorID, TypeID interfaceID);
  /// True when a model of `interfaceID` for `interfaceRequestorID` is promised and not attached.
  bool hasPromisedInterface(TypeID interfaceID, TypeID interfaceRequestorID) const;
  template <typename Iface, typename Concrete> bool hasPromisedInterface() const {
    return hasPromisedInterface(Iface::getInterfaceID(), TypeID::get<Concrete>());
  }
  /// Settles the promise of `interfaceID` for `interfaceRequestorID` (a no-op without one).
  void handleAdditionOfUndefinedPromisedInterface(TypeID interfaceRequestorID, TypeID interfaceID);
  /// Reports, softly, the use of a promised interface that was never attached. Returns failure.
  LogicalResult handleUseOfUndefinedPromisedInterface(TypeID interfaceRequestorID, TypeID interfaceID,
                                                      StringRef interfaceName = "") const;

protected:
  Dialect(StringRef name, ZUVOContext *context, TypeID id);

  /// Registers type classes, in order. A parameterless class becomes a singleton.
  template <typename... Ts> void addType() { (addOneType<Ts>(), ...); }
  template <typename... Ts> void addTypes() { (addOneType<Ts>(), ...); }
  /// Registers attribute classes, in order. A parameterless class becomes a singleton.
  template <typename... Ts> void addAttribute() { (addOneAttribute<Ts>(), ...); }
  template <typename... Ts> void addAttributes() { (addOneAttribute<Ts>(), ...); }
  /// Registers operation classes, in order (through RegisteredOperationName::insert; the
  /// instantiating file includes OperationName.h).
  template <typename... Ops> void addOperations() {
    (detail::DependentClass<Ops, RegisteredOperationName>::type::template insert<Ops>(*this), ...);
  }

  void allowUnknownOperations(bool allow = true) { unknownOpsAllowed = allow; }
  void allowUnknownTypes(bool allow = true) { unknownTypesAllowed = allow; }

private:
  template <typename T> void addOneType() {
    context->registerType(std::make_unique<AbstractType>(AbstractType::get<T>(*this)));
    detail::TypeUniquer::registerClass<T>(context);
  }
  template <typename T> void addOneAttribute() {
    context->registerAttribute(std::make_unique<AbstractAttribute>(AbstractAttribute::get<T>(*this)));
    detail::AttributeUniquer::registerClass<T>(context);
  }

  friend class ZUVOContext;

  std::string name;
  TypeID dialectID;
  ZUVOContext *context;
  std::atomic<bool> loaded{false};
  bool unknownOpsAllowed = false;
  bool unknownTypesAllowed = false;
  std::map<TypeID, std::unique_ptr<DialectInterface>> registeredInterfaces;
  std::set<std::pair<TypeID, TypeID>> unresolvedPromisedInterfaces; // (requestor, interface)
};

namespace dialect_extension_detail {
/// True when `dialect` promised a model of `interfaceID` for class `interfaceRequestorID` that is
/// not attached yet.
bool hasPromisedInterface(Dialect &dialect, TypeID interfaceRequestorID, TypeID interfaceID);
} // namespace dialect_extension_detail

template <typename InterfaceType>
DialectInterfaceCollection<InterfaceType>::DialectInterfaceCollection(ZUVOContext *context) {
  for (Dialect *dialect : context->getLoadedDialects())
    if (const InterfaceType *iface = dialect->getRegisteredInterface<InterfaceType>()) interfaces.push_back(iface);
}

} // namespace zuvo

#endif // ZUVO_IR_DIALECT_H
