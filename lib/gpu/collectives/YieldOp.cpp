// gpu.yield: ends a region of a gpu operation and hands its operands to the operation.

#include "gpu/collectives/CollectiveOps.h"

namespace zuvo::gpu {

void YieldOp::build(OpBuilder &, OperationState &) {}
void YieldOp::build(OpBuilder &, OperationState &state, ValueRange values) { state.addOperands(values); }

} // namespace zuvo::gpu
