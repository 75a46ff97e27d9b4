#include "TestPasses.h"

#include "zuvo/Analysis/IntegerRangeAnalysis.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

#include <string>

namespace zuvo::test {

namespace {
/// "result #N" or "region #R block #B argument #A".
std::string describe(Value value) {
  std::string text;
  raw_string_ostream os(text);
  if (auto result = dyn_cast<OpResult>(value)) {
    os << "result #" << result.getResultNumber();
    return text;
  }
  auto argument = cast<BlockArgument>(value);
  Block *block = argument.getOwner();
  Region *region = block->getParent();
  unsigned blockNumber = 0;
  for (Block &candidate : *region) {
    if (&candidate == block) break;
    ++blockNumber;
  }
  os << "region #" << region->getRegionNumber() << " block #" << blockNumber << " argument #" << argument.getArgNumber();
  return text;
}
} // namespace

LogicalResult runTestIntRangeInference(Operation *root) {
  IntegerRangeAnalysis analysis(root);
  root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    for (Value value : analysis.getValuesSetBy(op)) {
      std::string range;
      raw_string_ostream os(range);
      analysis.getRange(value).print(os);
      op->emitRemark() << describe(value) << ": " << range;
    }
  });
  return success();
}

} // namespace zuvo::test
