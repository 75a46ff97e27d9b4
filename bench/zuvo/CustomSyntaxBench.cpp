// Parsing, printing and bytecode of operations in their own textual forms (not the generic one):
// integer arithmetic, casts, bit counting and memref queries, the operations whose parsers and
// printers are either written by hand or generated from a declared syntax.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/Dialect/Math/IR/MathOps.h"
#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace zuvo;

/// Functions of a thousand operations each, `numOps` in all: each step divides, masks, counts
/// bits, casts and queries the size of a memref, every value feeding the next.
std::string generateModule(int64_t numOps) {
  // The thousand-operation limit bounds each function, so larger inputs add functions rather than
  // lengthening one. For 10,000 operations the outer loop writes ten functions, `@f0` to `@f9`.
  constexpr int64_t kGroup = 1000;
  std::string text = "module {\n";
  int64_t emitted = 0, function = 0;
  while (emitted < numOps) {
    int64_t count = std::min(kGroup, numOps - emitted);
    text += "  func.func @f" + std::to_string(function++) +
            "(%a: i32, %m: memref<?xf32>, %i: index) {\n";
    // Two running names are kept because the operations need two types: `previous` always names an
    // i32 value and `index` an index value. They start at the function's arguments, so the first
    // operations have valid operands.
    std::string previous = "%a", index = "%i";
    for (int64_t i = 0; i < count; ++i) {
      std::string name = "%v" + std::to_string(i);
      switch (i % 6) {
      case 0: text += "    " + name + " = arith.divui " + previous + ", %a : i32\n"; break;
      case 1: text += "    " + name + " = arith.andi " + previous + ", %a : i32\n"; break;
      case 2: text += "    " + name + " = math.ctpop " + previous + " : i32\n"; break;
      case 3:
        text += "    " + name + " = arith.index_cast " + previous + " : i32 to index\n";
        // The result has type index, so only `index` is updated. The `continue` skips the
        // assignment to `previous` below, which would otherwise hand an index value to an
        // operation expecting i32.
        index = name;
        continue;
      case 4:
        text += "    " + name + " = memref.dim %m, " + index + " : memref<?xf32>\n";
        // The size from `memref.dim` is an index and is cast back to i32 before it can feed the
        // arithmetic. With `i` at 4, this writes `%v4` and then `%v4c`, and `%v4c` becomes
        // `previous`.
        text += "    " + name + "c = arith.index_cast " + name + " : index to i32\n";
        previous = name + "c";
        // This step wrote two operations, so the counter advances once more to keep the total in
        // line with `count`. After `i` = 4 the next step is 6, which starts the cycle again with a
        // division.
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

struct Fixture {
  explicit Fixture(int64_t numOps) : source(generateModule(numOps)) {
    // The dialects are loaded once here, ahead of any parsing, and every later parse in this
    // fixture shares that context.
    context.loadDialect<arith::ArithDialect, func::FuncDialect, math::MathDialect, memref::MemRefDialect>();
  }
  OwningOpRef<ModuleOp> parse() {
    // Verification is turned off so that the timings cover parsing without a separate check of the
    // module.
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    return parseSourceString(source, config, "bench");
  }
  ZUVOContext context;
  std::string source;
};

void BM_ParseCustom(benchmark::State &state) {
  Fixture fixture(state.range(0));
  for (auto _ : state) {
    // The module is local to the loop body, so its destruction is part of each timed iteration.
    OwningOpRef<ModuleOp> module = fixture.parse();
    if (!module) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(module.get().getOperation());
  }
  state.SetComplexityN(state.range(0));
}

void BM_PrintCustom(benchmark::State &state) {
  Fixture fixture(state.range(0));
  // One module is parsed before the loop and printed repeatedly. It is declared after `fixture`,
  // so it is destroyed before the context it lives in.
  OwningOpRef<ModuleOp> module = fixture.parse();
  if (!module) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state) {
    std::string text;
    // Reserving the source's length up front keeps most buffer growth out of the measurement. It
    // is only an estimate, and the string can still grow if the printed form is longer.
    text.reserve(fixture.source.size());
    raw_string_ostream os(text);
    module.get()->print(os, OpPrintingFlags().assumeVerified());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_BytecodeRoundTripCustom(benchmark::State &state) {
  Fixture fixture(state.range(0));
  OwningOpRef<ModuleOp> module = fixture.parse();
  if (!module) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state) {
    // A new buffer each time keeps one iteration's bytes from being appended to the last one's. It
    // is declared before `read`, so the bytes outlive the module read from them.
    std::string bytes;
    raw_string_ostream os(bytes);
    if (failed(writeBytecodeToFile(module.get().getOperation(), os))) state.SkipWithError("write failed");
    // Reading goes into the context that already holds the loaded dialects, so loading them is not
    // part of the round trip.
    ParserConfig config(&fixture.context, /*verifyAfterParse=*/false);
    OwningOpRef<ModuleOp> read = readBytecodeFile(bytes, config);
    if (!read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.get().getOperation());
  }
  state.SetComplexityN(state.range(0));
}

} // namespace

// The range with multiplier 10 gives two sizes, 10,000 and 100,000 operations. The complexity fit
// uses the number each benchmark passes to `SetComplexityN`.
BENCHMARK(BM_ParseCustom)->RangeMultiplier(10)->Range(10'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PrintCustom)->RangeMultiplier(10)->Range(10'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_BytecodeRoundTripCustom)->RangeMultiplier(10)->Range(10'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
