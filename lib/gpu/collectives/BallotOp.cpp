// gpu.ballot: the 1-bit predicates of a subgroup's lanes gathered into an integer.

#include "gpu/collectives/CollectiveOps.h"

namespace zuvo::gpu {

void BallotOp::build(OpBuilder &, OperationState &state, Type result, Value predicate) {
  state.addOperands(predicate);
  state.addTypes(result);
}
void BallotOp::build(OpBuilder &, OperationState &state, TypeRange results, Value predicate) {
  state.addOperands(predicate);
  state.addTypes(results);
}

} // namespace zuvo::gpu
