#ifndef WRAX_SUPPORT_THREADPOOL_H
#define WRAX_SUPPORT_THREADPOOL_H

// A fixed set of worker threads that run the iterations of a loop in parallel. The caller of
// `parallelFor` works on its own loop too and returns when every iteration has finished, so a
// loop never waits for a thread that is busy elsewhere, and several threads may run loops on one
// pool at once.

#include "wrax/ADT/function_ref.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace wrax {

class ThreadPool {
public:
  /// A pool of `numThreads` workers besides the callers (none: every loop runs on its caller).
  explicit ThreadPool(unsigned numThreads);
  /// Waits for the workers to end; no loop may be running.
  ~ThreadPool();
  ThreadPool(const ThreadPool &) = delete;
  ThreadPool &operator=(const ThreadPool &) = delete;

  /// The pool of the process, made on first use with one worker fewer than the hardware has
  /// threads.
  static ThreadPool &getShared();

  /// Calls `body(i)` for every `i` below `count`, in no given order and possibly at once on
  /// several threads, and returns when all calls have returned. A loop started from inside an
  /// iteration runs on its caller alone, so that nested loops need no threads of their own.
  void parallelFor(size_t count, function_ref<void(size_t)> body);

  /// How many contiguous runs to cut `count` iterations into: a few per thread, so that runs of
  /// uneven cost still spread evenly, and never more than `count`.
  size_t getNumRuns(size_t count) const { return std::min(count, (size_t(getNumWorkers()) + 1) * 4); }
  /// Calls `body(run, begin, end)`, as `parallelFor` does, for each of the `numRuns` contiguous
  /// runs [begin, end) that cut [0, count) evenly.
  void parallelForRuns(size_t count, size_t numRuns, function_ref<void(size_t run, size_t begin, size_t end)> body) {
    parallelFor(numRuns, [&](size_t run) { body(run, run * count / numRuns, (run + 1) * count / numRuns); });
  }

  unsigned getNumWorkers() const { return unsigned(workers.size()); }

private:
  struct Loop;
  void runWorker();
  static void runIterations(Loop &loop);

  std::mutex mutex;
  std::condition_variable workAvailable;
  std::condition_variable workerLeft;
  std::deque<Loop *> loops;
  bool stopping = false;
  std::vector<std::thread> workers;
};

} // namespace wrax

#endif // WRAX_SUPPORT_THREADPOOL_H
