/*
 * Answers questions about a value by its two cases: an operation result defers to its owning
 * operation, and anything else is taken as a block argument. getDefiningOp makes that choice, its
 * null standing for the second case, and the location and parent queries build on it. The replace
 * methods and the use query walk the list of uses that starts at the value's impl.
 */
#include "zuvo/IR/Value.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

Location Value::getLoc() const {
  if (Operation *op = getDefiningOp()) return op->getLoc();
  return cast<BlockArgument>(*this).getLoc();
}

void Value::setLoc(Location loc) {
  if (Operation *op = getDefiningOp()) return op->setLoc(loc);
  cast<BlockArgument>(*this).setLoc(loc);
}

Operation *Value::getDefiningOp() const {
  if (auto result = dyn_cast<OpResult>(*this)) return result.getOwner();
  return nullptr;
}

Block *Value::getParentBlock() const {
  if (Operation *op = getDefiningOp()) return op->getBlock();
  return cast<BlockArgument>(*this).getOwner();
}

// Null when the defining operation is in no block.
Region *Value::getParentRegion() const {
  Block *block = getParentBlock();
  return block ? block->getParent() : nullptr;
}

void Value::replaceAllUsesWith(Value newValue) const {
  // Re-pointing a use unlinks it from this value's list, so always take the first one.
  while (OpOperand *use = impl->getFirstUse()) use->set(newValue);
}

void Value::replaceAllUsesExcept(Value newValue, Operation *exceptedUser) const {
  replaceUsesWithIf(newValue, [&](OpOperand &use) { return use.getOwner() != exceptedUser; });
}

void Value::replaceUsesWithIf(Value newValue, function_ref<bool(OpOperand &)> shouldReplace) const {
  for (OpOperand *use = impl->getFirstUse(); use;) {
    // Read before set runs, since set moves the use into newValue's list and its next pointer
    // would then lead there.
    OpOperand *next = use->getNextOperandUsingThisValue();
    if (shouldReplace(*use)) use->set(newValue);
    use = next;
  }
}

bool Value::isUsedOutsideOf(Operation *op) const {
  for (OpOperand &use : getUses())
    if (use.getOwner() != op) return true;
  return false;
}

void Value::print(raw_ostream &os) const {
  if (!impl) {
    os << "<<null value>>";
    return;
  }
  if (auto result = dyn_cast<OpResult>(*this)) {
    os << "<result #" << result.getResultNumber() << " of '" << result.getOwner()->getName() << "'>: ";
  } else {
    os << "<block argument #" << cast<BlockArgument>(*this).getArgNumber() << ">: ";
  }
  getType().print(os);
}

void Value::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

// The index is the operand's distance from the first one in the owner's array, so it holds only
// for operands stored there.
unsigned OpOperand::getOperandNumber() const {
  return unsigned(this - getOwner()->getOpOperands().data());
}

} // namespace zuvo
