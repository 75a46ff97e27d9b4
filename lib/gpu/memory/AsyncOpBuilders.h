#ifndef GPU_MEMORY_ASYNCOPBUILDERS_H
#define GPU_MEMORY_ASYNCOPBUILDERS_H

// The state that the builders of the asynchronous memory operations fill: the dependencies,
// then the operation's own operands, then the token result.

#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/ValueRange.h"

namespace zuvo::gpu::detail {

/// Adds the token result only when `asyncToken` is not null; the type is stored as given.
inline void buildAsyncOp(OperationState &state, Type asyncToken, ValueRange asyncDependencies, ValueRange operands) {
  state.addOperands(asyncDependencies);
  state.addOperands(operands);
  if (asyncToken) state.addTypes(asyncToken);
}

/// Adds every type of `resultTypes`.
inline void buildAsyncOp(OperationState &state, TypeRange resultTypes, ValueRange asyncDependencies,
                         ValueRange operands) {
  state.addOperands(asyncDependencies);
  state.addOperands(operands);
  state.addTypes(resultTypes);
}

} // namespace zuvo::gpu::detail

#endif // GPU_MEMORY_ASYNCOPBUILDERS_H
