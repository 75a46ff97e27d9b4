// Checking diagnostics against the expectations of an input with one expectation per line and
// a diagnostic for each: the work must grow linearly with the number of expectations.

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/DiagnosticVerifier.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace zuvo;

std::string generateExpectations(int64_t count) {
  std::string text;
  for (int64_t i = 0; i < count; ++i) text += "\"u.op\"() : () -> () // expected-error {{broken " + std::to_string(i) + "}}\n";
  return text;
}

void BM_VerifyDiagnostics(benchmark::State &state) {
  ZUVOContext context;
  std::string buffer = generateExpectations(state.range(0));
  StringAttr file = StringAttr::get(&context, "bench.zuvo");
  for (auto _ : state) {
    DiagnosticVerifier verifier(&context, buffer, "bench.zuvo");
    for (int64_t i = 0; i < state.range(0); ++i)
      emitError(FileLineColLoc::get(file, unsigned(i + 1), 1), "broken " + std::to_string(i)).report();
    std::string report;
    raw_string_ostream os(report);
    if (failed(verifier.verify(os))) state.SkipWithError(report.c_str());
  }
  state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_VerifyDiagnostics)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
