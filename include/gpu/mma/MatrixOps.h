#ifndef GPU_MMA_MATRIXOPS_H
#define GPU_MMA_MATRIXOPS_H

// The warp-level matrix operations of the gpu dialect, on fragments of `MMAMatrixType`:
// `gpu.subgroup_mma_load_matrix` and `gpu.subgroup_mma_store_matrix` (memory to fragment and
// back), `gpu.subgroup_mma_compute` (multiply-accumulate), `gpu.subgroup_mma_constant_matrix` (a
// fragment of one value), `gpu.subgroup_mma_elementwise` (one elementwise operation over
// fragments), and `gpu.subgroup_mma_extract_thread_local` / `gpu.subgroup_mma_insert_thread_local`
// (one element of the executing lane's part of a fragment).

#include "gpu/GPUAttributes.h"
#include "gpu/GPUConstraints.h"
#include "gpu/GPUTypes.h"
#include "gpu/mma/MatrixElementTypes.h"

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"

#include "gpu/mma/MatrixOps.h.inc"

#endif // GPU_MMA_MATRIXOPS_H
