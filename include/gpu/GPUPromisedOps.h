#ifndef GPU_GPUPROMISEDOPS_H
#define GPU_GPUPROMISEDOPS_H

// The operation classes that the gpu dialect promises interfaces for (buffer deallocation,
// value bounds, indexed access), declared so that a promise can name a class by its identity
// before or without the class's definition. Each operation family defines its classes and
// registers them with the dialect.

namespace zuvo::gpu {

class BlockDimOp;
class BlockIdOp;
class ClusterBlockIdOp;
class ClusterDimBlocksOp;
class ClusterDimOp;
class ClusterIdOp;
class GlobalIdOp;
class GridDimOp;
class LaneIdOp;
class LaunchOp;
class NumSubgroupsOp;
class SubgroupBroadcastOp;
class SubgroupIdOp;
class SubgroupMmaLoadMatrixOp;
class SubgroupMmaStoreMatrixOp;
class SubgroupSizeOp;
class TerminatorOp;
class ThreadIdOp;

} // namespace zuvo::gpu

#endif // GPU_GPUPROMISEDOPS_H
