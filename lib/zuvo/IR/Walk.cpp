#include "zuvo/IR/Walk.h"

#include "zuvo/IR/Region.h"

namespace zuvo {
namespace detail {

// Each walk iterates with the next element fetched before the current one is visited, so that a
// callback may erase the operation (or block) it is given.

WalkResult walkOperations(Operation *op, function_ref<WalkResult(Operation *)> callback, WalkOrder order) {
  if (order == WalkOrder::PreOrder) {
    WalkResult result = callback(op);
    if (result.wasInterrupted()) return result;
    if (result.wasSkipped()) return WalkResult::advance();
  }
  // Most operations hold no regions: their region storage is not looked up.
  if (op->getNumRegions())
    for (Region &region : op->getRegions())
      for (Block &block : early_inc(region.getBlocks()))
        for (Operation &nested : early_inc(block.getOperations()))
          if (walkOperations(&nested, callback, order).wasInterrupted()) return WalkResult::interrupt();
  if (order == WalkOrder::PostOrder) {
    WalkResult result = callback(op);
    return result.wasInterrupted() ? result : WalkResult::advance();
  }
  return WalkResult::advance();
}

WalkResult walkBlocks(Operation *op, function_ref<WalkResult(Block *)> callback, WalkOrder order) {
  for (Region &region : op->getRegions()) {
    for (Block &block : early_inc(region.getBlocks())) {
      if (order == WalkOrder::PreOrder) {
        WalkResult result = callback(&block);
        if (result.wasInterrupted()) return result;
        if (result.wasSkipped()) continue;
      }
      for (Operation &nested : early_inc(block.getOperations()))
        if (walkBlocks(&nested, callback, order).wasInterrupted()) return WalkResult::interrupt();
      if (order == WalkOrder::PostOrder && callback(&block).wasInterrupted()) return WalkResult::interrupt();
    }
  }
  return WalkResult::advance();
}

WalkResult walkRegions(Operation *op, function_ref<WalkResult(Region *)> callback, WalkOrder order) {
  for (Region &region : op->getRegions()) {
    if (order == WalkOrder::PreOrder) {
      WalkResult result = callback(&region);
      if (result.wasInterrupted()) return result;
      if (result.wasSkipped()) continue;
    }
    for (Block &block : region)
      for (Operation &nested : early_inc(block.getOperations()))
        if (walkRegions(&nested, callback, order).wasInterrupted()) return WalkResult::interrupt();
    if (order == WalkOrder::PostOrder && callback(&region).wasInterrupted()) return WalkResult::interrupt();
  }
  return WalkResult::advance();
}

} // namespace detail
} // namespace zuvo
