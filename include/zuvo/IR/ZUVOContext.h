#ifndef ZUVO_IR_ZUVOCONTEXT_H
#define ZUVO_IR_ZUVOCONTEXT_H

#include "zuvo/IR/OperationName.h"
#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <memory>
#include <optional>
#include <vector>

namespace zuvo {
class AbstractAttribute;
class AbstractType;
class DiagnosticEngine;
class DictionaryAttr;
class IntegerType;
class Dialect;
class DialectRegistry;
class StorageUniquer;

namespace detail {
struct ZUVOContextImpl;
} // namespace detail

/// The owner of everything uniqued and registered: dialects (one object per namespace), the
/// descriptions of registered types, attributes and operations, the uniqued types and attributes
/// themselves, and the diagnostic engine. Everything it owns lives as long as it.
///
/// Creating types and attributes is safe from several threads at once, and so is loading a
/// dialect on first use (as the parser does) while other threads work: the loads are serialised,
/// and the operations of a dialect are used by other threads only once it is loaded completely.
/// Attaching interfaces by hand is meant for set-up time: code that queries interfaces while
/// another thread attaches them races with it.
class ZUVOContext {
public:
  enum class Threading { DISABLED, ENABLED };

  /// A context with the builtin dialect loaded and no other registered.
  explicit ZUVOContext(Threading multithreading = Threading::ENABLED);
  /// A context whose registry is a copy of `registry`; the builtin dialect is loaded.
  explicit ZUVOContext(const DialectRegistry &registry, Threading multithreading = Threading::ENABLED);
  ~ZUVOContext();
  ZUVOContext(const ZUVOContext &) = delete;
  ZUVOContext &operator=(const ZUVOContext &) = delete;

  // ---- Dialects -------------------------------------------------------------------------------

  /// The loaded dialects, in order of namespace.
  std::vector<Dialect *> getLoadedDialects();
  /// The context's copy of the registry.
  const DialectRegistry &getDialectRegistry();
  /// Adds the dialects and extensions of `registry`. New extensions whose dialects are all loaded
  /// already run at once; extensions the context has seen are ignored.
  void appendDialectRegistry(const DialectRegistry &registry);
  /// The namespaces of the registered dialects (loaded or not), in order.
  std::vector<StringRef> getAvailableDialects();

  /// The loaded dialect of namespace `name`, or null (also while its constructor still runs).
  Dialect *getLoadedDialect(StringRef name);
  template <typename T> T *getLoadedDialect() {
    return static_cast<T *>(getLoadedDialect(T::getDialectNamespace()));
  }

  /// The dialect of namespace `name`, loaded from the registry when it is not loaded yet; null
  /// when the registry has no such dialect.
  Dialect *getOrLoadDialect(StringRef name);
  template <typename T> T *getOrLoadDialect() {
    return static_cast<T *>(getOrLoadDialect(T::getDialectNamespace(), TypeID::get<T>(),
                                             [this]() { return std::unique_ptr<Dialect>(new T(this)); }));
  }
  template <typename... Dialects> void loadDialect() { (getOrLoadDialect<Dialects>(), ...); }
  /// The dialect of namespace `dialectNamespace`, constructed by `ctor` when it is not loaded. A
  /// dialect's constructor may load further dialects (its dependents) this way; a request for a
  /// dialect whose constructor is running gives the object under construction. Stops the process
  /// when a dialect of another class is loaded under the namespace. After the constructor, the
  /// registry's extensions that wait for this dialect run.
  Dialect *getOrLoadDialect(StringRef dialectNamespace, TypeID dialectID,
                            function_ref<std::unique_ptr<Dialect>()> ctor);
  /// Returns once `dialect` is loaded completely. A dialect registers its operations, types,
  /// attributes and interfaces one after the other while it loads; another thread that comes
  /// upon one of them waits here for the rest. The loading thread itself passes.
  void waitForDialect(const Dialect *dialect);
  /// True while the constructor of the dialect of namespace `name` runs.
  bool isDialectLoading(StringRef name);
  /// Loads every dialect of the registry.
  void loadAllAvailableDialects();

  /// Whether operations (and types and attributes) of unknown dialects may be created or parsed.
  bool allowsUnregisteredDialects();
  void allowUnregisteredDialects(bool allow = true);

  bool isMultithreadingEnabled();
  void enableMultithreading(bool enable = true);
  void disableMultithreading(bool disable = true) { enableMultithreading(!disable); }

  DiagnosticEngine &getDiagEngine();

  // ---- Registered types and attributes --------------------------------------------------------

  /// The descriptions of the registered types and attributes, in registration order.
  std::vector<const AbstractType *> getRegisteredTypes();
  std::vector<const AbstractAttribute *> getRegisteredAttributes();

  /// Registers a type or attribute class (done by `Dialect::addType`/`addAttribute`). A class
  /// registered twice keeps its first description.
  void registerType(std::unique_ptr<AbstractType> description);
  void registerAttribute(std::unique_ptr<AbstractAttribute> description);
  /// The description of a class, by TypeID or by registered name; null when not registered.
  AbstractType *lookupType(TypeID typeID);
  AbstractType *lookupType(StringRef name);
  AbstractAttribute *lookupAttribute(TypeID typeID);
  AbstractAttribute *lookupAttribute(StringRef name);

  StorageUniquer &getTypeUniquer();
  StorageUniquer &getAttributeUniquer();
  /// The uniquer of other uniqued objects (affine expressions and maps).
  StorageUniquer &getAffineUniquer();

  // ---- Operation names ------------------------------------------------------------------------
  // The context owns one `OperationName::Impl` per operation name (the record type belongs to the
  // operations layer) and keeps the registered ones in registration order.

  /// The record of operation name `name`, made by `create` (under the table's lock) when the
  /// context has none yet.
  OperationName::Impl *getOrCreateOperationNameImpl(StringRef name,
                                                    function_ref<std::unique_ptr<OperationName::Impl>()> create);
  /// The record of `name`, or null.
  OperationName::Impl *lookupOperationNameImpl(StringRef name);
  /// Makes `impl` (a registered operation's hook table) the record of `name` and appends it to
  /// the registration order. An earlier unregistered record of the name stays alive for the
  /// operations that use it. Returns false, dropping `impl`, when `name` is registered already.
  bool registerOperation(StringRef name, std::unique_ptr<OperationName::Impl> impl);
  /// The registered operations, in registration order.
  std::vector<RegisteredOperationName> getRegisteredOperations();
  /// The registered operation `name` or of class `typeID`, if any.
  std::optional<RegisteredOperationName> getRegisteredOperation(StringRef name);
  std::optional<RegisteredOperationName> getRegisteredOperation(TypeID typeID);

  /// The dictionary without entries, which every operation without attributes holds: made
  /// once, so that creating such an operation needs no lookup. Null while the builtin dialect
  /// is being loaded.
  DictionaryAttr getEmptyDictionary();
  /// The signless integer type of `width` bits when the width is a common one (1, 8, 16, 32 or
  /// 64): made once with the context, so that the types most programs name over and over need no
  /// lookup in the shared uniquer. Null for other widths and while the builtin dialect is being
  /// loaded.
  IntegerType getCommonSignlessIntegerType(unsigned width);

  detail::ZUVOContextImpl &getImpl() { return *impl; }

private:
  std::unique_ptr<detail::ZUVOContextImpl> impl;
};

} // namespace zuvo

#endif // ZUVO_IR_ZUVOCONTEXT_H
