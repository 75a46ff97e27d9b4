// Text printed with the isolated operations of the module on the shared pool while other threads
// print the same module, or modules of their own, in the same context: every caller gets exactly
// the text a context without threads prints, however the pool's workers interleave the callers'
// operations.

#include "StressSupport.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zuvo;
using namespace zuvo::stress;

namespace {

/// `op` printed with locations; unless `assumeVerified`, checked by the printer first, which
/// verifies on the pool too. (IR that several threads print at once is not verified by them:
/// verifying keeps caches in the IR.)
std::string print(Operation *op, bool assumeVerified) {
  std::string text;
  raw_string_ostream os(text);
  op->print(os, OpPrintingFlags().enableDebugInfo().assumeVerified(assumeVerified));
  return text;
}

std::string parseAndPrint(ZUVOContext &context, const std::string &text) {
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module = parseSourceString(text, config, "stress");
  if (!module) return "failed";
  return print(module.get().getOperation(), /*assumeVerified=*/false);
}

TEST(ParallelPrintStressTest, CallersSharingThePoolPrintWhatOneThreadPrints) {
  expectEveryCallerGetsWhatOneThreadGets(parseAndPrint, [](ZUVOContext &context, const std::string &text) {
    // Half the callers print one module parsed for them all, the others a module each that
    // they parse.
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    auto shared = std::make_shared<OwningOpRef<ModuleOp>>(parseSourceString(text, config, "stress"));
    return [&context, &text, shared](unsigned c) -> std::string {
      if (c % 2) return parseAndPrint(context, text);
      if (!shared->get()) return "failed";
      return print(shared->get().getOperation(), /*assumeVerified=*/true);
    };
  });
}

} // namespace
