#include "zuvo/IR/OperationName.h"

#include "zuvo/IR/DialectGeneration.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/ErrorHandling.h"

#include <atomic>
#include <limits>

namespace zuvo {

OperationName::Impl::Impl(StringAttr name, Dialect *dialect, TypeID typeID, detail::InterfaceMap interfaceMap)
    : name(name), context(name.getContext()), dialect(dialect), typeID(typeID), interfaceMap(std::move(interfaceMap)) {}

OperationName::Impl::~Impl() = default;

namespace {
/// The hook table of operation names no dialect registered: it knows no traits, interfaces,
/// inherent attributes or properties, and accepts everything.
class UnregisteredOpModel final : public OperationName::Impl {
public:
  explicit UnregisteredOpModel(StringAttr name) : Impl(name, nullptr, TypeID::get<void>(), detail::InterfaceMap()) {}

  LogicalResult foldHook(Operation *, ArrayRef<Attribute>, SmallVectorImpl<OpFoldResult> &) final { return failure(); }
  void getCanonicalizationPatterns(RewritePatternSet &, ZUVOContext *) final {}
  bool hasTrait(TypeID) final { return false; }
  OperationName::ParseAssemblyFn getParseAssemblyFn() final { return nullptr; }
  void printAssembly(Operation *op, OpAsmPrinter &printer, StringRef) final {
    detail::printOperationWithoutCustomForm(op, printer);
  }
  void getAsmResultNames(Operation *, function_ref<void(Value, StringRef)>) final {}
  LogicalResult verifyInvariants(Operation *) final { return success(); }
  LogicalResult verifyRegionInvariants(Operation *) final { return success(); }
  LogicalResult verifySymbolUses(Operation *, SymbolTableCollection &) final { return success(); }
  bool hasSymbolUses() final { return false; }
  std::optional<Attribute> getInherentAttr(Operation *, StringRef) final { return std::nullopt; }
  void setInherentAttr(Operation *, StringAttr, Attribute) final {}
  void populateInherentAttrs(Operation *, NamedAttrList &, function_ref<bool(StringRef)>) final {}
  LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &, function_ref<InFlightDiagnostic()>) final {
    return success();
  }
  int getOpPropertyByteSize() final { return 0; }
  void initProperties(OperationName, OpaqueProperties, OpaqueProperties) final {}
  void deleteProperties(OpaqueProperties) final {}
  void populateDefaultProperties(OperationName, OpaqueProperties) final {}
  LogicalResult setPropertiesFromAttr(OperationName, OpaqueProperties, Attribute attr,
                                      function_ref<InFlightDiagnostic()> emitError) final {
    // An unregistered operation has no record: only "no properties" converts.
    if (!attr) return success();
    if (emitError) emitError() << "unregistered operations have no properties";
    return failure();
  }
  Attribute getPropertiesAsAttr(Operation *) final { return Attribute(); }
  void copyProperties(OpaqueProperties, OpaqueProperties) final {}
  bool compareProperties(OpaqueProperties, OpaqueProperties) final { return true; }
  hash_code hashProperties(OpaqueProperties) final { return hash_combine(); }

  /// What is known of the dialect of the name's namespace, so that a parser or printer meeting
  /// the name again and again finds it without taking the context's locks.
  struct NamespaceDialect {
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    /// The namespace's dialect once it was found loaded: it stays loaded.
    std::atomic<Dialect *> loaded{nullptr};
    /// The dialect generation at which no dialect of the namespace was loaded, and at which
    /// none could be loaded either.
    std::atomic<uint64_t> notLoadedAt{kNever}, notLoadableAt{kNever};
  };
  NamespaceDialect namespaceDialect;
};

/// The record of an unregistered name's namespace dialect (only names no dialect registered
/// get an Impl that is not registered, and it is always an UnregisteredOpModel).
UnregisteredOpModel::NamespaceDialect &getNamespaceDialect(OperationName::Impl *impl) {
  return static_cast<UnregisteredOpModel *>(impl)->namespaceDialect;
}

/// True when looking up the unregistered name `known` again would give `known` itself: its
/// namespace's dialect is loaded, or was neither loaded nor loadable, and no dialect changed
/// since.
bool resolvesToItself(OperationName::Impl *known) {
  UnregisteredOpModel::NamespaceDialect &dialect = getNamespaceDialect(known);
  return dialect.loaded.load(std::memory_order_acquire) ||
         dialect.notLoadableAt.load(std::memory_order_acquire) == detail::getDialectGeneration(known->getContext());
}
} // namespace

OperationName::OperationName(StringRef name, ZUVOContext *context) {
  Impl *known = context->lookupOperationNameImpl(name);
  if (known && known->isRegistered()) {
    // An operation of a dialect that another thread is still loading is used once the whole
    // dialect is there.
    context->waitForDialect(known->getDialect());
    impl = known;
    return;
  }
  if (known && resolvesToItself(known)) {
    impl = known;
    return;
  }
  // A name of a dialect that is registered but not loaded: load it, which registers its
  // operations, then look again. The generation is read first: a change after it makes the
  // answer noted below a stale one, which is then not used.
  uint64_t generation = detail::getDialectGeneration(context);
  Dialect *loaded = nullptr;
  size_t dot = name.find('.');
  if (dot != StringRef::npos) {
    StringRef ns = name.substr(0, dot);
    loaded = context->getLoadedDialect(ns);
    if (!loaded && (loaded = context->getOrLoadDialect(ns))) {
      if (Impl *known = context->lookupOperationNameImpl(name); known && known->isRegistered()) {
        impl = known;
        return;
      }
    }
  }
  impl = context->getOrCreateOperationNameImpl(
      name, [&]() -> std::unique_ptr<Impl> { return std::make_unique<UnregisteredOpModel>(StringAttr::get(context, name)); });
  if (impl->isRegistered()) return;
  UnregisteredOpModel::NamespaceDialect &dialect = getNamespaceDialect(impl);
  if (loaded) {
    dialect.loaded.store(loaded, std::memory_order_release);
  } else {
    // Without a namespace, nothing was looked up: nothing is loaded for it.
    if (dot != StringRef::npos) dialect.notLoadedAt.store(generation, std::memory_order_release);
    dialect.notLoadableAt.store(generation, std::memory_order_release);
  }
}

Dialect *OperationName::getDialect() const {
  if (Dialect *dialect = impl->getDialect()) return dialect;
  // An unregistered name: its namespace's dialect, found once and kept, or its absence, kept
  // while no dialect changes.
  UnregisteredOpModel::NamespaceDialect &record = getNamespaceDialect(impl);
  if (Dialect *dialect = record.loaded.load(std::memory_order_acquire)) return dialect;
  ZUVOContext *context = getContext();
  uint64_t generation = detail::getDialectGeneration(context);
  if (record.notLoadedAt.load(std::memory_order_acquire) == generation) return nullptr;
  Dialect *dialect = context->getLoadedDialect(getDialectNamespace());
  if (dialect) record.loaded.store(dialect, std::memory_order_release);
  else record.notLoadedAt.store(generation, std::memory_order_release);
  return dialect;
}

StringRef OperationName::getDialectNamespace() const {
  StringRef full = getStringRef();
  size_t dot = full.find('.');
  return dot == StringRef::npos ? StringRef() : full.substr(0, dot);
}

StringRef OperationName::stripDialect() const {
  StringRef full = getStringRef();
  size_t dot = full.find('.');
  return dot == StringRef::npos ? full : full.drop_front(dot + 1);
}

bool OperationName::hasPromiseOrImplementsInterface(TypeID interfaceID) const {
  if (hasInterface(interfaceID)) return true;
  if (!isRegistered()) return false;
  return dialect_extension_detail::hasPromisedInterface(*impl->getDialect(), getTypeID(), interfaceID);
}

void OperationName::print(raw_ostream &os) const { os << getStringRef(); }

void OperationName::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(StringRef name, ZUVOContext *context) {
  Impl *impl = context->lookupOperationNameImpl(name);
  if (!impl || !impl->isRegistered()) return std::nullopt;
  return RegisteredOperationName(impl);
}

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(TypeID typeID, ZUVOContext *context) {
  return context->getRegisteredOperation(typeID);
}

void RegisteredOperationName::insert(std::unique_ptr<OperationName::Impl> ownedImpl, ArrayRef<StringRef> attrNames) {
  Impl *impl = ownedImpl.get();
  ZUVOContext *context = impl->getContext();
  impl->attributeNames.clear();
  for (StringRef attrName : attrNames) impl->attributeNames.push_back(StringAttr::get(context, attrName));
  std::string name = impl->getName().getValue().str();
  if (!context->registerOperation(name, std::move(ownedImpl)))
    wrax::report_fatal_error(std::string("operation '") + name + "' is already registered");
}

RegisteredOperationName RegisteredOperationName::lookupForAttach(StringRef name, ZUVOContext *context) {
  std::optional<RegisteredOperationName> info = lookup(name, context);
  if (!info) wrax::report_fatal_error(std::string("Attempting to attach an interface to an unregistered operation ") + name.str() + ".");
  return *info;
}

void RegisteredOperationName::resolvePromise(TypeID interfaceID) const {
  impl->getDialect()->handleAdditionOfUndefinedPromisedInterface(getTypeID(), interfaceID);
}

} // namespace zuvo
