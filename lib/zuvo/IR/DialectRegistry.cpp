/*
 * Collects dialect constructors by namespace and extensions by key, to be handed to a context or
 * merged into another registry. Extensions are owned here and cloned whenever a registry is copied
 * or appended. An extension runs only once all the dialects it requires are loaded: one entry
 * point reacts to a single dialect, the others go by context. Nothing records that an extension
 * has run, so callers decide how often to apply it.
 */
#include "zuvo/IR/DialectRegistry.h"

#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/ErrorHandling.h"

#include <algorithm>

namespace zuvo {

DialectExtensionBase::~DialectExtensionBase() = default;

DialectRegistry::DialectRegistry() = default;
DialectRegistry::~DialectRegistry() = default;
DialectRegistry::DialectRegistry(DialectRegistry &&) noexcept = default;
DialectRegistry &DialectRegistry::operator=(DialectRegistry &&) noexcept = default;

DialectRegistry::DialectRegistry(const DialectRegistry &other) : dialects(other.dialects) {
  for (const auto &[key, extension] : other.extensions) extensions.emplace_back(key, extension->clone());
}

DialectRegistry &DialectRegistry::operator=(const DialectRegistry &other) {
  if (this == &other) return *this;
  // Cloning into a temporary first leaves this registry unchanged if a clone throws.
  DialectRegistry copy(other);
  *this = std::move(copy);
  return *this;
}

// Registering the same class again under its name is harmless and keeps the first constructor; a
// different class under that name is fatal.
void DialectRegistry::insert(TypeID typeID, StringRef name, const DialectAllocatorFunction &ctor) {
  auto [it, inserted] = dialects.emplace(name.str(), Entry{typeID, ctor});
  if (!inserted && it->second.typeID != typeID)
    wrax::report_fatal_error("two dialect classes registered under the namespace '" + name.str() + "'");
}

DialectAllocatorFunction DialectRegistry::getDialectAllocator(StringRef name) const {
  auto it = dialects.find(name.view());
  return it == dialects.end() ? DialectAllocatorFunction() : it->second.ctor;
}

// The names refer to the registry's own keys, so they must not outlive those entries.
std::vector<StringRef> DialectRegistry::getDialectNames() const {
  std::vector<StringRef> names;
  for (const auto &[name, entry] : dialects) names.push_back(name);
  return names;
}

// Goes through the checked insertions: a namespace clash is fatal, and an extension whose key the
// destination already has is dropped. Appending to itself would grow the list being walked.
void DialectRegistry::appendTo(DialectRegistry &destination) const {
  if (&destination == this) return;
  for (const auto &[name, entry] : dialects) destination.insert(entry.typeID, name, entry.ctor);
  for (const auto &[key, extension] : extensions) destination.addExtensionWithKey(key, extension->clone());
}

bool DialectRegistry::addExtension(TypeID extensionID, std::unique_ptr<DialectExtensionBase> extension) {
  return addExtensionWithKey(reinterpret_cast<uintptr_t>(extensionID.getAsOpaquePointer()), std::move(extension));
}

// On a duplicate key the earlier extension wins and the passed one is destroyed on return.
// Extensions stay in insertion order, which is also the order they are applied in.
bool DialectRegistry::addExtensionWithKey(uintptr_t key, std::unique_ptr<DialectExtensionBase> extension) {
  for (const auto &entry : extensions)
    if (entry.first == key) return false;
  extensions.emplace_back(key, std::move(extension));
  return true;
}

std::vector<uintptr_t> DialectRegistry::getExtensionKeys() const {
  std::vector<uintptr_t> keys;
  for (const auto &entry : extensions) keys.push_back(entry.first);
  return keys;
}

namespace {
/// The loaded dialects an extension needs, or an empty list when one of them is not loaded.
SmallVector<Dialect *, 4> getRequiredLoadedDialects(const DialectExtensionBase &extension, ZUVOContext *context) {
  SmallVector<Dialect *, 4> dialects;
  for (const std::string &name : extension.getRequiredDialects()) {
    Dialect *dialect = context->getLoadedDialect(name);
    if (!dialect) return {};
    dialects.push_back(dialect);
  }
  return dialects;
}
} // namespace

// Runs the extensions that name this dialect among their requirements. One that requires nothing
// is skipped here, as no name can match.
void DialectRegistry::applyExtensions(Dialect *dialect) const {
  ZUVOContext *context = dialect->getContext();
  StringRef dialectName = dialect->getNamespace();
  // Extensions may add extensions; iterate by index over a snapshot of the count.
  size_t count = extensions.size();
  for (size_t i = 0; i < count; ++i) {
    const DialectExtensionBase &extension = *extensions[i].second;
    ArrayRef<std::string> required = extension.getRequiredDialects();
    if (std::none_of(required.begin(), required.end(), [&](const std::string &n) { return StringRef(n) == dialectName; }))
      continue;
    SmallVector<Dialect *, 4> dialects = getRequiredLoadedDialects(extension, context);
    // One missing dialect empties the list: with two required and one loaded, 0 differs from 2 and
    // the extension waits.
    if (dialects.size() != required.size()) continue;
    extension.applyToDialects(context, dialects);
  }
}

// The size is read again on every round, so extensions appended while others run get their turn
// too.
void DialectRegistry::applyExtensions(ZUVOContext *context) const {
  for (size_t i = 0; i < extensions.size(); ++i) applyExtensionIfReady(extensions[i].first, context);
}

// False means the key is unknown or a required dialect is not loaded. An extension without
// requirements is ready at once, since 0 equals 0, and receives an empty list.
bool DialectRegistry::applyExtensionIfReady(uintptr_t key, ZUVOContext *context) const {
  for (const auto &[entryKey, extension] : extensions) {
    if (entryKey != key) continue;
    SmallVector<Dialect *, 4> dialects = getRequiredLoadedDialects(*extension, context);
    if (dialects.size() != extension->getRequiredDialects().size()) return false;
    extension->applyToDialects(context, dialects);
    // Returning right away keeps the loop from advancing after the extension ran, which may have
    // added entries to the list.
    return true;
  }
  return false;
}

// Compares namespaces and extension keys only; class IDs and constructors may differ. An empty
// registry is a subset of any other.
bool DialectRegistry::isSubsetOf(const DialectRegistry &rhs) const {
  for (const auto &[name, entry] : dialects)
    if (!rhs.dialects.count(name)) return false;
  std::vector<uintptr_t> rhsKeys = rhs.getExtensionKeys();
  for (const auto &entry : extensions)
    if (std::find(rhsKeys.begin(), rhsKeys.end(), entry.first) == rhsKeys.end()) return false;
  return true;
}

} // namespace zuvo
