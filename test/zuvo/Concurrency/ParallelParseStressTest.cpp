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

} // namespace
