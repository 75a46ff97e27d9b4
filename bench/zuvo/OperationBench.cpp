// The operation layer's costs over growing inputs: building a block, growing an operand list,
// ordering queries after insertions, verifying, symbol lookups and tearing down deep nesting.
// Each should grow linearly with the input (the reported complexity is the check).

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <benchmark/benchmark.h>

using namespace zuvo;

namespace {

// Supplies each benchmark with its own context and one shared location. Modules returned by
// `chain` are not owned by the fixture, so the caller must destroy them before the fixture goes
// out of scope.
struct Fixture {
  Fixture() : loc(UnknownLoc::get(&context)) { context.allowUnregisteredDialects(); }
  /// A module whose body is a chain of `count` operations, each using the previous result.
  ModuleOp chain(int64_t count) {
    ModuleOp module = ModuleOp::create(loc);
    OpBuilder builder = OpBuilder::atBlockEnd(module.getBody());
    Type i32 = IntegerType::get(&context, 32);
    // Starts out null, so the first operation gets no operand. With a count of 3, the second
    // operation uses the first one's result and the third uses the second's.
    Value previous;
    for (int64_t i = 0; i < count; ++i) {
      OperationState state(loc, "bench.op");
      if (previous) state.addOperands(previous);
      state.addTypes(i32);
      previous = builder.create(state)->getResult(0);
    }
    return module;
  }
  // Must stay ahead of `loc`, whose initializer uses the context.
  ZUVOContext context;
  Location loc;
};

void BM_BuildChain(benchmark::State &state) {
  Fixture f;
  for (auto _ : state) {
    ModuleOp module = f.chain(state.range(0));
    // Destroying the module inside the loop stops memory from growing over the run, and it makes
    // teardown part of the measured time.
    module->destroy();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildChain)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

void BM_GrowOperands(benchmark::State &state) {
  Fixture f;
  // A single result serves as every operand, so its list of uses grows along with the user's
  // operand list.
  Operation *def = Operation::create(OperationState(f.loc, "bench.def", {}, {IntegerType::get(&f.context, 32)}));
  Value value = def->getResult(0);
  for (auto _ : state) {
    Operation *user = Operation::create(OperationState(f.loc, "bench.user"));
    // Operands are appended one at a time at the current end, which exercises repeated growth of
    // the list instead of one allocation of the final size.
    for (int64_t i = 0; i < state.range(0); ++i) user->insertOperands(user->getNumOperands(), ValueRange(value));
    user->destroy();
  }
  // The definition goes last, once every user has been destroyed and none of its uses remain.
  def->destroy();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GrowOperands)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

void BM_OrderQueriesAfterInsertions(benchmark::State &state) {
  Fixture f;
  ModuleOp module = f.chain(state.range(0));
  Block *body = module.getBody();
  // Both pointers are taken once and stay valid, because the loop adds and removes only its own
  // operation. The block must not be empty, which the registered minimum of 256 ensures.
  Operation *first = &body->front(), *last = &body->back();
  for (auto _ : state) {
    // One insertion invalidates the numbering; a run of queries renumbers once.
    Operation *inserted = Operation::create(OperationState(f.loc, "bench.inserted"));
    body->getOperations().insert(body->getOperations().iteratorAt(last), inserted);
    bool before = true;
    // An operation is not before itself, so `first` is exempted by the second test. The flag stays
    // true only if every other operation, including the inserted one, is ordered after it.
    for (Operation &op : *body) before &= first->isBeforeInBlock(&op) || &op == first;
    benchmark::DoNotOptimize(before);
    // Removing the operation restores the original chain, so each iteration works on the same
    // number of operations.
    inserted->erase();
  }
  module->destroy();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrderQueriesAfterInsertions)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

void BM_VerifyChain(benchmark::State &state) {
  Fixture f;
  ModuleOp module = f.chain(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(succeeded(verify(module)));
  module->destroy();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VerifyChain)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

void BM_SymbolLookups(benchmark::State &state) {
  Fixture f;
  ModuleOp module = ModuleOp::create(f.loc);
  OpBuilder builder = OpBuilder::atBlockEnd(module.getBody());
  std::vector<StringAttr> names;
  for (int64_t i = 0; i < state.range(0); ++i) {
    OperationState symbol(f.loc, "bench.symbol");
    // The index makes each name unique: "s0", "s1" and so on. The attributes are kept in `names`,
    // so the timed loop does not create them again.
    names.push_back(StringAttr::get(&f.context, "s" + std::to_string(i)));
    symbol.addAttribute("sym_name", names.back());
    builder.create(symbol);
  }
  for (auto _ : state) {
    // A new collection in each iteration means that any table it builds is paid for in the timed
    // work, not just in the first pass.
    SymbolTableCollection tables;
    for (StringAttr name : names) benchmark::DoNotOptimize(tables.lookupSymbolIn(module, name));
  }
  module->destroy();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SymbolLookups)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

void BM_DestroyDeepNesting(benchmark::State &state) {
  Fixture f;
  for (auto _ : state) {
    state.PauseTiming();
    OperationState rootState(f.loc, "bench.nest");
    // Each operation needs a region with a block before anything can be nested in it, because the
    // loop below inserts the child into the front block of region 0.
    rootState.addRegion()->push_back(new Block());
    Operation *root = Operation::create(rootState);
    Operation *current = root;
    for (int64_t depth = 0; depth < state.range(0); ++depth) {
      OperationState nested(f.loc, "bench.nest");
      nested.addRegion()->push_back(new Block());
      Operation *child = Operation::create(nested);
      current->getRegion(0).front().push_back(child);
      // Moving to the child makes the next operation one level deeper. A range of 64 yields 65
      // operations in all, counting the root.
      current = child;
    }
    state.ResumeTiming();
    // Only the root is destroyed explicitly, so this one call has to tear down the whole nest.
    // Building it was excluded by the paused timer.
    root->destroy();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DestroyDeepNesting)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN);

} // namespace
