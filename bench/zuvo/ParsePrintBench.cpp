// Parsing, verifying and printing generated modules of growing size: each phase must grow
// linearly with the number of operations. One module is in the generic form; the other holds
// registered operations in their own forms (integer arithmetic, casts, bit counting, memref
// queries), whose parsers and printers are written by hand or generated from a declared syntax.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/Dialect/Math/IR/MathOps.h"
#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace zuvo;

/// A module of `numOps` operations: chains of dependent operations with attributes, grouped
/// into regions of a thousand operations, each group under an operation of its own.
std::string generateModule(int64_t numOps) {
  constexpr int64_t kGroup = 1000;
  std::string text = "module {\n";
  int64_t emitted = 0;
  while (emitted < numOps) {
    int64_t count = std::min(kGroup, numOps - emitted);
    text += "  \"bench.group\"() ({\n  ^bb0(%arg0: i32):\n";
    std::string previous = "%arg0";
    for (int64_t i = 0; i < count; ++i) {
      std::string name = "%" + std::to_string(i);
      text += "    " + name + " = \"bench.op\"(" + previous + ") {index = " + std::to_string(emitted + i) +
              " : i64, tag = \"t\"} : (i32) -> i32\n";
      previous = name;
    }
    text += "  }) : () -> ()\n";
    emitted += count;
  }
  text += "}\n";
  return text;
}

/// Functions of a thousand operations each, `numOps` in all: each step divides, masks, counts
/// bits, casts and queries the size of a memref, every value feeding the next.
std::string generateCustomModule(int64_t numOps) {
  constexpr int64_t kGroup = 1000;
  std::string text = "module {\n";
  int64_t emitted = 0, function = 0;
  while (emitted < numOps) {
    int64_t count = std::min(kGroup, numOps - emitted);
    text += "  func.func @f" + std::to_string(function++) +
            "(%a: i32, %m: memref<?xf32>, %i: index) {\n";
    std::string previous = "%a", index = "%i";
    for (int64_t i = 0; i < count; ++i) {
      std::string name = "%v" + std::to_string(i);
      switch (i % 6) {
      case 0: text += "    " + name + " = arith.divui " + previous + ", %a : i32\n"; break;
      case 1: text += "    " + name + " = arith.andi " + previous + ", %a : i32\n"; break;
      case 2: text += "    " + name + " = math.ctpop " + previous + " : i32\n"; break;
      case 3:
        text += "    " + name + " = arith.index_cast " + previous + " : i32 to index\n";
        index = name;
        continue;
      case 4:
        text += "    " + name + " = memref.dim %m, " + index + " : memref<?xf32>\n";
        text += "    " + name + "c = arith.index_cast " + name + " : index to i32\n";
        previous = name + "c";
        ++i;
        continue;
      default: text += "    " + name + " = arith.xori " + previous + ", %a : i32\n"; break;
      }
      previous = name;
    }
    text += "    func.return\n  }\n";
    emitted += count;
  }
  text += "}\n";
  return text;
}

/// Which module a benchmark runs on.
enum class Form { Generic, Custom };

struct Fixture {
  Fixture(int64_t numOps, Form form = Form::Generic)
      : source(form == Form::Generic ? generateModule(numOps) : generateCustomModule(numOps)) {
    context.allowUnregisteredDialects();
    context.loadDialect<arith::ArithDialect, func::FuncDialect, math::MathDialect, memref::MemRefDialect>();
  }
  OwningOpRef<ModuleOp> parse(bool verifyAfterParse) {
    ParserConfig config(&context, verifyAfterParse);
    config.setAllowUnregisteredDialects();
    return parseSourceString(source, config, "bench");
  }
  /// The parsed module, or null after marking the benchmark as failed.
  Operation *parsedOrSkip(benchmark::State &state) {
    module = parse(false);
    if (!module) state.SkipWithError("parse failed");
    return module ? module.get().getOperation() : nullptr;
  }
  ZUVOContext context;
  std::string source;
  OwningOpRef<ModuleOp> module;
};

void parseModule(benchmark::State &state, Form form) {
  Fixture fixture(state.range(0), form);
  for (auto _ : state) {
    OwningOpRef<ModuleOp> module = fixture.parse(/*verifyAfterParse=*/false);
    if (!module) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(module.get().getOperation());
  }
  state.SetComplexityN(state.range(0));
}

void BM_Verify(benchmark::State &state) {
  Fixture fixture(state.range(0));
  Operation *module = fixture.parsedOrSkip(state);
  if (!module) return;
  for (auto _ : state) {
    if (failed(verify(module))) state.SkipWithError("verification failed");
  }
  state.SetComplexityN(state.range(0));
}

void BM_Parse(benchmark::State &state) { parseModule(state, Form::Generic); }
void BM_ParseCustom(benchmark::State &state) { parseModule(state, Form::Custom); }

void printModule(benchmark::State &state, Form form) {
  Fixture fixture(state.range(0), form);
  Operation *module = fixture.parsedOrSkip(state);
  if (!module) return;
  for (auto _ : state) {
    std::string text;
    text.reserve(fixture.source.size());
    raw_string_ostream os(text);
    module->print(os, OpPrintingFlags().assumeVerified());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_Print(benchmark::State &state) { printModule(state, Form::Generic); }
void BM_PrintCustom(benchmark::State &state) { printModule(state, Form::Custom); }

/// Printing with its own verification, as `Operation::print` does by default.
void BM_PrintVerified(benchmark::State &state) {
  Fixture fixture(state.range(0));
  Operation *module = fixture.parsedOrSkip(state);
  if (!module) return;
  for (auto _ : state) {
    std::string text;
    raw_string_ostream os(text);
    module->print(os);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_Parse)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Verify)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Print)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ParseCustom)->RangeMultiplier(10)->Range(10'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PrintCustom)->RangeMultiplier(10)->Range(10'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PrintVerified)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
