#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>

namespace wrax {

namespace {
/// Whether the calling thread is running an iteration of a loop (nested loops run inline).
thread_local bool insideIteration = false;

struct IterationScope {
  bool outer = insideIteration;
  IterationScope() { insideIteration = true; }
  ~IterationScope() { insideIteration = outer; }
};
} // namespace

/// One running loop. Its iterations are taken by counting up `next`; `active` counts the workers
/// that joined it and have not left, so that the caller knows when none touches it any more.
struct ThreadPool::Loop {
  function_ref<void(size_t)> body;
  size_t count;
  std::atomic<size_t> next{0};
  unsigned active = 0; // guarded by the pool's mutex
};

ThreadPool::ThreadPool(unsigned numThreads) {
  workers.reserve(numThreads);
  for (unsigned i = 0; i < numThreads; ++i) workers.emplace_back([this] { runWorker(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  workAvailable.notify_all();
  for (std::thread &worker : workers) worker.join();
}

ThreadPool &ThreadPool::getShared() {
  static ThreadPool pool(std::max(1u, std::thread::hardware_concurrency()) - 1);
  return pool;
}

void ThreadPool::runIterations(Loop &loop) {
  IterationScope scope;
  for (size_t i = loop.next.fetch_add(1, std::memory_order_relaxed); i < loop.count;
       i = loop.next.fetch_add(1, std::memory_order_relaxed))
    loop.body(i);
}

void ThreadPool::parallelFor(size_t count, function_ref<void(size_t)> body) {
  if (count == 0) return;
  if (count == 1 || workers.empty() || insideIteration) {
    IterationScope scope;
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  Loop loop;
  loop.body = body;
  loop.count = count;
  {
    std::lock_guard lock(mutex);
    loops.push_back(&loop);
  }
  workAvailable.notify_all();
  runIterations(loop);
  // Every iteration is taken; once no worker can join and those that joined have left, every
  // iteration has returned.
  std::unique_lock lock(mutex);
  if (auto it = std::find(loops.begin(), loops.end(), &loop); it != loops.end()) loops.erase(it);
  workerLeft.wait(lock, [&] { return loop.active == 0; });
}

void ThreadPool::runWorker() {
  std::unique_lock lock(mutex);
  while (true) {
    workAvailable.wait(lock, [&] { return stopping || !loops.empty(); });
    if (stopping) return;
    Loop *loop = loops.front();
    ++loop->active;
    lock.unlock();
    runIterations(*loop);
    lock.lock();
    // The loop has no iteration left to take: later workers need not look at it.
    if (auto it = std::find(loops.begin(), loops.end(), loop); it != loops.end()) loops.erase(it);
    if (--loop->active == 0) workerLeft.notify_all();
  }
}

} // namespace wrax
