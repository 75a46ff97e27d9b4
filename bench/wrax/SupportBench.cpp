// Speed of the support library's hot spots: wide-integer multiplication and division, float
// text conversion, and command-line tokenizing.

#include "wrax/ADT/APFloat.h"
#include "wrax/ADT/APInt.h"
#include "wrax/ADT/SmallVector.h"
#include "wrax/Support/CommandLine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace wrax;

namespace {

// The generator is seeded with a fixed number, so a given width, count and seed produce the same
// values in every run and timings can be compared. Widths of 64 and 256 bits take one and four
// 64-bit words.
std::vector<APInt> randomValues(unsigned width, size_t count, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<APInt> values;
  for (size_t i = 0; i < count; ++i) {
    SmallVector<uint64_t, 4> words(APInt::getNumWords(width));
    for (uint64_t &word : words) word = rng();
    values.emplace_back(width, words);
  }
  return values;
}

/// Runs `op` over pairs of random `width`-bit values; `shapeDivisor` prepares the right operands.
template <typename Op, typename Shape>
void runOnPairs(benchmark::State &state, unsigned seed, Shape shapeDivisor, Op op) {
  // The width comes from the benchmark's registered argument, so each caller needs an `Arg`.
  unsigned width = unsigned(state.range(0));
  // The right operands use `seed + 1`, so callers pass seeds two apart (1, 3, 5) to keep their
  // streams distinct. All the values are made before the timed loop.
  std::vector<APInt> lhs = randomValues(width, 256, seed), rhs = randomValues(width, 256, seed + 1);
  for (APInt &value : rhs) value = shapeDivisor(value, width);
  size_t i = 0;
  for (auto _ : state) {
    // Cycling through 256 prepared pairs spreads the cost over many inputs instead of timing one
    // repeatedly.
    op(lhs[i % 256], rhs[i % 256]);
    ++i;
  }
}

void BM_APIntMultiply(benchmark::State &state) {
  // The right operand is passed through unchanged, so both factors have random bits over the full
  // width.
  runOnPairs(state, 1, [](const APInt &value, unsigned) { return value; },
             [](const APInt &a, const APInt &b) { benchmark::DoNotOptimize(a * b); });
}
BENCHMARK(BM_APIntMultiply)->Arg(64)->Arg(256);

// Divisors of half the width, so that the quotient has many digits.
void BM_APIntUnsignedDivide(benchmark::State &state) {
  // Setting the lowest bit keeps a divisor from being zero. At width 64 the shift by 32 leaves a
  // divisor below 2^32.
  runOnPairs(state, 3, [](const APInt &value, unsigned width) { return value.lshr(width / 2) | 1; },
             [](const APInt &a, const APInt &b) {
               APInt quotient, remainder;
               APInt::udivrem(a, b, quotient, remainder);
               benchmark::DoNotOptimize(quotient);
               // Both results are marked as used, so the compiler cannot discard the work behind
               // either one.
               benchmark::DoNotOptimize(remainder);
             });
}
BENCHMARK(BM_APIntUnsignedDivide)->Arg(64)->Arg(256);

void BM_APIntSignedDivide(benchmark::State &state) {
  // The arithmetic shift copies the sign bit, so negative divisors occur as well as positive ones,
  // and `| 1` again rules out zero.
  runOnPairs(state, 5, [](const APInt &value, unsigned width) { return value.ashr(width / 2) | 1; },
             [](const APInt &a, const APInt &b) { benchmark::DoNotOptimize(a.sdiv(b)); });
}
BENCHMARK(BM_APIntSignedDivide)->Arg(64)->Arg(256);

void BM_APIntToDecimal(benchmark::State &state) {
  unsigned width = unsigned(state.range(0));
  std::vector<APInt> values = randomValues(width, 256, 7);
  size_t i = 0;
  for (auto _ : state) {
    std::string text = values[i % 256].toString(10, true);
    benchmark::DoNotOptimize(text);
    ++i;
  }
}
BENCHMARK(BM_APIntToDecimal)->Arg(64)->Arg(256);

void BM_APFloatParse(benchmark::State &state) {
  // Only the argument 16 selects half precision. Any other value falls through to double, so a
  // newly registered size needs its own case here.
  const fltSemantics &semantics = state.range(0) == 16 ? APFloat::IEEEhalf() : APFloat::IEEEdouble();
  std::vector<std::string> texts;
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> distribution(-1000, 1000);
  // The texts are printed from doubles whichever format is parsed, so both arguments read the same
  // input. Magnitudes up to 1000 lie well within the half-precision range, which ends at 65504.
  for (int i = 0; i < 256; ++i) texts.push_back(APFloat(distribution(rng)).toString());
  size_t i = 0;
  for (auto _ : state) {
    std::optional<APFloat> value = APFloat::fromString(semantics, texts[i % 256]);
    benchmark::DoNotOptimize(value);
    ++i;
  }
}
BENCHMARK(BM_APFloatParse)->Arg(16)->Arg(64);

void BM_APFloatPrint(benchmark::State &state) {
  const fltSemantics &semantics = state.range(0) == 16 ? APFloat::IEEEhalf() : APFloat::IEEEdouble();
  std::vector<APFloat> values;
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> distribution(-1000, 1000);
  // Conversion to the chosen format happens here, before timing, so the loop measures printing
  // alone.
  for (int i = 0; i < 256; ++i) values.push_back(APFloat::get(semantics, distribution(rng)));
  size_t i = 0;
  for (auto _ : state) {
    std::string text = values[i % 256].toString();
    benchmark::DoNotOptimize(text);
    ++i;
  }
}
BENCHMARK(BM_APFloatPrint)->Arg(16)->Arg(64);

/// A command line of `bytes` bytes mixing plain, quoted and escaped options.
std::string commandLine(size_t bytes) {
  // Each piece ends in a space or newline outside its quotes, so neighbouring pieces do not merge
  // into one token.
  static const char *pieces[] = {"-O3 ", "--flag=value ", "'quoted arg' ", "\"dq \\\"x\\\"\" ", "a\\ b ", "-I/usr/include\n"};
  std::string text;
  // Whole pieces are appended, so the text can overshoot the request. The six pieces total 61
  // bytes, and a request for 64 therefore adds a second "-O3 " and returns 65.
  for (size_t i = 0; text.size() < bytes; ++i) text += pieces[i % std::size(pieces)];
  return text;
}

void BM_TokenizeGNUCommandLine(benchmark::State &state) {
  std::string text = commandLine(size_t(state.range(0)));
  for (auto _ : state) {
    // The allocator is rebuilt in each iteration so that storage for saved strings does not pile
    // up over the run. It is declared first and so outlives the saver that refers to it.
    BumpPtrAllocator allocator;
    StringSaver saver(allocator);
    SmallVector<const char *, 6> tokens;
    cl::TokenizeGNUCommandLine(text, saver, tokens, /*markEOLs=*/false);
    benchmark::DoNotOptimize(tokens.data());
  }
  // The real text length is used because it may exceed the requested size.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokenizeGNUCommandLine)->RangeMultiplier(8)->Range(64, 1 << 18);

} // namespace
