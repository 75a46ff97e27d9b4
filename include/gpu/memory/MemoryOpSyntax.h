#ifndef GPU_MEMORY_MEMORYOPSYNTAX_H
#define GPU_MEMORY_MEMORYOPSYNTAX_H

// The piece of the memory operations' text that the declarative syntax cannot say: the sizes of
// `gpu.alloc`, `(%d0, %d1)` followed, without a blank, by the layout symbols `[%s0]` when there
// are any.

#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/ValueRange.h"

namespace zuvo {
class OpAsmPrinter;
class Operation;
} // namespace zuvo

namespace zuvo::gpu {

/// Reads `(` sizes `)` and an optional `[` symbols `]`; an empty `[]` gives no symbols.
ParseResult parseAllocSizes(OpAsmParser &parser, SmallVectorImpl<OpAsmParser::UnresolvedOperand> &dynamicSizes,
                            SmallVectorImpl<OpAsmParser::UnresolvedOperand> &symbolOperands);

/// Writes `(%d0, %d1)`, then `[%s0]` only when there are symbols. `op` is not used.
void printAllocSizes(OpAsmPrinter &printer, Operation *op, OperandRange dynamicSizes, OperandRange symbolOperands);

} // namespace zuvo::gpu

#endif // GPU_MEMORY_MEMORYOPSYNTAX_H
