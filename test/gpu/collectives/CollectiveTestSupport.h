#ifndef GPU_TEST_COLLECTIVES_COLLECTIVETESTSUPPORT_H
#define GPU_TEST_COLLECTIVES_COLLECTIVETESTSUPPORT_H

// Shared pieces of the collective operation tests: the kernel tests' context and capture, a
// module to build into, and the common types.

#include "../kernel/KernelTestSupport.h"

#include "gpu/collectives/BarrierOps.h"
#include "gpu/collectives/CollectiveOps.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::gpu::collectivetest {

class CollectiveTest : public kerneltest::KernelTest {
protected:
  CollectiveTest() : builder(&context), module(ModuleOp::create(builder.getUnknownLoc())) {
    builder.setInsertionPointToEnd(module->getBody());
    loc = builder.getUnknownLoc();
  }

  /// A value of `type`, defined by an unregistered operation.
  Value value(Type type) {
    OperationState state(loc, "test.value");
    state.addTypes(type);
    return builder.create(state)->getResult(0);
  }
  Type f32() { return builder.getF32Type(); }
  Type i32() { return builder.getI32Type(); }
  Type i1() { return builder.getI1Type(); }
  VectorType vector(ArrayRef<int64_t> shape, Type element) { return VectorType::get(shape, element); }

  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
  Location loc = builder.getUnknownLoc();
};

} // namespace zuvo::gpu::collectivetest

#endif // GPU_TEST_COLLECTIVES_COLLECTIVETESTSUPPORT_H
