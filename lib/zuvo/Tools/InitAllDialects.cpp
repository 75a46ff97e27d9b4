#include "zuvo/Tools/InitAllDialects.h"

#include "zuvo/Dialect/Arith/ValueBoundsOpInterfaceImpl.h"
#include "zuvo/Dialect/MemRef/ValueBoundsOpInterfaceImpl.h"
#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/DialectRegistry.h"

namespace zuvo {

void registerAllDialects(DialectRegistry &registry) {
  // Each dialect library adds its dialect here.
  registry.insert<BuiltinDialect>();
  // External models, attached when their dialects load.
  arith::registerValueBoundsOpInterfaceExternalModels(registry);
  memref::registerValueBoundsOpInterfaceExternalModels(registry);
}

} // namespace zuvo
