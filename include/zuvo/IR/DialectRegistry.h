#ifndef ZUVO_IR_DIALECTREGISTRY_H
#define ZUVO_IR_DIALECTREGISTRY_H

#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zuvo {
class Dialect;
class ZUVOContext;

/// Constructs a dialect in a context (it registers itself there); returns the loaded dialect.
using DialectAllocatorFunction = std::function<Dialect *(ZUVOContext *)>;

/// Code to run on a context once all of a set of dialects are loaded in it: attaching external
/// models, declaring further interfaces. An extension is identified by its class's TypeID (or,
/// for a function extension, by the function), so adding the same one twice is ignored.
class DialectExtensionBase {
public:
  virtual ~DialectExtensionBase();

  /// The namespaces of the dialects that must all be loaded before the extension runs.
  ArrayRef<std::string> getRequiredDialects() const { return dialectNames; }
  /// Runs the extension; `dialects` are the loaded dialects of `getRequiredDialects`, in order.
  virtual void applyToDialects(ZUVOContext *context, MutableArrayRef<Dialect *> dialects) const = 0;
  virtual std::unique_ptr<DialectExtensionBase> clone() const = 0;

protected:
  explicit DialectExtensionBase(std::vector<std::string> dialectNames) : dialectNames(std::move(dialectNames)) {}

private:
  std::vector<std::string> dialectNames;
};

/// The base of extension classes: `struct MyExtension : DialectExtension<MyExtension, FooDialect>
/// { void apply(ZUVOContext *, FooDialect *) const override; };`.
template <typename DerivedT, typename... DialectsT>
class DialectExtension : public DialectExtensionBase {
public:
  virtual void apply(ZUVOContext *context, DialectsT *...dialects) const = 0;

  std::unique_ptr<DialectExtensionBase> clone() const final {
    return std::make_unique<DerivedT>(static_cast<const DerivedT &>(*this));
  }

protected:
  DialectExtension() : DialectExtensionBase({DialectsT::getDialectNamespace().str()...}) {}

private:
  void applyToDialects(ZUVOContext *context, MutableArrayRef<Dialect *> dialects) const final {
    applyIndexed(context, dialects, std::index_sequence_for<DialectsT...>());
  }
  template <size_t... Is>
  void applyIndexed(ZUVOContext *context, MutableArrayRef<Dialect *> dialects, std::index_sequence<Is...>) const {
    (void)dialects;
    apply(context, static_cast<DialectsT *>(dialects[Is])...);
  }
};

/// The dialects a context may load (each by namespace, with its TypeID and constructor) and the
/// extensions to run when they are loaded. A context copies its registry.
class DialectRegistry {
public:
  DialectRegistry();
  ~DialectRegistry();
  DialectRegistry(const DialectRegistry &other);
  DialectRegistry &operator=(const DialectRegistry &other);
  DialectRegistry(DialectRegistry &&) noexcept;
  DialectRegistry &operator=(DialectRegistry &&) noexcept;

  /// Registers dialect classes (each with `getDialectNamespace()` and a `ZUVOContext *` constructor).
  template <typename... DialectsT> void insert() { (insertOne<DialectsT>(), ...); }
  /// Registers the dialect `name` of class `typeID`. Registering a namespace again with the same
  /// class is ignored; with another class it stops the process.
  void insert(TypeID typeID, StringRef name, const DialectAllocatorFunction &ctor);

  /// The constructor registered for `name`, or an empty function.
  DialectAllocatorFunction getDialectAllocator(StringRef name) const;
  /// The registered namespaces, in order.
  std::vector<StringRef> getDialectNames() const;
  bool contains(StringRef name) const { return static_cast<bool>(getDialectAllocator(name)); }

  /// Adds the dialects and extensions of this registry to `destination`.
  void appendTo(DialectRegistry &destination) const;

  /// Adds an extension identified by `extensionID`; false (and nothing added) when one with that
  /// identity is there already.
  bool addExtension(TypeID extensionID, std::unique_ptr<DialectExtensionBase> extension);
  /// Adds the extension class `ExtensionT` (default-constructible).
  template <typename ExtensionT> bool addExtension() {
    return addExtension(TypeID::get<ExtensionT>(), std::make_unique<ExtensionT>());
  }
  /// Adds a function extension over the dialects `DialectsT`; the function is its identity.
  template <typename... DialectsT> bool addExtension(void (*extensionFn)(ZUVOContext *, DialectsT *...)) {
    struct FunctionExtension : public DialectExtension<FunctionExtension, DialectsT...> {
      explicit FunctionExtension(void (*fn)(ZUVOContext *, DialectsT *...)) : fn(fn) {}
      void apply(ZUVOContext *context, DialectsT *...dialects) const final { fn(context, dialects...); }
      void (*fn)(ZUVOContext *, DialectsT *...);
    };
    return addExtensionWithKey(reinterpret_cast<uintptr_t>(extensionFn),
                               std::make_unique<FunctionExtension>(extensionFn));
  }

  /// Runs the extensions that need `dialect` and whose other dialects are loaded in its context.
  void applyExtensions(Dialect *dialect) const;
  /// Runs the extensions whose dialects are all loaded in `context`.
  void applyExtensions(ZUVOContext *context) const;

  /// True when every dialect and extension of this registry is in `rhs`.
  bool isSubsetOf(const DialectRegistry &rhs) const;

  /// The identities of the extensions, in the order they were added.
  std::vector<uintptr_t> getExtensionKeys() const;
  /// Adds the extension of identity `key`; false when one is there already.
  bool addExtensionWithKey(uintptr_t key, std::unique_ptr<DialectExtensionBase> extension);
  /// Runs the extension of identity `key` on `context` when all its dialects are loaded there;
  /// true when it ran.
  bool applyExtensionIfReady(uintptr_t key, ZUVOContext *context) const;

private:
  template <typename DialectT> void insertOne() {
    insert(TypeID::get<DialectT>(), DialectT::getDialectNamespace(),
           [](ZUVOContext *context) -> Dialect * { return context->getOrLoadDialect<DialectT>(); });
  }

  struct Entry {
    TypeID typeID;
    DialectAllocatorFunction ctor;
  };
  std::map<std::string, Entry, std::less<>> dialects;
  std::vector<std::pair<uintptr_t, std::unique_ptr<DialectExtensionBase>>> extensions;
};

} // namespace zuvo

#endif // ZUVO_IR_DIALECTREGISTRY_H
