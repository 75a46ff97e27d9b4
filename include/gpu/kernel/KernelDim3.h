#ifndef GPU_KERNEL_KERNELDIM3_H
#define GPU_KERNEL_KERNELDIM3_H

// Three values, one per launch dimension: the grid, block and cluster sizes of a launch and
// the identifiers that a kernel body receives travel in it.

#include "zuvo/IR/Value.h"

namespace zuvo::gpu {

struct KernelDim3 {
  Value x;
  Value y;
  Value z;
};

} // namespace zuvo::gpu

#endif // GPU_KERNEL_KERNELDIM3_H
