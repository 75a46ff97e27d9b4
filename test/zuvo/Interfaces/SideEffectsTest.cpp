/*
 * Drives the side-effect and speculation queries against small operations of the test dialect and
 * pins what each one answers. The tests start with the effect instances an operation reports, then
 * go on to helpers that filter those instances by kind, value or resource, and end with questions
 * about a whole operation: whether it is trivially dead, free of memory effects, pure or
 * speculatable. Operations are built through the fixture's builder into its block, and
 * `makeRecursive` moves that builder into a region for operations whose answer depends on their
 * body. An operation that reports no effects and one whose effects are unknown are kept apart
 * throughout.
 */
#include "InterfacesTestSupport.h"

#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/Interfaces/SpeculationInterfaces.h"

namespace zuvo::test {
namespace {

using SideEffectsTest = InterfacesTest;

TEST_F(SideEffectsTest, EffectInstancesKeepValueStageFlagAndResource) {
  AllocOp alloc = make<AllocOp>(i32Type);
  WriteOp write = make<WriteOp>({}, alloc.getMemref());
  ReallocOp realloc = make<ReallocOp>(i32Type, alloc.getMemref());

  SmallVector<MemoryEffects::EffectInstance, 4> effects;
  cast<MemoryEffectOpInterface>(alloc.getOperation()).getEffects(effects);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(isa<MemoryEffects::Allocate>(effects[0].getEffect()));
  EXPECT_EQ(effects[0].getValue(), alloc.getMemref());
  EXPECT_EQ(effects[0].getStage(), 0);
  EXPECT_TRUE(effects[0].getEffectOnFullRegion());
  EXPECT_TRUE(isa<SideEffects::DefaultResource>(effects[0].getResource()));
  // The value of this effect is the operation's result, so there is no operand to point at.
  EXPECT_EQ(effects[0].getEffectOperand(), nullptr);

  // Clearing first makes the size checked below count the effects of the write alone.
  effects.clear();
  cast<MemoryEffectOpInterface>(write.getOperation()).getEffects(effects);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(isa<MemoryEffects::Write>(effects[0].getEffect()));
  EXPECT_EQ(effects[0].getStage(), 1);
  EXPECT_FALSE(effects[0].getEffectOnFullRegion());
  EXPECT_TRUE(isa<SideEffects::AutomaticAllocationScopeResource>(effects[0].getResource()));
  EXPECT_FALSE(isa<SideEffects::DefaultResource>(effects[0].getResource()));

  // An effect made from an operand follows the operand's current value.
  effects.clear();
  // The instances are collected before the operand is changed, so the last check shows that an
  // instance made from an operand looks its value up on request instead of keeping the value it
  // started with.
  cast<MemoryEffectOpInterface>(realloc.getOperation()).getEffects(effects);
  ASSERT_EQ(effects.size(), 3u);
  // Without an operand behind this entry the check after `setOperand` would prove nothing, so the
  // test stops here.
  ASSERT_NE(effects[1].getEffectOperand(), nullptr);
  Value other = make<AllocOp>(i32Type).getMemref();
  realloc->setOperand(0, other);
  EXPECT_EQ(effects[1].getValue(), other);
}

TEST_F(SideEffectsTest, EffectKindsAreToldApartByClass) {
  SideEffects::Effect *read = MemoryEffects::Read::get();
  EXPECT_TRUE(isa<MemoryEffects::Read>(read));
  EXPECT_FALSE(isa<MemoryEffects::Write>(read));
  EXPECT_TRUE(isa<MemoryEffects::Effect>(read));
  // Both calls give the same pointer, so a kind can be compared by address.
  EXPECT_EQ(MemoryEffects::Read::get(), MemoryEffects::Read::get());
  // The casts bring two different pointer types to their common base so that they can be compared.
  EXPECT_NE(static_cast<SideEffects::Effect *>(MemoryEffects::Allocate::get()),
            static_cast<SideEffects::Effect *>(MemoryEffects::Free::get()));
}

TEST_F(SideEffectsTest, HasSingleEffectNeedsTheInterfaceAnEffectOnTheValueAndNoOtherKind) {
  Value memref = make<AllocOp>(i32Type).getMemref();
  Operation *alloc = memref.getDefiningOp();
  Operation *free = make<FreeOp>({}, memref).getOperation();
  Operation *read = make<ReadOp>({}, memref).getOperation();
  // `realloc` reads and frees its operand and allocates its result. That gives two kinds on
  // `memref` but a single one on the result.
  Operation *realloc = make<ReallocOp>(i32Type, memref).getOperation();
  Operation *unknown = make<UnknownEffectsOp>({}, memref).getOperation();
  Value unrelated = makeValue(i32Type);

  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Allocate>(alloc, memref));
  EXPECT_FALSE(hasSingleEffect<MemoryEffects::Free>(alloc, memref));
  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Free>(free, memref));
  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Read>(read, memref));
  // No effect on the value at all.
  EXPECT_FALSE(hasSingleEffect<MemoryEffects::Free>(free, unrelated));
  // Two kinds on the same value.
  EXPECT_FALSE(hasSingleEffect<MemoryEffects::Free>(realloc, memref));
  // The read is there, but the free on the same value spoils it: any other kind on the value makes
  // the answer false.
  EXPECT_FALSE(hasSingleEffect<MemoryEffects::Read>(realloc, memref));
  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Allocate>(realloc, realloc->getResult(0)));
  // Without the interface nothing is known.
  EXPECT_FALSE(hasSingleEffect<MemoryEffects::Read>(unknown, memref));

  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Allocate>(alloc));
  // With no value given, the effects on all values count together. `alloc` has one kind and
  // passes, while `realloc` has three and fails.
  EXPECT_FALSE(hasSingleEffect<MemoryEffects::Allocate>(realloc));
  // One of the listed kinds is enough: `realloc` frees but does not write. The extra parentheses
  // keep the macro from splitting its argument at the template comma.
  EXPECT_TRUE((hasEffect<MemoryEffects::Free, MemoryEffects::Write>(realloc)));
  EXPECT_TRUE(hasEffect<MemoryEffects::Read>(realloc, memref));
  EXPECT_FALSE(hasEffect<MemoryEffects::Read>(realloc, realloc->getResult(0)));
  // For an operation without the interface the two queries answer in opposite ways: `hasEffect`
  // wants a reported effect and says no, `mightHaveEffect` wants proof of absence and says yes.
  EXPECT_FALSE(hasEffect<MemoryEffects::Read>(unknown));
  EXPECT_TRUE(mightHaveEffect<MemoryEffects::Read>(unknown));
  EXPECT_FALSE(mightHaveEffect<MemoryEffects::Write>(read));
}

TEST_F(SideEffectsTest, InterfaceQueriesFilterByKindValueAndResource) {
  Value memref = make<AllocOp>(i32Type).getMemref();
  auto realloc = cast<MemoryEffectOpInterface>(make<ReallocOp>(i32Type, memref).getOperation());
  SmallVector<MemoryEffects::EffectInstance, 4> effects;
  // The three filters see the same three effects: one is a free, two are on `memref` (read and
  // free), and all three are on the default resource.
  realloc.getEffectsOfType<MemoryEffects::Free>(effects);
  EXPECT_EQ(effects.size(), 1u);
  effects.clear();
  realloc.getEffectsOnValue(memref, effects);
  EXPECT_EQ(effects.size(), 2u);
  effects.clear();
  realloc.getEffectsOnResource(SideEffects::DefaultResource::get(), effects);
  EXPECT_EQ(effects.size(), 3u);
  EXPECT_TRUE(realloc.hasEffect<MemoryEffects::Allocate>());
  EXPECT_FALSE(realloc.hasEffect<MemoryEffects::Write>());
  // The listed kinds are the ones allowed. Leaving out the free and the allocation, as the next
  // check does, makes the answer false.
  EXPECT_TRUE((realloc.onlyHasEffect<MemoryEffects::Read, MemoryEffects::Free, MemoryEffects::Allocate>()));
  EXPECT_FALSE(realloc.onlyHasEffect<MemoryEffects::Read>());
  // The constant does implement the interface and reports nothing, which is a definite answer,
  // unlike having no interface.
  EXPECT_TRUE(cast<MemoryEffectOpInterface>(constant(1).getDefiningOp()).hasNoEffect());
}

/// Builds a `test.recursive_effects` whose body holds what `fill` builds.
template <typename Fill> RecursiveEffectsOp makeRecursive(InterfacesTest &test, OpBuilder &builder, Fill fill) {
  (void)test;
  // The operation is created at the builder's current position, before the guard. `createBlock`
  // then moves the builder into the body, so `fill` has to build with this same builder; the guard
  // puts the position back on return, or later operations would land in the body.
  RecursiveEffectsOp op = RecursiveEffectsOp::create(builder, builder.getUnknownLoc(), TypeRange(), ValueRange());
  OpBuilder::InsertionGuard guard(builder);
  builder.createBlock(&op->getRegion(0));
  fill();
  return op;
}

TEST_F(SideEffectsTest, TriviallyDeadOperations) {
  struct Case {
    const char *name;
    // Building is put off until the loop reaches the case, so each operation is made just before
    // it is queried.
    std::function<Operation *()> build;
    bool wouldBeDead;
  };
  std::vector<Case> cases = {
      {"pure constant", [&] { return constant(3).getDefiningOp(); }, true},
      {"allocation of its own result", [&] { return make<AllocOp>(i32Type).getOperation(); }, true},
      {"read", [&] { return make<ReadOp>({}, makeValue(i32Type)).getOperation(); }, true},
      {"read of the whole resource", [&] {
         return make<ReadOp>({}, makeValue(i32Type), {named("whole", UnitAttr::get(&context))}).getOperation();
       }, true},
      {"write", [&] { return make<WriteOp>({}, makeValue(i32Type)).getOperation(); }, false},
      {"free", [&] { return make<FreeOp>({}, makeValue(i32Type)).getOperation(); }, false},
      {"unknown effects", [&] { return make<UnknownEffectsOp>({}).getOperation(); }, false},
      {"terminator", [&] { return make<RegionYieldOp>({}).getOperation(); }, false},
      {"recursive, pure body", [&] {
         return makeRecursive(*this, builder, [&] { constant(1); }).getOperation();
       }, true},
      {"recursive, allocating body", [&] {
         return makeRecursive(*this, builder, [&] { make<AllocOp>(i32Type); }).getOperation();
       }, true},
      {"recursive, writing body", [&] {
         // `makeValue` adds an argument to the fixture's outer block, so the write inside the body
         // is to a value defined outside it.
         return makeRecursive(*this, builder, [&] { make<WriteOp>({}, makeValue(i32Type)); }).getOperation();
       }, false},
      {"recursive, body of unknown effects", [&] {
         return makeRecursive(*this, builder, [&] { make<UnknownEffectsOp>({}); }).getOperation();
       }, false},
      // The effects of a body are looked at in order, and the answer is the same wherever the
      // one that tells stands.
      {"recursive, reads and allocations", [&] {
         return makeRecursive(*this, builder, [&] {
                  make<ReadOp>({}, makeValue(i32Type));
                  make<AllocOp>(i32Type);
                  constant(2);
                }).getOperation();
       }, true},
      {"recursive, reads before unknown effects", [&] {
         return makeRecursive(*this, builder, [&] {
                  make<ReadOp>({}, makeValue(i32Type));
                  make<UnknownEffectsOp>({});
                }).getOperation();
       }, false},
      {"recursive, write before unknown effects", [&] {
         return makeRecursive(*this, builder, [&] {
                  make<WriteOp>({}, makeValue(i32Type));
                  make<UnknownEffectsOp>({});
                }).getOperation();
       }, false},
      {"recursive, nested recursive body that writes last", [&] {
         // The write sits two levels down and behind a read and a constant, so the walk has to
         // enter the inner body and go on to its end before it can say no.
         return makeRecursive(*this, builder, [&] {
                  make<ReadOp>({}, makeValue(i32Type));
                  makeRecursive(*this, builder, [&] {
                    constant(4);
                    make<WriteOp>({}, makeValue(i32Type));
                  });
                }).getOperation();
       }, false},
  };
  // None of the built operations has a used result, so the query that ignores uses and the one
  // that looks at them must agree.
  for (const Case &c : cases) {
    Operation *op = c.build();
    EXPECT_EQ(wouldOpBeTriviallyDead(op), c.wouldBeDead) << c.name;
    EXPECT_EQ(isOpTriviallyDead(op), c.wouldBeDead) << c.name;
  }

  // A used result keeps an operation alive.
  Value memref = make<AllocOp>(i32Type).getMemref();
  // This user is what separates the two queries: an unused allocation could go, but this one has a
  // use.
  make<UnknownEffectsOp>({}, memref);
  EXPECT_TRUE(wouldOpBeTriviallyDead(memref.getDefiningOp()));
  EXPECT_FALSE(isOpTriviallyDead(memref.getDefiningOp()));
}

TEST_F(SideEffectsTest, MemoryEffectFreedomAndPurity) {
  Operation *pure = constant(1).getDefiningOp();
  Operation *alloc = make<AllocOp>(i32Type).getOperation();
  Operation *unknown = make<UnknownEffectsOp>({}).getOperation();
  Operation *recursivePure = makeRecursive(*this, builder, [&] { constant(2); }).getOperation();
  Operation *recursiveAlloc = makeRecursive(*this, builder, [&] { make<AllocOp>(i32Type); }).getOperation();

  EXPECT_TRUE(isMemoryEffectFree(pure));
  // An allocation is trivially dead when unused, yet it still counts as a memory effect, so the
  // two notions must not be swapped.
  EXPECT_FALSE(isMemoryEffectFree(alloc));
  EXPECT_FALSE(isMemoryEffectFree(unknown));
  EXPECT_TRUE(isMemoryEffectFree(recursivePure));
  EXPECT_FALSE(isMemoryEffectFree(recursiveAlloc));

  // The single effect comes from the allocation in the body. An empty optional, as for `unknown`,
  // means the effects cannot be listed, which is not the same as an empty list.
  std::optional<SmallVector<MemoryEffects::EffectInstance>> effects = getEffectsRecursively(recursiveAlloc);
  ASSERT_TRUE(effects.has_value());
  EXPECT_EQ(effects->size(), 1u);
  EXPECT_FALSE(getEffectsRecursively(unknown).has_value());

  EXPECT_TRUE(isPure(pure));
  EXPECT_FALSE(isPure(alloc));
  EXPECT_TRUE(isPure(recursivePure));
}

TEST_F(SideEffectsTest, SpeculatabilityFromTheInterface) {
  // The kind goes in as a plain number: 0 for not speculatable, 1 for speculatable, 2 for
  // recursively speculatable.
  auto speculation = [&](int kind) {
    return make<SpeculationOp>({}, {}, {named("kind", integer(i32Type, kind))}).getOperation();
  };
  EXPECT_FALSE(isSpeculatable(speculation(0)));
  EXPECT_TRUE(isSpeculatable(speculation(1)));
  EXPECT_EQ(cast<ConditionallySpeculatable>(speculation(1)).getSpeculatability(), Speculation::Speculatable);
  // The enumerators' numeric values are pinned because the kinds above are given as integers.
  EXPECT_EQ(int(Speculation::NotSpeculatable), 0);
  EXPECT_EQ(int(Speculation::Speculatable), 1);
  // Recursively speculatable: as speculatable as the operations inside.
  EXPECT_TRUE(isSpeculatable(speculation(2)));
  EXPECT_TRUE(isSpeculatable(makeRecursive(*this, builder, [&] { constant(1); })));
  // One operation inside that is not speculatable decides for the whole body.
  EXPECT_FALSE(isSpeculatable(makeRecursive(*this, builder, [&] { speculation(0); })));
  // An allocation blocks speculation of the operation around it, although the same body is
  // trivially dead when unused.
  EXPECT_FALSE(isSpeculatable(makeRecursive(*this, builder, [&] { make<AllocOp>(i32Type); })));
  EXPECT_FALSE(isSpeculatable(make<UnknownEffectsOp>({}).getOperation()));
  EXPECT_FALSE(isPure(speculation(0)));
}

} // namespace
} // namespace zuvo::test
