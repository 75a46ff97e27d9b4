// The test behind the `uniform` fold of both reductions.

#include "gpu/collectives/CollectiveChecks.h"

#include "gpu/kernel/LaunchOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

namespace zuvo::gpu {

bool isInLaunchBodyEntryBlock(Operation *op) {
  Block *block = op->getBlock();
  if (!block) return false;
  Operation *owner = block->getParentOp();
  if (!owner || !isa<LaunchOp>(owner) || owner->getNumRegions() == 0) return false;
  Region &body = owner->getRegion(0);
  return !body.empty() && &body.front() == block;
}

} // namespace zuvo::gpu
