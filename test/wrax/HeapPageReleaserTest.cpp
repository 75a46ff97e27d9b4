#include "wrax/Support/HeapPageReleaser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace {

/// Blocks of a few sizes, each filled with a pattern of its own, freed and made again in turns:
/// what the heaps hand out while their free pages go back must keep what was written to it.
bool churnAndCheck(unsigned seed, int rounds) {
  bool intact = true;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    for (size_t i = 0; i < 256; ++i) {
      size_t size = 16 + (i * 37 + seed) % 8192;
      auto block = std::make_unique<unsigned char[]>(size);
      for (size_t b = 0; b < size; b += 61) block[b] = static_cast<unsigned char>(b + i + seed);
      blocks.push_back(std::move(block));
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      size_t size = 16 + (i * 37 + seed) % 8192;
      for (size_t b = 0; b < size; b += 61)
        intact = intact && blocks[i][b] == static_cast<unsigned char>(b + i + seed);
    }
  }
  return intact;
}

TEST(HeapPageReleaserTest, ReleasesWhileOtherThreadsAllocateAndFree) {
  std::atomic<bool> allIntact{true};
  {
    wrax::HeapPageReleaser releaser;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < 4; ++t)
      workers.emplace_back([&, t] {
        if (!churnAndCheck(t, 40)) allIntact = false;
      });
    for (int i = 0; i < 20; ++i) {
      releaser.request();
      if (!churnAndCheck(100 + unsigned(i), 1)) allIntact = false;
    }
    for (std::thread &worker : workers) worker.join();
    releaser.wait();
    // The releaser ends with a request still under way.
    releaser.request();
  }
  EXPECT_TRUE(allIntact);
}

TEST(HeapPageReleaserTest, WaitAndEndWithoutAnyRequest) {
  wrax::HeapPageReleaser releaser;
  releaser.wait();
}

} // namespace
