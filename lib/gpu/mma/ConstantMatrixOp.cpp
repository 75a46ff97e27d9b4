// Warp-level matrix fragments filled with one value.

#include "gpu/mma/MatrixOps.h"

namespace zuvo::gpu {

void SubgroupMmaConstantMatrixOp::build(OpBuilder &, OperationState &state, Type res, Value value) {
  state.addOperands(value);
  state.addTypes(res);
}

void SubgroupMmaConstantMatrixOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value value) {
  state.addOperands(value);
  state.addTypes(resultTypes);
}

} // namespace zuvo::gpu
