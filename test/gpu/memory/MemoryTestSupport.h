#ifndef GPU_TEST_MEMORY_MEMORYTESTSUPPORT_H
#define GPU_TEST_MEMORY_MEMORYTESTSUPPORT_H

// Shared pieces of the memory operation tests: a context with the gpu, func and memref
// dialects, a module to build into, values of any type made by an unregistered operation,
// verification with its diagnostics captured, and the declared memory effects of an operation.

#include "gpu/GPUDialect.h"
#include "gpu/GPUTypes.h"
#include "gpu/memory/MemoryOps.h"

#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo::gpu::memorytest {

class MemoryTest : public ::testing::Test {
protected:
  MemoryTest() {
    context.getOrLoadDialect<GPUDialect>();
    context.getOrLoadDialect<func::FuncDialect>();
    context.getOrLoadDialect<memref::MemRefDialect>();
    context.allowUnregisteredDialects();
    builder.setInsertionPointToEnd(module->getBody());
  }

  /// A value of `type`, the result of a fresh "test.value" operation.
  Value value(Type type) {
    OperationState state(loc(), "test.value");
    state.addTypes(type);
    return builder.create(state)->getResult(0);
  }
  Value token() { return value(tokenType()); }
  Value index() { return value(builder.getIndexType()); }

  Location loc() { return builder.getUnknownLoc(); }
  Type tokenType() { return AsyncTokenType::get(&context); }
  MemRefType memref(ArrayRef<int64_t> shape, Type element = Type()) {
    return MemRefType::get(shape, element ? element : builder.getF32Type());
  }

  /// Verifies `op`; the messages land in `errors`.
  LogicalResult verifyOp(Operation *op) {
    ScopedDiagnosticCapture capture(&context);
    LogicalResult result = verify(op);
    errors.clear();
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) errors.push_back(diag.message);
    return result;
  }
  std::string firstError() const { return errors.empty() ? std::string() : errors.front(); }

  static std::string printed(Operation *op) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os);
    return os.str();
  }

  /// The effects `op` declares through the memory-effect interface.
  static std::vector<MemoryEffects::EffectInstance> effectsOf(Operation *op) {
    SmallVector<MemoryEffects::EffectInstance, 4> effects;
    if (auto iface = dyn_cast<MemoryEffectOpInterface>(op)) iface.getEffects(effects);
    return std::vector<MemoryEffects::EffectInstance>(effects.begin(), effects.end());
  }

  /// Expects `instance` to be an `EffectT` on `on` (null: on no value) at stage 0 on the
  /// default resource, covering the full value exactly when `full`.
  template <typename EffectT>
  static void expectEffect(const MemoryEffects::EffectInstance &instance, Value on, bool full) {
    EXPECT_TRUE(isa<EffectT>(instance.getEffect()));
    EXPECT_EQ(instance.getValue(), on);
    EXPECT_EQ(instance.getStage(), 0);
    EXPECT_EQ(instance.getEffectOnFullRegion(), full);
    EXPECT_EQ(instance.getResource(), SideEffects::DefaultResource::get());
  }

  ZUVOContext context;
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder builder{&context};
  std::vector<std::string> errors;
};

} // namespace zuvo::gpu::memorytest

#endif // GPU_TEST_MEMORY_MEMORYTESTSUPPORT_H
