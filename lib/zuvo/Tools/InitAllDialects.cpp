/*
 * Fills a registry with the dialects the tools can load, then with the value bounds models for
 * arith, memref and gpu operations. The builtin dialect is inserted directly, while the others go
 * through a register function of their own library.
 */
#include "zuvo/Tools/InitAllDialects.h"

#include "gpu/GPUDialect.h"
#include "gpu/ids/ValueBoundsOpInterfaceImpl.h"
#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/Dialect/Math/IR/MathOps.h"
#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"
#include "zuvo/Dialect/Arith/ValueBoundsOpInterfaceImpl.h"
#include "zuvo/Dialect/MemRef/ValueBoundsOpInterfaceImpl.h"
#include "zuvo/Dialect/ControlFlow/IR/ControlFlowOps.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/DialectRegistry.h"

namespace zuvo {

void registerAllDialects(DialectRegistry &registry) {
  // Each dialect library adds its dialect here.
  registry.insert<BuiltinDialect>();
  cf::registerControlFlowDialect(registry);
  func::registerFuncDialect(registry);
  gpu::registerGPUDialect(registry);
  arith::registerArithDialect(registry);
  math::registerMathDialect(registry);
  memref::registerMemRefDialect(registry);
  // External models, attached when their dialects load.
  arith::registerValueBoundsOpInterfaceExternalModels(registry);
  // The three calls differ only in namespace; cf, func and math get a dialect above but no value
  // bounds models here.
  memref::registerValueBoundsOpInterfaceExternalModels(registry);
  gpu::registerValueBoundsOpInterfaceExternalModels(registry);
}

} // namespace zuvo
