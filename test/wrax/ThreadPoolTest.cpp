#include "wrax/Support/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using wrax::ThreadPool;

namespace {

TEST(ThreadPoolTest, EveryIterationRunsOnceBeforeTheLoopReturns) {
  for (unsigned workers : {0u, 1u, 4u}) {
    ThreadPool pool(workers);
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(1000)}) {
      std::vector<std::atomic<int>> hits(count);
      pool.parallelFor(count, [&](size_t i) { hits[i].fetch_add(1); });
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i].load(), 1) << workers << " workers, iteration " << i;
    }
  }
}

TEST(ThreadPoolTest, IterationsRunOnSeveralThreads) {
  ThreadPool pool(3);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> waiting{0};
  // Each of the four iterations waits until all four have started, so that four threads must
  // run them; the waits give up after half a minute (a loaded machine may be slow to wake the
  // workers) rather than hang a broken pool.
  pool.parallelFor(4, [&](size_t) {
    {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    waiting.fetch_add(1);
    for (int spins = 0; waiting.load() < 4 && spins < 30000; ++spins)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(threads.size(), 4u);
}

TEST(ThreadPoolTest, NestedLoopsRunOnTheirCaller) {
  ThreadPool pool(2);
  std::atomic<int> total{0};
  pool.parallelFor(8, [&](size_t) {
    std::thread::id outer = std::this_thread::get_id();
    pool.parallelFor(8, [&](size_t) {
      EXPECT_EQ(std::this_thread::get_id(), outer);
      total.fetch_add(1);
    });
  });
  EXPECT_EQ(total.load(), 64);
}

TEST(ThreadPoolTest, LoopsFromSeveralThreadsShareThePool) {
  ThreadPool pool(2);
  std::vector<std::thread> callers;
  std::atomic<long> total{0};
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) pool.parallelFor(100, [&](size_t i) { total.fetch_add(long(i)); });
    });
  for (std::thread &caller : callers) caller.join();
  EXPECT_EQ(total.load(), 4L * 50 * (99 * 100 / 2));
}

} // namespace
