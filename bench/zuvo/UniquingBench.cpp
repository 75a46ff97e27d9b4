// Cost of uniquing types and attributes in a context: lookups of existing objects (the common
// case), creation of new ones, and lookups from several threads at once.

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace zuvo;

namespace {

ZUVOContext &sharedContext() {
  static ZUVOContext context;
  return context;
}

void BM_IntegerTypeLookup(benchmark::State &state) {
  ZUVOContext &context = sharedContext();
  unsigned width = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(IntegerType::get(&context, width));
    width = width % 64 + 1;
  }
}
BENCHMARK(BM_IntegerTypeLookup)->ThreadRange(1, 8);

void BM_StringAttrLookup(benchmark::State &state) {
  ZUVOContext &context = sharedContext();
  std::vector<std::string> names;
  for (int i = 0; i < 256; ++i) names.push_back("operand_name_" + std::to_string(i));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(StringAttr::get(&context, names[next]));
    next = (next + 1) % names.size();
  }
}
BENCHMARK(BM_StringAttrLookup)->ThreadRange(1, 8);

void BM_IntegerAttrCreation(benchmark::State &state) {
  ZUVOContext context;
  Type i64 = IntegerType::get(&context, 64);
  int64_t value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(IntegerAttr::get(i64, value++));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntegerAttrCreation);

void BM_DictionaryCreation(benchmark::State &state) {
  ZUVOContext context;
  std::vector<NamedAttribute> entries;
  for (int i = 0; i < state.range(0); ++i)
    entries.emplace_back(StringAttr::get(&context, "key" + std::to_string(state.range(0) - i)),
                         IntegerAttr::get(IntegerType::get(&context, 32), i));
  for (auto _ : state) benchmark::DoNotOptimize(DictionaryAttr::get(&context, entries));
}
BENCHMARK(BM_DictionaryCreation)->Range(2, 64);

} // namespace
