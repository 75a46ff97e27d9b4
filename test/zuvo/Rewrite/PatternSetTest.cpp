// Patterns and pattern sets: benefits, roots, debug names and labels, the order kept by a set,
// the sorting and indexing of a frozen set, and the applicator that tries them.

#include "RewriteTestSupport.h"

#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/Rewrite/FrozenRewritePatternSet.h"
#include "zuvo/Rewrite/PatternApplicator.h"

#include <algorithm>

namespace zuvo::testrewrite {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PatternBenefitTest, OrdersAndClamps) {
  EXPECT_TRUE(PatternBenefit().isImpossibleToMatch());
  EXPECT_TRUE(PatternBenefit::impossibleToMatch().isImpossibleToMatch());
  // Zero is the lowest real benefit and still allows matching. The impossible one is a separate
  // state that sorts below it.
  EXPECT_FALSE(PatternBenefit(0).isImpossibleToMatch());
  EXPECT_LT(PatternBenefit(1), PatternBenefit(2));
  EXPECT_LT(PatternBenefit::impossibleToMatch(), PatternBenefit(0));
  // A benefit is not less than itself, which a sort needs from its comparison.
  EXPECT_FALSE(PatternBenefit::impossibleToMatch() < PatternBenefit::impossibleToMatch());
  EXPECT_EQ(PatternBenefit(7).getBenefit(), 7u);
  // A huge benefit stays a real one.
  EXPECT_FALSE(PatternBenefit(1u << 20).isImpossibleToMatch());
  // 2^20 = 1048576 is clamped to 65534. Plain truncation to 16 bits would give 0 and turn the
  // highest benefit into the lowest.
  EXPECT_EQ(PatternBenefit(1u << 20).getBenefit(), 65534u);
}

/// A pattern that records that it was tried and succeeds (changing nothing) when told to.
class Probe : public RewritePattern {
public:
  // The parameter is moved into the member of the same name, so the body has to use `this->label`;
  // the parameter no longer holds the text.
  Probe(StringRef root, PatternBenefit benefit, ZUVOContext *context, std::string label,
        std::vector<std::string> *log, bool succeed = false)
      : RewritePattern(root, benefit, context), label(std::move(label)), log(log), succeed(succeed) {
    setDebugName(this->label);
  }
  // The same probe without a fixed root: it is tried on operations of every name.
  Probe(MatchAnyOpTypeTag tag, PatternBenefit benefit, ZUVOContext *context, std::string label,
        std::vector<std::string> *log, bool succeed = false)
      : RewritePattern(tag, benefit, context), label(std::move(label)), log(log), succeed(succeed) {
    setDebugName(this->label);
  }
  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const override {
    // The insertion point is set before the root for every attempt.
    EXPECT_EQ(rewriter.getInsertionPoint().getNodePtr(), op);
    // Logged before the outcome is known, so failed attempts show up in the order checks too.
    log->push_back(label);
    // Moves the insertion point away on purpose: the check at the top of the next attempt then
    // holds only if the point has been set again.
    rewriter.setInsertionPointToEnd(op->getBlock());
    return success(succeed);
  }

private:
  std::string label;
  // Not owned: the vector must outlive every pattern set that holds the probe.
  std::vector<std::string> *log;
  bool succeed;
};

/// A pattern class that names nothing itself.
struct UnnamedSinkPattern : public OpRewritePattern<SinkOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(SinkOp, PatternRewriter &) const override { return failure(); }
};
/// A pattern class that names itself.
struct SelfNamedPattern : public OpRewritePattern<SinkOp> {
  // The root comes from `SinkOp`, 3 is the benefit, and the list names the operations the pattern
  // may generate.
  explicit SelfNamedPattern(ZUVOContext *context) : OpRewritePattern(context, 3, {"test_rewrite.pure"}) {
    setDebugName("CustomName");
  }
  LogicalResult matchAndRewrite(SinkOp, PatternRewriter &) const override { return failure(); }
};
/// A pattern class with an `initialize` hook.
struct InitializedPattern : public OpRewritePattern<SinkOp> {
  using OpRewritePattern::OpRewritePattern;
  // Nothing here calls this hook, so the flag checked in the naming test shows that adding the
  // pattern to a set runs it.
  void initialize() { setHasBoundedRewriteRecursion(); }
  LogicalResult matchAndRewrite(SinkOp, PatternRewriter &) const override { return failure(); }
};
// Rooted at an interface instead of a name; a frozen set finds the operations that implement it.
struct EffectsInterfacePattern : public OpInterfaceRewritePattern<MemoryEffectOpInterface> {
  using OpInterfaceRewritePattern::OpInterfaceRewritePattern;
  LogicalResult matchAndRewrite(MemoryEffectOpInterface, PatternRewriter &) const override { return failure(); }
};
// Rooted at a trait. The callback gets a plain `Operation *`, as there is no class common to all
// operations with the trait.
struct ConstantTraitPattern : public OpTraitRewritePattern<OpTrait::ConstantLike> {
  using OpTraitRewritePattern::OpTraitRewritePattern;
  LogicalResult matchAndRewrite(Operation *, PatternRewriter &) const override { return failure(); }
};

// A free function used as a pattern; its root is taken from the type of the first parameter.
LogicalResult sinkFunction(SinkOp, PatternRewriter &) { return failure(); }

class PatternSetTest : public RewriteTestBase {
protected:
  std::vector<std::string> names(const FrozenRewritePatternSet &frozen, ArrayRef<FrozenRewritePatternSet::PatternEntry> entries) {
    (void)frozen;
    std::vector<std::string> result;
    for (const auto &entry : entries) result.emplace_back(entry.pattern->getDebugName());
    return result;
  }
  // Shared by the probes of a test. A test that makes a second attempt clears it in between.
  std::vector<std::string> log;
};

TEST_F(PatternSetTest, ClassPatternsAreNamedAfterTheirClass) {
  RewritePatternSet patterns(&context);
  // One call adds the three classes in the order given, each constructed from the same arguments.
  patterns.add<UnnamedSinkPattern, SelfNamedPattern, InitializedPattern>(&context);
  ASSERT_EQ(patterns.size(), 3u);
  const auto &list = patterns.getNativePatterns();
  EXPECT_EQ(list[0]->getDebugName(), "UnnamedSinkPattern");
  // The name set in the constructor wins; the class name is a fallback for patterns that set none.
  EXPECT_EQ(list[1]->getDebugName(), "CustomName");
  EXPECT_EQ(list[2]->getDebugName(), "InitializedPattern");
  EXPECT_FALSE(list[0]->hasBoundedRewriteRecursion());
  EXPECT_TRUE(list[2]->hasBoundedRewriteRecursion());

  // Root, benefit and generated operations.
  EXPECT_EQ(list[0]->getRootKind()->getStringRef(), "test_rewrite.sink");
  EXPECT_EQ(list[0]->getBenefit().getBenefit(), 1u);
  EXPECT_EQ(list[1]->getBenefit().getBenefit(), 3u);
  ASSERT_EQ(list[1]->getGeneratedOps().size(), 1u);
  EXPECT_EQ(list[1]->getGeneratedOps()[0].getStringRef(), "test_rewrite.pure");
  EXPECT_FALSE(list[0]->matchesAnyOperation());
}

TEST_F(PatternSetTest, UnqualifiedTypeNames) {
  struct Case {
    std::string_view spelling;
    const char *expected;
  } cases[] = {
      {"static StringRef f() [T = zuvo::gpu::FoldLaunchArguments]", "FoldLaunchArguments"},
      {"constexpr std::string_view f() [with T = {anonymous}::Local; std::string_view = x]", "Local"},
      {"f() [T = (anonymous namespace)::Local]", "Local"},
      {"f() [T = ns::Outer<ns::Inner>]", "Outer<ns::Inner>"},
      {"f() [T = Plain]", "Plain"},
      {"no marker here", ""},
  };
  // The name is what follows the last `::` outside template arguments, which is why
  // `Outer<ns::Inner>` stays whole. Both spellings of an anonymous namespace are stripped, a `;`
  // ends the name, and text without the `T = ` marker gives an empty result.
  for (const Case &c : cases) EXPECT_EQ(zuvo::detail::extractUnqualifiedTypeName(c.spelling), c.expected) << c.spelling;
}

TEST_F(PatternSetTest, FunctionPatternsAndLabels) {
  RewritePatternSet patterns(&context);
  patterns.add(sinkFunction);
  patterns.add<SinkOp>([](SinkOp, PatternRewriter &) { return failure(); }, PatternBenefit(4));
  int calls = 0;
  // The lambda captures by reference, so `calls` must live as long as the pattern may run.
  patterns.add<SinkOp>(
      [&calls](SinkOp, PatternRewriter &) {
        ++calls;
        return failure();
      },
      PatternBenefit(2));
  patterns.addWithLabel<UnnamedSinkPattern>({"cleanup", "cheap"}, &context);

  const auto &list = patterns.getNativePatterns();
  ASSERT_EQ(list.size(), 4u);
  // Function patterns: rooted at the class's name, no debug name, no labels.
  EXPECT_EQ(list[0]->getRootKind()->getStringRef(), "test_rewrite.sink");
  EXPECT_EQ(list[0]->getBenefit().getBenefit(), 1u);
  EXPECT_TRUE(list[0]->getDebugName().empty());
  EXPECT_THAT(list[0]->getDebugLabels(), IsEmpty());
  // The benefits read 1, 4, 2, 1 in the list: an unfrozen set keeps the order of adding and does
  // not sort.
  EXPECT_EQ(list[1]->getBenefit().getBenefit(), 4u);
  EXPECT_THAT(list[3]->getDebugLabels(), ElementsAre("cleanup", "cheap"));

  // The capturing one runs its own state.
  SinkOp op = sink();
  // The pattern is called directly, without an applicator, so neither root nor benefit plays a
  // part in the choice.
  IRRewriter rewriter(&context);
  EXPECT_TRUE(failed(list[2]->matchAndRewrite(op, rewriter)));
  EXPECT_EQ(calls, 1);
  // A typed pattern refuses an operation of another class.
  PureOp other = pure();
  EXPECT_TRUE(failed(list[3]->matchAndRewrite(other, rewriter)));
}

TEST_F(PatternSetTest, FrozenSetSortsByBenefitKeepingAddOrder) {
  // The benefits are mixed on purpose, with pairs of equal ones, so that sorting and keeping the
  // order of adding can both be seen.
  RewritePatternSet patterns(&context);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(1), &context, "a", &log);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(3), &context, "b", &log);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(1), &context, "c", &log);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(3), &context, "d", &log);
  patterns.add<Probe>("test_rewrite.pure", PatternBenefit(5), &context, "e", &log);
  patterns.add<Probe>(Pattern::MatchAnyOpTypeTag(), PatternBenefit(2), &context, "any2", &log);
  patterns.add<Probe>(Pattern::MatchAnyOpTypeTag(), PatternBenefit(4), &context, "any4", &log);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit::impossibleToMatch(), &context, "never", &log);
  FrozenRewritePatternSet frozen(std::move(patterns));

  // Eight patterns were added; the one that is impossible to match is dropped when the set is
  // frozen.
  EXPECT_EQ(frozen.size(), 7u);
  EXPECT_THAT(names(frozen, frozen.getOpSpecificPatterns(OperationName("test_rewrite.sink", &context))),
              ElementsAre("b", "d", "a", "c"));
  EXPECT_THAT(names(frozen, frozen.getOpSpecificPatterns(OperationName("test_rewrite.pure", &context))), ElementsAre("e"));
  // Patterns for any operation are kept in a list of their own and do not show up here, so a name
  // without its own patterns gets an empty list.
  EXPECT_THAT(names(frozen, frozen.getOpSpecificPatterns(OperationName("test_rewrite.add", &context))), IsEmpty());
  EXPECT_THAT(names(frozen, frozen.getMatchAnyOpPatterns()), ElementsAre("any4", "any2"));

  // The applicator merges both lists by benefit, equal benefits in the order they were added.
  SinkOp op = sink();
  IRRewriter rewriter(&context);
  PatternApplicator applicator(frozen);
  EXPECT_TRUE(failed(applicator.matchAndRewrite(op, rewriter)));
  // The merged benefits run 4, 3, 3, 2, 1, 1. Every probe fails, so all candidates are tried; "e"
  // is missing because its root is another operation.
  EXPECT_THAT(log, ElementsAre("any4", "b", "d", "any2", "a", "c"));

  // Copies share the patterns.
  FrozenRewritePatternSet copy = frozen;
  EXPECT_EQ(copy.getAllPatterns().data(), frozen.getAllPatterns().data());
}

TEST_F(PatternSetTest, EqualBenefitsAcrossRootKindsKeepAddOrder) {
  RewritePatternSet patterns(&context);
  patterns.add<Probe>(Pattern::MatchAnyOpTypeTag(), PatternBenefit(1), &context, "any-first", &log);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(1), &context, "sink-second", &log);
  patterns.add<Probe>(Pattern::MatchAnyOpTypeTag(), PatternBenefit(1), &context, "any-third", &log);
  FrozenRewritePatternSet frozen(std::move(patterns));
  SinkOp op = sink();
  IRRewriter rewriter(&context);
  // All three benefits are 1, but the patterns come from two lists. Taking ties from one list
  // first would put "any-first" and "any-third" side by side, so the merge has to compare the
  // order of adding as well.
  EXPECT_TRUE(failed(PatternApplicator(frozen).matchAndRewrite(op, rewriter)));
  EXPECT_THAT(log, ElementsAre("any-first", "sink-second", "any-third"));
}

TEST_F(PatternSetTest, InterfaceAndTraitRootsAreIndexedPerOperation) {
  RewritePatternSet patterns(&context);
  patterns.add<EffectsInterfacePattern>(&context);
  patterns.add<ConstantTraitPattern>(&context);
  FrozenRewritePatternSet frozen(std::move(patterns));
  // Counts the patterns indexed under one operation name; interface and trait roots are resolved
  // for each name.
  auto countFor = [&](StringRef name) { return frozen.getOpSpecificPatterns(OperationName(name, &context)).size(); };
  // alloc and store implement the interface; pure and constant have it through NoMemoryEffect.
  EXPECT_EQ(countFor("test_rewrite.alloc"), 1u);
  EXPECT_EQ(countFor("test_rewrite.store"), 1u);
  EXPECT_EQ(countFor("test_rewrite.pure"), 1u);
  // The constant is found twice, once through the interface and once through the trait.
  EXPECT_EQ(countFor("test_rewrite.constant"), 2u);
  EXPECT_EQ(countFor("test_rewrite.sink"), 0u);
  EXPECT_EQ(countFor("test_rewrite.tagged"), 0u);
  // A pattern rooted at an interface or trait is not tried on arbitrary operations, so this list
  // stays empty.
  EXPECT_THAT(frozen.getMatchAnyOpPatterns(), IsEmpty());
}

TEST_F(PatternSetTest, DisabledAndEnabledPatterns) {
  // Freezing takes the set over, so each check builds a new one.
  auto build = [&]() {
    RewritePatternSet patterns(&context);
    patterns.add<Probe>("test_rewrite.sink", PatternBenefit(1), &context, "keep", &log);
    patterns.add<Probe>("test_rewrite.sink", PatternBenefit(1), &context, "drop", &log);
    patterns.addWithLabel<UnnamedSinkPattern>({"labelled"}, &context);
    return patterns;
  };
  auto keptNames = [&](const FrozenRewritePatternSet &frozen) {
    std::vector<std::string> kept;
    for (const RewritePattern *pattern : frozen.getAllPatterns()) kept.emplace_back(pattern->getDebugName());
    return kept;
  };
  std::vector<std::string> byName{"drop"}, byLabel{"labelled"};
  // The list of disabled patterns is matched against both names and labels: "drop" is a debug name
  // here, while "labelled" in the next check is a label.
  EXPECT_THAT(keptNames(FrozenRewritePatternSet(build(), byName)), ElementsAre("keep", "UnnamedSinkPattern"));
  EXPECT_THAT(keptNames(FrozenRewritePatternSet(build(), byLabel)), ElementsAre("keep", "drop"));
  // A non-empty list of enabled patterns keeps nothing but what it names, again by name or label.
  EXPECT_THAT(keptNames(FrozenRewritePatternSet(build(), {}, byLabel)), ElementsAre("UnnamedSinkPattern"));
  // Disabling wins over enabling: "drop" is in both lists and goes, and the labelled pattern goes
  // because it is not enabled.
  EXPECT_THAT(keptNames(FrozenRewritePatternSet(build(), byName, std::vector<std::string>{"keep", "drop"})),
              ElementsAre("keep"));
  EXPECT_TRUE(FrozenRewritePatternSet().empty());
}

TEST_F(PatternSetTest, ApplicatorStopsAtTheFirstSuccessAndFilters) {
  RewritePatternSet patterns(&context);
  // Three of the four probes would succeed, so the log shows which one was really reached and not
  // merely which one could match.
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(3), &context, "skipped", &log, true);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(2), &context, "fails", &log, false);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(1), &context, "applies", &log, true);
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(0), &context, "never-reached", &log, true);
  FrozenRewritePatternSet frozen(std::move(patterns));
  SinkOp op = sink();
  RecordingListener listener;
  IRRewriter rewriter(&context, &listener);
  std::vector<std::string> failures;
  // The first callback filters patterns before they are tried, the second hears of each failure.
  LogicalResult result = PatternApplicator(frozen).matchAndRewrite(
      op, rewriter, [](const Pattern &p) { return p.getDebugName() != "skipped"; },
      [&](const Pattern &p) { failures.emplace_back(p.getDebugName()); });
  EXPECT_TRUE(succeeded(result));
  // "skipped" has the highest benefit but is filtered out, so it is neither run nor counted as a
  // failure. "fails" is tried and passed over, "applies" succeeds, and the last probe is not
  // reached.
  EXPECT_THAT(log, ElementsAre("fails", "applies"));
  EXPECT_THAT(failures, ElementsAre("fails"));
  // The listener sees a begin and an end for each pattern tried, with the outcome, and nothing for
  // the filtered one.
  EXPECT_THAT(listener.events, ElementsAre("begin fails on test_rewrite.sink", "end fails failure",
                                           "begin applies on test_rewrite.sink", "end applies success"));

  // A success the caller refuses ends the attempt as a failure.
  log.clear();
  // Without a filter "skipped" runs first and succeeds. The last callback refuses that success,
  // and the log shows that no other pattern is tried after it.
  result = PatternApplicator(frozen).matchAndRewrite(op, rewriter, {}, {}, [](const Pattern &) { return failure(); });
  EXPECT_TRUE(failed(result));
  EXPECT_THAT(log, ElementsAre("skipped"));
}

TEST(PatternApplicatorUnregisteredTest, UnregisteredOperationsOnlyMeetMatchingRoots) {
  // An operation made before its dialect was loaded keeps its unregistered name: the typed
  // patterns of the registered operation must not see it.
  ZUVOContext context;
  // Needed to create an operation by name while no dialect for it is loaded.
  context.allowUnregisteredDialects();
  OpBuilder builder(&context);
  Location loc = UnknownLoc::get(&context);
  ModuleOp module = ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module.getBody());
  OperationState state(loc, "test_rewrite.sink");
  Operation *early = builder.create(state);
  ASSERT_FALSE(early->isRegistered());

  // Loading the dialect now does not change the operation made above; it keeps the name it was
  // created with.
  context.loadDialect<RewriteTestDialect>();
  std::vector<std::string> log;
  RewritePatternSet patterns(&context);
  // The dialect is loaded by this point, so the root refers to the registered name although the
  // text is the same as that of the early operation.
  patterns.add<Probe>("test_rewrite.sink", PatternBenefit(2), &context, "registered-root", &log);
  patterns.add<Probe>(Pattern::MatchAnyOpTypeTag(), PatternBenefit(1), &context, "any", &log);
  FrozenRewritePatternSet frozen(std::move(patterns));
  IRRewriter rewriter(&context);
  EXPECT_TRUE(failed(PatternApplicator(frozen).matchAndRewrite(early, rewriter)));
  EXPECT_THAT(log, ElementsAre("any"));

  // A registered operation of that name meets both.
  log.clear();
  builder.setInsertionPointToEnd(module.getBody());
  // Same text as before, but created after loading, so the name is the registered one. Benefit 2
  // puts the rooted pattern ahead of the general one.
  SinkOp registered = builder.create<SinkOp>(loc, TypeRange{}, ValueRange{});
  EXPECT_TRUE(failed(PatternApplicator(frozen).matchAndRewrite(registered, rewriter)));
  EXPECT_THAT(log, ElementsAre("registered-root", "any"));
  // The module is held by a plain handle, so it is erased by hand, together with both operations,
  // while the context still exists.
  module->erase();
}

} // namespace
} // namespace zuvo::testrewrite
