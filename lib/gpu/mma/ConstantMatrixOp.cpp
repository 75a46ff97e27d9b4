// Warp-level matrix fragments filled with one value.

#include "gpu/mma/MatrixOps.h"

namespace zuvo::gpu {

void SubgroupMmaConstantMatrixOp::build(OpBuilder &builder, OperationState &state, Type res, Value value) {
  build(builder, state, TypeRange(res), value);
}

void SubgroupMmaConstantMatrixOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value value) {
  state.addOperands(value);
  state.addTypes(resultTypes);
}

} // namespace zuvo::gpu
