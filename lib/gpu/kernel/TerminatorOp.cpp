// gpu.terminator: ends the blocks of an inline launch's body; nothing but attributes.

#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::gpu {

void TerminatorOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes) { state.addTypes(resultTypes); }

ParseResult TerminatorOp::parse(OpAsmParser &parser, OperationState &result) {
  return parser.parseOptionalAttrDict(result.attributes);
}

void TerminatorOp::print(OpAsmPrinter &printer) { printer.printOptionalAttrDict(getOperation()->getAttrs()); }

} // namespace zuvo::gpu
