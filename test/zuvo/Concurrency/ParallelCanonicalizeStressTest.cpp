// Isolated bodies canonicalized on the shared pool while other threads canonicalize their own
// modules in the same context: every caller gets exactly what canonicalization without threads
// gives, while the constants it makes are uniqued and dialects load on first use.

#include "StressSupport.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"
#include "zuvo/Transforms/Canonicalizer.h"

#include "StressPrograms.h"

#include <gtest/gtest.h>

#include <string>

using namespace zuvo;
using namespace zuvo::stress;

namespace {

/// Functions whose bodies fold: constant arithmetic to new constants (of values that differ
/// from function to function, so that the context makes new attributes), duplicated constants,
/// dead code, and a branch on a constant.
std::string foldingFunctions(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += "func.func @f" + n + "(%a: i32, %b: i32) -> i32 {\n";
    text += "  %k = arith.constant " + n + " : i32\n";
    text += "  %one = arith.constant 1 : i32\n";
    text += "  %again = arith.constant 1 : i32\n";
    text += "  %0 = arith.addi %k, %one : i32\n";
    for (int i = 1; i < 30; ++i)
      text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %again : i32\n";
    text += "  %dead = arith.muli %a, %b : i32\n";
    text += "  %sum = arith.addi %a, %29 : i32\n";
    text += "  %true = arith.constant true\n";
    text += "  cf.cond_br %true, ^yes, ^no\n";
    text += "^yes:\n  func.return %sum : i32\n";
    text += "^no:\n  func.return %b : i32\n}\n";
  }
  return text;
}

/// More functions than a module's operations that are looked at on one thread: each folds a
/// constant addition and drops a dead one.
std::string tinyFunctions(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    text += "func.func @t" + std::to_string(f) + "(%a: i32) -> i32 {\n";
    text += "  %one = arith.constant 1 : i32\n  %two = arith.addi %one, %one : i32\n";
    text += "  %dead = arith.addi %a, %two : i32\n  func.return %two : i32\n}\n";
  }
  return text;
}

/// The module parsed from `text` in `context`, canonicalized and printed with locations.
std::string canonicalizeAndPrint(ZUVOContext &context, const std::string &text) {
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(text, config, "stress");
  if (module && failed(canonicalize(module->getOperation()))) return "did not converge";
  return printOrFailed(std::move(module));
}

TEST(ParallelCanonicalizeStressTest, CallersSharingThePoolGetWhatOneThreadGets) {
  DialectRegistry registry;
  registerAllDialects(registry);
  for (const std::string &text : {foldingFunctions(150), manyKernelModules(60), manyFunctions(120), tinyFunctions(1500)}) {
    std::string expected;
    {
      ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
      expected = canonicalizeAndPrint(context, text);
    }
    ASSERT_NE(expected, "failed");
    ASSERT_NE(expected, "did not converge");
    expectEveryCallerGets(expected, registry, [&](ZUVOContext &context) {
      return [&](unsigned) { return canonicalizeAndPrint(context, text); };
    });
  }
}

} // namespace
