// Printing in a context with threads, where the isolated operations of the root's blocks are
// printed on the thread pool ahead of the printer and written in their places, gives exactly the
// text printed in a context without threads: in the custom and the generic form, with and without
// locations, for valid modules, for modules that do not verify (generic throughout), and for IR
// whose isolated operations use values from outside (named from the whole tree).

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/PrintingWindowSource.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include "ParallelTestPrograms.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace zuvo;

namespace {

/// Function @f<index> of `additions` additions and a little of everything else: named results
/// (constants), a second block with an argument, a discardable attribute, an unregistered
/// operation with a region and several results, and locations of several kinds.
std::string function(unsigned index, unsigned additions) {
  std::string n = std::to_string(index);
  const char *locs[] = {"loc(\"a.zuvo\":3:4)", "loc(unknown)", "loc(fused[\"b.zuvo\":1:2, \"name\"])",
                        "loc(callsite(\"callee\" at \"c.zuvo\":7:8))", "loc(\"n\"(\"d.zuvo\":5:6))"};
  std::string text = "func.func @f" + n + "(%a: i32 loc(\"args.zuvo\":" + n + ":1), %b: i32) -> i32 {\n";
  text += "  %c = arith.constant " + std::to_string(index % 5) + " : i32 " + locs[index % 5] + "\n";
  text += "  %0 = arith.addi %a, %c : i32\n";
  for (unsigned i = 1; i < additions; ++i)
    text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %b" +
            (i % 7 ? "" : " {u.tag = " + std::to_string(i % 100) + " : i8}") + " : i32 " + locs[(index + i) % 5] + "\n";
  text += "  %r:3 = \"u.region\"(%a) ({\n  ^bb0(%x: i32):\n    \"u.yield\"(%x, %b) : (i32, i32) -> ()\n"
          "  }) {u.dense = dense<[1, 2]> : tensor<2xi32>} : (i32) -> (i32, index, f32)\n";
  text += "  cf.br ^done(%" + std::to_string(additions - 1) + " : i32)\n";
  text += "^done(%v: i32):\n  func.return %v : i32\n} loc(\"f" + n + "\")\n";
  return text;
}

std::string functions(unsigned count, unsigned additions) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += function(i, additions);
  return text;
}

/// `count` functions, every third followed by an operation with a result (printed in order).
std::string interleaved(unsigned count, unsigned additions) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    text += function(i, additions);
    if (i % 3 == 0) text += "%v" + std::to_string(i) + " = \"u.value\"() : () -> i32\n";
  }
  return text;
}

using test_parallel::findIn;
using test_parallel::gpuCopies;

/// The flags of every form the printer writes.
struct Form {
  const char *label;
  OpPrintingFlags flags;
};

std::vector<Form> forms() {
  return {{"custom", OpPrintingFlags()},
          {"custom with locations", OpPrintingFlags().enableDebugInfo()},
          {"generic", OpPrintingFlags().printGenericOpForm()},
          {"generic with locations", OpPrintingFlags().printGenericOpForm().enableDebugInfo()},
          {"assumed verified with locations", OpPrintingFlags().assumeVerified().enableDebugInfo()}};
}

/// Parses `program` in a context of every dialect that runs with or without threads, applies
/// `edit` to the module, and prints `rootOf(module)` (the module itself by default) in `form`.
std::string printIn(ZUVOContext::Threading threading, const std::string &program, const OpPrintingFlags &flags,
                    const std::function<void(ModuleOp)> &edit, const std::function<Operation *(ModuleOp)> &rootOf) {
  test_parallel::ParsedProgram parsed(threading, program, edit);
  if (!parsed.module) return "does not parse";
  std::string text;
  raw_string_ostream os(text);
  ModuleOp module = parsed.module.get();
  (rootOf ? rootOf(module) : module.getOperation())->print(os, flags);
  return text;
}

struct Case {
  const char *label;
  std::string program;
  std::function<void(ModuleOp)> edit = {};
  std::function<Operation *(ModuleOp)> rootOf = {};
};

void expectSameAsSerial(const Case &c) {
  SCOPED_TRACE(c.label);
  for (const Form &form : forms()) {
    SCOPED_TRACE(form.label);
    std::string serial = printIn(ZUVOContext::Threading::DISABLED, c.program, form.flags, c.edit, c.rootOf);
    ASSERT_NE(serial, "does not parse");
    // Twice, since threads pick up the work in a different order each time.
    for (int round = 0; round < 2; ++round) {
      std::string threaded = printIn(ZUVOContext::Threading::ENABLED, c.program, form.flags, c.edit, c.rootOf);
      ASSERT_EQ(threaded.size(), serial.size());
      EXPECT_TRUE(threaded == serial);
    }
  }
}

/// Makes the first addition of function `function` use `value(module)`.
std::function<void(ModuleOp)> useIn(StringRef function, std::function<Value(ModuleOp)> value) {
  return [function, value](ModuleOp module) {
    Operation *add = findIn(module, function, "arith.addi");
    ASSERT_TRUE(add);
    add->setOperand(0, value(module));
  };
}

TEST(ParallelPrinterTest, ModulesPrintTheSameTextWithAndWithoutThreads) {
  const std::string nestedModules = "module @m0 {\n" + functions(80, 30) + "}\nmodule @m1 {\n" + functions(80, 30) +
                                    "}\n\"u.between\"() : () -> ()\n" + functions(30, 30);
  const Case cases[] = {
      {"many functions", functions(150, 30)},
      {"many small functions", functions(600, 2)},
      // A few long ones: fewer operations than threads.
      {"a few long functions", functions(3, 2000)},
      {"kernel modules and launches", gpuCopies(80)},
      {"modules of functions, and operations between them", nestedModules},
      // Its functions are printed at the indentation of a module's body printed on its own.
      {"a nested module printed alone", nestedModules,
       {},
       [](ModuleOp module) { return &module.getOperation()->getRegion(0).front().front(); }},
      // A function that does not verify makes the whole module print in the generic form.
      // Windows of megabytes, copied into the output in pieces on the pool, and in order where
      // an operation with a result stands among their functions.
      {"long functions in several windows", functions(40, 2000)},
      // Lines printed ahead are written in one piece per run of them: every value between two
      // functions ends one such piece.
      {"functions and values taking turns", interleaved(120, 30)},
      {"long functions and a value between them",
       functions(20, 2000) + "%between = \"u.value\"() : () -> i32\n" + functions(20, 2000)},
      {"a function that does not verify", functions(150, 30), [](ModuleOp module) {
         findIn(module, "f77", "arith.addi")->setOperand(0, findIn(module, "f77", "u.region")->getResult(1));
       }},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

// Long texts printed ahead in several windows reach every kind of stream as the text printed
// without threads: a string after what it holds already, a vector, and a file.
TEST(ParallelPrinterTest, EveryKindOfStreamGetsTheSameText) {
  const std::string program = functions(20, 2000) + "%between = \"u.value\"() : () -> i32\n" + functions(20, 2000);
  std::string serial = printIn(ZUVOContext::Threading::DISABLED, program, OpPrintingFlags(), {}, {});
  ASSERT_NE(serial, "does not parse");
  test_parallel::ParsedProgram parsed(ZUVOContext::Threading::ENABLED, program);
  ASSERT_TRUE(parsed.module.get());
  Operation *module = parsed.module->getOperation();

  std::string held = "held text\n";
  raw_string_ostream afterHeld(held);
  module->print(afterHeld, OpPrintingFlags());
  EXPECT_TRUE(held == "held text\n" + serial);

  SmallVector<char, 0> vector;
  raw_svector_ostream intoVector(vector);
  module->print(intoVector, OpPrintingFlags());
  EXPECT_TRUE(intoVector.str() == StringRef(serial));

  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("zuvo_parallel_printer_" + std::to_string(::getpid()) + ".zuvo");
  {
    std::string error;
    wrax::raw_fd_ostream file(path.string(), error);
    ASSERT_TRUE(error.empty()) << error;
    module->print(file, OpPrintingFlags());
  }
  std::ifstream in(path, std::ios::binary);
  std::string fromFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  EXPECT_TRUE(fromFile == serial);
}

// Values used across the isolation are named from the whole tree, as printing in order names them:
// the functions that use them are printed in order, the others ahead.
TEST(ParallelPrinterTest, ValuesFromOutsideAnIsolatedOperation) {
  std::string withModuleValues = "\"u.def\"() : () -> i32\n" + functions(150, 30) + "\"u.def\"() : () -> i32\n";
  auto moduleValue = [](bool last) {
    return [last](ModuleOp module) {
      Block &body = module.getOperation()->getRegion(0).front();
      return (last ? body.back() : body.front()).getResult(0);
    };
  };
  const Case cases[] = {
      {"a value of a sibling function", functions(150, 30),
       useIn("f7", [](ModuleOp module) { return findIn(module, "f130", "arith.addi")->getResult(0); })},
      // The first function is printed in order while the pool prints the ones after it.
      {"a value of a later function in the first one", functions(150, 30),
       useIn("f0", [](ModuleOp module) { return findIn(module, "f90", "arith.addi")->getResult(0); })},
      {"a value of the first function in a later one", functions(150, 30),
       useIn("f40", [](ModuleOp module) { return findIn(module, "f0", "arith.addi")->getResult(0); })},
      {"an argument of a sibling function", functions(150, 30), useIn("f100", [](ModuleOp module) {
         return SymbolTable::lookupSymbolIn(module.getOperation(), "f3")->getRegion(0).front().getArgument(0);
       })},
      {"a value of the module defined before the function", withModuleValues, useIn("f20", moduleValue(false))},
      {"a value of the module defined after the function", withModuleValues, useIn("f20", moduleValue(true))},
  };
  for (const Case &c : cases) expectSameAsSerial(c);
}

/// Holds the bodies of the operations of a module's block apart, giving them back a window at a
/// time as the printer asks, and checks that it asks as it says: windows in order, each given
/// back before the next is asked for, all given back at the end.
class StashedBodies final : public PrintingWindowSource {
public:
  explicit StashedBodies(ModuleOp module) {
    for (Operation &op : module.getOperation()->getRegion(0).front()) {
      position[&op] = order.size();
      order.push_back(&op);
      for (Region &region : op.getRegions()) {
        stash[&region] = std::make_unique<Region>();
        stash[&region]->takeBody(region);
      }
    }
  }
  ~StashedBodies() {
    EXPECT_TRUE(held.empty()) << "a window was not given back";
  }

  void acquire(ArrayRef<Operation *> ops) override {
    EXPECT_TRUE(held.empty()) << "a window was asked for before the last one was given back";
    ASSERT_FALSE(ops.empty());
    for (Operation *op : ops) {
      size_t at = position.at(op);
      EXPECT_GE(at, next) << "windows or their operations out of order";
      next = at + 1;
      for (Region &region : op->getRegions()) region.takeBody(*stash.at(&region));
    }
    held.assign(ops.begin(), ops.end());
    ++numWindows;
  }
  void release(ArrayRef<Operation *> ops) override {
    EXPECT_TRUE(std::equal(ops.begin(), ops.end(), held.begin(), held.end())) << "not the window given";
    for (Operation *op : ops)
      for (Region &region : op->getRegions()) stash.at(&region)->takeBody(region);
    held.clear();
  }
  size_t getNumWindows() const { return numWindows; }

private:
  std::vector<Operation *> order;
  std::unordered_map<Operation *, size_t> position;
  std::unordered_map<Region *, std::unique_ptr<Region>> stash;
  std::vector<Operation *> held;
  size_t next = 0, numWindows = 0;
};

// What the printer prints with the bodies coming from a source a window at a time is what it
// prints with every body there, with and without threads (the windows come in both cases).
TEST(ParallelPrinterTest, BodiesFromAWindowSourcePrintAsWhenTheyAreAllThere) {
  const std::pair<const char *, std::string> cases[] = {
      {"many functions", functions(150, 30)},
      {"many small functions", functions(600, 2)},
      {"a few long functions", functions(3, 2000)},
      {"kernel modules and launches", gpuCopies(40)},
      {"modules of functions, and operations between them",
       "module @m0 {\n" + functions(20, 30) + "}\n\"u.between\"() : () -> ()\n" + functions(30, 30)},
  };
  const OpPrintingFlags verified[] = {OpPrintingFlags().assumeVerified(),
                                      OpPrintingFlags().assumeVerified().enableDebugInfo(),
                                      OpPrintingFlags().printGenericOpForm().enableDebugInfo()};
  for (const auto &[label, program] : cases)
    for (ZUVOContext::Threading threading : {ZUVOContext::Threading::DISABLED, ZUVOContext::Threading::ENABLED})
      for (const OpPrintingFlags &flags : verified) {
        SCOPED_TRACE(std::string(label) + (threading == ZUVOContext::Threading::ENABLED ? ", threads" : ""));
        test_parallel::ParsedProgram parsed(threading, program);
        ASSERT_TRUE(parsed.module.get());
        std::string whole, windowed;
        raw_string_ostream wholeStream(whole), windowedStream(windowed);
        parsed.module->getOperation()->print(wholeStream, flags);
        {
          StashedBodies bodies(parsed.module.get());
          OpPrintingFlags withSource = flags;
          parsed.module->getOperation()->print(windowedStream, withSource.printWindowsFrom(&bodies));
          EXPECT_GT(bodies.getNumWindows(), 0u);
        }
        EXPECT_TRUE(windowed == whole);
      }
}

} // namespace
