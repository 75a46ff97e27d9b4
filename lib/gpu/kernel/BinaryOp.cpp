// gpu.binary: compiled objects under a symbol, with the offloading handler that embeds them.

#include "gpu/GPUObjectAttrs.h"
#include "gpu/kernel/KernelContainerSyntax.h"
#include "gpu/kernel/KernelOps.h"
#include "gpu/kernel/ParsedAttrChecks.h"

#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::gpu {

Attribute BinaryOp::getDefaultOffloadingHandler(ZUVOContext *context) {
  return SelectObjectAttr::get(context, Attribute());
}

void BinaryOp::build(OpBuilder &builder, OperationState &state, StringRef name, Attribute offloadingHandler,
                     ArrayAttr objects) {
  Properties &properties = state.getOrAddProperties<Properties>();
  state.addAttribute(getSymNameAttrName(state.name), builder.getStringAttr(name));
  properties.objects = objects;
  properties.offloadingHandler =
      offloadingHandler ? offloadingHandler : getDefaultOffloadingHandler(builder.getContext());
}

void BinaryOp::build(OpBuilder &builder, OperationState &state, StringRef name, Attribute offloadingHandler,
                     ArrayRef<Attribute> objects) {
  build(builder, state, name, offloadingHandler, objects.empty() ? ArrayAttr() : builder.getArrayAttr(objects));
}

ParseResult BinaryOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &properties = result.getOrAddProperties<Properties>();
  bool hasHandler = false;
  if (parseSymbolAndHandler(parser, properties, hasHandler)) return failure();
  if (!hasHandler) properties.offloadingHandler = getDefaultOffloadingHandler(parser.getContext());
  // The objects follow the dictionary; a handler in the dictionary may replace the default one.
  SmallVector<StringRef, 3> givenBySyntax = {getSymNameAttrName(result.name).getValue(),
                                             getObjectsAttrName(result.name).getValue()};
  if (hasHandler) givenBySyntax.push_back(getOffloadingHandlerAttrName(result.name).getValue());
  if (parseCheckedAttrDict<BinaryOp>(parser, result, /*withKeyword=*/false, givenBySyntax)) return failure();
  return parser.parseAttribute(properties.objects);
}

void BinaryOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printSymbolName(getSymName());
  printer << " ";
  // An absent handler (possible only from a property dictionary) prints as the default one,
  // which is what the parser gives back for no handler.
  Attribute handler = getOffloadingHandlerAttr();
  if (handler && handler != getDefaultOffloadingHandler(getContext())) printHandler(printer, handler);
  printer.printOptionalAttrDict(getOperation(),
                                {getSymNameAttrName().getValue(), getOffloadingHandlerAttrName().getValue(),
                                 getObjectsAttrName().getValue()});
  printer << " ";
  if (ArrayAttr objects = getObjectsAttr()) printer.printAttribute(objects);
  else printer << "[]";
}

} // namespace zuvo::gpu
