// Bytecode files read on the shared pool while other threads read them too, in the same
// context: every caller gets exactly what a read without threads gives, diagnostics included,
// however the pool's workers interleave the bodies of the different callers.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include "StressPrograms.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zuvo;
using namespace zuvo::stress;

namespace {

/// The bytecode of `text`, parsed in a context without threads.
std::string bytecodeOf(const DialectRegistry &registry, const std::string &text) {
  ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
  OwningOpRef<ModuleOp> module = parseSourceString(text, ParserConfig(&context), "stress");
  std::string bytes;
  if (!module) return bytes;
  raw_string_ostream os(bytes);
  if (failed(writeBytecodeToFile(module->getOperation(), os))) bytes.clear();
  return bytes;
}

/// What reading `bytes` in `context` gives: the module printed with locations, or "failed".
std::string readAndPrint(ZUVOContext &context, const std::string &bytes) {
  return printOrFailed(readBytecodeFile(bytes, ParserConfig(&context), "stress.zvb"));
}

TEST(ParallelReadStressTest, CallersSharingThePoolReadWhatOneThreadReads) {
  constexpr unsigned kCallers = 4;
  DialectRegistry registry;
  registerAllDialects(registry);
  // The last has an attribute and type table large enough to be read on the pool too.
  for (const std::string &text : {manyFunctions(200), manyKernelModules(120), manyFunctions(1500)}) {
    std::string bytes = bytecodeOf(registry, text);
    ASSERT_FALSE(bytes.empty());
    // Also damaged in a late body: the readers on the pool report into the file's tables at
    // once, and every caller reads the file again in order.
    std::string damaged = bytes;
    damaged[damaged.size() * 9 / 10] = char(0xff);
    for (const std::string *input : {&bytes, &damaged}) {
      std::string expected, expectedErrors;
      {
        ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
        ScopedDiagnosticCapture capture(&context);
        expected = readAndPrint(context, *input);
        for (const std::string &message : capture.getMessages()) expectedErrors += message + "\n";
      }
      ASSERT_EQ(expected == "failed", input == &damaged);
      for (unsigned round = 0; round < 3; ++round) {
        // A fresh context each round, so that the dialects load while the files are read.
        ZUVOContext context(registry);
        std::vector<std::string> outcomes(kCallers);
        std::mutex errorsMutex;
        std::latch start(kCallers);
        std::vector<std::thread> callers;
        for (unsigned c = 0; c < kCallers; ++c)
          callers.emplace_back([&, c] {
            // The diagnostics of this caller's thread alone.
            std::string callerErrors;
            {
              ScopedThreadDiagnosticHandler capture(&context, [&](Diagnostic &diag) {
                callerErrors += diag.str() + "\n";
                return success();
              });
              start.arrive_and_wait();
              outcomes[c] = readAndPrint(context, *input);
            }
            std::lock_guard<std::mutex> lock(errorsMutex);
            EXPECT_EQ(callerErrors, expectedErrors) << "caller " << c << " in round " << round;
          });
        for (std::thread &caller : callers) caller.join();
        for (const std::string &outcome : outcomes) ASSERT_EQ(outcome, expected) << "in round " << round;
      }
    }
  }
}

} // namespace
