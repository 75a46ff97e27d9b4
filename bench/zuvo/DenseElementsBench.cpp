// One dense constant of 10^4 to 10^6 elements (random i32 or f32 values): parsing its text into
// the packed attribute, printing it, and writing and reading it as bytecode, in the current
// version (a blob of the elements) and in version 6 (its text). Every phase must grow linearly
// with the number of elements.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace zuvo;

// Selects both the number format and the type suffix in `generateLiteral`. Both tests there
// compare with `I32` alone, so a further kind would be written as f32 unless they are extended.
enum class ElementKind { I32, F32 };

/// The text of a dense constant of `count` random elements of `kind`.
std::string generateLiteral(int64_t count, ElementKind kind) {
  // The fixed seed gives every benchmark of the same size and kind the same constant, so the
  // parse, print, write and read figures describe the same data.
  std::mt19937 random(42);
  std::string text = "dense<[";
  for (int64_t i = 0; i < count; ++i) {
    if (i) text += ", ";
    if (kind == ElementKind::I32) {
      // The cast reinterprets the generator's 32 random bits as signed, so about half the elements
      // are negative: 4294967295 becomes -1.
      text += std::to_string(static_cast<int32_t>(random()));
    } else {
      // Short decimals of every sign and a wide range of magnitudes, as a printer writes them.
      float value = std::ldexp(static_cast<float>(random() % 100000) / 1000.0f, static_cast<int>(random() % 40) - 20);
      // `std::to_string` writes fixed notation with six decimals and no exponent. 12.5 scaled by
      // 2^-20 becomes "0.000012", while the largest values stay below 100 * 2^19, about 52
      // million.
      std::string digits = std::to_string(value);
      // The scaled value is never negative, so the sign comes from a separate draw.
      text += (random() % 2 ? "-" : "") + digits;
    }
  }
  // The shape must state exactly the number of elements written above; ten integers end in `]> :
  // tensor<10xi32>`.
  text += "]> : tensor<" + std::to_string(count) + (kind == ElementKind::I32 ? "xi32>" : "xf32>");
  return text;
}

DialectRegistry makeRegistry() {
  DialectRegistry registry;
  registry.insert<BuiltinDialect>();
  return registry;
}

/// A context and, in a module, an operation holding the constant.
struct Fixture {
  Fixture(int64_t count, ElementKind kind)
      : registry(makeRegistry()), context(std::make_unique<ZUVOContext>(registry)), literal(generateLiteral(count, kind)) {
    // This must precede parsing, because `bench.constant` belongs to no dialect in the registry.
    context->allowUnregisteredDialects();
    source = "\"bench.constant\"() {value = " + literal + "} : () -> ()\n";
    module = parseSourceString(source, config(), "bench");
    // If parsing failed, `attr` stays null. It also ends up null when the attribute is absent or
    // is not a dense constant, so `ready()` needs to test only this one member.
    if (module) attr = dyn_cast_or_null<DenseElementsAttr>(module.get().getBody()->front().getDiscardableAttr("value"));
  }
  ParserConfig config() { return ParserConfig(context.get(), /*verifyAfterParse=*/false); }
  std::string write(int64_t version) {
    std::string result;
    raw_string_ostream os(result);
    BytecodeWriterConfig writerConfig;
    writerConfig.setDesiredBytecodeVersion(version);
    // A failed write returns an empty string, never partial output, so callers can detect failure
    // with `empty()`.
    if (failed(writeBytecodeToFile(module.get().getOperation(), os, writerConfig))) result.clear();
    return result;
  }
  /// False after marking the benchmark as failed when the constant could not be made.
  bool ready(benchmark::State &state) {
    // Callers must return at once on false, since the code after the check uses the attribute and
    // the module.
    if (!attr) state.SkipWithError("the constant could not be parsed");
    return static_cast<bool>(attr);
  }

  // The order of these members matters. The context is constructed from `registry`, so that comes
  // first, and `module` follows `context` so that it is destroyed while its context still exists.
  DialectRegistry registry;
  std::unique_ptr<ZUVOContext> context;
  std::string literal, source;
  OwningOpRef<ModuleOp> module;
  DenseElementsAttr attr;
};

// Call this after the timed loop, when the iteration count is final. `bytesProcessed` is the
// amount for one iteration and is multiplied here.
void setCounters(benchmark::State &state, Fixture &fixture, size_t bytesProcessed) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesProcessed));
  state.counters["raw bytes"] = double(fixture.attr.getRawData().size());
  state.SetComplexityN(state.range(0));
}

void BM_DenseParse(benchmark::State &state, ElementKind kind) {
  Fixture fixture(state.range(0), kind);
  if (!fixture.ready(state)) return;
  for (auto _ : state) {
    // A fresh context each time, so that the constant is built, not found again.
    state.PauseTiming();
    // Creating the context happens with the timer stopped. Unregistered dialects need not be
    // allowed, because only the literal is parsed and not the operation around it.
    auto context = std::make_unique<ZUVOContext>(fixture.registry);
    state.ResumeTiming();
    Attribute attr = parseAttribute(fixture.literal, context.get());
    if (!attr) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(attr.getAsOpaquePointer());
    state.PauseTiming();
    // Teardown is also left out of the timing. `attr` belongs to this context and must not be used
    // after the reset.
    context.reset();
    state.ResumeTiming();
  }
  setCounters(state, fixture, fixture.literal.size());
}

void BM_DensePrint(benchmark::State &state, ElementKind kind) {
  Fixture fixture(state.range(0), kind);
  if (!fixture.ready(state)) return;
  for (auto _ : state) {
    std::string text;
    raw_string_ostream os(text);
    fixture.attr.print(os);
    benchmark::DoNotOptimize(text.data());
  }
  // Throughput is based on the length of the generated literal, not on the length of the text
  // printed.
  setCounters(state, fixture, fixture.literal.size());
}

void BM_DenseWriteBytecode(benchmark::State &state, ElementKind kind, int64_t version) {
  Fixture fixture(state.range(0), kind);
  if (!fixture.ready(state)) return;
  // Kept outside the loop so that the size of the last file written is still available for the
  // counters.
  size_t size = 0;
  for (auto _ : state) {
    std::string bytes = fixture.write(version);
    if (bytes.empty()) state.SkipWithError("write failed");
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["file bytes"] = double(size);
  // The byte rate is relative to the file written, which differs between versions. Compare the
  // blob and text variants by time rather than by bytes per second.
  setCounters(state, fixture, size);
}

void BM_DenseReadBytecode(benchmark::State &state, ElementKind kind, int64_t version) {
  Fixture fixture(state.range(0), kind);
  if (!fixture.ready(state)) return;
  // The file is written once, before the loop, so only reading is measured.
  std::string bytes = fixture.write(version);
  for (auto _ : state) {
    state.PauseTiming();
    auto context = std::make_unique<ZUVOContext>(fixture.registry);
    // The setting made on the fixture's context does not carry over to a new one, and the file
    // contains the unregistered `bench.constant`.
    context->allowUnregisteredDialects();
    state.ResumeTiming();
    OwningOpRef<ModuleOp> module = readBytecodeFile(bytes, ParserConfig(context.get(), false), "bench");
    if (!module) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(module.get().getOperation());
    state.PauseTiming();
    // The module has to be released before its context is destroyed. Both steps run with the timer
    // paused, so the result covers reading only.
    module = nullptr;
    context.reset();
    state.ResumeTiming();
  }
  setCounters(state, fixture, bytes.size());
}

// This follows the library's current version, while the text variant below stays pinned to 6 when
// that version moves on.
constexpr int64_t kBlobVersion = static_cast<int64_t>(bytecode::kCurrentVersion);
constexpr int64_t kTextVersion = 6;

// Being variadic, the macro accepts benchmarks that take only a kind as well as those that also
// take a version. Each is run with 10^4, 10^5 and 10^6 elements.
#define ZUVO_DENSE_BENCHMARK(...)                                                                                     \
  BENCHMARK_CAPTURE(__VA_ARGS__)                                                                                      \
      ->RangeMultiplier(10)                                                                                           \
      ->Range(10000, 1000000)                                                                                         \
      ->Unit(benchmark::kMillisecond)                                                                                 \
      ->Complexity(benchmark::oN)
ZUVO_DENSE_BENCHMARK(BM_DenseParse, i32, ElementKind::I32);
ZUVO_DENSE_BENCHMARK(BM_DenseParse, f32, ElementKind::F32);
ZUVO_DENSE_BENCHMARK(BM_DensePrint, i32, ElementKind::I32);
ZUVO_DENSE_BENCHMARK(BM_DensePrint, f32, ElementKind::F32);
ZUVO_DENSE_BENCHMARK(BM_DenseWriteBytecode, i32_blob, ElementKind::I32, kBlobVersion);
ZUVO_DENSE_BENCHMARK(BM_DenseWriteBytecode, i32_text_v6, ElementKind::I32, kTextVersion);
ZUVO_DENSE_BENCHMARK(BM_DenseReadBytecode, i32_blob, ElementKind::I32, kBlobVersion);
ZUVO_DENSE_BENCHMARK(BM_DenseReadBytecode, i32_text_v6, ElementKind::I32, kTextVersion);

} // namespace
