#ifndef GPU_IDS_IDOPS_H
#define GPU_IDS_IDOPS_H

// The identifier and size queries of a kernel body. Nine take a dimension (x, y or z):
// `gpu.thread_id`, `gpu.block_id`, `gpu.block_dim`, `gpu.grid_dim`, `gpu.cluster_id`,
// `gpu.cluster_dim`, `gpu.cluster_block_id`, `gpu.cluster_dim_blocks` and `gpu.global_id`; four
// do not: `gpu.lane_id`, `gpu.subgroup_id`, `gpu.num_subgroups` and `gpu.subgroup_size`. Each has
// no operands and one `index` result, may carry an `index` upper bound, and infers the integer
// range of its result from that bound, the launch sizes known around it and its defaults.

#include "gpu/GPUAttributes.h"
#include "gpu/GPUEnums.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/Interfaces/InferIntRangeInterface.h"

#include <optional>

#include "gpu/ids/IdOps.h.inc"

#endif // GPU_IDS_IDOPS_H
