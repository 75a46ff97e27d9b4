// Verification in a context with threads, where the isolated operations of a block are verified
// on the thread pool, gives exactly what it gives in a context without: the same result, and the
// same diagnostics (texts, locations, notes) in the same order. Programs of many functions and
// of many kernel modules with their launches, valid and with faults in several places.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include "ParallelTestPrograms.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace zuvo;

namespace {

/// The number of functions, and of kernel-module copies, in the programs: enough operations for
/// the verifier to use the pool.
constexpr unsigned kFunctions = 120;
constexpr unsigned kGpuCopies = 64;

/// Function @f<index>: a chain of additions, `fault` (lines) before its return.
std::string function(unsigned index, const std::string &fault = "") {
  std::string text = "func.func @f" + std::to_string(index) + "(%a: i32, %b: i32) -> i32 {\n  %0 = arith.addi %a, %b : i32\n";
  for (unsigned i = 1; i < 20; ++i)
    text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %b : i32\n";
  return text + fault + "  func.return %19 : i32\n}\n";
}

/// kFunctions functions, `faults` inserted into those of their indices; `extra` at the end.
std::string functions(const std::map<unsigned, std::string> &faults, const std::string &extra = "") {
  std::string text;
  for (unsigned i = 0; i < kFunctions; ++i) {
    auto fault = faults.find(i);
    text += function(i, fault == faults.end() ? "" : fault->second);
  }
  return text + extra;
}

/// The gpu example kGpuCopies times; `edit(copy, body)` may change a copy first.
std::string gpuCopies(const std::function<void(unsigned, std::string &)> &edit = {}) {
  return test_parallel::gpuCopies(kGpuCopies, edit);
}

/// Replaces the first `from` of `text` by `to`; fails the test when there is none.
void replaceFirst(std::string &text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

/// What verifying gives: whether it succeeded, then each diagnostic with its notes.
std::string describe(bool verified, const std::vector<CapturedDiagnostic> &diagnostics) {
  std::string text = verified ? "verified\n" : "failed\n";
  auto add = [&](const CapturedDiagnostic &diag, const char *indent) {
    text += indent + std::to_string(int(diag.severity)) + " " + diag.getLocationText() + ": " + diag.message + "\n";
  };
  for (const CapturedDiagnostic &diag : diagnostics) {
    add(diag, "");
    for (const CapturedDiagnostic &note : diag.notes) add(note, "  ");
  }
  return text;
}

/// Parses `program` without verifying it in a context of every dialect that runs with or
/// without threads, applies `edit` to the module, and verifies it.
std::string verifyIn(ZUVOContext::Threading threading, const std::string &program,
                     const std::function<void(ModuleOp)> &edit = {}) {
  test_parallel::ParsedProgram parsed(threading, program, edit);
  if (!parsed.module) return "does not parse";
  ScopedDiagnosticCapture capture(&parsed.context);
  bool verified = succeeded(verify(parsed.module.get().getOperation()));
  return describe(verified, capture.getDiagnostics());
}

using test_parallel::findIn;

struct Case {
  const char *label;
  std::string program;
  bool valid;
  std::function<void(ModuleOp)> edit = {};
};

void expectSameAsSerial(const Case &c) {
  SCOPED_TRACE(c.label);
  std::string serial = verifyIn(ZUVOContext::Threading::DISABLED, c.program, c.edit);
  ASSERT_NE(serial, "does not parse");
  // A valid program reports nothing; an invalid one something, or the comparison shows little.
  if (c.valid)
    EXPECT_EQ(serial, "verified\n");
  else
    EXPECT_NE(serial.find('\n'), serial.size() - 1) << serial;
  // Several times, since threads pick up the work in a different order each time.
  for (int round = 0; round < 3; ++round) EXPECT_EQ(verifyIn(ZUVOContext::Threading::ENABLED, c.program, c.edit), serial);
}

TEST(ParallelVerifierTest, ManyFunctions) {
  const Case cases[] = {
      {"valid", functions({}), true},
      {"faults in several functions",
       functions({{3, "  func.return %0, %0 : i32, i32\n"},
                  {17, "  %x = \"arith.addi\"(%a, %b) : (i32, i32) -> i64\n"},
                  {18, "  %y = \"arith.addi\"(%a, %b) : (i32, i32) -> i64\n  func.return %0, %0 : i32, i32\n"},
                  {40, "  %c = \"arith.constant\"() {value = 1 : i64} : () -> i32\n"}}),
       false},
      {"a fault in the last function", functions({{kFunctions - 1, "  func.return\n"}}), false},
      // The module's own invariants, once the functions verify.
      {"duplicate symbols", functions({}, function(5) + function(9)), false},
      // Between the functions: verified on the calling thread, with the module's entry.
      {"operations between the functions", functions({}, "\"u.def\"() : () -> (i32, i32)\n" + function(kFunctions)),
       true},
      {"an undefined callee", functions({{12, "  %r = func.call @missing(%a) : (i32) -> i32\n"}}), false},
      // A name with a type is told apart from the plain name of the same text, but a lookup
      // goes by the text: the call finds the first of the two, whose type does not match.
      {"a typed symbol name before the plain one",
       functions({{12, "  %r = func.call @twin(%a) : (i32) -> i32\n"}},
                 "\"func.func\"() <{sym_name = \"twin\" : i32, function_type = (i64) -> i64}> ({\n"
                 "^bb0(%a: i64):\n  \"func.return\"(%a) : (i64) -> ()\n}) : () -> ()\n"
                 "func.func @twin(%a: i32) -> i32 {\n  func.return %a : i32\n}\n"),
       false},
      {"calls between the functions", functions({{12, "  %r = func.call @f30(%a, %b) : (i32, i32) -> i32\n"},
                                                 {30, "  %r = func.call @f12(%a, %b) : (i32, i32) -> i32\n"}}),
       true},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

// A module of more small functions than the names of a symbol table's block are read on one
// thread for: the names are read on the pool, and checked for uniqueness in order.
TEST(ParallelVerifierTest, ManySmallFunctions) {
  auto program = [](const std::map<unsigned, std::string> &faults, const std::string &extra = "") {
    std::string text;
    for (unsigned i = 0; i < 1500; ++i) {
      auto fault = faults.find(i);
      text += "func.func @g" + std::to_string(i) + "() {\n" + (fault == faults.end() ? "" : fault->second) +
              "  func.return\n}\n";
    }
    return text + extra;
  };
  auto moreFunctions = [](unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += "func.func @h" + std::to_string(i) + "() {\n  func.return\n}\n";
    return text;
  };
  const Case cases[] = {
      {"valid", program({}), true},
      {"duplicate symbols", program({}, "func.func @g700() {\n  func.return\n}\nfunc.func @g3() {\n  func.return\n}\n"),
       false},
      {"a typed symbol name before the plain one",
       program({{900, "  func.call @twin() : () -> ()\n"}},
               "\"func.func\"() <{sym_name = \"twin\" : i32, function_type = (i64) -> ()}> ({\n"
               "^bb0(%a: i64):\n  \"func.return\"() : () -> ()\n}) : () -> ()\n"
               "func.func @twin() {\n  func.return\n}\n"),
       false},
      {"calls between the functions", program({{10, "  func.call @g1400() : () -> ()\n"}}), true},
      // The functions are verified on the pool while the block is still being listed, from
      // both ends: faults near either end and in the middle, and calls whose checks are put in
      // the block's order.
      {"faults near both ends and in the middle",
       program({{2, "  %x = \"arith.constant\"() {value = 1 : i64} : () -> i32\n"},
                {749, "  func.return\n"},
                {1497, "  %y = \"arith.addi\"() : () -> i32\n"}}),
       false},
      {"undefined callees near both ends",
       program({{1, "  func.call @missing() : () -> ()\n"}, {1498, "  func.call @absent() : () -> ()\n"}}), false},
      // The calls are checked in the block's order, whatever order the pieces of the block were
      // listed and verified in: a call near the end is listed early, and of two calls in
      // neighbouring functions (one piece of work) the first is reported.
      {"undefined callees near the end and in neighbouring functions",
       program({{1497, "  func.call @absent() : () -> ()\n"},
                {701, "  func.call @second() : () -> ()\n"},
                {700, "  func.call @first() : () -> ()\n  func.call @firstAgain() : () -> ()\n"}}),
       false},
      // Listing gives up at an operation that is not isolated or that has operands; the block
      // is then verified as any other.
      {"an operation between the functions", program({}, "\"u.def\"() : () -> (i32, i32)\n" + moreFunctions(1500)),
       true},
      {"an operation between the functions, and a fault after it",
       program({}, "\"u.def\"() : () -> (i32, i32)\n" + moreFunctions(1500) +
                       "func.func @bad() {\n  func.return\n  func.return\n}\n"),
       false},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

// A module of many functions, verified side by side while the uniqueness of their names is
// checked in a map: the first name defined again, in order, is the one reported.
TEST(ParallelVerifierTest, NamesOfALargeTableCheckedInOrder) {
  constexpr unsigned kFunctions = 33000;
  auto program = [](const std::string &extra) {
    std::string text;
    for (unsigned i = 0; i < kFunctions; ++i) text += "func.func @g" + std::to_string(i) + "() {\n  func.return\n}\n";
    return text + extra;
  };
  auto again = [](unsigned index) { return "func.func @g" + std::to_string(index) + "() {\n  func.return\n}\n"; };
  const Case cases[] = {
      {"valid", program(""), true},
      {"the last name defined again", program(again(kFunctions - 1)), false},
      {"several names defined again", program(again(30000) + again(3) + again(700) + again(3)), false},
      {"a name defined again among new ones",
       program("func.func @h1() {\n  func.return\n}\n" + again(16500) + "func.func @h2() {\n  func.return\n}\n" +
               again(12)),
       false},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

// Uses that only a verifier seeing the whole module can judge: each isolated operation's own
// verifier sees none of the values defined outside it, and must still report (or fail) rather
// than misread them.
TEST(ParallelVerifierTest, ValuesFromOutsideAnIsolatedOperation) {
  auto useIn = [](StringRef function, std::function<Value(ModuleOp)> value) {
    return [function, value](ModuleOp module) {
      Operation *add = findIn(module, function, "arith.addi");
      ASSERT_TRUE(add);
      add->setOperand(0, value(module));
    };
  };
  std::string withModuleValues =
      "\"u.def\"() : () -> i32\n" + functions({}) + "\"u.def\"() : () -> i32\n";
  auto moduleValue = [](bool last) {
    return [last](ModuleOp module) {
      Block &body = module.getOperation()->getRegion(0).front();
      return (last ? body.back() : body.front()).getResult(0);
    };
  };
  const Case cases[] = {
      {"a value of a sibling function", functions({}), false,
       useIn("f7", [](ModuleOp module) { return findIn(module, "f30", "arith.addi")->getResult(0); })},
      {"an argument of a sibling function", functions({}), false,
       useIn("f7", [](ModuleOp module) {
         return SymbolTable::lookupSymbolIn(module.getOperation(), "f31")->getRegion(0).front().getArgument(0);
       })},
      {"a value of the module defined before the function", withModuleValues, false, useIn("f20", moduleValue(false))},
      {"a value of the module defined after the function", withModuleValues, false, useIn("f20", moduleValue(true))},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

/// What the symbol table checks of `program` report when called alone, each walking its own
/// block: those of the nested tables, then the module's.
std::string checkedByTheTablesAlone(const std::string &program) {
  test_parallel::ParsedProgram parsed(ZUVOContext::Threading::DISABLED, program);
  if (!parsed.module) return "does not parse";
  Operation *module = parsed.module.get().getOperation();
  ScopedDiagnosticCapture capture(&parsed.context);
  bool checked = true;
  module->walk([&](Operation *op) {
    if (op != module && op->hasTrait<OpTrait::SymbolTable>())
      checked = checked && succeeded(OpTrait::impl::verifySymbolTable(op));
  });
  checked = checked && succeeded(OpTrait::impl::verifySymbolTable(module));
  return describe(checked, capture.getDiagnostics());
}

// The verifier gathers the operations that use symbols on its way, and the symbol table checks
// those: what it reports must be what the table's own walk of everything in it reports, with
// users at every depth, inside operations verified on the calling thread between functions
// verified on the pool, and in nested symbol tables.
TEST(ParallelVerifierTest, SymbolUsesGatheredOnTheWay) {
  auto between = [](unsigned first, const std::string &op, const std::map<unsigned, std::string> &faults) {
    std::string text;
    for (unsigned i = 0; i < kFunctions; ++i) {
      auto fault = faults.find(i);
      text += function(i, fault == faults.end() ? "" : fault->second);
      if (i == first) text += op;
    }
    return text;
  };
  const std::string call = "  %r = func.call @missing(%a) : (i32) -> i32\n";
  const std::string nestedCall = "  \"u.wrap\"() ({\n  " + call + "  }) : () -> ()\n";
  const std::string wrapped = "\"u.wrap\"() ({\n  \"u.in\"() ({\n    %a = \"u.def\"() : () -> i32\n  " + call +
                              "  }) : () -> ()\n}) : () -> ()\n";
  const std::string table = "module @inner {\n" + function(500, call) + "}\n";
  const Case cases[] = {
      {"a call nested in a function", functions({{12, nestedCall}}), false},
      {"calls in an operation between functions and in a later function", between(10, wrapped, {{40, call}}), false},
      {"calls in an earlier function and in an operation between functions", between(30, wrapped, {{5, call}}), false},
      {"a call in a nested symbol table", between(50, table, {}), false},
      {"valid calls at every depth",
       between(20, "\"u.wrap\"() ({\n  func.call @g() : () -> ()\n}) : () -> ()\n",
               {{3, "  func.call @g() : () -> ()\n"}, {70, "  \"u.wrap\"() ({\n    func.call @g() : () -> ()\n  }) : () -> ()\n"}}) +
           "func.func @g() {\n  func.return\n}\n",
       true},
  };
  for (const Case &c : cases) {
    expectSameAsSerial(c);
    // The table's own check, called alone, walks everything in the module.
    std::string walked = checkedByTheTablesAlone(c.program);
    ASSERT_NE(walked, "does not parse") << c.label;
    EXPECT_EQ(verifyIn(ZUVOContext::Threading::DISABLED, c.program), walked) << c.label;
  }
}

// The verifier reads the symbol names of a large table's operations as it verifies them, with
// threads or without, and the table's check takes them from there: it must find what it finds
// reading them itself, with names missing, repeated or typed among them.
TEST(ParallelVerifierTest, SymbolNamesReadWhileVerifying) {
  auto program = [](unsigned count, const std::map<unsigned, std::string> &after) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
      text += "func.func @g" + std::to_string(i) + "() {\n  func.call @g" + std::to_string((i * 7 + 3) % count) +
              "() : () -> ()\n  func.return\n}\n";
      if (auto extra = after.find(i); extra != after.end()) text += extra->second;
    }
    return text;
  };
  const std::string unnamed = "\"u.marker\"() : () -> ()\n";
  const std::string again = "func.func @g5() {\n  func.return\n}\n";
  const std::string typedTwin = "\"func.func\"() <{sym_name = \"twin\" : i32, function_type = (i64) -> ()}> ({\n"
                                "^bb0(%a: i64):\n  \"func.return\"() : () -> ()\n}) : () -> ()\n";
  const std::string plainTwin = "func.func @twin() {\n  func.return\n}\n";
  const std::string callTwin = "func.func @caller() {\n  func.call @twin() : () -> ()\n  func.return\n}\n";
  // Tables of a hundred operations and of more than a thousand: the names of the first are
  // read on the calling thread, those of the others by the pool when there are threads.
  for (unsigned count : {100u, 1200u}) {
    const Case cases[] = {
        {"valid", program(count, {}), true},
        {"a name defined again", program(count, {{count - 1, again}}), false},
        {"a name defined again after an operation without a name",
         program(count, {{count / 2, unnamed}, {count - 1, again}}), false},
        {"operations without a name", program(count, {{0, unnamed}, {count - 1, unnamed}}), true},
        {"a typed name before the plain one", program(count, {{count / 3, typedTwin + plainTwin + callTwin}}), false},
        {"a plain name before the typed one", program(count, {{count / 3, plainTwin + typedTwin + callTwin}}), true},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(count) + " functions");
      std::string alone = checkedByTheTablesAlone(c.program);
      ASSERT_NE(alone, "does not parse") << c.label;
      EXPECT_EQ(alone == "verified\n", c.valid) << c.label << "\n" << alone;
      for (auto threading : {ZUVOContext::Threading::DISABLED, ZUVOContext::Threading::ENABLED})
        EXPECT_EQ(verifyIn(threading, c.program), alone) << c.label;
    }
  }
}

TEST(ParallelVerifierTest, KernelModulesAndTheirLaunches) {
  auto faults = [](std::map<unsigned, std::pair<std::string, std::string>> edits) {
    return gpuCopies([edits](unsigned copy, std::string &body) {
      if (auto it = edits.find(copy); it != edits.end()) replaceFirst(body, it->second.first, it->second.second);
    });
  };
  const Case cases[] = {
      {"valid", gpuCopies(), true},
      // Launches are resolved by the container module once everything inside verifies.
      {"launches of missing kernels and with wrong operands",
       faults({{4, {"::@fill", "::@missing"}},
               {20, {"args(%buffer : memref<?xf32>, %value : f32)", "args(%buffer : memref<?xf32>)"}},
               {33, {"@kernels33::@scale", "@kernels2::@scale"}}}),
       false},
      {"faults inside kernels and host functions",
       faults({{2, {"gpu.return\n    }\n\n", "\"gpu.return\"(%c0) : (index) -> ()\n    }\n\n"}},
               {9, {"%c64 = arith.constant 64 : index", "%c64 = \"arith.constant\"() {value = 64 : i32} : () -> index"}},
               {40, {"gpu.terminator", "gpu.return"}}}),
       false},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

// With enough kernel modules and host functions, the pool verifies them while the module's block
// is still being listed, and checks each launch as soon as its function is verified, against
// the kernel modules verified so far: a launch of a module not verified yet, or one that fails,
// is left to the module's own check, which reports what a serial run reports, in order.
TEST(ParallelVerifierTest, LaunchesCheckedWhileTheirFunctionsAreVerified) {
  constexpr unsigned kCopies = 160;
  auto copies = [](std::map<unsigned, std::vector<std::pair<std::string, std::string>>> edits) {
    return test_parallel::gpuCopies(kCopies, [edits](unsigned copy, std::string &body) {
      if (auto it = edits.find(copy); it != edits.end())
        for (const auto &[from, to] : it->second) replaceFirst(body, from, to);
    });
  };
  const std::string typedName = "\"func.func\"() <{sym_name = \"twin\" : i32, function_type = (i64) -> ()}> ({\n"
                                "^bb0(%a: i64):\n  \"func.return\"() : () -> ()\n}) : () -> ()\n";
  const std::string wrongOperand = "args(%buffer : memref<?xf32>, %c0 : index)";
  const std::string fillOperands = "args(%buffer : memref<?xf32>, %value : f32)";
  const Case cases[] = {
      {"valid", copies({}), true},
      {"launches of kernels of later and of earlier copies",
       copies({{3, {{"@kernels3::@fill", "@kernels150::@fill"}}}, {120, {{"@kernels120::@scale", "@kernels7::@scale"}}}}),
       true},
      {"launches of missing kernels, of host functions and with wrong operands",
       copies({{5, {{"::@fill", "::@missing"}}},
               {6, {{"@kernels6::@scale", "@run6::@scale"}}},
               {70, {{fillOperands, "args(%buffer : memref<?xf32>)"}}},
               {71, {{"@kernels71::@fill", "@nowhere::@fill"}}},
               {150, {{fillOperands, wrongOperand}}}}),
       false},
      {"a launch of a later kernel without the kernel attribute",
       copies({{2, {{"@kernels2::@fill", "@kernels140::@fill"}}}, {140, {{"%value: f32) kernel {", "%value: f32) {"}}}}),
       false},
      {"a kernel module named twice", copies({{90, {{"gpu.module @kernels90", "gpu.module @kernels10"}}}}), false},
      {"a typed name among the module's", copies({{30, {{"func.return\n  }\n", "func.return\n  }\n" + typedName}}}}), true},
      {"a typed name and a missing kernel",
       copies({{30, {{"func.return\n  }\n", "func.return\n  }\n" + typedName}}}, {100, {{"::@scale", "::@missing"}}}}),
       false},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

} // namespace
