// The canonicalizer: where its patterns come from, and the pass's report when it does not
// converge.

#include "RewriteTestSupport.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/Transforms/Canonicalizer.h"

#include <algorithm>

namespace zuvo::testrewrite {
namespace {

using ::testing::ElementsAre;

class CanonicalizerTest : public RewriteTestBase {};

TEST_F(CanonicalizerTest, CollectsFromEveryRegisteredOperationAndDialect) {
  Canonicalizer canonicalizer(&context);
  std::vector<std::string> roots;
  for (const RewritePattern *pattern : canonicalizer.getPatterns().getAllPatterns())
    roots.emplace_back(pattern->getRootKind()->stripDialect());
  // Operations in registration order (the allocation contributes the pattern on the size
  // query), then the dialect's own.
  EXPECT_THAT(roots, ElementsAre("size", "tagged", "tagged", "tagged", "eat", "remark", "forward"));
}

TEST_F(CanonicalizerTest, CanonicalizesWithPatternsOfOperationsAbsentFromTheIR) {
  // No operation of the IR contributes the pattern that folds the size query: the allocation's
  // registration does.
  Value n = opaque();
  SinkOp user = sink({size(alloc(forward(n)))});
  bool changed = false;
  ASSERT_TRUE(succeeded(canonicalize(module, Canonicalizer::defaultConfig(), &changed)));
  EXPECT_TRUE(changed);
  EXPECT_EQ(user->getOperand(0), n);
  // The allocation died with its last use.
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.pure", "test_rewrite.sink"));
}

TEST_F(CanonicalizerTest, FilteredPatterns) {
  TaggedOp tagged = builder.create<TaggedOp>(loc, TypeRange{}, ValueRange{});
  Canonicalizer canonicalizer(&context, Canonicalizer::defaultConfig(), {}, std::vector<std::string>{"SetTag"});
  EXPECT_EQ(canonicalizer.getPatterns().size(), 3u);
  ASSERT_TRUE(succeeded(canonicalizer.run(module)));
  EXPECT_EQ(tagged.getTagAttr().getValue(), "high");
}

TEST_F(CanonicalizerTest, PassWarnsWhenItDoesNotConverge) {
  std::vector<std::string> messages;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    messages.push_back(std::string(getSeverityName(diag.getSeverity())) + ": " + diag.str());
    return success();
  });
  for (int i = 0; i < 3; ++i) sink({}, true);
  builder.create<EatOp>(loc, TypeRange{}, ValueRange{});
  EXPECT_TRUE(succeeded(runCanonicalizerPass(module)));
  EXPECT_TRUE(messages.empty());

  for (int i = 0; i < 20; ++i) sink({}, true);
  builder.create<EatOp>(loc, TypeRange{}, ValueRange{});
  EXPECT_TRUE(succeeded(runCanonicalizerPass(module)));
  EXPECT_THAT(messages, ElementsAre("warning: canonicalization did not converge within 10 iterations"));
}

} // namespace
} // namespace zuvo::testrewrite
