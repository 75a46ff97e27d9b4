#ifndef ZUVO_TEST_TRANSFORMS_REWRITETESTDIALECT_H
#define ZUVO_TEST_TRANSFORMS_REWRITETESTDIALECT_H

// The "test_rewrite" dialect: operations whose folds, effects and canonicalization patterns
// exercise folding, the rewriter, the greedy driver and the canonicalizer.

#include "zuvo/IR/Dialect.h"

#include "test_rewrite/RewriteTestOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace testrewrite {

class RewriteTestDialect : public Dialect {
public:
  explicit RewriteTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test_rewrite"; }

  /// An integer attribute of `type` becomes a `test_rewrite.constant`; nothing else can.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) override;
  /// Forwards `test_rewrite.forward`.
  void getCanonicalizationPatterns(RewritePatternSet &results) const override;
};

/// Adds the dialect to `registry`.
void registerRewriteTestDialect(DialectRegistry &registry);

} // namespace testrewrite
} // namespace zuvo

#endif // ZUVO_TEST_TRANSFORMS_REWRITETESTDIALECT_H
