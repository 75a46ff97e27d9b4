#ifndef ZUVO_IR_OPERATIONNAME_H
#define ZUVO_IR_OPERATIONNAME_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/Support/InterfaceSupport.h"
#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <memory>
#include <optional>

namespace zuvo {

class Dialect;
class InFlightDiagnostic;
class NamedAttrList;
class OpAsmParser;
class OpAsmPrinter;
class OpFoldResult;
class Operation;
class OperationState;
class RegisteredOperationName;
class RewritePatternSet;
class SymbolTableCollection;
class Value;
class ZUVOContext;

/// A type-erased pointer to an operation's properties record.
class OpaqueProperties {
public:
  OpaqueProperties(void *properties = nullptr) : properties(properties) {}
  template <typename Dest> Dest as() const { return static_cast<Dest>(properties); }
  explicit operator bool() const { return properties != nullptr; }
  void *get() const { return properties; }

private:
  void *properties;
};

/// The properties of an operation being built, as result-type inference receives them.
using PropertyRef = OpaqueProperties;

/// The properties record of operations that have neither inherent attributes nor segment sizes.
struct EmptyProperties {
  friend bool operator==(const EmptyProperties &, const EmptyProperties &) { return true; }
};

/// The name of an operation, with everything the framework knows about it: for a registered
/// operation the hook table of its class, for an unregistered one a table that answers
/// neutrally. Names are uniqued per context, so two names compare by identity.
class OperationName {
public:
  using ParseAssemblyFn = ParseResult (*)(OpAsmParser &, OperationState &);

  /// The hook table of an operation name. A registered operation class gets a `Model` of itself
  /// (see `RegisteredOperationName::insert`); unregistered names get neutral answers.
  class Impl {
  public:
    Impl(StringAttr name, Dialect *dialect, TypeID typeID, detail::InterfaceMap interfaceMap);
    virtual ~Impl();

    // Folding and canonicalization.
    virtual LogicalResult foldHook(Operation *op, ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &results) = 0;
    /// False only when `foldHook` fails for every operation of the name, whatever it holds.
    virtual bool mayFold() { return true; }
    virtual void getCanonicalizationPatterns(RewritePatternSet &patterns, ZUVOContext *context) = 0;
    // Traits.
    virtual bool hasTrait(TypeID traitID) = 0;
    // Syntax.
    virtual ParseAssemblyFn getParseAssemblyFn() = 0;
    virtual void printAssembly(Operation *op, OpAsmPrinter &printer, StringRef defaultDialect) = 0;
    /// True when the class prints a custom form of its own (else it prints generically).
    virtual bool hasCustomAssemblyFormat() { return false; }
    /// False when `op` holds a state that its custom form cannot write so that it reads back;
    /// the printer then writes `op` in the generic form, which holds every state.
    virtual bool canPrintCustomForm(Operation *op) { return (void)op, true; }
    virtual void getAsmResultNames(Operation *op, function_ref<void(Value, StringRef)> setName) = 0;
    // Verification.
    virtual LogicalResult verifyInvariants(Operation *op) = 0;
    virtual LogicalResult verifyRegionInvariants(Operation *op) = 0;
    /// The check of the symbol references of `op`; success when the class has none.
    virtual LogicalResult verifySymbolUses(Operation *op, SymbolTableCollection &symbolTable) = 0;
    /// True when the class checks symbol uses.
    virtual bool hasSymbolUses() = 0;
    // Inherent attributes.
    virtual std::optional<Attribute> getInherentAttr(Operation *op, StringRef name) = 0;
    virtual void setInherentAttr(Operation *op, StringAttr name, Attribute value) = 0;
    /// Appends the inherent attributes of `op`; with `wanted`, only those whose name it accepts
    /// (an attribute left out costs nothing to make).
    virtual void populateInherentAttrs(Operation *op, NamedAttrList &attrs, function_ref<bool(StringRef)> wanted) = 0;
    void populateInherentAttrs(Operation *op, NamedAttrList &attrs) { populateInherentAttrs(op, attrs, nullptr); }
    virtual LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attributes,
                                              function_ref<InFlightDiagnostic()> emitError) = 0;
    // Properties.
    virtual int getOpPropertyByteSize() = 0;
    /// Constructs the record at `storage`: a copy of `init` when given, else default.
    virtual void initProperties(OperationName opName, OpaqueProperties storage, OpaqueProperties init) = 0;
    virtual void deleteProperties(OpaqueProperties properties) = 0;
    virtual void populateDefaultProperties(OperationName opName, OpaqueProperties properties) = 0;
    virtual LogicalResult setPropertiesFromAttr(OperationName opName, OpaqueProperties properties, Attribute attr,
                                                function_ref<InFlightDiagnostic()> emitError) = 0;
    virtual Attribute getPropertiesAsAttr(Operation *op) = 0;
    virtual void copyProperties(OpaqueProperties dest, OpaqueProperties source) = 0;
    virtual bool compareProperties(OpaqueProperties a, OpaqueProperties b) = 0;
    virtual hash_code hashProperties(OpaqueProperties properties) = 0;

    StringAttr getName() const { return name; }
    /// The dialect of a registered operation; null for an unregistered one (its namespace's
    /// dialect, when loaded, is found through `OperationName::getDialect`).
    Dialect *getDialect() const { return dialect; }
    TypeID getTypeID() const { return typeID; }
    ZUVOContext *getContext() const { return context; }
    bool isRegistered() const { return dialect != nullptr; }
    detail::InterfaceMap &getInterfaceMap() { return interfaceMap; }
    ArrayRef<StringAttr> getAttributeNames() const { return attributeNames; }

  protected:
    friend class RegisteredOperationName;
    StringAttr name;
    /// The name's context, kept here: every operation's getContext() comes here, and going
    /// through the name's storage would cost a chain of loads.
    ZUVOContext *context;
    Dialect *dialect;
    TypeID typeID;
    detail::InterfaceMap interfaceMap;
    SmallVector<StringAttr, 4> attributeNames;
  };

  /// The name `name` in `context`: the registered operation when there is one (loading its
  /// dialect first when the dialect is registered but not loaded), else an unregistered name.
  OperationName(StringRef name, ZUVOContext *context);
  explicit OperationName(Impl *impl) : impl(impl) {}

  bool isRegistered() const { return impl->isRegistered(); }
  std::optional<RegisteredOperationName> getRegisteredInfo() const;

  /// The class identifier of a registered operation, else that of unregistered operations.
  TypeID getTypeID() const { return impl->getTypeID(); }
  /// The dialect of the operation; for an unregistered one, the loaded dialect of its namespace
  /// if any.
  Dialect *getDialect() const;
  StringRef getDialectNamespace() const;
  /// The name without the dialect namespace.
  StringRef stripDialect() const;
  StringRef getStringRef() const { return impl->getName().getValue(); }
  StringAttr getIdentifier() const { return impl->getName(); }
  ZUVOContext *getContext() const { return impl->getContext(); }

  template <template <typename> class Trait> bool hasTrait() const { return hasTrait(TypeID::get<Trait>()); }
  bool hasTrait(TypeID traitID) const { return impl->hasTrait(traitID); }
  /// True when the operation may have the trait: it has it, or is unregistered.
  template <template <typename> class Trait> bool mightHaveTrait() const { return mightHaveTrait(TypeID::get<Trait>()); }
  bool mightHaveTrait(TypeID traitID) const { return !isRegistered() || hasTrait(traitID); }

  /// The registered inherent attribute names (uniqued), in the order the class declares them.
  ArrayRef<StringAttr> getAttributeNames() const { return impl->getAttributeNames(); }

  template <typename InterfaceT> typename InterfaceT::Concept *getInterface() const {
    return impl->getInterfaceMap().lookup<InterfaceT>();
  }
  template <typename InterfaceT> bool hasInterface() const { return hasInterface(InterfaceT::getInterfaceID()); }
  bool hasInterface(TypeID interfaceID) const { return impl->getInterfaceMap().contains(interfaceID); }
  /// True when the class implements the interface or its dialect promised it.
  bool hasPromiseOrImplementsInterface(TypeID interfaceID) const;
  template <typename InterfaceT> bool hasPromiseOrImplementsInterface() const {
    return hasPromiseOrImplementsInterface(InterfaceT::getInterfaceID());
  }

  // Forwarders to the hook table.
  LogicalResult foldHook(Operation *op, ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &results) const {
    return impl->foldHook(op, operands, results);
  }
  /// False only when no operation of the name ever folds.
  bool mayFold() const { return impl->mayFold(); }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, ZUVOContext *context) const {
    impl->getCanonicalizationPatterns(patterns, context);
  }
  ParseAssemblyFn getParseAssemblyFn() const { return impl->getParseAssemblyFn(); }
  void printAssembly(Operation *op, OpAsmPrinter &printer, StringRef defaultDialect) const {
    impl->printAssembly(op, printer, defaultDialect);
  }
  bool hasCustomAssemblyFormat() const { return impl->hasCustomAssemblyFormat(); }
  bool canPrintCustomForm(Operation *op) const { return impl->canPrintCustomForm(op); }
  LogicalResult verifyInvariants(Operation *op) const { return impl->verifyInvariants(op); }
  LogicalResult verifyRegionInvariants(Operation *op) const { return impl->verifyRegionInvariants(op); }
  LogicalResult verifyInherentAttrs(NamedAttrList &attributes, function_ref<InFlightDiagnostic()> emitError) const {
    return impl->verifyInherentAttrs(*this, attributes, emitError);
  }
  int getOpPropertyByteSize() const { return impl->getOpPropertyByteSize(); }
  void initOpProperties(OpaqueProperties storage, OpaqueProperties init) const { impl->initProperties(*this, storage, init); }
  void destroyOpProperties(OpaqueProperties properties) const { impl->deleteProperties(properties); }
  void populateDefaultProperties(OpaqueProperties properties) const { impl->populateDefaultProperties(*this, properties); }
  LogicalResult setOpPropertiesFromAttribute(OpaqueProperties properties, Attribute attr,
                                             function_ref<InFlightDiagnostic()> emitError) const {
    return impl->setPropertiesFromAttr(*this, properties, attr, emitError);
  }
  void copyOpProperties(OpaqueProperties dest, OpaqueProperties source) const { impl->copyProperties(dest, source); }
  bool compareOpProperties(OpaqueProperties a, OpaqueProperties b) const { return impl->compareProperties(a, b); }
  hash_code hashOpProperties(OpaqueProperties properties) const { return impl->hashProperties(properties); }

  Impl *getImpl() const { return impl; }
  const void *getAsOpaquePointer() const { return impl; }
  static OperationName getFromOpaquePointer(const void *pointer) {
    return OperationName(static_cast<Impl *>(const_cast<void *>(pointer)));
  }

  friend bool operator==(OperationName a, OperationName b) { return a.impl == b.impl; }
  void print(raw_ostream &os) const;
  void dump() const;

protected:
  Impl *impl;
};

inline raw_ostream &operator<<(raw_ostream &os, OperationName name) {
  name.print(os);
  return os;
}
inline hash_code hash_value(OperationName name) { return hash_value(name.getAsOpaquePointer()); }

/// The name of a registered operation: an `OperationName` whose hook table is a class's model.
class RegisteredOperationName : public OperationName {
public:
  /// The concrete hook table of an operation class `ConcreteOp`, built from the class's static
  /// protocol (defined with `Op` in OpDefinition.h).
  template <typename ConcreteOp> class Model;

  /// The registered operation `name` in `context`, if any.
  static std::optional<RegisteredOperationName> lookup(StringRef name, ZUVOContext *context);
  static std::optional<RegisteredOperationName> lookup(TypeID typeID, ZUVOContext *context);

  /// Registers operation class `ConcreteOp` with `dialect` (defined in OpDefinition.h).
  template <typename ConcreteOp> static void insert(Dialect &dialect);
  /// Registers a hook table under its name, with the class's inherent attribute names. A name
  /// registered twice is a fatal error.
  static void insert(std::unique_ptr<OperationName::Impl> ownedImpl, ArrayRef<StringRef> attrNames);

  /// Attaches external models of interfaces to the operation `name`; stops the process when the
  /// context knows no such registered operation.
  template <typename... Models> static void attachInterface(StringRef name, ZUVOContext *context) {
    RegisteredOperationName info = lookupForAttach(name, context);
    info.getImpl()->getInterfaceMap().insertModels<Models...>();
    (info.resolvePromise(Models::InterfaceT::getInterfaceID()), ...);
  }
  template <typename... Models> void attachInterface() {
    getImpl()->getInterfaceMap().insertModels<Models...>();
    (resolvePromise(Models::InterfaceT::getInterfaceID()), ...);
  }

  Dialect &getDialect() const { return *impl->getDialect(); }

private:
  friend class OperationName;
  explicit RegisteredOperationName(Impl *impl) : OperationName(impl) {}
  static RegisteredOperationName lookupForAttach(StringRef name, ZUVOContext *context);
  /// Tells the dialect that the promise of `interfaceID` for this operation is kept.
  void resolvePromise(TypeID interfaceID) const;
};

inline std::optional<RegisteredOperationName> OperationName::getRegisteredInfo() const {
  if (!isRegistered()) return std::nullopt;
  return RegisteredOperationName(impl);
}

} // namespace zuvo

#endif // ZUVO_IR_OPERATIONNAME_H
