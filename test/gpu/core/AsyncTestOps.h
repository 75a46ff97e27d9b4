#ifndef GPU_TEST_CORE_ASYNCTESTOPS_H
#define GPU_TEST_CORE_ASYNCTESTOPS_H

// The "test_async" dialect: asynchronous operations of each dependency and token layout,
// declared in AsyncTestOps.ops.py, on which the async-token model is tested.

#include "gpu/GPUAsyncOpInterface.h"

#include "zuvo/IR/Dialect.h"

#include "test_async/AsyncTestOps.h.inc"

namespace zuvo::gpu::asynctest {

class AsyncTestDialect : public Dialect {
public:
  explicit AsyncTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test_async"; }
};

} // namespace zuvo::gpu::asynctest

#endif // GPU_TEST_CORE_ASYNCTESTOPS_H
