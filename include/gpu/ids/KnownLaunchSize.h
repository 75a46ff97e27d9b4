#ifndef GPU_IDS_KNOWNLAUNCHSIZE_H
#define GPU_IDS_KNOWNLAUNCHSIZE_H

// The size of a block, grid or cluster along one dimension, when the IR around an operation
// fixes it.

#include "gpu/GPUEnums.h"

#include <cstdint>
#include <optional>

namespace zuvo {
class Operation;
} // namespace zuvo

namespace zuvo::gpu {

/// The size of kind `kind` along `dimension` that the IR around `op` fixes, from the first of
/// these sources that answers, each looked at on its nearest candidate around `op` (never `op`
/// itself):
///   1. the size operand of the enclosing `gpu.launch`, when it is an integer constant that fits
///      in 32 bits unsigned (kind `other` ends the lookup there, empty);
///   2. the known-size property of the enclosing `gpu.func`;
///   3. the attribute "gpu.known_block_size", "gpu.known_grid_size" or "gpu.known_cluster_size"
///      of the enclosing function, a dense i32 array (inherent first, then discardable).
/// Array elements are read as unsigned. Empty when no source answers, for kind `other`, and for
/// a dimension other than x, y and z. Reads the IR only.
std::optional<uint32_t> getKnownDimensionSizeAround(Operation *op, DimensionKind kind, Dimension dimension);

} // namespace zuvo::gpu

#endif // GPU_IDS_KNOWNLAUNCHSIZE_H
