#include "zuvo/IR/RegionNesting.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

#include "wrax/ADT/SmallVector.h"

#include <utility>

namespace zuvo {

unsigned getRegionNestingDepth(Operation *op) {
  if (op->getNumRegions() == 0) return 0;
  unsigned deepest = 0;
  // Operations with regions, with the number of regions around their own regions. Operations
  // without regions add no level, so they never enter the stack: most operations cost one test.
  SmallVector<std::pair<Operation *, unsigned>, 16> stack;
  stack.emplace_back(op, 1u);
  while (!stack.empty()) {
    auto [current, depth] = stack.pop_back_val();
    deepest = std::max(deepest, depth);
    for (Region &region : current->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          if (nested.getNumRegions() != 0) stack.emplace_back(&nested, depth + 1);
  }
  return deepest;
}

} // namespace zuvo
