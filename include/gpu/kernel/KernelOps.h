#ifndef GPU_KERNEL_KERNELOPS_H
#define GPU_KERNEL_KERNELOPS_H

// The gpu operations that end kernel bodies: `gpu.terminator` (the blocks of an inline launch)
// and `gpu.return` (the blocks of a kernel function, with the values it returns).

#include "gpu/GPUConstraints.h"

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"

namespace zuvo::gpu::detail {
/// The parent that `gpu.terminator` requires, matched by operation name so that the
/// terminator's class does not depend on the inline launch's class.
struct LaunchOpParent {
  explicit LaunchOpParent(Operation *op) : op(op) {}
  static constexpr StringRef getOperationName() { return "gpu.launch"; }
  static bool classof(Operation *op) { return op->getName().getStringRef() == getOperationName(); }
  Operation *op;
};
} // namespace zuvo::gpu::detail

#include "gpu/kernel/KernelOps.h.inc"

#endif // GPU_KERNEL_KERNELOPS_H
