#ifndef ZUVO_TRANSFORMS_CANONICALIZER_H
#define ZUVO_TRANSFORMS_CANONICALIZER_H

// The canonicalizer: the greedy driver with every canonicalization pattern the context knows.
//
// Patterns come from every operation registered by the loaded dialects (not only from the
// operations present in the IR: an operation may contribute patterns rooted at another one) and
// from the loaded dialects themselves.

#include "zuvo/Rewrite/FrozenRewritePatternSet.h"
#include "zuvo/Transforms/GreedyPatternRewriteDriver.h"

#include <string>
#include <vector>

namespace zuvo {

/// Adds the canonicalization patterns of every registered operation, in registration order, then
/// those of every loaded dialect, in namespace order.
void populateCanonicalizationPatterns(ZUVOContext *context, RewritePatternSet &patterns);

/// Canonicalizes with patterns collected and frozen once, at construction: load every dialect
/// whose patterns are wanted before.
class Canonicalizer {
public:
  /// `disabledPatterns` and `enabledPatterns` filter by debug name or label (see
  /// FrozenRewritePatternSet).
  explicit Canonicalizer(ZUVOContext *context, GreedyRewriteConfig config = defaultConfig(),
                         ArrayRef<std::string> disabledPatterns = {}, ArrayRef<std::string> enabledPatterns = {});

  /// Canonicalizes the regions of `op`; fails when the rewrite did not converge.
  LogicalResult run(Operation *op, bool *changed = nullptr) const;

  const FrozenRewritePatternSet &getPatterns() const { return patterns; }
  const GreedyRewriteConfig &getConfig() const { return config; }

  /// The canonicalizer's default configuration: top-down, folding, region simplification.
  static GreedyRewriteConfig defaultConfig();

private:
  GreedyRewriteConfig config;
  FrozenRewritePatternSet patterns;
};

/// Canonicalizes the regions of `op` with the patterns of its context; fails when the rewrite
/// did not converge.
LogicalResult canonicalize(Operation *op, GreedyRewriteConfig config = Canonicalizer::defaultConfig(),
                           bool *changed = nullptr);

/// The canonicalizer as a pass of the driver: canonicalizes `root` and, when the rewrite did not
/// converge, reports a warning on it. Fails only when the IR cannot be processed.
LogicalResult runCanonicalizerPass(Operation *root);

} // namespace zuvo

#endif // ZUVO_TRANSFORMS_CANONICALIZER_H
