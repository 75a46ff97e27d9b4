// Function bodies, and runs of whole operations of the top level and of large modules, parsed
// apart from the top level, on several threads: whatever the input, a context with threads reads
// exactly what one without threads reads, and reports exactly the same diagnostics in the same
// order.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/RegionNesting.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zuvo::test {
namespace {

/// What one parse produced: the module printed in the generic form with locations, or the
/// diagnostics, each as `location: message`.
struct ParseOutcome {
  bool parsed = false;
  std::string printed;
  std::vector<std::string> diagnostics;
};

ParseOutcome parseWith(ZUVOContext::Threading threading, const std::string &text) {
  ZUVOContext context(threading);
  context.loadDialect<func::FuncDialect>();
  context.loadDialect<arith::ArithDialect>();
  context.allowUnregisteredDialects();
  ScopedDiagnosticCapture capture(&context);
  ParseOutcome outcome;
  {
    OwningOpRef<ModuleOp> module = parseSourceString(text, ParserConfig(&context, /*verifyAfterParse=*/false), "in.zuvo");
    if (module) {
      outcome.parsed = true;
      raw_string_ostream os(outcome.printed);
      module->getOperation()->print(os, OpPrintingFlags().printGenericOpForm().enableDebugInfo());
    }
  }
  for (const CapturedDiagnostic &diag : capture.getDiagnostics())
    outcome.diagnostics.push_back(diag.getLocationText() + ": " + diag.message);
  return outcome;
}

/// `count` functions of a chain of additions each, large enough in all for the bodies to be
/// read on the pool; `bodyText(i)` is added to the body of function `i` before its return, and
/// `between(i)` is written before function `i`.
std::string manyFunctions(int count, const std::function<std::string(int)> &bodyText,
                          const std::function<std::string(int)> &between = nullptr) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    if (between) text += between(f);
    text += "func.func @f" + std::to_string(f) + "(%a: i32, %b: i32) -> i32 {\n";
    text += "  %0 = arith.addi %a, %b : i32\n";
    for (int i = 1; i < 30; ++i)
      text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %b : i32\n";
    text += bodyText(f);
    text += "  func.return %29 : i32\n}\n";
  }
  return text;
}

/// `depth` levels of regions of unregistered operations, one inside the other.
std::string nestedRegions(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "  \"test.r\"() ({\n";
  for (int i = 0; i < depth; ++i) text += "  }) : () -> ()\n";
  return text;
}

/// What `manyFunctions` writes, with regions nested `depth` levels deep in the body of function
/// 150, which is made large enough to be read in place (with its body set aside) when `large`.
std::string functionsWithDeepRegions(int depth, bool large) {
  return manyFunctions(200, [=](int f) {
    if (f != 150) return std::string();
    return nestedRegions(depth) + (large ? std::string(70000, ' ') + "\n" : std::string());
  });
}

struct Case {
  const char *name;
  std::string text;
  bool parses;
};

std::string none(int) { return ""; }

std::vector<Case> cases() {
  return {
      {"PlainFunctions", manyFunctions(200, none), true},
      {"UndefinedValueInOneBody",
       manyFunctions(200, [](int f) { return f == 150 ? "  %x = arith.addi %nope, %b : i32\n" : ""; }), false},
      {"ErrorsInTwoBodies",
       manyFunctions(200, [](int f) { return f == 40 || f == 160 ? "  %x = arith.addi %a : i32\n" : ""; }), false},
      {"ErrorInABodyAndLaterAtTheTopLevel",
       manyFunctions(200, [](int f) { return f == 20 ? "  \"test.op\"(%zz) : (i32) -> ()\n" : ""; }) + "garbage\n",
       false},
      {"ErrorAtTheTopLevelOnly", manyFunctions(200, none) + "func.func @g( {\n}\n", false},
      {"BracesInStringsAndComments",
       manyFunctions(200,
                     [](int f) {
                       return f % 7 ? std::string("  // } a brace { in a comment }}\n")
                                    : std::string("  \"test.op\"() {s = \"}{\\\"}\\\\\"} : () -> ()\n");
                     }),
       true},
      {"AliasDefinedBeforeTheBodies",
       "#m = {k = 1 : i32}\n" + manyFunctions(200, [](int) { return "  \"test.op\"() {m = #m} : () -> ()\n"; }), true},
      {"AliasUsedBeforeItsDefinition",
       manyFunctions(200, [](int f) { return f == 10 ? "  \"test.op\"() {m = #late} : () -> ()\n" : ""; },
                     [](int f) { return f == 100 ? "#late = 5 : i32\n" : ""; }),
       false},
      {"AliasDefinedBetweenBodies",
       manyFunctions(200, [](int f) { return f == 150 ? "  \"test.op\"() {m = #mid} : () -> ()\n" : ""; },
                     [](int f) { return f == 100 ? "#mid = 5 : i32\n" : ""; }),
       true},
      // The pieces read one after another on a thread share what they met of the operations
      // (enough functions that a thread reads several pieces): the quoted and the bare spelling
      // of one operation stay apart, and a name no piece could resolve is still reported where
      // it stands.
      {"GenericAndCustomFormsOfOneOperation",
       manyFunctions(800,
                     [](int f) {
                       return f % 2 ? "  %g = \"arith.addi\"(%a, %b) : (i32, i32) -> i32\n"
                                    : "  %g = arith.addi %a, %b : i32\n  \"test.op\"(%g) : (i32) -> ()\n";
                     }),
       true},
      {"UnknownCustomOperationAfterKnownOnes",
       manyFunctions(800, [](int f) { return f == 700 ? "  arith.nope %a : i32\n" : ""; }), false},
      {"DuplicateArgumentNames",
       manyFunctions(100, none) + "func.func @dup(%a: i32, %a: i32) {\n  func.return\n}\n" + manyFunctions(100, none),
       false},
      {"GenericFunctionsWithLabelledEntryBlocks",
       [] {
         std::string text;
         for (int f = 0; f < 1000; ++f)
           text += "\"func.func\"() <{function_type = (i32) -> i32, sym_name = \"g" + std::to_string(f) +
                   "\"}> ({\n^bb0(%x: i32):\n  %y = \"arith.addi\"(%x, %x) : (i32, i32) -> i32\n  \"func.return\"(%y) : (i32) -> ()\n}) : () -> ()\n";
         return text;
       }(),
       true},
      {"BlocksAndForwardReferences",
       manyFunctions(200,
                     [](int) {
                       return "  \"test.br\"(%later)[^next] : (i32) -> ()\n^next:\n  %later = \"test.def\"() : () -> i32\n";
                     }),
       true},
      {"BodyNeverClosed", manyFunctions(200, none) + "func.func @open(%a: i32) {\n  %x = arith.addi %a, %a : i32\n",
       false},
      {"FunctionsInALargeModule", "module @outer {\n" + manyFunctions(200, none) + "}\n", true},
      {"ModulesSmallAndLargeBetweenFunctions",
       manyFunctions(60, none) + "module @small {\n  func.func private @decl(i32) -> i32\n}\n" + manyFunctions(60, none) +
           "module @large {\n" + manyFunctions(80, none, [](int f) {
             return f == 40 ? "module @inner {\n" + manyFunctions(90, none) + "}\n" : std::string();
           }) +
           "}\n" + manyFunctions(60, none) + "module @last {\n}\n",
       true},
      {"DeclarationsCommentsAndContinuedHeaders",
       manyFunctions(200, none, [](int f) {
         if (f % 3 == 0) return std::string("// between functions\n\n");
         if (f % 3 == 1) return "func.func private @d" + std::to_string(f) + "(i32) -> i32\n";
         return "func.func @c" + std::to_string(f) + "(%x: i32)\n    -> i32 {\n  func.return %x : i32\n}\n";
       }),
       true},
      {"TrailingLocationsAndGenericOperations",
       manyFunctions(200, none, [](int f) {
         return "\"test.top\"() ({\n  \"test.inner\"() : () -> ()\n}) {n = " + std::to_string(f) +
                "} : () -> () loc(\"here\":" + std::to_string(f) + ":1)\n";
       }),
       true},
      {"ContinuationAtTheSameIndentation",
       manyFunctions(100, none) + "func.func @h(%a: i32)\nattributes {x} {\n  func.return\n}\n" + manyFunctions(100, none),
       true},
      {"OneLineModule", [] {
         std::string text = "module {";
         for (int f = 0; f < 3000; ++f) text += " func.func @o" + std::to_string(f) + "() { func.return }";
         return text + " }\n";
       }(),
       true},
      {"OneLineTopLevel", [] {
         std::string text;
         for (int f = 0; f < 3000; ++f) text += "func.func @o" + std::to_string(f) + "() { func.return } ";
         return text + "\n";
       }(),
       true},
      {"LargeFunctionsAmongSmallOnes",
       manyFunctions(100, [](int f) { return f % 25 == 3 ? std::string(70000, ' ') + "\n" : std::string(); }), true},
      // The body of a large top-level function may be read as soon as the function is made,
      // while the top level goes on: an error in it, or in the top level after it, is reported
      // as in order.
      {"ErrorInALargeFunctionBeforeOthers",
       manyFunctions(60, [](int f) {
         return f % 20 == 3 ? std::string(70000, ' ') + (f == 23 ? "\n  %x = arith.addi %a : i32\n" : "\n")
                            : std::string();
       }),
       false},
      {"ErrorAtTheTopLevelAfterLargeFunctions",
       manyFunctions(60, [](int f) { return f % 20 == 3 ? std::string(70000, ' ') + "\n" : std::string(); }) +
           "func.func @g( {\n}\n",
       false},
      {"ValueDefinedAtTheTopLevelAndUsedLater",
       "%c = \"test.def\"() : () -> i32\n" + manyFunctions(200, none) + "\"test.use\"(%c) : (i32) -> ()\n", true},
      {"ValueUsedAtTheTopLevelBeforeItsDefinition",
       manyFunctions(100, none) + "\"test.use\"(%c) : (i32) -> ()\n" + manyFunctions(100, none) +
           "%c = \"test.def\"() : () -> i32\n",
       true},
      {"ValueRedefinedAtTheTopLevel",
       manyFunctions(100, none) + "%c = \"test.def\"() : () -> i32\n" + manyFunctions(100, none) +
           "%c = \"test.def\"() : () -> i32\n",
       false},
      {"ValueOfTheModuleUsedInANestedRegion",
       "module {\n%c = \"test.def\"() : () -> i32\n" + manyFunctions(200, none) +
           "\"test.region\"() ({\n  \"test.use\"(%c) : (i32) -> ()\n}) : () -> ()\n}\n",
       true},
      {"RegionArgumentNamedAsAValueOfTheTopLevel",
       "%i = \"test.def\"() : () -> i32\n" + manyFunctions(200, none) +
           "\"test.region\"() ({\n^bb0(%i: i32):\n  \"test.use\"(%i) : (i32) -> ()\n}) : () -> ()\n",
       false},
      {"RegionArgumentNamedAsALaterValueOfTheTopLevel",
       manyFunctions(100, none) +
           "\"test.region\"() ({\n^bb0(%i: i32):\n  \"test.use\"(%i) : (i32) -> ()\n}) : () -> ()\n" +
           manyFunctions(100, none) + "%i = \"test.def\"() : () -> i32\n",
       true},
      {"UndefinedValueAtTheTopLevel", manyFunctions(200, none) + "\"test.use\"(%nope) : (i32) -> ()\n", false},
      {"ErrorInAModuleAndLaterAtTheTopLevel",
       "module {\n" + manyFunctions(200, [](int f) { return f == 120 ? "  %x = arith.addi %a : i32\n" : ""; }) +
           "}\nfunc.func @g( {\n}\n",
       false},
      {"LinesCountedOverBodiesAndAttributes",
       manyFunctions(200, none, [](int f) {
         return "func.func @l" + std::to_string(f) + "(%x: i32) -> i32 attributes {n = \"}{\",\n    m = 1 : i32} {\n" +
                std::string(size_t(f % 70), ' ') + "\"test.region\"() ({\n" + std::string(size_t(f % 90) + 2, ' ') +
                "// } a comment {\n\n" + std::string(40, ' ') + "\"test.op\"() {s = \"{\\\"\"} : () -> ()\n  }) : () -> ()\n" +
                "  func.return %x : i32\n}  // after the body {\n";
       }) + "\"test.use\"() : () -> ()\n",
       true},
      {"ErrorLocatedAfterManyBodies", manyFunctions(200, none, [](int f) {
         return "func.func @l" + std::to_string(f) + "() attributes {m = 1 : i32} {\n" + std::string(size_t(f % 50), ' ') +
                "func.return\n\n}\n";
       }) + "\n  \"test.use\"(%nope) : (i32) -> ()\n",
       false},
      // A function's region is the first level, the module around everything one more.
      {"RegionsAtTheLimitInAFunction", functionsWithDeepRegions(kMaxRegionNestingDepth - 2, false), true},
      {"RegionsTooDeepForTheModuleInAFunction", functionsWithDeepRegions(kMaxRegionNestingDepth - 1, false), false},
      {"RegionsAtTheLimitInALargeFunction", functionsWithDeepRegions(kMaxRegionNestingDepth - 2, true), true},
      {"RegionsTooDeepForTheModuleInALargeFunction", functionsWithDeepRegions(kMaxRegionNestingDepth - 1, true),
       false},
      // A large module is read in place, its operations set aside in runs; a large function in it
      // is read in place too, and its body set aside while the module is still being read.
      {"LargeFunctionInALargeModule",
       "module {\n" + manyFunctions(150, [](int f) { return f == 70 ? std::string(70000, ' ') + "\n" : ""; }) +
           "}\n" + manyFunctions(20, none),
       true},
      {"ErrorInALargeFunctionInALargeModule",
       "module {\n" +
           manyFunctions(150, [](int f) {
             return f == 70 ? std::string(70000, ' ') + "\n  %x = arith.addi %a : i32\n" : "";
           }) +
           "}\n" + manyFunctions(20, none),
       false},
      // The pieces read one after another on a thread (few enough functions that one thread
      // reads them all) reuse the scope objects and what was read of types and numbers: nothing
      // a piece named is known to the next, and every type and number reads as in place.
      {"ValueOfAPieceUsedInTheNext",
       manyFunctions(20, [](int f) { return f % 2 ? "  %y = arith.addi %kept, %b : i32\n" : "  %kept = arith.addi %a, %b : i32\n"; }),
       false},
      {"ForwardReferenceOfAPieceDefinedInTheNext",
       manyFunctions(20, [](int f) {
         if (f == 8) return "  \"test.use\"(%late) : (i32) -> ()\n";
         return f == 9 ? "  %late = arith.addi %a, %b : i32\n" : "";
       }),
       false},
      {"BlockOfAPieceBranchedToInTheNext",
       manyFunctions(20, [](int f) {
         if (f % 2) return "  \"test.br\"()[^kept] : () -> ()\n^other:\n";
         return "  \"test.br\"()[^kept] : () -> ()\n^kept:\n";
       }),
       false},
      {"ValueOfANestedRegionOfAPieceUsedInTheNext",
       manyFunctions(20, [](int f) {
         if (f != 11) return nestedRegions(3) + "  \"test.r\"() ({\n  %deep = \"test.def\"() : () -> i32\n  }) : () -> ()\n";
         return std::string("  \"test.use\"(%deep) : (i32) -> ()\n");
       }),
       false},
      {"SameNamesAtOtherDepthsInEveryPiece",
       manyFunctions(20, [](int f) {
         std::string text;
         for (int level = 0; level < f % 5; ++level) text += "  \"test.r\"() ({\n";
         text += "  %n = \"test.def\"() : () -> i32\n  \"test.br\"(%n)[^b] : (i32) -> ()\n^b:\n  \"test.use\"(%n) : (i32) -> ()\n";
         for (int level = 0; level < f % 5; ++level) text += "  }) : () -> ()\n";
         return text;
       }),
       true},
      {"TypesAndNumbersRepeatedAcrossPieces",
       manyFunctions(20, [](int f) {
         std::string type = f % 3 ? "memref<4x?xf32>" : "memref<4x?xi7>";
         return "  %m = \"test.def\"() {v = " + std::to_string(f % 2) + " : i" + std::to_string(7 + f % 2) +
                ", w = -1 : i8, f = 2.5 : f32, t = " + type + "} : () -> " + type +
                "\n  \"test.use\"(%m) : (" + type + ") -> ()\n  %i = \"test.def\"() : () -> i7\n" +
                "  \"test.call\"(%a) {g = (i32) -> i7} : (i32) -> ()\n";
       }),
       true},
      {"EmptyBodies", [] {
         std::string text;
         for (int f = 0; f < 300; ++f) text += "func.func @e" + std::to_string(f) + "() {\n  // nothing\n}\n";
         return text + manyFunctions(100, none);
       }(),
       false},
  };
}

/// `text` after enough comment lines that the input is large: its top level is then read on a
/// thread of the pool while the others read the runs of operations it sets aside.
std::string afterManyCommentLines(const std::string &text) {
  const std::string line = "// " + std::string(77, '-') + "\n";
  std::string padded;
  while (padded.size() < (size_t(3) << 19)) padded += line;
  return padded + text;
}

/// Every case of `cases`, made large by afterManyCommentLines.
std::vector<Case> largeCases() {
  std::vector<Case> all = cases();
  for (Case &c : all) c.text = afterManyCommentLines(c.text);
  return all;
}

class ParallelParseTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParallelParseTest, ThreadsReadWhatOneThreadReads) {
  const Case &c = GetParam();
  ParseOutcome serial = parseWith(ZUVOContext::Threading::DISABLED, c.text);
  ParseOutcome threaded = parseWith(ZUVOContext::Threading::ENABLED, c.text);
  ASSERT_EQ(serial.parsed, c.parses) << (serial.diagnostics.empty() ? "" : serial.diagnostics.front());
  EXPECT_EQ(threaded.parsed, serial.parsed);
  EXPECT_EQ(threaded.diagnostics, serial.diagnostics);
  EXPECT_EQ(threaded.printed, serial.printed);
  if (!c.parses) {
    EXPECT_FALSE(serial.diagnostics.empty());
  }
}

// The functions a parse makes share memory with one another (see the parser's top-level arena),
// yet each is erased, moved and destroyed on its own, in any order and on any thread.
TEST(ParsedOperationsTest, FunctionsAreErasedMovedAndDestroyedOneByOne) {
  for (ZUVOContext::Threading threading : {ZUVOContext::Threading::DISABLED, ZUVOContext::Threading::ENABLED}) {
    ZUVOContext context(threading);
    context.loadDialect<func::FuncDialect>();
    context.loadDialect<arith::ArithDialect>();
    std::string text = "module {\n" + manyFunctions(400, none) + "}\n";
    OwningOpRef<ModuleOp> first = parseSourceString(text, ParserConfig(&context), "in.zuvo");
    std::string others = manyFunctions(400, none);
    for (size_t at = others.find("@f"); at != std::string::npos; at = others.find("@f", at)) others[at + 1] = 'g';
    OwningOpRef<ModuleOp> second = parseSourceString(others, ParserConfig(&context), "in.zuvo");
    ASSERT_TRUE(first && second);
    // The first text's functions are one level down, in a module of their own.
    Block *from = &first->getOperation()->getRegion(0).front();
    if (from->front().getName().getStringRef() == "builtin.module") from = &from->front().getRegion(0).front();
    Block &to = second->getOperation()->getRegion(0).front();
    std::vector<Operation *> functions;
    for (Operation &op : *from) functions.push_back(&op);
    ASSERT_EQ(functions.size(), 400u);
    for (size_t i = 0; i < functions.size(); ++i) {
      if (i % 3 == 0) functions[i]->erase();
      else if (i % 5 == 0) functions[i]->moveBefore(&to, to.begin());
    }
    // The module that made the moved functions goes first, on another thread.
    std::thread([module = std::move(first)]() mutable { module = nullptr; }).join();
    EXPECT_EQ(to.getOperations().size(), 400u + 53u);
    std::string printed;
    raw_string_ostream os(printed);
    second->getOperation()->print(os);
    EXPECT_NE(printed.find("func.func @f5("), std::string::npos);
    EXPECT_NE(printed.find("func.func @f10("), std::string::npos);
    EXPECT_EQ(printed.find("func.func @f3("), std::string::npos);
    EXPECT_EQ(printed.find("func.func @f15("), std::string::npos);
    EXPECT_NE(printed.find("func.func @g399("), std::string::npos);
  }
}

std::string caseName(const ::testing::TestParamInfo<Case> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Inputs, ParallelParseTest, ::testing::ValuesIn(cases()), caseName);
INSTANTIATE_TEST_SUITE_P(LargeInputs, ParallelParseTest, ::testing::ValuesIn(largeCases()), caseName);

} // namespace
} // namespace zuvo::test
