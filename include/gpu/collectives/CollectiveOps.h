#ifndef GPU_COLLECTIVES_COLLECTIVEOPS_H
#define GPU_COLLECTIVES_COLLECTIVEOPS_H

// The collective and lane-exchange operations of the gpu dialect: `gpu.all_reduce` (a workgroup
// reduction by kind or by body), `gpu.subgroup_reduce` (a subgroup or cluster reduction),
// `gpu.shuffle` and `gpu.rotate` (lane exchanges), `gpu.ballot` (a vote into an integer),
// `gpu.subgroup_broadcast` (one lane's value for all), `gpu.warp_execute_on_lane_0` (a region
// for a whole warp run by lane 0) and `gpu.yield` (ends the regions of these operations).

#include "gpu/GPUAttributes.h"
#include "gpu/GPUConstraints.h"
#include "gpu/collectives/CollectiveChecks.h"
#include "gpu/collectives/ReductionKinds.h"

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"

#include "gpu/collectives/CollectiveOps.h.inc"

#endif // GPU_COLLECTIVES_COLLECTIVEOPS_H
