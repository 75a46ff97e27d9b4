// gpu.module: the container of device code, with its targets and offloading handler.

#include "gpu/GPUTargetInterfaces.h"
#include "gpu/kernel/KernelContainerSyntax.h"
#include "gpu/kernel/KernelOps.h"
#include "gpu/kernel/ParsedAttrChecks.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::gpu {

// Creates the body with its one block at once, so callers can insert into it directly. Null
// `targets` leave that property unset, and a null handler is stored as null, which `print` leaves
// out.
void GPUModuleOp::build(OpBuilder &builder, OperationState &state, StringRef name, ArrayAttr targets,
                        Attribute offloadingHandler) {
  state.addRegion()->push_back(new Block());
  Properties &properties = state.getOrAddProperties<Properties>();
  if (targets) properties.targets = targets;
  properties.sym_name = builder.getStringAttr(name);
  properties.offloadingHandler = offloadingHandler;
}

// An empty list becomes a null array, so the module has no targets attribute rather than an empty
// one.
void GPUModuleOp::build(OpBuilder &builder, OperationState &state, StringRef name, ArrayRef<Attribute> targets,
                        Attribute offloadingHandler) {
  build(builder, state, name, targets.empty() ? ArrayAttr() : builder.getArrayAttr(targets), offloadingHandler);
}

// Compares whole attributes, so a target of the same kind with other parameters does not match.
bool GPUModuleOp::hasTarget(Attribute target) {
  ArrayAttr targets = getTargetsAttr();
  return targets && is_contained(targets.getValue(), target);
}

// Replaces the earlier targets instead of adding to them. Unlike `build`, an empty list is stored
// as an empty array, which `print` still writes.
void GPUModuleOp::setTargets(ArrayRef<TargetAttrInterface> targets) {
  SmallVector<Attribute, 6> attrs(targets.begin(), targets.end());
  getProperties().targets = ArrayAttr::get(getContext(), attrs);
}

// Targets are asked in array order, and the first failure ends the check.
LogicalResult GPUModuleOp::verify() {
  auto targets = dyn_cast_if_present<ArrayAttr>(getOperation()->getInherentAttr(getTargetsAttrName().getValue()).value_or(nullptr));
  if (!targets) return success();
  // Only a target with an attached verification model is asked; a promise alone is not enough.
  for (Attribute target : targets)
    if (auto verifier = dyn_cast_if_present<TargetAttrVerifyInterface>(target))
      if (failed(verifier.verifyTarget(getOperation()))) return failure();
  return success();
}

// Reads the symbol and optional handler, the optional targets, the attribute dictionary, then the
// body. `print` writes the same order, so the two must change together.
ParseResult GPUModuleOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &properties = result.getOrAddProperties<Properties>();
  bool hasHandler = false;
  if (parseSymbolAndHandler(parser, properties, hasHandler)) return failure();
  ArrayAttr targets;
  // The result has three states: no value means no attribute was written here, which is fine,
  // while a value may still be a failure from one that began and did not parse.
  OptionalParseResult parsedTargets = parser.parseOptionalAttribute(targets);
  if (parsedTargets.has_value()) {
    if (failed(*parsedTargets)) return failure();
    properties.targets = targets;
  }
  // Lists the attributes that the syntax has already set. The handler and targets join only when
  // they were written.
  SmallVector<StringRef, 3> givenBySyntax = {getSymNameAttrName(result.name).getValue()};
  if (hasHandler) givenBySyntax.push_back(getOffloadingHandlerAttrName(result.name).getValue());
  if (parsedTargets.has_value()) givenBySyntax.push_back(getTargetsAttrName(result.name).getValue());
  if (parseCheckedAttrDict<GPUModuleOp>(parser, result, /*withKeyword=*/true, givenBySyntax)) return failure();
  Region *body = result.addRegion();
  if (parser.parseRegion(*body)) return failure();
  // Written as `{}`, the body still gets its one block.
  if (body->empty()) body->push_back(new Block());
  return success();
}

void GPUModuleOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printSymbolName(getSymName());
  if (Attribute handler = getOffloadingHandlerAttr()) printHandler(printer, handler);
  // Tests for null, not for emptiness, so an empty array keeps its place in the text and is
  // distinct from absent targets.
  if (ArrayAttr targets = getTargetsAttr()) {
    printer << " ";
    printer.printAttribute(targets);
  }
  // The three attributes written above are elided, so that none appears twice.
  printer.printOptionalAttrDictWithKeyword(getOperation(),
                                           {getSymNameAttrName().getValue(), getOffloadingHandlerAttrName().getValue(),
                                            getTargetsAttrName().getValue()});
  printer << " ";
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true);
}

} // namespace zuvo::gpu
