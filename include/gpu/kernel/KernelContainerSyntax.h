#ifndef GPU_KERNEL_KERNELCONTAINERSYNTAX_H
#define GPU_KERNEL_KERNELCONTAINERSYNTAX_H

// The start that kernel modules and compiled binaries share in their text: the symbol name,
// then an offloading handler between angle brackets when there is one: `@name<#handler>`.

#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::gpu {

/// Reads `@name` and an optional `<handler>` into the `sym_name` and `offloadingHandler` fields
/// of `properties`; `hasHandler` tells whether a handler was written.
template <typename PropertiesT>
ParseResult parseSymbolAndHandler(OpAsmParser &parser, PropertiesT &properties, bool &hasHandler) {
  if (parser.parseSymbolName(properties.sym_name)) return failure();
  hasHandler = succeeded(parser.parseOptionalLess());
  if (hasHandler && (parser.parseAttribute(properties.offloadingHandler) || parser.parseGreater())) return failure();
  return success();
}

/// Writes `<handler>`.
inline void printHandler(OpAsmPrinter &printer, Attribute handler) {
  printer << "<";
  printer.printAttribute(handler);
  printer << ">";
}

} // namespace zuvo::gpu

#endif // GPU_KERNEL_KERNELCONTAINERSYNTAX_H
