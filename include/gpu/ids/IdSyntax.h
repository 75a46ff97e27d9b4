#ifndef GPU_IDS_IDSYNTAX_H
#define GPU_IDS_IDSYNTAX_H

// The hand-written directive of the subgroup queries' syntax.

#include "zuvo/IR/OpImplementation.h"

namespace zuvo::gpu {

/// The result type, which must be `index`: another type reports "invalid kind of type
/// specified: expected builtin.index, but found <type>" at the type.
ParseResult parseIndexType(OpAsmParser &parser, Type &type);
void printIndexType(OpAsmPrinter &printer, Operation *op, Type type);

} // namespace zuvo::gpu

#endif // GPU_IDS_IDSYNTAX_H
