#ifndef ZUVO_TEST_CONCURRENCY_STRESSSUPPORT_H
#define ZUVO_TEST_CONCURRENCY_STRESSSUPPORT_H

// What the stress tests of work fanned out over one context share besides their programs
// (StressPrograms.h): callers started together, and rounds of them in fresh contexts.

#include "StressPrograms.h"

#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace zuvo::stress {

/// Calls `call(c)` for each c in [0, count), each on a thread of its own, all started at once;
/// returns when every call has.
inline void runTogether(unsigned count, const std::function<void(unsigned)> &call) {
  std::latch start(count);
  std::vector<std::thread> callers;
  for (unsigned c = 0; c < count; ++c)
    callers.emplace_back([&, c] {
      start.arrive_and_wait();
      call(c);
    });
  for (std::thread &caller : callers) caller.join();
}

/// Four rounds, each in a fresh context with threads (so that the dialects load while the work
/// runs): `makeCaller(context)` gives what each of four callers started together computes, which
/// must be `expected`, what one thread computes alone.
inline void expectEveryCallerGets(const std::string &expected, const DialectRegistry &registry,
                                  const std::function<std::function<std::string(unsigned)>(ZUVOContext &)> &makeCaller) {
  constexpr unsigned kCallers = 4, kRounds = 4;
  for (unsigned round = 0; round < kRounds; ++round) {
    ZUVOContext context(registry);
    std::function<std::string(unsigned)> caller = makeCaller(context);
    std::vector<std::string> outcomes(kCallers);
    runTogether(kCallers, [&](unsigned c) { outcomes[c] = caller(c); });
    for (const std::string &outcome : outcomes) ASSERT_TRUE(outcome == expected) << "in round " << round;
  }
}

/// For the programs of many functions and of many kernel modules in turn: what
/// `alone(context, program)` gives in a context without threads (which must not be "failed") is
/// what every caller of `makeCaller(context, program)` must get (see expectEveryCallerGets).
inline void expectEveryCallerGetsWhatOneThreadGets(
    const std::function<std::string(ZUVOContext &, const std::string &)> &alone,
    const std::function<std::function<std::string(unsigned)>(ZUVOContext &, const std::string &)> &makeCaller) {
  DialectRegistry registry;
  registerAllDialects(registry);
  for (const std::string &text : {manyFunctions(120), manyKernelModules(60)}) {
    std::string expected;
    {
      ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
      expected = alone(context, text);
    }
    ASSERT_NE(expected, "failed");
    expectEveryCallerGets(expected, registry, [&](ZUVOContext &context) { return makeCaller(context, text); });
  }
}

} // namespace zuvo::stress

#endif // ZUVO_TEST_CONCURRENCY_STRESSSUPPORT_H
