// Every stage of the driver (parse, verify, print, bytecode write, bytecode read, canonicalize)
// on every shape of IR (a straight line of additions, regions nested 200 deep, many small
// functions, the gpu example replicated) at 10^4 to 10^6 operations. The programs are those of
// bench/compare/compare_with_wasm_tools.py. Each benchmark reports its time per operation
// ("per_op"), so that the growth from one size to the next and the cost of a shape against the
// straight line are read off directly:
//
//   ZUVOShapeStageBench --benchmark_filter='Parse/'        one stage, every shape and size
//   ZUVOShapeStageBench --benchmark_filter='/nested/'      one shape, every stage and size

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"
#include "zuvo/Transforms/Canonicalizer.h"
#include "wrax/Support/HeapGrowth.h"
#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SourceMgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

namespace {

/// The stages run with the allocator set up as the driver sets it.
[[maybe_unused]] const bool heapsGrowInLargeSteps = (wrax::growHeapsInLargeSteps(), true);

using namespace zuvo;

/// A generated program: its text and its number of operations (functions, returns and region
/// operations included; the module the parser adds is not).
struct Program {
  std::string text;
  int64_t numOps = 0;
};

/// Appends `count` additions of `%b` to the running value `previous`, numbered from `number`,
/// indented by `indent`; returns the last value.
std::string appendChain(std::string &text, const std::string &indent, std::string previous, int64_t count,
                        int64_t &number) {
  for (int64_t i = 0; i < count; ++i, ++number) {
    std::string name(1, '%');
    name += std::to_string(number);
    text += indent + name + " = arith.addi " + previous + ", %b : i32\n";
    previous = std::move(name);
  }
  return previous;
}

/// Functions of `additions` additions each (the last one shorter), `total` additions in all.
Program functionsOfAdditions(int64_t total, int64_t additions) {
  Program program;
  for (int64_t done = 0, function = 0; done < total; done += additions, ++function) {
    int64_t count = std::min(additions, total - done), number = 0;
    program.text += "func.func @f" + std::to_string(function) + "(%a: i32, %b: i32) -> i32 {\n";
    std::string last = appendChain(program.text, "  ", "%a", count, number);
    program.text += "  func.return " + last + " : i32\n}\n";
    program.numOps += count + 2;
  }
  return program;
}

/// Straight lines of a thousand additions to a function.
Program straightLine(int64_t numOps) { return functionsOfAdditions(numOps, 1000); }

/// Functions of a thousand operations whose bodies nest 200 regions deep: each level opens a
/// region of an unregistered operation, adds to the running value of the level around it and
/// opens the next; the innermost value goes to an operation with effects, so nothing is dead.
Program nestedRegions(int64_t numOps) {
  constexpr int64_t kOpsPerFunction = 1000, kDepth = 200;
  Program program;
  for (int64_t function = 0; program.numOps + kOpsPerFunction <= std::max(numOps, kOpsPerFunction); ++function) {
    // The function, its return and the region operations; the rest are additions, but for the
    // use that takes the innermost level's last place.
    int64_t additions = kOpsPerFunction - 2 - (kDepth - 1), number = 0;
    program.text += "func.func @f" + std::to_string(function) + "(%a: i32, %b: i32) -> i32 {\n";
    std::string previous = "%a", result, indent = "  ";
    for (int64_t level = 0; level < kDepth; ++level) {
      if (level) {
        program.text += indent + "\"nest.region\"() ({\n";
        indent += "  ";
      }
      int64_t count = additions / kDepth + (level < additions % kDepth ? 1 : 0) - (level + 1 == kDepth ? 1 : 0);
      previous = appendChain(program.text, indent, previous, count, number);
      if (!level) result = previous;
    }
    program.text += indent + "\"nest.use\"(" + previous + ") : (i32) -> ()\n";
    for (int64_t level = kDepth - 1; level > 0; --level) {
      indent.resize(indent.size() - 2);
      program.text += indent + "}) : () -> ()\n";
    }
    program.text += "  func.return " + result + " : i32\n}\n";
    program.numOps += kOpsPerFunction;
  }
  return program;
}

/// Functions of ten operations: the function, eight additions, the return.
Program smallFunctions(int64_t numOps) { return functionsOfAdditions(numOps / 10 * 8, 8); }

/// The body of examples/launches.zuvo, once for every 41 operations, each copy's kernel module
/// and host function renamed after the copy, in one container module.
Program gpuExample(int64_t numOps) {
  constexpr int64_t kOpsPerCopy = 41;
  std::ifstream file(ZUVO_SOURCE_DIR "/examples/launches.zuvo");
  // The example without its comment lines.
  std::string text, line;
  while (std::getline(file, line))
    if (line.find_first_not_of(' ') == std::string::npos || line.compare(line.find_first_not_of(' '), 2, "//"))
      text += line + "\n";
  const std::string header = "module @app attributes {gpu.container_module} {";
  size_t start = text.find(header);
  if (start == std::string::npos) return {};
  start += header.size();
  std::string body = text.substr(start, text.rfind('}') - start);
  auto replaceAll = [](std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  Program program;
  program.text = header;
  for (int64_t copy = 0; copy < std::max<int64_t>(numOps / kOpsPerCopy, 1); ++copy) {
    std::string suffix = std::to_string(copy);
    program.text += replaceAll(replaceAll(body, "@kernels", "@kernels" + suffix), "@run", "@run" + suffix);
    program.numOps += kOpsPerCopy;
  }
  program.text += "}\n";
  program.numOps += 1;
  return program;
}

enum class Shape { Straight, Nested, SmallFunctions, Gpu };

Program generate(Shape shape, int64_t numOps) {
  switch (shape) {
  case Shape::Straight: return straightLine(numOps);
  case Shape::Nested: return nestedRegions(numOps);
  case Shape::SmallFunctions: return smallFunctions(numOps);
  case Shape::Gpu: return gpuExample(numOps);
  }
  return {};
}

/// A context with every dialect the driver knows, the program of a shape, and the program parsed.
/// A context with threads parses function bodies and verifies isolated operations on the pool.
struct Fixture {
  Fixture(Shape shape, int64_t numOps, ZUVOContext::Threading threading)
      : registry(makeRegistry()), context(registry, threading), program(generate(shape, numOps)) {
    context.allowUnregisteredDialects();
    source.AddNewSourceBuffer(wrax::MemoryBuffer::getMemBuffer(program.text, "bench"), wrax::SMLoc());
    module = parse();
  }
  static DialectRegistry makeRegistry() {
    DialectRegistry registry;
    registerAllDialects(registry);
    return registry;
  }
  ParserConfig config() {
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    config.setAllowUnregisteredDialects();
    return config;
  }
  /// The program parsed from a buffer made once, as the driver parses a file it maps: a copy of
  /// the text into a fresh buffer for every run would be counted as parsing.
  OwningOpRef<ModuleOp> parse() { return parseSourceFile(source, config()); }
  std::string writeBytecode() {
    std::string bytes;
    raw_string_ostream os(bytes);
    if (failed(writeBytecodeToFile(module.get().getOperation(), os))) bytes.clear();
    return bytes;
  }
  /// False, with the benchmark marked as failed, when the program does not parse or verify.
  bool ready(benchmark::State &state) {
    if (!module || failed(verify(module.get().getOperation()))) {
      state.SkipWithError("the program does not parse or verify");
      return false;
    }
    return true;
  }
  /// Reports the time per operation and the number of operations.
  void count(benchmark::State &state) const {
    state.counters["ops"] = double(program.numOps);
    state.counters["per_op"] =
        benchmark::Counter(double(program.numOps), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.SetComplexityN(program.numOps);
  }

  DialectRegistry registry;
  ZUVOContext context;
  Program program;
  wrax::SourceMgr source;
  OwningOpRef<ModuleOp> module;
};

enum class Stage { Parse, Verify, Print, WriteBytecode, ReadBytecode, Canonicalize };

void runStage(benchmark::State &state, Stage stage, Shape shape) {
  Fixture fixture(shape, state.range(0),
                  state.range(1) ? ZUVOContext::Threading::ENABLED : ZUVOContext::Threading::DISABLED);
  if (!fixture.ready(state)) return;
  Operation *module = fixture.module.get().getOperation();
  std::string bytes = stage == Stage::ReadBytecode ? fixture.writeBytecode() : std::string();
  // The text printed, kept from one run to the next: a fresh string of tens of megabytes each
  // run would be mapped anew, and its page faults would be counted as printing. It is printed
  // once before the runs, since the printed text is longer than the input (the module around it
  // indents every line): a string reserved at the input's size would grow into fresh pages in
  // the first run, which at a million operations is one of only a few runs.
  std::string text;
  if (stage == Stage::Print) {
    raw_string_ostream os(text);
    module->print(os, OpPrintingFlags().assumeVerified());
  }
  for (auto _ : state) {
    switch (stage) {
    case Stage::Parse: {
      {
        OwningOpRef<ModuleOp> parsed = fixture.parse();
        if (!parsed) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed.get().getOperation());
        // Destroying the module is not part of the stage.
        state.PauseTiming();
      }
      state.ResumeTiming();
      break;
    }
    case Stage::Verify:
      if (failed(verify(module))) state.SkipWithError("verification failed");
      break;
    case Stage::Print: {
      text.clear();
      raw_string_ostream os(text);
      module->print(os, OpPrintingFlags().assumeVerified());
      benchmark::DoNotOptimize(text.data());
      break;
    }
    case Stage::WriteBytecode: {
      std::string written = fixture.writeBytecode();
      if (written.empty()) state.SkipWithError("write failed");
      benchmark::DoNotOptimize(written.data());
      break;
    }
    case Stage::ReadBytecode: {
      {
        OwningOpRef<ModuleOp> read = readBytecodeFile(bytes, fixture.config(), "bench");
        if (!read) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.get().getOperation());
        state.PauseTiming();
      }
      state.ResumeTiming();
      break;
    }
    case Stage::Canonicalize: {
      // Each run starts from the parsed program.
      state.PauseTiming();
      fixture.module = fixture.parse();
      state.ResumeTiming();
      if (failed(canonicalize(fixture.module.get().getOperation()))) state.SkipWithError("canonicalize failed");
      break;
    }
    }
  }
  fixture.count(state);
}

constexpr std::array<std::pair<const char *, Stage>, 6> kStages{{{"Parse", Stage::Parse},
                                                                 {"Verify", Stage::Verify},
                                                                 {"Print", Stage::Print},
                                                                 {"WriteBytecode", Stage::WriteBytecode},
                                                                 {"ReadBytecode", Stage::ReadBytecode},
                                                                 {"Canonicalize", Stage::Canonicalize}}};
constexpr std::array<std::pair<const char *, Shape>, 4> kShapes{{{"straight", Shape::Straight},
                                                                 {"nested", Shape::Nested},
                                                                 {"small-functions", Shape::SmallFunctions},
                                                                 {"gpu", Shape::Gpu}}};

/// Registers every stage on every shape, as `<stage>/<shape>/<operations>/threads:<0|1>`: with
/// `threads:0` the context runs without threads, and everything runs on the calling thread.
[[maybe_unused]] const bool registered = [] {
  for (auto [stageName, stage] : kStages)
    for (auto [shapeName, shape] : kShapes)
      benchmark::RegisterBenchmark((std::string(stageName) + "/" + shapeName).c_str(),
                                   [stage, shape](benchmark::State &state) { runStage(state, stage, shape); })
          ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
          ->ArgNames({"", "threads"})
          ->Unit(benchmark::kMillisecond)
          // Wall time: with threads, most of the work is on the pool, not on the calling thread.
          ->UseRealTime()
          ->Complexity(benchmark::oN);
  return true;
}();

} // namespace
