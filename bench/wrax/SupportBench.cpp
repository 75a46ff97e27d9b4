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

void BM_APIntMultiply(benchmark::State &state) {
  unsigned width = unsigned(state.range(0));
  std::vector<APInt> lhs = randomValues(width, 256, 1), rhs = randomValues(width, 256, 2);
  size_t i = 0;
  for (auto _ : state) {
    APInt product = lhs[i % 256] * rhs[i % 256];
    benchmark::DoNotOptimize(product);
    ++i;
  }
}
BENCHMARK(BM_APIntMultiply)->Arg(64)->Arg(256);

void BM_APIntUnsignedDivide(benchmark::State &state) {
  unsigned width = unsigned(state.range(0));
  std::vector<APInt> lhs = randomValues(width, 256, 3), rhs = randomValues(width, 256, 4);
  // Divisors of half the width, so that the quotient has many digits.
  for (APInt &value : rhs) value = value.lshr(width / 2) | 1;
  size_t i = 0;
  for (auto _ : state) {
    APInt quotient, remainder;
    APInt::udivrem(lhs[i % 256], rhs[i % 256], quotient, remainder);
    benchmark::DoNotOptimize(quotient);
    benchmark::DoNotOptimize(remainder);
    ++i;
  }
}
BENCHMARK(BM_APIntUnsignedDivide)->Arg(64)->Arg(256);

void BM_APIntSignedDivide(benchmark::State &state) {
  unsigned width = unsigned(state.range(0));
  std::vector<APInt> lhs = randomValues(width, 256, 5), rhs = randomValues(width, 256, 6);
  for (APInt &value : rhs) value = value.ashr(width / 2) | 1;
  size_t i = 0;
  for (auto _ : state) {
    APInt quotient = lhs[i % 256].sdiv(rhs[i % 256]);
    benchmark::DoNotOptimize(quotient);
    ++i;
  }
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
  const fltSemantics &semantics = state.range(0) == 16 ? APFloat::IEEEhalf() : APFloat::IEEEdouble();
  std::vector<std::string> texts;
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> distribution(-1000, 1000);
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
  static const char *pieces[] = {"-O3 ", "--flag=value ", "'quoted arg' ", "\"dq \\\"x\\\"\" ", "a\\ b ", "-I/usr/include\n"};
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) text += pieces[i % std::size(pieces)];
  return text;
}

void BM_TokenizeGNUCommandLine(benchmark::State &state) {
  std::string text = commandLine(size_t(state.range(0)));
  for (auto _ : state) {
    BumpPtrAllocator allocator;
    StringSaver saver(allocator);
    SmallVector<const char *, 6> tokens;
    cl::TokenizeGNUCommandLine(text, saver, tokens, /*markEOLs=*/false);
    benchmark::DoNotOptimize(tokens.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokenizeGNUCommandLine)->RangeMultiplier(8)->Range(64, 1 << 18);

} // namespace
