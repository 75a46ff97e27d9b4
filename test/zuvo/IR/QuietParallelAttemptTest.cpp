// Work cut into a given number of runs on the pool: every piece is worked on exactly once, in as
// many runs as asked (at least one, at most one per piece), and a failed run spoils the attempt.

#include "zuvo/IR/QuietParallelAttempt.h"

#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace zuvo;

namespace {

TEST(QuietParallelAttemptTest, RunsAsAskedCoverEveryPieceOnce) {
  struct Case {
    size_t count, numRuns, expectedRuns;
  };
  const Case cases[] = {
      {1, 1, 1},     {7, 0, 1},     {7, 3, 3},      {7, 7, 7},     {7, 50, 7},
      {100, 60, 60}, {100, 99, 99}, {100, 100, 100}, {1000, 150, 150},
  };
  ZUVOContext context;
  for (const Case &c : cases) {
    std::string what = std::to_string(c.count) + " pieces in " + std::to_string(c.numRuns) + " runs";
    std::vector<std::atomic<unsigned>> visits(c.count);
    std::atomic<size_t> runs{0}, emptyRuns{0};
    QuietParallelAttempt attempt(&context);
    attempt.parallelFor(c.count, c.numRuns, [&](size_t begin, size_t end) -> LogicalResult {
      runs.fetch_add(1);
      if (begin >= end) emptyRuns.fetch_add(1);
      for (size_t i = begin; i < end; ++i) visits[i].fetch_add(1);
      return success();
    });
    EXPECT_TRUE(attempt.succeeded()) << what;
    EXPECT_EQ(runs.load(), c.expectedRuns) << what;
    EXPECT_EQ(emptyRuns.load(), 0u) << what;
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(visits[i].load(), 1u) << what << ", piece " << i;
  }
}

TEST(QuietParallelAttemptTest, AFailedRunOfRunsAsAskedSpoilsTheAttempt) {
  ZUVOContext context;
  QuietParallelAttempt attempt(&context);
  attempt.parallelFor(100, 100, [&](size_t begin, size_t) { return failure(begin == 57); });
  EXPECT_FALSE(attempt.succeeded());
}

} // namespace
