// The greedy driver: folding, dead-code removal, pattern order, convergence and its limits,
// traversal orders, strictness, scopes and region simplification.

#include "RewriteTestSupport.h"

#include "zuvo/Transforms/GreedyPatternRewriteDriver.h"

namespace zuvo::testrewrite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class GreedyDriverTest : public RewriteTestBase {
protected:
  /// The canonicalization patterns of the given operation classes.
  template <typename... Ops> FrozenRewritePatternSet patternsOf() {
    RewritePatternSet patterns(&context);
    (Ops::getCanonicalizationPatterns(patterns, &context), ...);
    return FrozenRewritePatternSet(std::move(patterns));
  }
  FrozenRewritePatternSet noPatterns() { return FrozenRewritePatternSet(RewritePatternSet(&context)); }

  LogicalResult run(const FrozenRewritePatternSet &patterns, GreedyRewriteConfig config = GreedyRewriteConfig(),
                    bool *changed = nullptr) {
    return applyPatternsGreedily(module.getOperation(), patterns, config, changed);
  }
};

TEST_F(GreedyDriverTest, FoldsALongChainInEitherOrder) {
  for (bool topDown : {false, true}) {
    builder.setInsertionPointToEnd(module.getBody());
    Value current = constant(0);
    for (int i = 0; i < 50; ++i) current = add(current, constant(1));
    SinkOp user = sink({current});

    GreedyRewriteConfig config;
    config.useTopDownTraversal = topDown;
    bool changed = false;
    ASSERT_TRUE(succeeded(run(noPatterns(), config, &changed))) << topDown;
    EXPECT_TRUE(changed);
    // Every intermediate constant died; the result is one constant.
    EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.constant", "test_rewrite.sink")) << topDown;
    EXPECT_EQ(constantValue(user->getOperand(0)), 50);
    user->erase();
    module.getBody()->front().erase();
  }
}

TEST_F(GreedyDriverTest, DeadCodeRemovalKeepsOperationsWithEffects) {
  Value size = constant(16, index());
  pure({size}, TypeRange{i32()});   // pure, unused: erased
  alloc(size);                      // allocates only its own unused result: erased
  AllocOp stored = alloc(size);     // written to: kept
  store(stored);                    // writes: kept
  sink();                           // unknown effects: kept
  RegionOp pureRegion = region(TypeRange{});
  opaque();                         // a region of pure operations, unused: erased whole
  builder.setInsertionPointToEnd(module.getBody());
  RegionOp effectRegion = region();
  AllocOp inner = alloc(constant(1, index()));
  store(inner);                     // the region writes: kept, and so is what it uses
  builder.setInsertionPointToEnd(module.getBody());
  (void)pureRegion;

  ASSERT_TRUE(succeeded(run(noPatterns())));
  // The region's constant went to the front of the module, before the other one.
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.constant", "test_rewrite.constant", "test_rewrite.alloc",
                                       "test_rewrite.store", "test_rewrite.sink", "test_rewrite.region"));
  EXPECT_THAT(opNames(&effectRegion->getRegion(0).front()), ElementsAre("test_rewrite.alloc", "test_rewrite.store"));
}

TEST_F(GreedyDriverTest, ErasingARegionFreesWhatItUsed) {
  // The outer value is used only inside a dead region: once the region is gone, it is dead too.
  Value outer = opaque();
  region();
  pure({outer});
  builder.setInsertionPointToEnd(module.getBody());
  sink();
  ASSERT_TRUE(succeeded(run(noPatterns())));
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.sink"));
}

TEST_F(GreedyDriverTest, InPlaceFoldsConverge) {
  Value x = opaque();
  Value five = constant(5);
  AddOp sum = add(five, x);
  sink({sum});
  RecordingListener listener;
  GreedyRewriteConfig config;
  config.listener = &listener;
  bool changed = false;
  ASSERT_TRUE(succeeded(run(noPatterns(), config, &changed)));
  EXPECT_TRUE(changed);
  EXPECT_EQ(sum->getOperand(0), x);
  EXPECT_EQ(constantValue(sum->getOperand(1)), 5);
  EXPECT_EQ(listener.modified, std::vector<Operation *>{sum.getOperation()});
}

TEST_F(GreedyDriverTest, PatternsApplyByBenefitThenAddOrder) {
  TaggedOp tagged = builder.create<TaggedOp>(loc, TypeRange{}, ValueRange{});
  RecordingListener listener;
  GreedyRewriteConfig config;
  config.listener = &listener;
  ASSERT_TRUE(succeeded(run(patternsOf<TaggedOp>(), config)));
  ASSERT_TRUE(tagged.getTagAttr());
  EXPECT_EQ(tagged.getTagAttr().getValue(), "high");
  // The modification re-queues the operation: all three give up on it, then once more in the
  // confirming iteration.
  EXPECT_EQ(listener.filter("match failure: already tagged").size(), 6u);
  EXPECT_EQ(listener.filter("end SetTag success").size(), 1u);
}

TEST_F(GreedyDriverTest, FunctionPatternsFromTheDialect) {
  Value x = opaque();
  SinkOp user = sink({forward(forward(x))});
  RewritePatternSet patterns(&context);
  context.getLoadedDialect<RewriteTestDialect>()->getCanonicalizationPatterns(patterns);
  ASSERT_TRUE(succeeded(run(FrozenRewritePatternSet(std::move(patterns)))));
  EXPECT_EQ(user->getOperand(0), x);
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.pure", "test_rewrite.sink"));
}

TEST_F(GreedyDriverTest, IterationLimitReportsFailureToConverge) {
  // Each iteration eats one sink: the pattern does not change its root, so nothing re-queues it.
  struct Case {
    int sinks;
    int64_t maxIterations;
    bool converges;
    size_t left;
  } cases[] = {
      {3, 10, true, 0},    // three iterations eat, the fourth confirms
      {9, 10, true, 0},    // the tenth confirms
      {10, 10, false, 0},  // all eaten, but no iteration left to confirm
      {12, 10, false, 2},
      {12, GreedyRewriteConfig::kNoLimit, true, 0},
  };
  for (const Case &c : cases) {
    builder.setInsertionPointToEnd(module.getBody());
    for (int i = 0; i < c.sinks; ++i) sink({}, /*edible=*/true);
    EatOp eat = builder.create<EatOp>(loc, TypeRange{}, ValueRange{});
    GreedyRewriteConfig config;
    config.maxIterations = c.maxIterations;
    EXPECT_EQ(succeeded(run(patternsOf<EatOp>(), config)), c.converges) << c.sinks << " " << c.maxIterations;
    EXPECT_EQ(module.getBody()->getOperations().size(), c.left + 1) << c.sinks << " " << c.maxIterations;
    while (!module.getBody()->empty()) module.getBody()->back().erase();
    (void)eat;
  }
}

TEST_F(GreedyDriverTest, RewriteLimitStopsAPatternThatNeverConverges) {
  // A pattern that changes its root every time: the modification re-queues it forever.
  int applications = 0;
  RewritePatternSet patterns(&context);
  patterns.add<TaggedOp>([&](TaggedOp op, PatternRewriter &rewriter) {
    ++applications;
    rewriter.modifyOpInPlace(op, [&] { op.setTag(op.getTagAttr() ? StringRef("") : StringRef("x")); });
    return success();
  });
  builder.create<TaggedOp>(loc, TypeRange{}, ValueRange{});
  GreedyRewriteConfig config;
  config.maxNumRewrites = 5;
  bool changed = false;
  EXPECT_TRUE(failed(run(FrozenRewritePatternSet(std::move(patterns)), config, &changed)));
  EXPECT_TRUE(changed);
  EXPECT_EQ(applications, 5);
}

TEST_F(GreedyDriverTest, NothingToDo) {
  sink({opaque()});
  bool changed = true;
  EXPECT_TRUE(succeeded(run(patternsOf<TaggedOp, EatOp>(), GreedyRewriteConfig(), &changed)));
  EXPECT_FALSE(changed);
  // Even one iteration is enough to see that.
  GreedyRewriteConfig once;
  once.maxIterations = 1;
  EXPECT_TRUE(succeeded(run(noPatterns(), once, &changed)));
}

TEST_F(GreedyDriverTest, TraversalOrders) {
  AllocOp buffer = alloc(constant(4, index()));
  store(buffer);
  sink();
  builder.create<TaggedOp>(loc, TypeRange{}, ValueRange{});
  region();
  sink({forward(opaque())});
  builder.setInsertionPointToEnd(module.getBody());
  auto visitOrder = [&](bool topDown) {
    std::vector<std::string> order;
    RewritePatternSet patterns(&context);
    struct Visit : RewritePattern {
      Visit(ZUVOContext *context, std::vector<std::string> &order)
          : RewritePattern(MatchAnyOpTypeTag(), 1, context), order(order) {}
      LogicalResult matchAndRewrite(Operation *op, PatternRewriter &) const override {
        order.emplace_back(op->getName().stripDialect());
        return failure();
      }
      std::vector<std::string> &order;
    };
    patterns.add<Visit>(&context, order);
    GreedyRewriteConfig config;
    config.useTopDownTraversal = topDown;
    config.maxIterations = 1;
    EXPECT_TRUE(succeeded(run(FrozenRewritePatternSet(std::move(patterns)), config)));
    return order;
  };
  // Program order; or from the end, each operation before the ones nested in it.
  EXPECT_THAT(visitOrder(true),
              ElementsAre("constant", "alloc", "store", "sink", "tagged", "region", "pure", "forward", "sink"));
  EXPECT_THAT(visitOrder(false),
              ElementsAre("region", "sink", "forward", "pure", "tagged", "sink", "store", "alloc", "constant"));
}

TEST_F(GreedyDriverTest, ADriverThatAPatternRunsHasAWorklistOfItsOwn) {
  // A pattern on the tagged operation of one region rewrites another region with a driver of
  // its own, while the first driver still has the rest of its region to do.
  RegionOp first = region();
  builder.create<TaggedOp>(loc, TypeRange{}, ValueRange{});
  SinkOp firstUser = sink({add(constant(3), constant(4))});
  builder.setInsertionPointToEnd(module.getBody());
  RegionOp second = region();
  SinkOp secondUser = sink({add(constant(1), constant(2))});
  builder.setInsertionPointToEnd(module.getBody());

  struct RewriteTheOther : RewritePattern {
    RewriteTheOther(ZUVOContext *context, Region &other, const FrozenRewritePatternSet &folds)
        : RewritePattern(MatchAnyOpTypeTag(), 1, context), other(other), folds(folds) {}
    LogicalResult matchAndRewrite(Operation *op, PatternRewriter &) const override {
      if (isa<TaggedOp>(op) && !done) {
        done = true;
        EXPECT_TRUE(succeeded(applyPatternsGreedily(other, folds)));
      }
      return failure();
    }
    Region &other;
    const FrozenRewritePatternSet &folds;
    mutable bool done = false;
  };
  FrozenRewritePatternSet folds = noPatterns();
  RewritePatternSet patterns(&context);
  patterns.add<RewriteTheOther>(&context, second->getRegion(0), folds);
  GreedyRewriteConfig config;
  config.useTopDownTraversal = true;
  // One iteration: what the first driver had left must not have been lost to the other.
  config.maxIterations = 1;
  (void)applyPatternsGreedily(first->getRegion(0), FrozenRewritePatternSet(std::move(patterns)), config);
  EXPECT_EQ(constantValue(secondUser->getOperand(0)), 3);
  EXPECT_EQ(constantValue(firstUser->getOperand(0)), 7);
}

TEST_F(GreedyDriverTest, OperationListDriverStrictness) {
  struct Case {
    GreedyRewriteStrictness strictness;
    bool userFolded;
  } cases[] = {
      {GreedyRewriteStrictness::AnyOp, true},
      {GreedyRewriteStrictness::ExistingAndNewOps, false},
      {GreedyRewriteStrictness::ExistingOps, false},
  };
  for (const Case &c : cases) {
    builder.setInsertionPointToEnd(module.getBody());
    AddOp first = add(constant(1), constant(2));
    AddOp second = add(first, constant(3));
    SinkOp user = sink({second});
    GreedyRewriteConfig config;
    config.strictMode = c.strictness;
    bool changed = false, allErased = false;
    ASSERT_TRUE(succeeded(applyOpPatternsGreedily({first.getOperation()}, noPatterns(), config, &changed, &allErased)));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(allErased);
    // The user of the folded operation was re-queued only when the strictness lets it in.
    EXPECT_EQ(isa<ConstantOp>(user->getOperand(0).getDefiningOp()), c.userFolded) << int(c.strictness);
    if (c.userFolded) {
      EXPECT_EQ(constantValue(user->getOperand(0)), 6);
    }
    while (!module.getBody()->empty()) {
      Operation &last = module.getBody()->back();
      last.dropAllUses();
      last.erase();
    }
  }
}

TEST_F(GreedyDriverTest, OperationsOutsideTheScopeAreLeftAlone) {
  pure({}, TypeRange{i32()}); // dead, but outside the region given to the driver
  RegionOp holder = region();
  pure({}, TypeRange{i32()}); // dead, inside
  SinkOp user = sink({add(constant(1), constant(2))});
  builder.setInsertionPointToEnd(module.getBody());
  ASSERT_TRUE(succeeded(applyPatternsGreedily(holder->getRegion(0), noPatterns())));
  // The folded constant stays in the scope although the region is not isolated.
  EXPECT_THAT(opNames(&holder->getRegion(0).front()), ElementsAre("test_rewrite.constant", "test_rewrite.sink"));
  EXPECT_EQ(constantValue(user->getOperand(0)), 3);
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.pure", "test_rewrite.region"));
}

TEST_F(GreedyDriverTest, ConstantsAreDeduplicatedAndHoisted) {
  RegionOp first = region();
  ConstantOp a = constant(9);
  sink({a});
  builder.setInsertionPointToEnd(module.getBody());
  RegionOp second = region();
  ConstantOp b = constant(9);
  SinkOp userB = sink({b});
  builder.setInsertionPointToEnd(module.getBody());

  for (bool cse : {false, true}) {
    GreedyRewriteConfig config;
    config.cseConstants = cse;
    ASSERT_TRUE(succeeded(run(noPatterns(), config)));
    if (!cse) {
      EXPECT_EQ(a->getBlock(), &first->getRegion(0).front());
      EXPECT_EQ(b->getBlock(), &second->getRegion(0).front());
    }
  }
  // One constant at the front of the module serves both regions.
  EXPECT_EQ(&module.getBody()->front(), a.getOperation());
  EXPECT_EQ(userB->getOperand(0), a->getResult(0));
  EXPECT_THAT(opNames(&second->getRegion(0).front()), ElementsAre("test_rewrite.sink"));
}

TEST_F(GreedyDriverTest, FoldingCanBeTurnedOff) {
  AddOp sum = add(constant(1), constant(2));
  SinkOp user = sink({sum});
  GreedyRewriteConfig config;
  config.fold = false;
  ASSERT_TRUE(succeeded(run(noPatterns(), config)));
  EXPECT_EQ(user->getOperand(0), sum->getResult(0));
}

TEST_F(GreedyDriverTest, UnmaterializableFoldsLeaveTheOperation) {
  NameOp named = name("kept");
  SinkOp user = sink({named});
  ASSERT_TRUE(succeeded(run(noPatterns())));
  EXPECT_EQ(user->getOperand(0), named->getResult(0));
}

TEST_F(GreedyDriverTest, RegionSimplificationErasesUnreachableBlocks) {
  for (GreedySimplifyRegionLevel level : {GreedySimplifyRegionLevel::Disabled, GreedySimplifyRegionLevel::Normal}) {
    builder.setInsertionPointToEnd(module.getBody());
    RegionOp holder = region();
    sink();
    Block *unreachable = builder.createBlock(&holder->getRegion(0), holder->getRegion(0).end());
    (void)unreachable;
    sink();
    GreedyRewriteConfig config;
    config.enableRegionSimplification = level;
    ASSERT_TRUE(succeeded(run(noPatterns(), config)));
    EXPECT_EQ(holder->getRegion(0).size(), level == GreedySimplifyRegionLevel::Disabled ? 2u : 1u);
    holder->erase();
  }
}

TEST_F(GreedyDriverTest, UnreachableBlocksDeepInsideAreErasedWhenNothingElseChanges) {
  // The module holds a region of one block, which holds a region of two blocks whose second
  // cannot be reached; nothing else can change.
  for (bool topDown : {false, true}) {
    builder.setInsertionPointToEnd(module.getBody());
    RegionOp outer = region();
    sink();
    RegionOp inner = region();
    sink();
    builder.createBlock(&inner->getRegion(0), inner->getRegion(0).end());
    sink();
    GreedyRewriteConfig config;
    config.useTopDownTraversal = topDown;
    config.enableRegionSimplification = GreedySimplifyRegionLevel::Normal;
    bool changed = false;
    ASSERT_TRUE(succeeded(run(noPatterns(), config, &changed)));
    EXPECT_TRUE(changed);
    EXPECT_EQ(inner->getRegion(0).size(), 1u);
    EXPECT_THAT(opNames(&inner->getRegion(0).front()), ElementsAre("test_rewrite.sink"));
    // Every block left is reachable: nothing changes any more.
    ASSERT_TRUE(succeeded(run(noPatterns(), config, &changed)));
    EXPECT_FALSE(changed);
    outer->erase();
  }
}

TEST_F(GreedyDriverTest, PatternsMayEraseOperationsStillOnTheWorklist) {
  // Bottom-up, the eater comes first and erases sinks that wait on the worklist.
  for (int i = 0; i < 4; ++i) sink({}, true);
  builder.create<EatOp>(loc, TypeRange{}, ValueRange{});
  RecordingListener listener;
  GreedyRewriteConfig config;
  config.listener = &listener;
  ASSERT_TRUE(succeeded(run(patternsOf<EatOp>(), config)));
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.eat"));
  EXPECT_EQ(listener.filter("erased test_rewrite.sink").size(), 4u);
  EXPECT_EQ(listener.filter("end  success").size(), 4u);
}

TEST_F(GreedyDriverTest, DebugStreamTellsWhatWasTried) {
  builder.create<TaggedOp>(loc, TypeRange{}, ValueRange{});
  AddOp sum = add(constant(1), constant(2));
  sink({sum});
  std::string log;
  raw_string_ostream os(log);
  GreedyRewriteConfig config;
  config.debugStream = &os;
  ASSERT_TRUE(succeeded(run(patternsOf<TaggedOp>(), config)));
  os.flush();
  EXPECT_THAT(log, HasSubstr("processing 'test_rewrite.tagged'"));
  EXPECT_THAT(log, HasSubstr("trying pattern 'SetTag' (benefit 2)"));
  EXPECT_THAT(log, HasSubstr("match failure: already tagged"));
  EXPECT_THAT(log, HasSubstr("folded"));
  EXPECT_THAT(log, HasSubstr("erased: trivially dead"));
}

} // namespace
} // namespace zuvo::testrewrite
