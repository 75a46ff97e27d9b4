// gpu.terminator: ends the blocks of an inline launch's body. Its syntax is declared.

#include "gpu/kernel/KernelOps.h"

namespace zuvo::gpu {

void TerminatorOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes) { state.addTypes(resultTypes); }

} // namespace zuvo::gpu
