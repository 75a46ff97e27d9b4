/*
 * Gives the test attributes a text form that is a bare keyword: parsing matches the keyword
 * against a list of five classes, and printing walks the same list to turn the class back into its
 * keyword. The full and plain targets share one templated serializer that yields a short readable
 * text. The handler attribute leaves its arguments in one process-wide record, which a test reads
 * after dispatching. A class added to the dialect has to be listed in the constructor, the parser
 * and the printer alike.
 */
#include "TargetTestDialect.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Operation.h"

namespace zuvo::gpu::targettest {
namespace {

SmallVector<char, 0> bytesOf(StringRef text) { return SmallVector<char, 0>(text.begin(), text.end()); }

/// Calls `fn` with an instance of the attribute class named by `keyword`; false for none.
template <typename... Attrs, typename Fn> bool forMnemonic(StringRef keyword, ZUVOContext *context, Fn fn) {
  // The fold stops at the first match, and the comma operator makes that match true whatever `fn`
  // returns. Without a match `fn` is never called.
  return (... || (keyword == Attrs::mnemonic && (fn(Attrs::get(context)), true)));
}

template <typename... Attrs> StringRef mnemonicOf(Attribute attr) {
  // Stays empty when `attr` is none of the listed classes.
  StringRef result;
  (void)(... || (isa<Attrs>(attr) && (result = Attrs::mnemonic, true)));
  return result;
}

} // namespace

template <typename ConcreteT>
std::optional<SmallVector<char, 0>>
SerializingTarget<ConcreteT>::serializeToObject(Operation *module, const TargetOptions &) const {
  if (!module) return std::nullopt;
  // A plain target given an operation named "gpu.module" yields "plain:gpu.module".
  return bytesOf(ConcreteT::mnemonic.str() + ":" + module->getName().getStringRef().str());
}

template <typename ConcreteT>
Attribute SerializingTarget<ConcreteT>::createObject(Operation *module, const SerializedObject &object,
                                                     const TargetOptions &) const {
  // The context comes from `module`, so unlike serializeToObject this needs a non-null one.
  return StringAttr::get(module->getContext(), object.bytes);
}

// The template bodies live in this source file, so another class deriving from SerializingTarget
// needs its own instantiation here to link.
template struct SerializingTarget<FullTargetAttr>;
template struct SerializingTarget<PlainTargetAttr>;

LogicalResult FullTargetAttr::verifyTarget(Operation *module) const {
  if (module->hasAttr("reject")) return module->emitError() << "rejected by the full target";
  return success();
}

HandlerCalls &handlerCalls() {
  // Counts and pointers carry over from one test to the next in a process unless they are reset.
  static HandlerCalls calls;
  return calls;
}

LogicalResult HandlerAttr::embedBinary(Operation *binary, wrax::IRBuilderBase &builder,
                                       WRAX::ModuleTranslation &translation) const {
  HandlerCalls &calls = handlerCalls();
  // Recorded before the null check, so a failing call counts too.
  ++calls.embedCalls;
  calls.lastBinary = binary;
  calls.lastBuilder = &builder;
  calls.lastTranslation = &translation;
  return success(binary != nullptr);
}

LogicalResult HandlerAttr::launchKernel(Operation *launch, Operation *binary, wrax::IRBuilderBase &builder,
                                        WRAX::ModuleTranslation &translation) const {
  HandlerCalls &calls = handlerCalls();
  ++calls.launchCalls;
  calls.lastLaunch = launch;
  calls.lastBinary = binary;
  calls.lastBuilder = &builder;
  calls.lastTranslation = &translation;
  // A null `binary` is recorded but does not fail the launch.
  return success(launch != nullptr);
}

std::optional<SmallVector<char, 0>> PromisedTargetModel::serializeToObject(Attribute, Operation *,
                                                                           const TargetOptions &) const {
  return bytesOf("promised");
}

Attribute PromisedTargetModel::createObject(Attribute, Operation *, const SerializedObject &,
                                            const TargetOptions &) const {
  return Attribute();
}

TargetTestDialect::TargetTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TargetTestDialect>()) {
  addAttributes<FullTargetAttr, PlainTargetAttr, PromisedTargetAttr, HandlerAttr, OtherAttr>();
  declarePromisedInterface<TargetAttrInterface, PromisedTargetAttr>();
}

Attribute TargetTestDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  // Taken before the keyword is consumed, so the error points at its start.
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (parser.parseKeyword(&keyword)) return Attribute();
  Attribute result;
  if (forMnemonic<FullTargetAttr, PlainTargetAttr, PromisedTargetAttr, HandlerAttr, OtherAttr>(
          keyword, getContext(), [&](Attribute attr) { result = attr; }))
    return result;
  parser.emitError(loc) << "unknown targettest attribute: " << keyword;
  return Attribute();
}

void TargetTestDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  printer.getStream() << mnemonicOf<FullTargetAttr, PlainTargetAttr, PromisedTargetAttr, HandlerAttr, OtherAttr>(attr);
}

} // namespace zuvo::gpu::targettest
