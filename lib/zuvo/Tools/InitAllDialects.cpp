#include "zuvo/Tools/InitAllDialects.h"

#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/DialectRegistry.h"

namespace zuvo {

void registerAllDialects(DialectRegistry &registry) {
  // Each dialect library adds its dialect here.
  registry.insert<BuiltinDialect>();
}

} // namespace zuvo
