#ifndef GPU_KERNEL_LAUNCHOPS_H
#define GPU_KERNEL_LAUNCHOPS_H

// The launch operations: `gpu.launch`, whose kernel is its own region, and `gpu.launch_func`,
// which launches a kernel of a container by symbol. Both take grid, block and optional cluster
// sizes and an optional dynamic shared memory size, and take part in the async-token model.

#include "gpu/kernel/KernelDim3.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/Interfaces/InferIntRangeInterface.h"

#include <optional>

namespace zuvo {
class RewritePatternSet;
} // namespace zuvo

#include "gpu/kernel/LaunchOps.h.inc"

#endif // GPU_KERNEL_LAUNCHOPS_H
