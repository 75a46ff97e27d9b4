/*
 * Supplies the default behaviour of a dialect and the tables it keeps of interfaces. Construction
 * checks the namespace and then makes the object known to its context. The parsing hooks fail with
 * a diagnostic, while the verification hooks accept everything and the remaining hooks answer with
 * nothing, so a subclass overrides what it supports. A promised interface is a pair of type IDs
 * that stays pending until it is resolved; using it before then is an error.
 */
#include "zuvo/IR/Dialect.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OperationName.h"

#include "wrax/Support/ErrorHandling.h"

#include <cctype>

namespace zuvo {
namespace detail {
void noteDialectUnderConstruction(ZUVOContext *context, Dialect *dialect);
} // namespace detail

// The name is checked before the context hears of the dialect. The context receives `this` while
// only the base part is built, so it must not rely on subclass overrides at that point.
Dialect::Dialect(StringRef name, ZUVOContext *context, TypeID id)
    : name(name.str()), dialectID(id), context(context) {
  if (!isValidNamespace(name)) wrax::report_fatal_error("invalid dialect namespace '" + name.str() + "'");
  detail::noteDialectUnderConstruction(context, this);
}

Dialect::~Dialect() = default;

// The empty namespace is valid. Otherwise a letter or `_` comes first, then letters, digits, `_`
// or `$`: `_a$1` passes, while `1a`, `$a` and `a.b` fail.
bool Dialect::isValidNamespace(StringRef name) {
  if (name.empty()) return true;
  // The cast matters because the `<cctype>` functions are undefined for negative `char` values.
  if (!std::isalpha(static_cast<unsigned char>(name.front())) && name.front() != '_') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
  return true;
}

// A null attribute signals the failure; the diagnostic has no source position, since the parser
// argument is not consulted.
Attribute Dialect::parseAttribute(DialectAsmParser &, Type) const {
  emitError(UnknownLoc::get(context)) << "dialect '" << getNamespace() << "' provides no attribute parsing hook";
  return Attribute();
}
void Dialect::printAttribute(Attribute, DialectAsmPrinter &) const {}
Type Dialect::parseType(DialectAsmParser &) const {
  emitError(UnknownLoc::get(context)) << "dialect '" << getNamespace() << "' provides no type parsing hook";
  return Type();
}
void Dialect::printType(Type, DialectAsmPrinter &) const {}

LogicalResult Dialect::verifyOperationAttribute(Operation *, NamedAttribute) { return success(); }
LogicalResult Dialect::verifyRegionArgAttribute(Operation *, unsigned, unsigned, NamedAttribute) { return success(); }
LogicalResult Dialect::verifyRegionResultAttribute(Operation *, unsigned, unsigned, NamedAttribute) {
  return success();
}
Operation *Dialect::materializeConstant(OpBuilder &, Attribute, Type, Location) { return nullptr; }
void Dialect::getCanonicalizationPatterns(RewritePatternSet &) const {}
std::optional<Dialect::ParseOpHook> Dialect::getParseOperationHook(StringRef) const { return std::nullopt; }
std::optional<Dialect::OperationPrinter> Dialect::getOperationPrinter(Operation *) const { return std::nullopt; }
void *Dialect::getRegisteredInterfaceForOp(TypeID, OperationName) { return nullptr; }

const DialectInterface *Dialect::getRegisteredInterface(TypeID interfaceID) const {
  auto it = registeredInterfaces.find(interfaceID);
  return it == registeredInterfaces.end() ? nullptr : it->second.get();
}

// A null interface is ignored. For a duplicate ID the first interface stays registered and the new
// one is destroyed. Pending promises are not touched here.
void Dialect::addInterface(std::unique_ptr<DialectInterface> interface) {
  if (!interface) return;
  TypeID id = interface->getID();
  registeredInterfaces.emplace(id, std::move(interface));
}

void Dialect::declarePromisedInterface(TypeID interfaceRequestorID, TypeID interfaceID) {
  unresolvedPromisedInterfaces.emplace(interfaceRequestorID, interfaceID);
}

// Takes the interface first and the requestor second, the reverse of the other promise methods.
// Both are `TypeID`, so the compiler does not catch a swap.
bool Dialect::hasPromisedInterface(TypeID interfaceID, TypeID interfaceRequestorID) const {
  return unresolvedPromisedInterfaces.count({interfaceRequestorID, interfaceID}) != 0;
}

void Dialect::handleAdditionOfUndefinedPromisedInterface(TypeID interfaceRequestorID, TypeID interfaceID) {
  unresolvedPromisedInterfaces.erase({interfaceRequestorID, interfaceID});
}

// Succeeds when no promise is pending, whether it was resolved or never made. The promise is not
// erased on failure, so a later use reports again.
LogicalResult Dialect::handleUseOfUndefinedPromisedInterface(TypeID interfaceRequestorID, TypeID interfaceID,
                                                             StringRef interfaceName) const {
  if (!hasPromisedInterface(interfaceID, interfaceRequestorID)) return success();
  InFlightDiagnostic diag = emitError(UnknownLoc::get(context));
  diag << "the dialect '" << getNamespace() << "' promised an implementation of ";
  if (interfaceName.empty()) diag << "an interface";
  else diag << "'" << interfaceName << "'";
  diag << " that was never attached; register the extension that provides it";
  return failure();
}

namespace dialect_extension_detail {
bool hasPromisedInterface(Dialect &dialect, TypeID interfaceRequestorID, TypeID interfaceID) {
  return dialect.hasPromisedInterface(interfaceID, interfaceRequestorID);
}
} // namespace dialect_extension_detail

namespace detail {
void resolvePromisedInterface(Dialect &dialect, TypeID concreteID, TypeID interfaceID) {
  dialect.handleAdditionOfUndefinedPromisedInterface(concreteID, interfaceID);
}
} // namespace detail

} // namespace zuvo
