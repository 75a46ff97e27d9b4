#include "zuvo/IR/ZUVOContext.h"

#include "zuvo/IR/DialectGeneration.h"
#include "FileLineColLocInterner.h"

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/StorageUniquer.h"
#include "zuvo/IR/TypeSupport.h"

#include "wrax/Support/ErrorHandling.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace zuvo {
namespace detail {

/// The registered descriptions of one kind (types or attributes), in registration order.
template <typename AbstractT> struct DescriptionTable {
  std::shared_mutex mutex;
  std::vector<std::unique_ptr<AbstractT>> ordered;
  std::map<TypeID, AbstractT *> byID;
  std::map<std::string, AbstractT *, std::less<>> byName;

  void insert(std::unique_ptr<AbstractT> description) {
    std::unique_lock lock(mutex);
    if (byID.count(description->getTypeID())) return;
    AbstractT *raw = description.get();
    byID[raw->getTypeID()] = raw;
    if (!raw->getName().empty()) byName.emplace(raw->getName().str(), raw);
    ordered.push_back(std::move(description));
  }
  AbstractT *lookup(TypeID id) {
    std::shared_lock lock(mutex);
    auto it = byID.find(id);
    return it == byID.end() ? nullptr : it->second;
  }
  AbstractT *lookup(StringRef name) {
    std::shared_lock lock(mutex);
    auto it = byName.find(name.view());
    return it == byName.end() ? nullptr : it->second;
  }
  std::vector<const AbstractT *> list() {
    std::shared_lock lock(mutex);
    std::vector<const AbstractT *> result;
    for (const auto &description : ordered) result.push_back(description.get());
    return result;
  }
};

struct ZUVOContextImpl {
  // Declared first so that they are destroyed last: everything else may point into them.
  FileLineColLocInterner fileLineColLocs;
  StorageUniquer typeUniquer;
  StorageUniquer attributeUniquer;
  StorageUniquer affineUniquer;
  DiagnosticEngine diagEngine;

  DescriptionTable<AbstractType> types;
  DescriptionTable<AbstractAttribute> attributes;

  // Dialect loading is re-entrant (a dialect's constructor loads its dependents), hence the
  // recursive mutex, held while a constructor runs.
  std::recursive_mutex dialectMutex;
  DialectRegistry registry;
  std::map<std::string, std::unique_ptr<Dialect>, std::less<>> loadedDialects;
  /// The dialects whose constructor is running; the pointer is set by the Dialect base
  /// constructor.
  std::map<std::string, Dialect *, std::less<>> loadingDialects;
  /// See getDialectGeneration: moved on, after the change, by every load of a dialect, addition
  /// to the registry and registration of an operation.
  std::atomic<uint64_t> dialectGeneration{0};

  // Operation names. Declared last: destroyed first, before the dialects they refer to.
  std::shared_mutex operationsMutex;
  std::map<std::string, std::unique_ptr<OperationName::Impl>, std::less<>> operationNames;
  std::vector<std::unique_ptr<OperationName::Impl>> retiredOperationNames;
  std::vector<OperationName::Impl *> registeredOperations;
  std::map<TypeID, OperationName::Impl *> registeredOperationsByID;

  bool allowUnregisteredDialects = false;
  bool multithreading = true;
  DictionaryAttr emptyDictionary;
  /// i1, i8, i16, i32 and i64, made with the context before anything else can use it.
  std::array<IntegerType, 5> commonSignlessIntegers;
};

/// The slot of `width` among the common signless integer types, or -1.
static int commonIntegerSlot(unsigned width) {
  switch (width) {
  case 1: return 0;
  case 8: return 1;
  case 16: return 2;
  case 32: return 3;
  case 64: return 4;
  default: return -1;
  }
}

/// Called by the Dialect base constructor, so that a re-entrant load of a dialect whose
/// constructor is running finds the object under construction.
void noteDialectUnderConstruction(ZUVOContext *context, Dialect *dialect) {
  ZUVOContextImpl &impl = context->getImpl();
  std::lock_guard lock(impl.dialectMutex);
  auto it = impl.loadingDialects.find(dialect->getNamespace().view());
  if (it != impl.loadingDialects.end()) it->second = dialect;
}

FileLineColLocInterner &getFileLineColLocInterner(ZUVOContext *context) { return context->getImpl().fileLineColLocs; }

uint64_t getDialectGeneration(ZUVOContext *context) {
  return context->getImpl().dialectGeneration.load(std::memory_order_acquire);
}

/// Moves the dialect generation of `impl` on, after a change it counts.
static void advanceDialectGeneration(ZUVOContextImpl &impl) {
  impl.dialectGeneration.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace detail

ZUVOContext::ZUVOContext(Threading multithreading) : ZUVOContext(DialectRegistry(), multithreading) {}

ZUVOContext::ZUVOContext(const DialectRegistry &registry, Threading multithreading)
    : impl(std::make_unique<detail::ZUVOContextImpl>()) {
  impl->multithreading = multithreading == Threading::ENABLED;
  impl->registry = registry;
  getOrLoadDialect<BuiltinDialect>();
  impl->emptyDictionary = DictionaryAttr::getWithSorted(this, {});
  for (unsigned width : {1u, 8u, 16u, 32u, 64u})
    impl->commonSignlessIntegers[size_t(detail::commonIntegerSlot(width))] = IntegerType::get(this, width);
}

DictionaryAttr ZUVOContext::getEmptyDictionary() { return impl->emptyDictionary; }

IntegerType ZUVOContext::getCommonSignlessIntegerType(unsigned width) {
  int slot = detail::commonIntegerSlot(width);
  return slot < 0 ? IntegerType() : impl->commonSignlessIntegers[size_t(slot)];
}

ZUVOContext::~ZUVOContext() {
  // Operation records go first (they refer to dialects), then the dialects, before the
  // descriptions and uniqued storage they use.
  impl->registeredOperations.clear();
  impl->operationNames.clear();
  impl->retiredOperationNames.clear();
  impl->loadedDialects.clear();
}

std::vector<Dialect *> ZUVOContext::getLoadedDialects() {
  std::lock_guard lock(impl->dialectMutex);
  std::vector<Dialect *> result;
  for (auto &[name, dialect] : impl->loadedDialects) result.push_back(dialect.get());
  return result;
}

const DialectRegistry &ZUVOContext::getDialectRegistry() { return impl->registry; }

void ZUVOContext::appendDialectRegistry(const DialectRegistry &registry) {
  std::lock_guard lock(impl->dialectMutex);
  std::vector<uintptr_t> known = impl->registry.getExtensionKeys();
  registry.appendTo(impl->registry);
  // Extensions new to this context run now when their dialects are loaded already; the others
  // run when the last of their dialects loads.
  for (uintptr_t key : impl->registry.getExtensionKeys())
    if (std::find(known.begin(), known.end(), key) == known.end()) impl->registry.applyExtensionIfReady(key, this);
  detail::advanceDialectGeneration(*impl);
}

std::vector<StringRef> ZUVOContext::getAvailableDialects() {
  std::lock_guard lock(impl->dialectMutex);
  return impl->registry.getDialectNames();
}

Dialect *ZUVOContext::getLoadedDialect(StringRef name) {
  std::lock_guard lock(impl->dialectMutex);
  auto it = impl->loadedDialects.find(name.view());
  return it == impl->loadedDialects.end() ? nullptr : it->second.get();
}

Dialect *ZUVOContext::getOrLoadDialect(StringRef name) {
  DialectAllocatorFunction allocator;
  {
    std::lock_guard lock(impl->dialectMutex);
    if (Dialect *loaded = getLoadedDialect(name)) return loaded;
    allocator = impl->registry.getDialectAllocator(name);
  }
  return allocator ? allocator(this) : nullptr;
}

Dialect *ZUVOContext::getOrLoadDialect(StringRef dialectNamespace, TypeID dialectID,
                                       function_ref<std::unique_ptr<Dialect>()> ctor) {
  std::lock_guard lock(impl->dialectMutex);
  auto loaded = impl->loadedDialects.find(dialectNamespace.view());
  if (loaded != impl->loadedDialects.end()) {
    if (loaded->second->getTypeID() != dialectID)
      wrax::report_fatal_error("a dialect of another class is already loaded under the namespace '" +
                               dialectNamespace.str() + "'");
    return loaded->second.get();
  }
  auto loading = impl->loadingDialects.find(dialectNamespace.view());
  if (loading != impl->loadingDialects.end()) {
    // A load from inside the constructor chain of this very dialect: hand out the object under
    // construction rather than recursing.
    return loading->second;
  }

  impl->loadingDialects.emplace(dialectNamespace.str(), nullptr);
  std::unique_ptr<Dialect> dialect = ctor();
  impl->loadingDialects.erase(dialectNamespace.str());
  if (!dialect || dialect->getNamespace() != dialectNamespace)
    wrax::report_fatal_error("the constructor of dialect '" + dialectNamespace.str() +
                             "' made a dialect of another namespace");
  Dialect *result = dialect.get();
  impl->loadedDialects.emplace(dialectNamespace.str(), std::move(dialect));
  impl->registry.applyExtensions(result);
  result->loaded.store(true, std::memory_order_release);
  detail::advanceDialectGeneration(*impl);
  return result;
}

void ZUVOContext::waitForDialect(const Dialect *dialect) {
  if (!dialect || dialect->isLoaded()) return;
  // The loading thread holds the dialect mutex until the load is complete (and may take it
  // again), so taking it is the wait.
  std::lock_guard lock(impl->dialectMutex);
}

bool ZUVOContext::isDialectLoading(StringRef name) {
  std::lock_guard lock(impl->dialectMutex);
  return impl->loadingDialects.count(name.view()) != 0;
}

void ZUVOContext::loadAllAvailableDialects() {
  for (StringRef name : getAvailableDialects()) getOrLoadDialect(name);
}

bool ZUVOContext::allowsUnregisteredDialects() { return impl->allowUnregisteredDialects; }
void ZUVOContext::allowUnregisteredDialects(bool allow) { impl->allowUnregisteredDialects = allow; }
bool ZUVOContext::isMultithreadingEnabled() { return impl->multithreading; }
void ZUVOContext::enableMultithreading(bool enable) { impl->multithreading = enable; }
DiagnosticEngine &ZUVOContext::getDiagEngine() { return impl->diagEngine; }

std::vector<const AbstractType *> ZUVOContext::getRegisteredTypes() { return impl->types.list(); }
std::vector<const AbstractAttribute *> ZUVOContext::getRegisteredAttributes() { return impl->attributes.list(); }
void ZUVOContext::registerType(std::unique_ptr<AbstractType> description) { impl->types.insert(std::move(description)); }
void ZUVOContext::registerAttribute(std::unique_ptr<AbstractAttribute> description) {
  impl->attributes.insert(std::move(description));
}
AbstractType *ZUVOContext::lookupType(TypeID typeID) { return impl->types.lookup(typeID); }
AbstractType *ZUVOContext::lookupType(StringRef name) { return impl->types.lookup(name); }
AbstractAttribute *ZUVOContext::lookupAttribute(TypeID typeID) { return impl->attributes.lookup(typeID); }
AbstractAttribute *ZUVOContext::lookupAttribute(StringRef name) { return impl->attributes.lookup(name); }

StorageUniquer &ZUVOContext::getTypeUniquer() { return impl->typeUniquer; }
StorageUniquer &ZUVOContext::getAttributeUniquer() { return impl->attributeUniquer; }
StorageUniquer &ZUVOContext::getAffineUniquer() { return impl->affineUniquer; }

//===----------------------------------------------------------------------------------------===//
// Operation names
//===----------------------------------------------------------------------------------------===//

OperationName::Impl *
ZUVOContext::getOrCreateOperationNameImpl(StringRef name, function_ref<std::unique_ptr<OperationName::Impl>()> create) {
  {
    std::shared_lock lock(impl->operationsMutex);
    auto it = impl->operationNames.find(name.view());
    if (it != impl->operationNames.end()) return it->second.get();
  }
  std::unique_lock lock(impl->operationsMutex);
  std::unique_ptr<OperationName::Impl> &slot = impl->operationNames[name.str()];
  if (!slot) slot = create();
  return slot.get();
}

OperationName::Impl *ZUVOContext::lookupOperationNameImpl(StringRef name) {
  std::shared_lock lock(impl->operationsMutex);
  auto it = impl->operationNames.find(name.view());
  return it == impl->operationNames.end() ? nullptr : it->second.get();
}

bool ZUVOContext::registerOperation(StringRef name, std::unique_ptr<OperationName::Impl> record) {
  std::unique_lock lock(impl->operationsMutex);
  std::unique_ptr<OperationName::Impl> &slot = impl->operationNames[name.str()];
  if (slot && slot->isRegistered()) return false;
  if (slot) impl->retiredOperationNames.push_back(std::move(slot));
  slot = std::move(record);
  impl->registeredOperations.push_back(slot.get());
  impl->registeredOperationsByID.emplace(slot->getTypeID(), slot.get());
  detail::advanceDialectGeneration(*impl);
  return true;
}

std::vector<RegisteredOperationName> ZUVOContext::getRegisteredOperations() {
  std::shared_lock lock(impl->operationsMutex);
  std::vector<RegisteredOperationName> result;
  for (OperationName::Impl *record : impl->registeredOperations) result.push_back(*OperationName(record).getRegisteredInfo());
  return result;
}

std::optional<RegisteredOperationName> ZUVOContext::getRegisteredOperation(StringRef name) {
  OperationName::Impl *record = lookupOperationNameImpl(name);
  if (!record) return std::nullopt;
  return OperationName(record).getRegisteredInfo();
}

std::optional<RegisteredOperationName> ZUVOContext::getRegisteredOperation(TypeID typeID) {
  std::shared_lock lock(impl->operationsMutex);
  auto it = impl->registeredOperationsByID.find(typeID);
  if (it == impl->registeredOperationsByID.end()) return std::nullopt;
  return OperationName(it->second).getRegisteredInfo();
}

//===----------------------------------------------------------------------------------------===//
// Class descriptions
//===----------------------------------------------------------------------------------------===//

namespace detail {
template <typename Derived> Derived &AbstractClassOfKind<Derived>::lookupMutable(TypeID typeID, ZUVOContext *context) {
  constexpr bool isType = std::is_same_v<Derived, AbstractType>;
  Derived *description;
  if constexpr (isType) description = context->lookupType(typeID);
  else description = context->lookupAttribute(typeID);
  if (!description)
    wrax::report_fatal_error(std::string("a ") + (isType ? "type" : "attribute") +
                             " of a class whose dialect is not loaded in this context was requested");
  return *description;
}
template <typename Derived> const Derived &AbstractClassOfKind<Derived>::lookup(TypeID typeID, ZUVOContext *context) {
  return lookupMutable(typeID, context);
}
template <typename Derived> const Derived *AbstractClassOfKind<Derived>::lookup(StringRef name, ZUVOContext *context) {
  if constexpr (std::is_same_v<Derived, AbstractType>) return context->lookupType(name);
  else return context->lookupAttribute(name);
}
template <typename Derived> StorageUniquer &AbstractClassOfKind<Derived>::getUniquer(ZUVOContext *context) {
  if constexpr (std::is_same_v<Derived, AbstractType>) return context->getTypeUniquer();
  else return context->getAttributeUniquer();
}

template class AbstractClassOfKind<AbstractType>;
template class AbstractClassOfKind<AbstractAttribute>;
} // namespace detail

} // namespace zuvo
