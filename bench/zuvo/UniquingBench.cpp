// Cost of uniquing types and attributes in a context: lookups of existing objects (the common
// case), creation of new ones, and lookups and creations from several threads at once.

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

#include <memory>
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

void BM_IndexTypeLookup(benchmark::State &state) {
  ZUVOContext &context = sharedContext();
  for (auto _ : state) benchmark::DoNotOptimize(IndexType::get(&context));
}
BENCHMARK(BM_IndexTypeLookup)->ThreadRange(1, 8);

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

/// Distinct locations made at once by several threads, each on a range of lines of its own, as
/// parsers of different functions do: every call creates an object of the same class.
void BM_FileLineColLocCreation(benchmark::State &state) {
  static std::unique_ptr<ZUVOContext> context;
  static StringAttr filename;
  // The first thread makes a fresh context for the run; the loop starts after it on every thread.
  if (state.thread_index() == 0) {
    context = std::make_unique<ZUVOContext>();
    filename = StringAttr::get(context.get(), "input.zuvo");
  }
  unsigned line = (static_cast<unsigned>(state.thread_index()) << 24) + 1;
  for (auto _ : state) benchmark::DoNotOptimize(FileLineColLoc::get(filename, line++, 3));
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) context.reset();
}
BENCHMARK(BM_FileLineColLocCreation)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

} // namespace
