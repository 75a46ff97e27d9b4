#ifndef GPU_KERNEL_KERNELOPS_H
#define GPU_KERNEL_KERNELOPS_H

// The gpu operations that hold kernels and end kernel bodies: `gpu.module` (a container of device
// code), `gpu.func` (a kernel or device function), `gpu.binary` (compiled objects for one or more
// targets), `gpu.terminator` (ends the blocks of an inline launch) and `gpu.return` (ends the
// blocks of a kernel function, with the values it returns).

#include "gpu/GPUConstraints.h"

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"

namespace zuvo::gpu {
/// The parent of `gpu.terminator`, declared in "gpu/kernel/LaunchOps.h"; the parent check is
/// instantiated where the operations are registered, which sees both headers.
class LaunchOp;
} // namespace zuvo::gpu

#include "gpu/kernel/KernelOps.h.inc"

#endif // GPU_KERNEL_KERNELOPS_H
