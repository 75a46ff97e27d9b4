// The greedy driver on a region of isolated bodies, which it rewrites each on its own (on the
// thread pool when the context has threads): the IR, the outcome and the reports must be those
// of the driver that takes the whole region at once.

#include "RewriteTestSupport.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/Transforms/Canonicalizer.h"

#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace zuvo::testrewrite {
namespace {

/// What one canonicalization gave.
struct Outcome {
  bool converged = false;
  bool changed = false;
  std::string text;
  std::vector<std::string> reports;
};

class GreedyDriverBodiesTest : public RewriteTestBase {
protected:
  /// Builds `count` isolated bodies into a new module: each folds constants (one addition, one
  /// division with two results), forwards a value through a pattern, erases dead code and
  /// deduplicates constants; body `i` eats `edible(i)` sinks, one an iteration, and every
  /// fifth body reports a remark each time its pattern is tried.
  template <typename Edible> void build(int count, Edible edible) {
    if (module) module->erase();
    module = ModuleOp::create(loc);
    for (int i = 0; i < count; ++i) {
      builder.setInsertionPointToEnd(module.getBody());
      auto body = builder.create<IsolatedOp>(loc, TypeRange{}, ValueRange{});
      builder.setInsertionPointToEnd(&body->getRegion(0).emplaceBlock());
      Value sum = add(constant(i), constant(1));
      Value x = opaque();
      pure({x}, TypeRange{i32()});
      DivRemOp division = divrem(constant(7 + i), constant(3));
      sink({sum, forward(forward(x)), division->getResult(0), division->getResult(1), constant(1)});
      for (int n = edible(i); n > 0; --n) sink({}, true);
      builder.create<EatOp>(loc, TypeRange{}, ValueRange{});
      if (i == topLevelDeadAt) {
        // A dead operation beside the bodies: the region is rewritten as a whole.
        builder.setInsertionPointToEnd(module.getBody());
        opaque();
        builder.setInsertionPointToEnd(&body->getRegion(0).front());
      }
      if (i % 5 == 0)
        builder.create<RemarkOp>(
            loc, TypeRange{}, ValueRange{},
            ArrayRef<NamedAttribute>{builder.getNamedAttr("text", builder.getStringAttr("body " + std::to_string(i)))});
    }
  }

  /// The body after which a dead operation sits at the top of the module; none when negative.
  int topLevelDeadAt = -1;

  /// Canonicalizes the module, with or without threads, by bodies or (when a limit applies to
  /// the whole rewrite) as one region.
  Outcome canonicalizeModule(bool threads, bool wholeRegion, bool topDown = true) {
    context.enableMultithreading(threads);
    Outcome outcome;
    ScopedDiagnosticHandler collect(&context, [&](Diagnostic &diag) {
      outcome.reports.push_back(std::string(getSeverityName(diag.getSeverity())) + ": " + diag.str());
      return success();
    });
    GreedyRewriteConfig config = Canonicalizer::defaultConfig();
    if (wholeRegion) config.maxNumRewrites = std::numeric_limits<int64_t>::max();
    config.useTopDownTraversal = topDown;
    outcome.converged = succeeded(canonicalize(module, config, &outcome.changed));
    raw_string_ostream os(outcome.text);
    module->print(os);
    return outcome;
  }

  /// Canonicalizes what `build` makes in all three ways and expects the same of each.
  template <typename Edible> Outcome expectSameEveryWay(int count, Edible edible, bool topDown = true) {
    build(count, edible);
    Outcome whole = canonicalizeModule(/*threads=*/false, /*wholeRegion=*/true, topDown);
    for (bool threads : {false, true}) {
      build(count, edible);
      Outcome bodies = canonicalizeModule(threads, /*wholeRegion=*/false, topDown);
      EXPECT_EQ(bodies.converged, whole.converged) << threads;
      EXPECT_EQ(bodies.changed, whole.changed) << threads;
      EXPECT_EQ(bodies.text, whole.text) << threads;
      EXPECT_EQ(bodies.reports, whole.reports) << threads;
    }
    return whole;
  }
};

TEST_F(GreedyDriverBodiesTest, ManyBodiesGiveWhatTheWholeRegionGives) {
  // Enough work for the pool; bodies converge after one to four iterations.
  Outcome whole = expectSameEveryWay(600, [](int i) { return i % 4; });
  EXPECT_TRUE(whole.converged);
  EXPECT_TRUE(whole.changed);
  // Everything folded: no addition, division or forward is left.
  EXPECT_EQ(whole.text.find("test_rewrite.add"), std::string::npos);
  EXPECT_EQ(whole.text.find("test_rewrite.divrem"), std::string::npos);
  EXPECT_EQ(whole.text.find("test_rewrite.forward"), std::string::npos);
  EXPECT_EQ(whole.text.find("edible"), std::string::npos);
}

TEST_F(GreedyDriverBodiesTest, ABlockOfManyOperationsIsLookedAtFromBothEnds) {
  // Whether the bodies may be rewritten each on its own is decided while the block is walked
  // from its front and its back at once: every operation inert, and one that is not near the
  // end, at the start, in the middle, where the two walks meet (the one operation of the odd
  // count that only one of them looks at) and at the very end.
  Outcome bodies = expectSameEveryWay(1500, [](int i) { return i % 3; });
  EXPECT_TRUE(bodies.converged);
  for (int at : {1490, 0, 700, 749, 1499}) {
    SCOPED_TRACE(at);
    topLevelDeadAt = at;
    Outcome whole = expectSameEveryWay(1500, [](int i) { return i % 3; });
    EXPECT_TRUE(whole.converged);
    EXPECT_EQ(whole.text, bodies.text);
  }
}

TEST_F(GreedyDriverBodiesTest, ReportsComeInTheOrderOfTheWholeRegionsIterations) {
  // Body 0 needs four iterations, body 5 one: the whole region reports both in each of its
  // four iterations, body 5 repeating what it reported when it converged.
  Outcome whole = expectSameEveryWay(6, [](int i) { return i == 0 ? 3 : 0; });
  std::vector<std::string> expected;
  for (int iteration = 0; iteration < 4; ++iteration) {
    expected.push_back("remark: body 0");
    expected.push_back("remark: body 5");
  }
  EXPECT_EQ(whole.reports, expected);
}

TEST_F(GreedyDriverBodiesTest, ReportsOfBodiesRewrittenOnThePoolComeInOrderInEitherTraversal) {
  // Every fifth of many bodies reports, in runs of bodies spread over the pool; the bodies need
  // one to three iterations.
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown);
    Outcome whole = expectSameEveryWay(900, [](int i) { return i % 3; }, topDown);
    EXPECT_TRUE(whole.converged);
    ASSERT_FALSE(whole.reports.empty());
    EXPECT_EQ(whole.reports.front(), topDown ? "remark: body 0" : "remark: body 895");
  }
}

TEST_F(GreedyDriverBodiesTest, AChangeInOneBodyOfManyIsReported) {
  // Bodies at their fixpoint change nothing; then one foldable addition in a single body (the
  // first, one in the middle, the last) changes the module, whichever run of the pool has it.
  for (bool threads : {false, true}) {
    for (int at : {0, 299, 599}) {
      SCOPED_TRACE(std::to_string(at) + (threads ? " with threads" : " without threads"));
      build(600, [](int i) { return i % 2; });
      Outcome first = canonicalizeModule(threads, /*wholeRegion=*/false);
      ASSERT_TRUE(first.changed);
      Outcome again = canonicalizeModule(threads, /*wholeRegion=*/false);
      EXPECT_TRUE(again.converged);
      EXPECT_FALSE(again.changed);
      EXPECT_EQ(again.text, first.text);
      Operation &body = *std::next(module.getBody()->begin(), at);
      builder.setInsertionPointToStart(&body.getRegion(0).front());
      sink({add(constant(2), constant(3))});
      Outcome oneChanged = canonicalizeModule(threads, /*wholeRegion=*/false);
      EXPECT_TRUE(oneChanged.converged);
      EXPECT_TRUE(oneChanged.changed);
      EXPECT_EQ(oneChanged.text.find("test_rewrite.add"), std::string::npos);
    }
  }
}

TEST_F(GreedyDriverBodiesTest, ABodyThatDoesNotConvergeFailsTheRewrite) {
  Outcome whole = expectSameEveryWay(600, [](int i) { return i == 123 ? 12 : i % 3; });
  EXPECT_FALSE(whole.converged);
  // The body that did not converge still holds the sinks the ten iterations left.
  EXPECT_NE(whole.text.find("edible"), std::string::npos);
}

} // namespace
} // namespace zuvo::testrewrite
