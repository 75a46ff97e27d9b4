#include "zuvo/Analysis/IntegerRangeAnalysis.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

namespace {
/// True when `value` is a result of `op` or an argument of a block in one of its regions: the
/// values an operation may set ranges for.
bool isOwnedBy(Value value, Operation *op) {
  if (auto result = dyn_cast<OpResult>(value)) return result.getOwner() == op;
  Block *block = cast<BlockArgument>(value).getOwner();
  return block && block->getParentOp() == op;
}
} // namespace

IntegerRangeAnalysis::IntegerRangeAnalysis(Operation *root) {
  // Pre-order: an operation sets its region arguments before the operations that use them.
  root->walk<WalkOrder::PreOrder>([&](Operation *op) { visit(op); });
}

void IntegerRangeAnalysis::visit(Operation *op) {
  auto iface = dyn_cast<InferIntRangeInterface>(op);
  if (!iface) return;
  SmallVector<IntegerValueRange, 4> argRanges;
  argRanges.reserve(op->getNumOperands());
  for (Value operand : op->getOperands()) argRanges.push_back(IntegerValueRange(getRange(operand)));
  iface.inferResultRangesFromOptional(argRanges, [&](Value value, const IntegerValueRange &range) {
    if (!value || range.isUninitialized() || !isOwnedBy(value, op)) return;
    // A value that is not an integer has no range at all (not one of width 0), and a range at
    // another width than the value's would mislead its users: ignore both.
    unsigned width = IntegerValueRange::getBitWidthFor(value.getType());
    if (width == 0 || range.getValue().getBitWidth() != width) return;
    auto [position, inserted] = ranges.try_emplace(value, range.getValue());
    if (inserted) setBy[op].push_back(value);
    // Set twice (say, for two predecessors of a block): it lies in either range.
    else position->second = position->second.rangeUnion(range.getValue());
  });
}

ConstantIntRanges IntegerRangeAnalysis::getRange(Value value) const {
  if (std::optional<ConstantIntRanges> inferred = lookupInferred(value)) return *inferred;
  return IntegerValueRange::getMaxRange(value).getValue();
}

std::optional<ConstantIntRanges> IntegerRangeAnalysis::lookupInferred(Value value) const {
  auto found = ranges.find(value);
  if (found == ranges.end()) return std::nullopt;
  return found->second;
}

IntegerValueRange IntegerRangeAnalysis::getLatticeValue(Value value) const { return IntegerValueRange(lookupInferred(value)); }

ArrayRef<Value> IntegerRangeAnalysis::getValuesSetBy(Operation *op) const {
  auto found = setBy.find(op);
  if (found == setBy.end()) return {};
  return found->second;
}

} // namespace zuvo
