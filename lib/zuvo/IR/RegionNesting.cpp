#include "zuvo/IR/RegionNesting.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

#include <utility>
#include <vector>

namespace zuvo {

unsigned getRegionNestingDepth(Operation *op) {
  unsigned deepest = 0;
  // Operations with the number of regions around their own regions.
  std::vector<std::pair<Operation *, unsigned>> stack{{op, 1}};
  while (!stack.empty()) {
    auto [current, depth] = stack.back();
    stack.pop_back();
    if (current->getNumRegions() == 0) continue;
    deepest = std::max(deepest, depth);
    for (Region &region : current->getRegions())
      for (Block &block : region)
        for (Operation &nested : block) stack.emplace_back(&nested, depth + 1);
  }
  return deepest;
}

} // namespace zuvo
