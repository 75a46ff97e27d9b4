// The greedy driver on generated IR of growing size: a long chain of foldable additions, a chain
// of dead operations removed one after the other, and IR where nothing changes. Each must grow
// linearly with the number of operations.

#include "RewriteTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Transforms/GreedyPatternRewriteDriver.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zuvo;
using namespace zuvo::testrewrite;

enum class Shape { FoldChain, DeadChain, Unchanged };

struct Fixture {
  Fixture() : builder(&context), loc(UnknownLoc::get(&context)), patterns(RewritePatternSet(&context)) {
    context.loadDialect<RewriteTestDialect>();
  }
  ~Fixture() {
    if (module) module->erase();
  }

  Value constant(int64_t value) {
    Type i32 = builder.getI32Type();
    return builder.create<ConstantOp>(loc, TypeRange{i32}, ValueRange{},
                                      ArrayRef<NamedAttribute>{builder.getNamedAttr("value", builder.getIntegerAttr(i32, value))});
  }

  /// A fresh module of about `numOps` operations of the given shape.
  void build(Shape shape, int64_t numOps) {
    if (module) module->erase();
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module.getBody());
    Type i32 = builder.getI32Type();
    switch (shape) {
    case Shape::FoldChain: {
      // x = 0; x = x + 1, repeated: folds to one constant.
      Value current = constant(0);
      Value one = constant(1);
      for (int64_t i = 0; i < numOps; ++i)
        current = builder.create<AddOp>(loc, TypeRange{i32}, ValueRange{current, one})->getResult(0);
      builder.create<SinkOp>(loc, TypeRange{}, ValueRange{current});
      break;
    }
    case Shape::DeadChain: {
      // Each pure value feeds the next; the last is unused, so all go, last first.
      Value current = builder.create<PureOp>(loc, TypeRange{i32}, ValueRange{})->getResult(0);
      for (int64_t i = 1; i < numOps; ++i)
        current = builder.create<PureOp>(loc, TypeRange{i32}, ValueRange{current})->getResult(0);
      break;
    }
    case Shape::Unchanged: {
      // Every value is used by an operation with effects: nothing folds, nothing dies.
      Value current = builder.create<PureOp>(loc, TypeRange{i32}, ValueRange{})->getResult(0);
      for (int64_t i = 1; i < numOps; i += 2) {
        current = builder.create<PureOp>(loc, TypeRange{i32}, ValueRange{current})->getResult(0);
        builder.create<SinkOp>(loc, TypeRange{}, ValueRange{current});
      }
      break;
    }
    }
  }

  ZUVOContext context;
  OpBuilder builder;
  Location loc;
  ModuleOp module;
  FrozenRewritePatternSet patterns;
};

void runDriver(benchmark::State &state, Shape shape, bool topDown) {
  Fixture fixture;
  GreedyRewriteConfig config;
  config.useTopDownTraversal = topDown;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.build(shape, state.range(0));
    state.ResumeTiming();
    if (failed(applyPatternsGreedily(fixture.module.getOperation(), fixture.patterns, config)))
      state.SkipWithError("the driver did not converge");
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FoldChainBottomUp(benchmark::State &state) { runDriver(state, Shape::FoldChain, false); }
void BM_FoldChainTopDown(benchmark::State &state) { runDriver(state, Shape::FoldChain, true); }
void BM_DeadChain(benchmark::State &state) { runDriver(state, Shape::DeadChain, false); }
void BM_Unchanged(benchmark::State &state) { runDriver(state, Shape::Unchanged, true); }

BENCHMARK(BM_FoldChainBottomUp)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_FoldChainTopDown)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_DeadChain)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_Unchanged)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

} // namespace
