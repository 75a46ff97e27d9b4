/*
 * Reads a type through an `IndexType` variable, so `type` is assigned only on success, and prints
 * whatever type it gets.
 */
#include "gpu/ids/IdSyntax.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo::gpu {

ParseResult parseIndexType(OpAsmParser &parser, Type &type) {
  IndexType index;
  if (parser.parseType(index)) return failure();
  type = index;
  return success();
}

void printIndexType(OpAsmPrinter &printer, Operation *, Type type) { printer.printType(type); }

} // namespace zuvo::gpu
