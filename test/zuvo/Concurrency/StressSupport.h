#ifndef ZUVO_TEST_CONCURRENCY_STRESSSUPPORT_H
#define ZUVO_TEST_CONCURRENCY_STRESSSUPPORT_H

// What the stress tests of work fanned out over one context share: programs large enough for
// the driver's stages to put their pieces on the shared pool, and callers started together.

#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace zuvo::stress {

/// Enough functions for their bodies to go to the pool, each using a few dialects.
inline std::string manyFunctions(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += "func.func @f" + n + "(%a: index, %m: memref<4xf32>) -> index {\n";
    text += "  %0 = arith.addi %a, %a : index\n";
    for (int i = 1; i < 40; ++i)
      text += "  %" + std::to_string(i) + " = arith.muli %" + std::to_string(i - 1) + ", %a : index\n";
    text += "  %v = memref.load %m[%a] : memref<4xf32>\n";
    text += "  %c = math.ctpop %a : index\n";
    text += "  func.return %39 : index\n}\n";
  }
  return text;
}

/// Kernel modules with kernels written in the gpu dialect, and host functions that launch them,
/// in one container module: the kernels' bodies are read on the pool too.
inline std::string manyKernelModules(int count) {
  std::string text = "module attributes {gpu.container_module} {\n";
  for (int k = 0; k < count; ++k) {
    std::string n = std::to_string(k);
    text += "  gpu.module @kernels" + n + " {\n";
    text += "    gpu.func @fill(%buffer: memref<?xf32>, %value: f32) kernel {\n";
    text += "      %c0 = arith.constant 0 : index\n";
    text += "      %n = memref.dim %buffer, %c0 : memref<?xf32>\n";
    text += "      %tid = gpu.thread_id x\n";
    text += "      %inside = arith.cmpi ult, %tid, %n : index\n";
    text += "      cf.cond_br %inside, ^store, ^done\n";
    text += "    ^store:\n";
    text += "      memref.store %value, %buffer[%tid] : memref<?xf32>\n";
    text += "      gpu.barrier\n";
    text += "      cf.br ^done\n";
    text += "    ^done:\n";
    text += "      gpu.return\n";
    text += "    }\n  }\n";
    text += "  func.func @run" + n + "(%buffer: memref<?xf32>, %value: f32) {\n";
    text += "    %c1 = arith.constant 1 : index\n";
    for (int i = 0; i < 20; ++i)
      text += "    %t" + std::to_string(i) + " = gpu.launch_func async @kernels" + n +
              "::@fill blocks in (%c1, %c1, %c1) threads in (%c1, %c1, %c1) args(%buffer : memref<?xf32>, %value : f32)\n";
    text += "    func.return\n  }\n";
  }
  return text + "}\n";
}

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

} // namespace zuvo::stress

#endif // ZUVO_TEST_CONCURRENCY_STRESSSUPPORT_H
