// One context used from several threads at once: dialects loaded on first use by one thread
// while others parse, diagnostics of each thread reaching the context's handler while other
// threads print (which verifies quietly), several threads verifying programs whose functions
// are verified on the shared thread pool, and threads creating overlapping sets of locations
// and attributes. Each scenario runs many rounds, since a race shows up only now and then.

#include "StressSupport.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/OperationName.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace zuvo;

namespace {

constexpr unsigned kThreads = 8;

/// Runs `body(thread)` on kThreads threads that start together.
template <typename Fn> void runTogether(Fn body) { stress::runTogether(kThreads, body); }

DialectRegistry getAllDialects() {
  DialectRegistry registry;
  registerAllDialects(registry);
  return registry;
}

/// What parsing `input` in `context` gives on this thread: whether it parsed, then the
/// diagnostics of this thread with their locations.
std::string parseOnThisThread(ZUVOContext &context, const char *input) {
  std::string outcome;
  ScopedThreadDiagnosticHandler capture(&context, [&](Diagnostic &diag) {
    raw_string_ostream os(outcome);
    printDiagnosticLocation(os, diag.getLocation());
    os << ": " << diag.str() << "\n";
    os.flush();
    return success();
  });
  ParserConfig config(&context);
  bool parsed = bool(parseSourceString(input, config, "stress"));
  return (parsed ? "parsed\n" : "failed\n") + outcome;
}

// Every thread parses IR of a dialect that no thread loaded yet: one of them loads it through
// the parser, and the others must not use its operations before its attributes and interfaces
// are there. Each thread gets what a parse in a fresh context gives alone.
TEST(ContextStressTest, DialectsLoadedWhileOtherThreadsParse) {
  const char *inputs[] = {
      "gpu.binary @b [#gpu.object<#gpu.select_object<0 : i32>, \"x\">]",
      "func.func @f(%a: index) -> index {\n  %0 = arith.addi %a, %a : index\n  return %0 : index\n}",
  };
  DialectRegistry registry = getAllDialects();
  for (const char *input : inputs) {
    SCOPED_TRACE(input);
    std::string expected;
    {
      ZUVOContext context(registry);
      expected = parseOnThisThread(context, input);
    }
    for (unsigned round = 0; round < 100; ++round) {
      ZUVOContext context(registry);
      std::vector<std::string> outcomes(kThreads);
      runTogether([&](unsigned thread) { outcomes[thread] = parseOnThisThread(context, input); });
      for (const std::string &outcome : outcomes) ASSERT_EQ(outcome, expected) << "in round " << round;
    }
  }
}

// Half of the threads parse input with one error each while the other half print IR that does
// not verify, which the printer checks with its diagnostics swallowed: every parse error must
// still reach the context's handler, and no verifier error may.
// Names that no dialect registers keep what they found of their namespace's dialect. While one
// thread loads the dialect, the others look such a name up again and again: each sees either no
// dialect or the loaded one, and once the load is done, every lookup sees it, and the dialect's
// own operations are registered.
TEST(ContextStressTest, UnregisteredNamesWhileTheirDialectLoads) {
  DialectRegistry registry = getAllDialects();
  for (unsigned round = 0; round < 50; ++round) {
    ZUVOContext context(registry);
    std::atomic<bool> loaded{false};
    std::vector<std::string> faults(kThreads);
    runTogether([&](unsigned thread) {
      if (thread == 0) {
        context.getOrLoadDialect("arith");
        loaded.store(true);
        return;
      }
      for (unsigned i = 0; i < 200; ++i) {
        bool after = loaded.load();
        OperationName name("arith.not_an_operation", &context);
        Dialect *dialect = name.getDialect();
        if (name.isRegistered() || (dialect && dialect->getNamespace() != "arith") || (after && !dialect))
          faults[thread] = "a wrong answer after " + std::to_string(i) + " lookups";
        if (after && !OperationName("arith.addi", &context).isRegistered())
          faults[thread] = "arith.addi not registered after the load";
      }
    });
    for (const std::string &fault : faults) ASSERT_EQ(fault, "") << "in round " << round;
    EXPECT_EQ(OperationName("arith.not_an_operation", &context).getDialect(), context.getLoadedDialect("arith"));
  }
}

TEST(ContextStressTest, PrintingKeepsOtherThreadsDiagnostics) {
  constexpr unsigned kInputsPerThread = 40;
  ZUVOContext context(getAllDialects());
  context.loadAllAvailableDialects();
  std::atomic<unsigned> errors = 0;
  ScopedDiagnosticHandler counter(&context, [&](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error) ++errors;
    return success();
  });

  // Read with unregistered operations allowed, printed in a context that does not allow them.
  ParserConfig unverified(&context, /*verifyAfterParse=*/false);
  unverified.setAllowUnregisteredDialects(true);
  OwningOpRef<ModuleOp> invalid = parseSourceString("\"u.op\"() : () -> ()", unverified, "invalid");
  ASSERT_TRUE(invalid);
  ASSERT_EQ(errors.load(), 0u);

  const char *brokenInput = "\"u.use\"(%missing) : (i32) -> ()";
  ParserConfig config(&context);
  config.setAllowUnregisteredDialects(true);
  ASSERT_FALSE(parseSourceString(brokenInput, config, "broken"));
  ASSERT_EQ(errors.load(), 1u) << "the input must have exactly one error";

  for (unsigned round = 0; round < 10; ++round) {
    errors = 0;
    runTogether([&](unsigned thread) {
      for (unsigned i = 0; i < kInputsPerThread; ++i) {
        if (thread % 2 == 0) {
          (void)parseSourceString(brokenInput, config, "broken");
        } else {
          std::string text;
          raw_string_ostream os(text);
          invalid->getOperation()->print(os);
        }
      }
    });
    ASSERT_EQ(errors.load(), kThreads / 2 * kInputsPerThread) << "in round " << round;
  }
}

/// `count` functions of additions, with `fault` (a line) in those whose index is a multiple of 7,
/// then `count` kernel modules, each with a kernel and a host function that launches it.
std::string manyFunctions(unsigned count, const std::string &fault) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    text += "func.func @f" + std::to_string(i) + "(%a: i32, %b: i32) -> i32 {\n  %0 = arith.addi %a, %b : i32\n";
    for (unsigned j = 1; j < 12; ++j)
      text += "  %" + std::to_string(j) + " = arith.addi %" + std::to_string(j - 1) + ", %b : i32\n";
    if (i % 7 == 3) text += fault;
    text += "  func.return %11 : i32\n}\n";
  }
  std::string kernels;
  for (unsigned i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    kernels += "  gpu.module @k" + n + " {\n    gpu.func @g(%x: f32) kernel {\n      %y = arith.addf %x, %x : f32\n" +
               "      gpu.return\n    }\n  }\n  func.func @h" + n + "(%x: f32) {\n    %c1 = arith.constant 1 : index\n" +
               "    gpu.launch_func @k" + n + "::@g blocks in (%c1, %c1, %c1) threads in (%c1, %c1, %c1) args(%x : f32)\n" +
               "    func.return\n  }\n";
  }
  return "module attributes {gpu.container_module} {\n" + text + kernels + "}\n";
}

// Every thread parses, and so verifies, a program of many functions and kernel modules, which the
// verifier spreads over the shared pool, from one context: the pool runs the loops of several
// callers at once. Each thread gets what a serial verification gives: nothing for the valid
// program, and for the faulty ones every diagnostic in order.
TEST(ContextStressTest, ParallelVerificationFromSeveralThreads) {
  // Enough symbols in the module (three operations a function) for their names to be read on
  // the pool too.
  constexpr unsigned kCount = 344;
  const std::string inputs[] = {
      manyFunctions(kCount, ""),
      manyFunctions(kCount, "  %t = \"arith.addi\"(%a, %b) : (i32, i32) -> i64\n"),
      manyFunctions(kCount, "  func.return %0, %0 : i32, i32\n"),
  };
  DialectRegistry registry = getAllDialects();
  std::vector<std::string> expected;
  for (const std::string &input : inputs) {
    ZUVOContext serial(registry, ZUVOContext::Threading::DISABLED);
    expected.push_back(parseOnThisThread(serial, input.c_str()));
  }
  ASSERT_EQ(expected[0], "parsed\n");
  for (unsigned round = 0; round < 10; ++round) {
    ZUVOContext context(registry);
    context.loadAllAvailableDialects();
    std::vector<std::string> outcomes(kThreads);
    runTogether([&](unsigned thread) { outcomes[thread] = parseOnThisThread(context, inputs[thread % 3].c_str()); });
    for (unsigned thread = 0; thread < kThreads; ++thread)
      ASSERT_EQ(outcomes[thread], expected[thread % 3]) << "in round " << round << ", thread " << thread;
  }
}

// Every thread creates the locations, strings and integers of a range of lines that overlaps
// the ranges of its neighbours, as threads parsing parts of one file do: whichever thread
// creates an object first, all get the same one.
TEST(ContextStressTest, OverlappingCreationsGiveOneObjectPerKey) {
  constexpr unsigned kLines = 400, kStep = kLines / 2;
  for (unsigned round = 0; round < 20; ++round) {
    ZUVOContext context;
    StringAttr file = StringAttr::get(&context, "stress.zuvo");
    Type i64 = IntegerType::get(&context, 64);
    // Per thread, per line of all threads' ranges: the objects made for it, or null.
    std::vector<std::vector<const void *>> made(kThreads, std::vector<const void *>(3 * (kThreads + 1) * kStep));
    runTogether([&](unsigned thread) {
      for (unsigned i = 0; i < kLines; ++i) {
        // Odd threads walk their range backwards, to meet the others in the middle.
        unsigned line = thread * kStep + (thread % 2 ? kLines - 1 - i : i);
        made[thread][3 * line] = FileLineColLoc::get(file, line, 1).getAsOpaquePointer();
        made[thread][3 * line + 1] = StringAttr::get(&context, "v" + std::to_string(line)).getAsOpaquePointer();
        made[thread][3 * line + 2] = IntegerAttr::get(i64, line).getAsOpaquePointer();
      }
    });
    for (size_t key = 0; key < made[0].size(); ++key) {
      const void *first = nullptr;
      for (unsigned thread = 0; thread < kThreads; ++thread) {
        const void *object = made[thread][key];
        if (!object) continue;
        if (!first) first = object;
        ASSERT_EQ(object, first) << "key " << key << " of thread " << thread << " in round " << round;
      }
    }
  }
}

// Threads create the locations of overlapping ranges of lines of two files at once, lines with
// a few columns and crowded lines with more columns than a line's list keeps, and name
// locations around them: every key gives one object, whichever thread made it.
TEST(ContextStressTest, LocationsOfSharedLinesAndCrowdedLinesAreUniqued) {
  constexpr unsigned kLines = 300, kStep = 150, kFiles = 2, kColumns = 12;
  constexpr unsigned kKeys = (kThreads + 1) * kStep * kFiles * kColumns;
  auto columnsOf = [](unsigned line) { return line % 5 == 0 ? kColumns : 2u; };
  for (unsigned round = 0; round < 20; ++round) {
    ZUVOContext context;
    StringAttr files[kFiles] = {StringAttr::get(&context, "one.zuvo"), StringAttr::get(&context, "two.zuvo")};
    StringAttr name = StringAttr::get(&context, "op");
    std::vector<std::vector<const void *>> made(kThreads, std::vector<const void *>(kKeys));
    std::vector<std::vector<const void *>> named(kThreads, std::vector<const void *>(kKeys));
    runTogether([&](unsigned thread) {
      for (unsigned i = 0; i < kLines; ++i) {
        unsigned line = thread * kStep + (thread % 2 ? kLines - 1 - i : i);
        for (unsigned f = 0; f < kFiles; ++f)
          for (unsigned c = 0; c < columnsOf(line); ++c) {
            // Threads take a line's columns in different orders.
            unsigned column = (c + thread) % columnsOf(line);
            unsigned key = (line * kFiles + f) * kColumns + column;
            FileLineColLoc loc = FileLineColLoc::get(files[f], line, column);
            if (loc.getLine() != line || loc.getColumn() != column || loc.getFilename() != files[f]) return;
            made[thread][key] = loc.getAsOpaquePointer();
            named[thread][key] = NameLoc::get(name, loc).getAsOpaquePointer();
          }
      }
    });
    for (unsigned key = 0; key < kKeys; ++key) {
      const void *first = nullptr, *firstNamed = nullptr;
      for (unsigned thread = 0; thread < kThreads; ++thread) {
        if (!made[thread][key]) continue;
        if (!first) first = made[thread][key], firstNamed = named[thread][key];
        ASSERT_EQ(made[thread][key], first) << "key " << key << " of thread " << thread << " in round " << round;
        ASSERT_EQ(named[thread][key], firstNamed) << "key " << key << " of thread " << thread << " in round " << round;
      }
    }
    // Every thread saw the parameters it asked for, so none stopped early.
    for (unsigned thread = 0; thread < kThreads; ++thread) {
      unsigned last = thread * kStep + (thread % 2 ? 0 : kLines - 1);
      ASSERT_TRUE(made[thread][(last * kFiles + 1) * kColumns + 1]) << "thread " << thread;
    }
  }
}

} // namespace
