#include "zuvo/IR/QuietParallelAttempt.h"

#include "zuvo/IR/Operation.h"

#include "wrax/Support/ThreadPool.h"

#include <algorithm>

namespace zuvo {

namespace {
/// Below this many operations in all, work stays on the calling thread: waking the pool would
/// cost more than it saves.
constexpr size_t kMinOpsForParallelWork = 2048;
} // namespace

QuietParallelAttempt::QuietParallelAttempt(ZUVOContext *context)
    : context(context), capture(context, [this](Diagnostic &diag) { return swallow(diag); }) {}

LogicalResult QuietParallelAttempt::swallow(Diagnostic &) {
  fail();
  return success();
}

void QuietParallelAttempt::parallelFor(size_t count, function_ref<LogicalResult(size_t, size_t)> run) {
  parallelFor(count, wrax::ThreadPool::getShared().getNumRuns(count), run);
}

void QuietParallelAttempt::parallelFor(size_t count, size_t numRuns, function_ref<LogicalResult(size_t, size_t)> run) {
  if (count == 0) return;
  numRuns = std::clamp<size_t>(numRuns, 1, count);
  wrax::ThreadPool::getShared().parallelForRuns(count, numRuns, [&](size_t, size_t begin, size_t end) {
    if (!succeeded()) return;
    // Made and destroyed on the thread it serves; it nests in the caller's on the caller's thread.
    ScopedThreadDiagnosticHandler runCapture(context, [this](Diagnostic &diag) { return swallow(diag); });
    if (failed(run(begin, end))) fail();
  });
}

bool QuietParallelAttempt::isWorthIt(size_t numWithRegions, size_t numNested) {
  return numWithRegions >= 2 && numNested >= kMinOpsForParallelWork && wrax::ThreadPool::getShared().getNumWorkers();
}

void QuietParallelAttempt::countNested(Operation &op, size_t &count) {
  if (count >= kMinOpsForParallelWork) return;
  op.walk([&](Operation *) { return ++count < kMinOpsForParallelWork ? WalkResult::advance() : WalkResult::interrupt(); });
}

} // namespace zuvo
