// Bytecode written with the function bodies on the shared pool while other threads write the
// same module, or modules of their own, in the same context: every caller gets exactly the bytes
// a context without threads writes, however the pool's workers interleave the callers' bodies.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace zuvo;

namespace {

/// Functions whose bodies go to the pool, with locations in several files and attributes that
/// are numbered on first use, and kernel modules with their host functions.
std::string program() {
  std::string text = "module attributes {gpu.container_module} {\n";
  for (int f = 0; f < 60; ++f) {
    std::string n = std::to_string(f);
    text += "  func.func @f" + n + "(%a: index, %m: memref<4xf32>) -> index {\n";
    text += "    %c = arith.constant " + n + " : index\n";
    text += "    %0 = arith.addi %a, %c : index loc(\"f" + std::to_string(f % 3) + ".zuvo\":" + n + ":1)\n";
    for (int i = 1; i < 40; ++i)
      text += "    %" + std::to_string(i) + " = arith.muli %" + std::to_string(i - 1) + ", %a : index\n";
    text += "    %v = memref.load %m[%a] : memref<4xf32>\n";
    text += "    func.return %39 : index\n  }\n";
    if (f % 4) continue;
    text += "  gpu.module @kernels" + n + " {\n";
    text += "    gpu.func @fill(%buffer: memref<?xf32>, %value: f32) kernel {\n";
    text += "      %tid = gpu.thread_id x\n";
    text += "      memref.store %value, %buffer[%tid] : memref<?xf32>\n";
    text += "      gpu.barrier\n";
    text += "      gpu.return\n    }\n  }\n";
  }
  return text + "}\n";
}

std::string parseAndWrite(ZUVOContext &context, const std::string &text) {
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(text, config, "stress");
  if (!module) return "failed";
  std::string bytes;
  raw_string_ostream os(bytes);
  if (failed(writeBytecodeToFile(module.get().getOperation(), os))) return "failed";
  return bytes;
}

TEST(ParallelBytecodeWriteStressTest, CallersSharingThePoolWriteWhatOneThreadWrites) {
  constexpr unsigned kCallers = 4;
  DialectRegistry registry;
  registerAllDialects(registry);
  const std::string text = program();
  std::string expected;
  {
    ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
    expected = parseAndWrite(context, text);
  }
  ASSERT_NE(expected, "failed");
  for (unsigned round = 0; round < 4; ++round) {
    ZUVOContext context(registry);
    ParserConfig config(&context);
    OwningOpRef<ModuleOp> shared = parseSourceString(text, config, "stress");
    ASSERT_TRUE(shared.get());
    std::vector<std::string> outcomes(kCallers);
    std::latch start(kCallers);
    std::vector<std::thread> callers;
    // Half the callers write the one shared module, the others a module each that they parse.
    for (unsigned c = 0; c < kCallers; ++c)
      callers.emplace_back([&, c] {
        start.arrive_and_wait();
        if (c % 2) {
          outcomes[c] = parseAndWrite(context, text);
          return;
        }
        raw_string_ostream os(outcomes[c]);
        if (failed(writeBytecodeToFile(shared.get().getOperation(), os))) outcomes[c] = "failed";
      });
    for (std::thread &caller : callers) caller.join();
    for (const std::string &outcome : outcomes) ASSERT_TRUE(outcome == expected) << "in round " << round;
  }
}

} // namespace
