// Function bodies and runs of whole operations parsed on the shared pool while other threads do
// the same in the same context: every caller gets exactly what a parse without threads gives,
// however the pool's workers interleave the work of the different callers, and while dialects
// load on first use.

#include "StressSupport.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include "StressPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::stress;

namespace {

/// The module parsed from `text` in `context`, printed with locations; "failed" when it does
/// not parse.
std::string parseAndPrint(ZUVOContext &context, const std::string &text) {
  ParserConfig config(&context);
  return printOrFailed(parseSourceString(text, config, "stress"));
}

TEST(ParallelParseStressTest, CallersSharingThePoolReadWhatOneThreadReads) {
  expectEveryCallerGetsWhatOneThreadGets(parseAndPrint, [](ZUVOContext &context, const std::string &text) {
    return [&context, &text](unsigned) { return parseAndPrint(context, text); };
  });
}

/// `text` after enough comment lines that the input is large: its top level is read on a thread
/// of the pool while the others read the runs of operations it sets aside.
std::string afterManyCommentLines(const std::string &text) {
  const std::string line = "// " + std::string(77, '-') + "\n";
  std::string padded;
  while (padded.size() < (size_t(3) << 19)) padded += line;
  return padded + text;
}

// Large inputs, also ones whose parse on the pool gives up half way (an alias defined after runs
// went to the pool, an error in a late run) and starts again in order.
TEST(ParallelParseStressTest, CallersOfLargeInputsReadWhatOneThreadReads) {
  DialectRegistry registry;
  registerAllDialects(registry);
  const std::string kernels = manyKernelModules(40);
  const std::string functions = manyFunctions(60);
  // Functions that look up an alias defined before them, while the top level may define another.
  std::string aliasUsers;
  for (int f = 0; f < 400; ++f)
    aliasUsers += "func.func @u" + std::to_string(f) + "() -> index {\n  %k = arith.constant #early\n  func.return %k : index\n}\n";
  // Functions large enough to be read in place, their bodies set aside, then runs.
  std::string largeFunctions;
  for (int f = 0; f < 6; ++f)
    largeFunctions += "func.func @large" + std::to_string(f) + "(%a: index) -> index {\n  %b = arith.addi %a, %a : index\n" +
                      std::string(70000, ' ') + "\n  func.return %b : index\n}\n";
  largeFunctions += functions;
  const std::vector<std::string> inputs = {
      afterManyCommentLines(kernels),
      afterManyCommentLines(largeFunctions),
      afterManyCommentLines("#early = 7 : index\n" + aliasUsers + "#late = 5 : i32\n" + kernels),
      afterManyCommentLines(functions + "func.func @bad(%a: index) {\n  %x = arith.addi %a : index\n}\n" + kernels),
  };
  for (const std::string &text : inputs) {
    std::string expected;
    {
      ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
      expected = parseAndPrint(context, text);
    }
    expectEveryCallerGets(expected, registry, [&](ZUVOContext &context) {
      return [&context, &text](unsigned) { return parseAndPrint(context, text); };
    });
  }
}

} // namespace
