/*
 * Reads and writes the text of the labelled test attributes and supplies the small behaviours
 * behind the target and handler interfaces. The templates in the header choose the attribute
 * class; the functions here handle the part that does not depend on it, a mnemonic with an
 * optional quoted label. The target methods give results simple enough for a test to predict, and
 * the handler methods report success without touching their arguments.
 */
#include "TestAttributes.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Operation.h"

#include <string>

namespace zuvo::test {

FailureOr<std::pair<StringRef, StringAttr>> parseMnemonicAndLabel(DialectAsmParser &parser) {
  StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic)) return failure();
  // A missing `<` is not an error: it yields a null label, which the printer leaves out again.
  // Once `<` is read, both the string and the closing `>` are required.
  if (failed(parser.parseOptionalLess())) return std::make_pair(mnemonic, StringAttr());
  std::string label;
  if (parser.parseString(&label) || parser.parseGreater()) return failure();
  return std::make_pair(mnemonic, StringAttr::get(parser.getContext(), label));
}

void reportUnknownMnemonic(DialectAsmParser &parser, SMLoc loc, StringRef dialect, StringRef mnemonic) {
  parser.emitError(loc) << "unknown " << dialect << " attribute: " << mnemonic;
}

void printMnemonicAndLabel(AsmPrinter &printer, StringRef mnemonic, StringAttr label) {
  printer.getStream() << mnemonic;
  if (!label) return;
  printer.getStream() << "<";
  printer.printString(label.getValue());
  printer.getStream() << ">";
}

std::optional<SmallVector<char, 0>> SerializingTestTarget::serializeToObject(Operation *module,
                                                                             const gpu::TargetOptions &) const {
  // A null module gives no object at all. Otherwise the object is the characters of the operation
  // name with no terminator: `gpu.module` gives ten bytes.
  if (!module) return std::nullopt;
  StringRef name = module->getName().getStringRef();
  return SmallVector<char, 0>(name.begin(), name.end());
}

Attribute SerializingTestTarget::createObject(Operation *, const gpu::SerializedObject &,
                                              const gpu::TargetOptions &) const {
  return Attribute();
}

LogicalResult TargetAttr::verifyTarget(Operation *module) const {
  // `getAttr` gives null when the attribute is absent, hence the null-tolerant test. An attribute
  // of another kind under this name does not cause a rejection.
  if (isa_and_nonnull<UnitAttr>(module->getAttr("test.reject")))
    return module->emitError() << "test target rejected the module";
  return success();
}

LogicalResult HandlerAttr::embedBinary(Operation *, wrax::IRBuilderBase &, WRAX::ModuleTranslation &) const {
  return success();
}

LogicalResult HandlerAttr::launchKernel(Operation *, Operation *, wrax::IRBuilderBase &,
                                        WRAX::ModuleTranslation &) const {
  return success();
}

} // namespace zuvo::test
