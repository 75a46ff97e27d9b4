/*
 * Checks that the values forwarded along control flow edges match, in number and type, what the
 * receiving end declares. One check serves a branch from block to block; the other serves an
 * operation whose regions pass control among themselves and back to it. The region check takes the
 * edges leaving the parent first, then those leaving the terminators inside its regions, and sends
 * both through one helper that asks the operation for the successors of a point and the inputs of
 * each successor. The first mismatch emits an error and ends the check.
 */
#include "zuvo/Interfaces/ControlFlowInterfaces.h"

#include "zuvo/IR/Diagnostics.h"

#include <optional>

namespace zuvo {

//===----------------------------------------------------------------------===//
// Branches between blocks
//===----------------------------------------------------------------------===//

LogicalResult detail::verifyBranchSuccessorOperands(Operation *op, unsigned successorIndex,
                                                    const SuccessorOperands &operands) {
  Block *destination = op->getSuccessor(successorIndex);
  // A null successor passes, as there are no block arguments to compare against.
  if (!destination) return success();
  unsigned argumentCount = destination->getNumArguments();
  // The total is compared here, produced operands included. Once it matches, the loop below can
  // index both the operands and the block arguments up to argumentCount.
  if (operands.size() != argumentCount)
    return op->emitOpError() << "branch has " << operands.size() << " operands for successor #" << successorIndex
                             << ", but target block has " << argumentCount;
  // The interface is looked up only once a pair of types is compared: many branches forward
  // nothing to some of their successors.
  std::optional<BranchOpInterface> branch;
  // Produced operands come first and have no forwarded value to take a type from, so the loop
  // starts after them. With 1 produced operand and 3 block arguments, only indexes 1 and 2 are
  // compared.
  for (unsigned index = operands.getProducedOperandCount(); index < argumentCount; ++index) {
    Type sourceType = operands[index].getType();
    Type argumentType = destination->getArgument(index).getType();
    // The optional tells "not looked up yet" from "looked up and absent": a null interface still
    // fills it, so the cast runs once. Without the interface the two types must be equal.
    if (!branch) branch = dyn_cast<BranchOpInterface>(op);
    bool compatible = *branch ? branch->areTypesCompatible(sourceType, argumentType) : sourceType == argumentType;
    if (!compatible)
      return op->emitOpError() << "type mismatch for bb argument #" << index << " of successor #" << successorIndex
                               << ": " << sourceType << " is passed to " << argumentType;
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Branches between an operation and its regions
//===----------------------------------------------------------------------===//

OperandRange detail::getRegionBranchSuccessorOperands(Operation *terminator, RegionSuccessor successor) {
  if (auto iface = dyn_cast<RegionBranchTerminatorOpInterface>(terminator)) return iface.getSuccessorOperands(successor);
  // An empty slice gives a valid range of no operands for a terminator that does not implement the
  // interface.
  return terminator->getOperands().slice(0, 0);
}

// The answer comes from the parent operation, asked with this terminator as the branch point. If
// there is no parent, or it is not a region branch, nothing is added to `regions`.
void RegionBranchTerminatorOpInterface::getSuccessorRegions(SmallVectorImpl<RegionSuccessor> &regions) {
  Operation *parent = getOperation()->getParentOp();
  if (auto branch = dyn_cast_or_null<RegionBranchOpInterface>(parent))
    branch.getSuccessorRegions(RegionBranchPoint(*this), regions);
}

namespace {
/// Writes the end of an edge: "parent operands"/"parent results" or "Region #N".
void describeSource(InFlightDiagnostic &diag, RegionBranchPoint point) {
  if (point.isParent()) diag << "parent operands";
  else diag << "Region #" << point.getRegionOrNull()->getRegionNumber();
}
void describeSuccessor(InFlightDiagnostic &diag, const RegionSuccessor &successor) {
  if (successor.isParent()) diag << "parent results";
  else diag << "Region #" << successor.getSuccessor()->getRegionNumber();
}

/// Checks the values `sources` flowing from `point` to every successor the operation names for
/// it: counts first, then the compatibility of each pair of types.
LogicalResult verifyEdgesFrom(RegionBranchOpInterface branch, RegionBranchPoint point,
                              function_ref<OperandRange(RegionSuccessor)> getSources) {
  SmallVector<RegionSuccessor, 2> successors;
  branch.getSuccessorRegions(point, successors);
  for (const RegionSuccessor &successor : successors) {
    OperandRange sources = getSources(successor);
    ValueRange inputs = branch.getSuccessorInputs(successor);
    // The counts must agree before the types are read, because the loop below runs over the
    // sources and uses the same index for the inputs.
    if (sources.size() != inputs.size()) {
      InFlightDiagnostic diag = branch->emitOpError() << "region control flow edge from ";
      describeSource(diag, point);
      diag << " to ";
      describeSuccessor(diag, successor);
      diag << ": source has " << sources.size() << " operands, but target successor needs " << inputs.size();
      return diag;
    }
    for (size_t index = 0; index < sources.size(); ++index) {
      Type sourceType = sources[index].getType();
      Type inputType = inputs[index].getType();
      if (branch.areTypesCompatible(sourceType, inputType)) continue;
      InFlightDiagnostic diag = branch->emitOpError() << "along control flow edge from ";
      describeSource(diag, point);
      diag << " to ";
      describeSuccessor(diag, successor);
      diag << ": source type #" << index << " " << sourceType << " should match input type #" << index << " "
           << inputType;
      return diag;
    }
  }
  return success();
}
} // namespace

// Operations that are not region branches pass unchecked. For the others, the operands come from
// the operation itself on entry edges and from the terminator on edges that leave a region.
LogicalResult detail::verifyTypesAlongControlFlowEdges(Operation *op) {
  auto branch = dyn_cast<RegionBranchOpInterface>(op);
  if (!branch) return success();
  if (failed(verifyEdgesFrom(branch, RegionBranchPoint::parent(),
                             [&](RegionSuccessor successor) { return branch.getEntrySuccessorOperands(successor); })))
    return failure();
  for (Region &region : op->getRegions()) {
    // Each block is looked at, not just the last of the region, since control may leave a region
    // from several blocks. The empty test must precede back(), and a block ending in some other
    // operation adds no region edge.
    for (Block &block : region) {
      if (block.empty()) continue;
      auto terminator = dyn_cast<RegionBranchTerminatorOpInterface>(&block.back());
      if (!terminator) continue;
      if (failed(verifyEdgesFrom(branch, RegionBranchPoint(terminator), [&](RegionSuccessor successor) {
            return terminator.getSuccessorOperands(successor);
          })))
        return failure();
    }
  }
  return success();
}

} // namespace zuvo
