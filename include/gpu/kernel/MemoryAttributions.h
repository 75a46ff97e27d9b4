#ifndef GPU_KERNEL_MEMORYATTRIBUTIONS_H
#define GPU_KERNEL_MEMORYATTRIBUTIONS_H

// Memory attributions: buffers that a kernel body receives as extra entry-block arguments, in
// workgroup memory (shared by a workgroup) or private memory (owned by one work item). The
// workgroup attributions come first and only their count is stored; the private ones run to
// the end of the entry block's arguments. Kernel functions and inline launches share the
// checks and the textual clauses below:
//   workgroup(%a : memref<32xf32, 2>, %b : memref<4xi32> {name = "b"})
//   private(%c : memref<1xf32, 3>)

#include "gpu/GPUEnums.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Value.h"

namespace zuvo {
class OpAsmPrinter;
class Operation;
} // namespace zuvo

namespace zuvo::gpu {

/// Each attribution must be a memref whose memory space is absent, of another class than
/// AddressSpaceAttr, or `space`. Reports the first offender through `op`'s error.
LogicalResult verifyAttributions(Operation *op, ArrayRef<BlockArgument> attributions, AddressSpace space);

/// Reads `keyword(%name : type {attrs}, ...)` when `keyword` comes next, appending the
/// arguments to `arguments`; nothing happens otherwise. `attributionAttrs` receives one
/// dictionary per new argument (`{}` for one without) when some new argument has a non-empty
/// dictionary, else stays as it was.
ParseResult parseAttributions(OpAsmParser &parser, StringRef keyword,
                              SmallVectorImpl<OpAsmParser::Argument> &arguments, Attribute &attributionAttrs);

/// Writes ` keyword(%a : type {attrs}, ...)`, nothing for no attributions. `attributionAttrs`
/// (may be null or shorter) holds the dictionaries by position.
void printAttributions(OpAsmPrinter &printer, StringRef keyword, ArrayRef<BlockArgument> attributions,
                       ArrayAttr attributionAttrs = {});

} // namespace zuvo::gpu

#endif // GPU_KERNEL_MEMORYATTRIBUTIONS_H
