/*
 * Decides by recursion whether an operation may be speculated: one that does not implement
 * ConditionallySpeculatable is refused, and one that defers to its regions passes when every
 * nested operation passes, so empty regions pass.
 */
#include "zuvo/Interfaces/SpeculationInterfaces.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

bool isSpeculatable(Operation *op) {
  auto iface = dyn_cast<ConditionallySpeculatable>(op);
  if (!iface) return false;
  switch (iface.getSpeculatability()) {
  case Speculation::NotSpeculatable:
    return false;
  case Speculation::Speculatable:
    return true;
  case Speculation::RecursivelySpeculatable:
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          if (!isSpeculatable(&nested)) return false;
    return true;
  }
  return false;
}

} // namespace zuvo
