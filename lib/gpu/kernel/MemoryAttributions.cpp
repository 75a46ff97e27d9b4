/*
 * Reads, prints and checks the `keyword(%name : type {attrs}, ...)` clauses that declare memory
 * attributions as block arguments. Parser and printer mirror each other: attribute dictionaries
 * travel beside the arguments in one array, matched to them by position within the clause. The
 * verifier works on the finished block arguments and looks only at their types.
 */
#include "gpu/kernel/MemoryAttributions.h"

#include "gpu/GPUAttributes.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/Operation.h"

namespace zuvo::gpu {

LogicalResult verifyAttributions(Operation *op, ArrayRef<BlockArgument> attributions, AddressSpace space) {
  for (BlockArgument attribution : attributions) {
    auto type = dyn_cast<MemRefType>(attribution.getType());
    if (!type) return op->emitOpError("expected memref type in attribution");
    // A memory space of another class belongs to whoever defined it and is not judged here.
    auto memorySpace = dyn_cast_if_present<AddressSpaceAttr>(type.getMemorySpace());
    // A memref without a memory space passes too, since the cast then yields null.
    if (!memorySpace || memorySpace.getValue() == space) continue;
    return op->emitOpError("expected memory space ") << stringifyAddressSpace(space) << " in attribution";
  }
  return success();
}

ParseResult parseAttributions(OpAsmParser &parser, StringRef keyword,
                              SmallVectorImpl<OpAsmParser::Argument> &arguments, Attribute &attributionAttrs) {
  if (failed(parser.parseOptionalKeyword(keyword))) return success();
  // The caller's list may already hold arguments, such as a launch's 12 size and identifier
  // arguments, so only those from here on belong to this clause.
  size_t first = arguments.size();
  if (parser.parseArgumentList(arguments, OpAsmParser::Delimiter::Paren, /*allowType=*/true, /*allowAttrs=*/true))
    return failure();

  ArrayRef<OpAsmParser::Argument> added = ArrayRef<OpAsmParser::Argument>(arguments).drop_front(first);
  bool anyAttrs = false;
  for (const OpAsmParser::Argument &argument : added) anyAttrs |= argument.attrs && !argument.attrs.empty();
  // Without any non-empty dictionary, `attributionAttrs` stays as the caller passed it.
  if (!anyAttrs) return success();

  SmallVector<Attribute, 4> dictionaries;
  // Empty dictionaries hold the places: if only the second of two attributions has attributes, the
  // array is `[{}, {...}]`.
  for (const OpAsmParser::Argument &argument : added)
    dictionaries.push_back(argument.attrs ? argument.attrs : parser.getBuilder().getDictionaryAttr({}));
  attributionAttrs = parser.getBuilder().getArrayAttr(dictionaries);
  return success();
}

void printAttributions(OpAsmPrinter &printer, StringRef keyword, ArrayRef<BlockArgument> attributions,
                       ArrayAttr attributionAttrs) {
  if (attributions.empty()) return;
  printer << " " << keyword << "(";
  for (size_t index = 0; index < attributions.size(); ++index) {
    if (index) printer << ", ";
    printer.printOperand(attributions[index]);
    printer << " : ";
    printer.printType(attributions[index].getType());
    // A null or shorter array is accepted; attributions beyond its end print without a dictionary.
    if (!attributionAttrs || index >= attributionAttrs.size()) continue;
    if (auto dictionary = dyn_cast_if_present<DictionaryAttr>(attributionAttrs[index]))
      printer.printOptionalAttrDict(dictionary.getValue());
  }
  printer << ")";
}

} // namespace zuvo::gpu
