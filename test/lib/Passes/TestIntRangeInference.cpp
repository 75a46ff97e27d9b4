#include "TestPasses.h"

#include "zuvo/Analysis/IntegerRangeAnalysis.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

#include <string>

namespace zuvo::test {

namespace {
/// "result #N", or "region #R argument #K" for an entry-block argument ("region #R block #B
/// argument #K" for an argument of a later block).
void describe(raw_ostream &os, Value value) {
  if (auto result = dyn_cast<OpResult>(value)) {
    os << "result #" << result.getResultNumber();
    return;
  }
  auto argument = cast<BlockArgument>(value);
  Block *block = argument.getOwner();
  Region *region = block->getParent();
  os << "region #" << region->getRegionNumber();
  if (block != &region->front()) {
    unsigned blockNumber = 0;
    for (Block &candidate : *region) {
      if (&candidate == block) break;
      ++blockNumber;
    }
    os << " block #" << blockNumber;
  }
  os << " argument #" << argument.getArgNumber();
}

/// "unsigned [A, B] signed [C, D]", all four in decimal.
void printRange(raw_ostream &os, const ConstantIntRanges &range) {
  os << "unsigned [" << range.umin().toString(10, false) << ", " << range.umax().toString(10, false) << "] signed ["
     << range.smin().toString(10, true) << ", " << range.smax().toString(10, true) << "]";
}

/// Remarks the range of `value` on `op` when the analysis inferred one.
void remarkRange(const IntegerRangeAnalysis &analysis, Operation *op, Value value) {
  std::optional<ConstantIntRanges> range = analysis.lookupInferred(value);
  if (!range || range->getBitWidth() == 0) return;
  std::string text;
  raw_string_ostream os(text);
  describe(os, value);
  os << ": ";
  printRange(os, *range);
  op->emitRemark() << text;
}
} // namespace

LogicalResult runTestIntRangeInference(Operation *root) {
  IntegerRangeAnalysis analysis(root);
  root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    for (Value result : op->getResults()) remarkRange(analysis, op, result);
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments()) remarkRange(analysis, op, argument);
  });
  return success();
}

} // namespace zuvo::test
