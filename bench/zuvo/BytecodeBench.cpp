// Writing and reading bytecode of generated modules of growing size, beside parsing and printing
// the same IR as text: every phase must grow linearly with the number of operations, and reading
// bytecode should be several times faster than parsing the text.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace zuvo;

/// A module of `numOps` operations in groups of a thousand, each group a region whose block
/// takes an argument: constants with their value as a property, additions of the running value
/// and a constant (a dictionary of default properties), and unregistered operations with
/// discardable attributes. Every operation has its own location.
std::string generateModule(int64_t numOps) {
  constexpr int64_t kGroup = 1000;
  std::string text = "module {\n";
  int64_t emitted = 0;
  while (emitted < numOps) {
    int64_t count = std::min(kGroup, numOps - emitted);
    text += "  \"bench.group\"() ({\n  ^bb0(%arg0: i32):\n";
    std::string previous = "%arg0", constant = "%arg0";
    for (int64_t i = 0; i < count; ++i) {
      std::string name = "%" + std::to_string(i);
      std::string index = std::to_string(emitted + i);
      switch (i % 3) {
      case 0:
        text += "    " + name + " = \"arith.constant\"() <{value = " + index + " : i32}> : () -> i32\n";
        constant = name;
        break;
      case 1:
        text += "    " + name + " = \"arith.addi\"(" + previous + ", " + constant + ") : (i32, i32) -> i32\n";
        break;
      default:
        text += "    " + name + " = \"bench.op\"(" + previous + ") {index = " + index +
                " : i64, tag = \"t\"} : (i32) -> i32\n";
        break;
      }
      previous = name;
    }
    text += "  }) : () -> ()\n";
    emitted += count;
  }
  text += "}\n";
  return text;
}

DialectRegistry makeRegistry() {
  DialectRegistry registry;
  registry.insert<BuiltinDialect, arith::ArithDialect>();
  return registry;
}

struct Fixture {
  explicit Fixture(int64_t numOps) : registry(makeRegistry()), context(registry), source(generateModule(numOps)) {
    context.allowUnregisteredDialects();
    module = parseSourceString(source, config(), "bench");
    if (module) bytes = write(module.get().getOperation());
  }
  ParserConfig config() { return ParserConfig(&context, /*verifyAfterParse=*/false); }
  std::string write(Operation *op) {
    std::string result;
    raw_string_ostream os(result);
    if (failed(writeBytecodeToFile(op, os))) result.clear();
    return result;
  }
  /// False after marking the benchmark as failed when the module could not be made.
  bool ready(benchmark::State &state) {
    if (!module || bytes.empty()) state.SkipWithError("the module could not be parsed or written");
    return module && !bytes.empty();
  }

  DialectRegistry registry;
  ZUVOContext context;
  std::string source;
  OwningOpRef<ModuleOp> module;
  std::string bytes;
};

void BM_ParseText(benchmark::State &state) {
  Fixture fixture(state.range(0));
  if (!fixture.ready(state)) return;
  for (auto _ : state) {
    OwningOpRef<ModuleOp> module = parseSourceString(fixture.source, fixture.config(), "bench");
    if (!module) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(module.get().getOperation());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.source.size()));
  state.SetComplexityN(state.range(0));
}

void BM_ReadBytecode(benchmark::State &state) {
  Fixture fixture(state.range(0));
  if (!fixture.ready(state)) return;
  for (auto _ : state) {
    OwningOpRef<ModuleOp> module = readBytecodeFile(fixture.bytes, fixture.config(), "bench");
    if (!module) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(module.get().getOperation());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
  state.counters["text/bytecode size"] = double(fixture.source.size()) / double(fixture.bytes.size());
  state.SetComplexityN(state.range(0));
}

void BM_PrintText(benchmark::State &state) {
  Fixture fixture(state.range(0));
  if (!fixture.ready(state)) return;
  for (auto _ : state) {
    std::string text;
    raw_string_ostream os(text);
    fixture.module.get().getOperation()->print(os, OpPrintingFlags().printGenericOpForm().assumeVerified());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_WriteBytecode(benchmark::State &state) {
  Fixture fixture(state.range(0));
  if (!fixture.ready(state)) return;
  for (auto _ : state) {
    std::string bytes = fixture.write(fixture.module.get().getOperation());
    if (bytes.empty()) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
  state.SetComplexityN(state.range(0));
}

#define ZUVO_BYTECODE_BENCHMARK(fn)                                                                                   \
  BENCHMARK(fn)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
ZUVO_BYTECODE_BENCHMARK(BM_ParseText);
ZUVO_BYTECODE_BENCHMARK(BM_ReadBytecode);
ZUVO_BYTECODE_BENCHMARK(BM_PrintText);
ZUVO_BYTECODE_BENCHMARK(BM_WriteBytecode);

} // namespace
