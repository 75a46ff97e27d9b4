// Function bodies parsed on the shared pool while other threads do the same in the same
// context: every caller gets exactly what a parse without threads gives, however the pool's
// workers interleave the bodies of the different callers, and while dialects load on first use.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace zuvo;

namespace {

/// Enough functions for their bodies to go to the pool, each using a few dialects.
std::string manyFunctions(int count) {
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
std::string manyKernelModules(int count) {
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

/// The module parsed from `text` in `context`, printed with locations; "failed" when it does
/// not parse.
std::string parseAndPrint(ZUVOContext &context, const std::string &text) {
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(text, config, "stress");
  if (!module) return "failed";
  std::string printed;
  raw_string_ostream os(printed);
  module->getOperation()->print(os, OpPrintingFlags().enableDebugInfo());
  return printed;
}

TEST(ParallelParseStressTest, CallersSharingThePoolReadWhatOneThreadReads) {
  constexpr unsigned kCallers = 4;
  DialectRegistry registry;
  registerAllDialects(registry);
  for (const std::string &text : {manyFunctions(120), manyKernelModules(60)}) {
    std::string expected;
    {
      ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
      expected = parseAndPrint(context, text);
    }
    ASSERT_NE(expected, "failed");
    for (unsigned round = 0; round < 4; ++round) {
      // A fresh context each round, so that the dialects load while the bodies are read.
      ZUVOContext context(registry);
      std::vector<std::string> outcomes(kCallers);
      std::latch start(kCallers);
      std::vector<std::thread> callers;
      for (unsigned c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
          start.arrive_and_wait();
          outcomes[c] = parseAndPrint(context, text);
        });
      for (std::thread &caller : callers) caller.join();
      for (const std::string &outcome : outcomes) ASSERT_EQ(outcome, expected) << "in round " << round;
    }
  }
}

} // namespace
