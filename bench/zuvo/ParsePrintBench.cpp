// Parsing, verifying and printing generated modules of growing size: each phase must grow
// linearly with the number of operations.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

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

struct Fixture {
  explicit Fixture(int64_t numOps) : source(generateModule(numOps)) { context.allowUnregisteredDialects(); }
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

void BM_Parse(benchmark::State &state) {
  Fixture fixture(state.range(0));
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

void BM_Print(benchmark::State &state) {
  Fixture fixture(state.range(0));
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
BENCHMARK(BM_PrintVerified)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
