// Modules verified a window of top-level operations at a time, with the bodies released after
// each window on the shared pool, while other threads do the same in the same context: every
// caller finds what one thread finds alone, and is left with the same operations.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/TopLevelVerification.h"

#include "StressSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::stress;

namespace {

/// Parses `text` in `context`, verifies its module in windows of 16 top-level operations,
/// releasing what may be released after each, and prints what is left ("failed" when it does
/// not parse or verify).
std::string verifyInWindows(ZUVOContext &context, const std::string &text) {
  OwningOpRef<ModuleOp> module = parseSourceString(text, ParserConfig(&context, /*verifyAfterParse=*/false), "stress");
  if (!module) return "failed";
  Operation *root = module->getOperation();
  Block &body = root->getRegion(0).front();
  // The program of kernel modules is a single explicit module: its own block holds them.
  if (&body.front() == &body.back() && isa<ModuleOp>(&body.front())) root = &body.front();
  std::vector<Operation *> ops;
  for (Operation &op : root->getRegion(0).front()) ops.push_back(&op);
  constexpr size_t kWindow = 16;
  for (size_t begin = 0; begin < ops.size(); begin += kWindow) {
    ArrayRef<Operation *> window(ops.data() + begin, std::min(kWindow, ops.size() - begin));
    for (Operation *op : window)
      if (!isVerifiableApart(op)) return "failed";
    if (failed(verifyTopLevelOperations(window))) return "failed";
    std::vector<Operation *> releasable;
    for (Operation *op : window)
      if (canReleaseRegions(op)) releasable.push_back(op);
    releaseRegions(releasable);
  }
  if (failed(verifyModuleAfterTopLevelOperations(root))) return "failed";
  return printOrFailed(std::move(module));
}

TEST(TopLevelVerificationStressTest, CallersSharingThePoolFindWhatOneThreadFinds) {
  expectEveryCallerGetsWhatOneThreadGets(verifyInWindows, [](ZUVOContext &context, const std::string &text) {
    return [&context, text](unsigned) { return verifyInWindows(context, text); };
  });
}

} // namespace
