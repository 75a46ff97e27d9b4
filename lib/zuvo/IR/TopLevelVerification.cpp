#include "zuvo/IR/TopLevelVerification.h"

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "wrax/Support/ThreadPool.h"

namespace zuvo {

namespace {
/// Whether the context of `ops` runs with threads and they hold enough to pay for the pool.
bool isWorthThePool(ArrayRef<Operation *> ops) {
  if (ops.size() < 2 || !ops.front()->getContext()->isMultithreadingEnabled()) return false;
  size_t withRegions = 0, nested = 0;
  for (Operation *op : ops) {
    if (!op->getNumRegions()) continue;
    ++withRegions;
    QuietParallelAttempt::countNested(*op, nested);
  }
  return QuietParallelAttempt::isWorthIt(withRegions, nested);
}
} // namespace

bool isVerifiableApart(Operation *op) {
  if (op->getNumOperands() || op->getNumResults() || op->getNumSuccessors()) return false;
  return op->getNumRegions() == 0 || op->hasTrait<OpTrait::IsIsolatedFromAbove>();
}

LogicalResult verifyTopLevelOperations(ArrayRef<Operation *> ops) {
  if (isWorthThePool(ops)) {
    QuietParallelAttempt attempt(ops.front()->getContext());
    attempt.parallelFor(ops.size(), [&](size_t begin, size_t end) -> LogicalResult {
      for (size_t i = begin; i < end; ++i)
        if (failed(verify(ops[i]))) return failure();
      return success();
    });
    if (attempt.succeeded()) return success();
  }
  // In order, which reports what the attempt swallowed; every failing operation is reported,
  // as the verification of their block reports each.
  bool anyFailed = false;
  for (Operation *op : ops) anyFailed |= failed(verify(op));
  return failure(anyFailed);
}

LogicalResult verifyModuleAfterTopLevelOperations(Operation *module) {
  // The operations of the block were verified; what is left is the module's own invariants and
  // its region checks, which see the operations' symbols.
  return verify(module, /*verifyRecursively=*/false);
}

bool canReleaseRegions(Operation *op) {
  if (!op->getNumRegions() || !op->hasTrait<OpTrait::IsIsolatedFromAbove>() || op->hasTrait<OpTrait::SymbolTable>())
    return false;
  // Most operations of a body share a few names: the answer is kept for the last one.
  const void *lastName = nullptr;
  bool lastUsesSymbols = false;
  WalkResult result = op->walk([&](Operation *nested) {
    OperationName name = nested->getName();
    if (name.getAsOpaquePointer() != lastName) {
      lastName = name.getAsOpaquePointer();
      lastUsesSymbols = name.getImpl()->hasSymbolUses() || isa<SymbolUserOpInterface>(nested);
    }
    return lastUsesSymbols ? WalkResult::interrupt() : WalkResult::advance();
  });
  return !result.wasInterrupted();
}

void releaseRegions(ArrayRef<Operation *> ops, bool onlyReleasable) {
  auto release = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      // (The check walks everything inside: it runs beside the release, on the pool.)
      if (onlyReleasable && !canReleaseRegions(ops[i])) continue;
      // An isolated operation's regions use nothing outside them: releasing one touches only
      // what it holds, so that several may be released side by side.
      for (Region &region : ops[i]->getRegions()) region.clear();
    }
  };
  wrax::ThreadPool &pool = wrax::ThreadPool::getShared();
  if (!isWorthThePool(ops) || !pool.getNumWorkers()) {
    release(0, ops.size());
    return;
  }
  pool.parallelForRuns(ops.size(), pool.getNumRuns(ops.size()),
                       [&](size_t, size_t begin, size_t end) { release(begin, end); });
}

} // namespace zuvo
