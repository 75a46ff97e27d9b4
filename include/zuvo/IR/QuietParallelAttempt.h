#ifndef ZUVO_IR_QUIETPARALLELATTEMPT_H
#define ZUVO_IR_QUIETPARALLELATTEMPT_H

// Work over independent pieces of IR tried on the shared thread pool without reporting anything:
// every diagnostic of the attempt, on any thread, is swallowed and spoils it. A spoiled attempt
// is thrown away by its caller, who does the work again in order on one thread, so that what is
// reported is exactly what the work in order reports.

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/Support/WRAX.h"

#include <atomic>
#include <cstddef>

namespace zuvo {

class Operation;
class ZUVOContext;

class QuietParallelAttempt {
public:
  /// Starts an attempt; the calling thread's diagnostics are swallowed while it lives.
  explicit QuietParallelAttempt(ZUVOContext *context);
  QuietParallelAttempt(const QuietParallelAttempt &) = delete;
  QuietParallelAttempt &operator=(const QuietParallelAttempt &) = delete;

  /// Calls `run(begin, end)` for contiguous runs of [0, count), a few per thread of the pool so
  /// that uneven pieces still spread evenly, with the diagnostics of every thread swallowed. A
  /// run that fails spoils the attempt; once it is spoiled, the runs not begun are skipped.
  void parallelFor(size_t count, function_ref<LogicalResult(size_t begin, size_t end)> run);
  /// The same in `numRuns` runs (at least one, at most `count`) that cut [0, count) evenly: for
  /// callers that know how large their pieces are.
  void parallelFor(size_t count, size_t numRuns, function_ref<LogicalResult(size_t begin, size_t end)> run);
  /// Spoils the attempt: work done on the calling thread failed.
  void fail() { spoiled.store(true, std::memory_order_relaxed); }
  /// Whether nothing failed and nothing was diagnosed.
  bool succeeded() const { return !spoiled.load(std::memory_order_relaxed); }

  /// Whether a block of operations with `numWithRegions` operations that have regions and
  /// `numNested` operations nested in them is worth a parallel attempt.
  static bool isWorthIt(size_t numWithRegions, size_t numNested);
  /// Adds the operations nested in `op` (itself included) to `count`, stopping at the least
  /// number worth an attempt, so that a large input pays nothing for counting.
  static void countNested(Operation &op, size_t &count);

private:
  LogicalResult swallow(Diagnostic &);

  ZUVOContext *context;
  std::atomic<bool> spoiled{false};
  ScopedThreadDiagnosticHandler capture;
};

} // namespace zuvo

#endif // ZUVO_IR_QUIETPARALLELATTEMPT_H
