// Verifying a module a window of top-level operations at a time, releasing the bodies that may be
// released after each window, fails exactly when verifying the whole module fails, whatever the
// window size; and only bodies that nothing else may need are released.

#include "zuvo/IR/TopLevelVerification.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"

#include "ParallelTestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;

namespace {

/// Function @f<index> of a chain of additions, `extra` (lines) before its return.
std::string function(unsigned index, const std::string &extra = "") {
  std::string text = "func.func @f" + std::to_string(index) + "(%a: i32, %b: i32) -> i32 {\n  %0 = arith.addi %a, %b : i32\n";
  for (unsigned i = 1; i < 30; ++i)
    text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %b : i32\n";
  return text + extra + "  func.return %29 : i32\n}\n";
}

/// 60 functions; `extra` goes into function `at`, `tail` after them.
std::string functions(unsigned at = ~0u, const std::string &extra = "", const std::string &tail = "") {
  std::string text;
  for (unsigned i = 0; i < 60; ++i) text += function(i, i == at ? extra : "");
  return text + tail;
}

/// The operations of the module that holds the program's operations: the single explicit one, or
/// the one the parser made around them.
Operation *programModule(ModuleOp module) {
  Block &body = module.getOperation()->getRegion(0).front();
  if (!body.empty() && &body.front() == &body.back() && isa<ModuleOp>(&body.front())) return &body.front();
  return module.getOperation();
}

/// Verifies the module of `parsed` in windows of `window` top-level operations, releasing what
/// may be released after each; nullopt when some operation is not verifiable apart.
std::optional<bool> verifyInWindows(test_parallel::ParsedProgram &parsed, size_t window) {
  ScopedDiagnosticCapture quiet(&parsed.context);
  Operation *module = programModule(parsed.module.get());
  std::vector<Operation *> ops;
  for (Operation &op : module->getRegion(0).front()) ops.push_back(&op);
  for (size_t begin = 0; begin < ops.size(); begin += window) {
    ArrayRef<Operation *> piece(ops.data() + begin, std::min(window, ops.size() - begin));
    for (Operation *op : piece)
      if (!isVerifiableApart(op)) return std::nullopt;
    if (failed(verifyTopLevelOperations(piece))) return false;
    std::vector<Operation *> releasable;
    for (Operation *op : piece)
      if (canReleaseRegions(op)) releasable.push_back(op);
    releaseRegions(releasable);
  }
  return succeeded(verifyModuleAfterTopLevelOperations(module));
}

struct Case {
  const char *label;
  std::string program;
  bool valid;
};

TEST(TopLevelVerificationTest, AgreesWithVerifyingTheWholeModule) {
  const std::string twoFunctions = function(100) + function(101);
  const Case cases[] = {
      {"valid", functions(), true},
      {"a fault in a late function", functions(55, "  func.return\n"), false},
      {"a fault in the first function", functions(0, "  %x = \"arith.addi\"(%a, %b) : (i32, i32) -> i64\n"), false},
      {"duplicate symbols far apart", functions(~0u, "", function(3)), false},
      // The callee's body is released long before the call is checked: its type stays.
      {"a call to an earlier function", functions(50, "  %r = func.call @f2(%a, %b) : (i32, i32) -> i32\n"), true},
      {"a call to a later function", functions(1, "  %r = func.call @f58(%a, %b) : (i32, i32) -> i32\n"), true},
      {"a call of the wrong type", functions(40, "  %r = func.call @f2(%a) : (i32) -> i32\n"), false},
      {"an undefined callee", functions(40, "  %r = func.call @none(%a) : (i32) -> i32\n"), false},
      {"a public declaration", functions(~0u, "", "func.func @decl(i32) -> i32\n"), false},
      {"gpu copies", test_parallel::gpuCopies(12), true},
      {"a launch of a missing kernel",
       test_parallel::gpuCopies(12,
                                [](unsigned copy, std::string &body) {
                                  if (copy != 9) return;
                                  size_t at = body.find("@kernels9::@");
                                  if (at != std::string::npos) body.replace(at, 12, "@kernels9::@missing_");
                                }),
       false},
  };
  for (const Case &c : cases)
    for (auto threading : {ZUVOContext::Threading::DISABLED, ZUVOContext::Threading::ENABLED})
      for (size_t window : {size_t(1), size_t(7), size_t(1000)}) {
        SCOPED_TRACE(std::string(c.label) + ", window " + std::to_string(window) +
                     (threading == ZUVOContext::Threading::ENABLED ? ", threads" : ""));
        test_parallel::ParsedProgram whole(threading, c.program);
        ASSERT_TRUE(whole.module);
        bool wholeVerified;
        {
          ScopedDiagnosticCapture quiet(&whole.context);
          wholeVerified = succeeded(verify(whole.module.get().getOperation()));
        }
        EXPECT_EQ(wholeVerified, c.valid);
        test_parallel::ParsedProgram piecewise(threading, c.program);
        ASSERT_TRUE(piecewise.module);
        EXPECT_EQ(verifyInWindows(piecewise, window), std::optional<bool>(wholeVerified));
      }
}

TEST(TopLevelVerificationTest, ReleasesOnlyWhatNothingElseNeeds) {
  test_parallel::ParsedProgram parsed(
      ZUVOContext::Threading::DISABLED,
      function(0) + function(1, "  %r = func.call @f0(%a, %b) : (i32, i32) -> i32\n") +
          "gpu.module @k {\n  gpu.func @g() kernel {\n    gpu.return\n  }\n}\n\"u.top\"() : () -> ()\n"
          "\"u.value\"() : () -> i32\n");
  ASSERT_TRUE(parsed.module);
  Block &body = parsed.module.get().getOperation()->getRegion(0).front();
  std::vector<Operation *> ops;
  for (Operation &op : body) ops.push_back(&op);
  ASSERT_EQ(ops.size(), 5u);
  const bool apart[] = {true, true, true, true, false};
  // A plain function; one that calls; a symbol table; an operation without regions.
  const bool releasable[] = {true, false, false, false};
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(isVerifiableApart(ops[i]), apart[i]) << i;
    if (i < 4) {
      EXPECT_EQ(canReleaseRegions(ops[i]), releasable[i]) << i;
    }
  }
  releaseRegions({ops[0]});
  EXPECT_TRUE(ops[0]->getRegion(0).empty());
  EXPECT_FALSE(ops[1]->getRegion(0).empty());
  // The call still finds its callee's type.
  ScopedDiagnosticCapture quiet(&parsed.context);
  body.back().erase();
  EXPECT_TRUE(succeeded(verifyModuleAfterTopLevelOperations(parsed.module.get().getOperation())));
}

} // namespace
