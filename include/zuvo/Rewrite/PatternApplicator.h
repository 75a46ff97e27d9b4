#ifndef ZUVO_REWRITE_PATTERNAPPLICATOR_H
#define ZUVO_REWRITE_PATTERNAPPLICATOR_H

// Tries the patterns of a frozen set on one operation, best first, until one applies.

#include "zuvo/Rewrite/FrozenRewritePatternSet.h"

namespace zuvo {

class PatternApplicator {
public:
  explicit PatternApplicator(const FrozenRewritePatternSet &patterns) : patterns(patterns) {}

  /// Tries on `op` the patterns rooted at its name and those rooted at any operation, merged by
  /// decreasing benefit (equal benefits in the order they were added), skipping those for which
  /// `canApply` answers false. Before each attempt the insertion point is set before `op`, and
  /// the rewriter's listener hears of its beginning and end. `onFailure` hears of each pattern
  /// that did not apply. Succeeds when a pattern applied (`op` may be gone then); when
  /// `onSuccess` refuses the pattern that applied, fails without trying more, since the IR has
  /// changed under the remaining ones.
  ///
  /// An unregistered operation is not given to patterns rooted at a registered operation of its
  /// name: they would read properties it does not have.
  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter,
                                function_ref<bool(const Pattern &)> canApply = {},
                                function_ref<void(const Pattern &)> onFailure = {},
                                function_ref<LogicalResult(const Pattern &)> onSuccess = {}) const;

  /// As above, with `opPatterns` the patterns of the set rooted at the name of `op`, found by the
  /// caller (who may remember them per name).
  LogicalResult matchAndRewrite(Operation *op, ArrayRef<FrozenRewritePatternSet::PatternEntry> opPatterns,
                                PatternRewriter &rewriter, function_ref<bool(const Pattern &)> canApply = {},
                                function_ref<void(const Pattern &)> onFailure = {},
                                function_ref<LogicalResult(const Pattern &)> onSuccess = {}) const;
  /// Visits every pattern of the set.
  void walkAllPatterns(function_ref<void(const Pattern &)> walk) const;

private:
  const FrozenRewritePatternSet &patterns;
};

} // namespace zuvo

#endif // ZUVO_REWRITE_PATTERNAPPLICATOR_H
