#include "zuvo/Tools/PassRegistry.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Transforms/Canonicalizer.h"

namespace zuvo {

namespace {
/// Replaces every location under `root` (operations and block arguments) by the unknown one.
LogicalResult stripDebugInfo(Operation *root) {
  Location unknown = UnknownLoc::get(root->getContext());
  root->walk([&](Operation *op) {
    op->setLoc(unknown);
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments()) arg.setLoc(unknown);
  });
  return success();
}
} // namespace

void registerAllPasses() {
  registerPass({"strip-debuginfo", "replace every location by the unknown location", stripDebugInfo});
  registerPass({"canonicalize", "fold, apply the canonicalization patterns and remove dead code", runCanonicalizerPass});
  // Each library that offers passes adds its registration here.
}

} // namespace zuvo
