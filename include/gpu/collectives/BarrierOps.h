#ifndef GPU_COLLECTIVES_BARRIEROPS_H
#define GPU_COLLECTIVES_BARRIEROPS_H

// The synchronisation operations of the gpu dialect: `gpu.barrier` (waits for the work items of
// a scope, optionally on a named barrier, and fences memory) and `gpu.initialize_named_barrier`
// (creates the named barriers that `gpu.barrier` waits on).

#include "gpu/GPUAttributes.h"
#include "gpu/GPUConstraints.h"
#include "gpu/collectives/CollectiveChecks.h"

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"

#include "gpu/collectives/BarrierOps.h.inc"

#endif // GPU_COLLECTIVES_BARRIEROPS_H
