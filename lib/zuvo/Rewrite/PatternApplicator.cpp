/*
 * Tries rewrite patterns on one operation, best first, until one succeeds. The shorter overload
 * looks up the patterns listed for the operation's name and passes them to the longer one, which
 * merges them with the patterns that match any operation. Callbacks let the caller veto a pattern,
 * hear of a failed attempt or turn a success into a failure. A listener on the rewriter gets a
 * begin and an end around each attempt.
 */
#include "zuvo/Rewrite/PatternApplicator.h"

namespace zuvo {

LogicalResult PatternApplicator::matchAndRewrite(Operation *op, PatternRewriter &rewriter,
                                                 function_ref<bool(const Pattern &)> canApply,
                                                 function_ref<void(const Pattern &)> onFailure,
                                                 function_ref<LogicalResult(const Pattern &)> onSuccess) const {
  return matchAndRewrite(op, patterns.getOpSpecificPatterns(op->getName()), rewriter, canApply, onFailure, onSuccess);
}

LogicalResult PatternApplicator::matchAndRewrite(Operation *op,
                                                 ArrayRef<FrozenRewritePatternSet::PatternEntry> opPatterns,
                                                 PatternRewriter &rewriter,
                                                 function_ref<bool(const Pattern &)> canApply,
                                                 function_ref<void(const Pattern &)> onFailure,
                                                 function_ref<LogicalResult(const Pattern &)> onSuccess) const {
  using Entry = FrozenRewritePatternSet::PatternEntry;
  ArrayRef<Entry> anyPatterns = patterns.getMatchAnyOpPatterns();
  const bool unregistered = !op->isRegistered();
  RewriterBase::Listener *listener = rewriter.getRewriteListener();

  // Both lists are sorted; merge them on (benefit, order).
  size_t opIndex = 0, anyIndex = 0;
  while (opIndex < opPatterns.size() || anyIndex < anyPatterns.size()) {
    bool takeAny;
    if (opIndex == opPatterns.size()) takeAny = true;
    else if (anyIndex == anyPatterns.size()) takeAny = false;
    else {
      const Entry &a = anyPatterns[anyIndex], &o = opPatterns[opIndex];
      PatternBenefit anyBenefit = a.pattern->getBenefit(), opBenefit = o.pattern->getBenefit();
      // The higher benefit goes first, and on equal benefit the lower order: with benefit 1 on
      // both sides, order 3 runs before order 5. A tie in both takes the op-specific pattern.
      takeAny = anyBenefit > opBenefit || (anyBenefit == opBenefit && a.order < o.order);
    }
    const RewritePattern &pattern = takeAny ? *anyPatterns[anyIndex++].pattern : *opPatterns[opIndex++].pattern;

    // On an unregistered operation, an op-specific pattern runs only if its root kind is itself
    // unregistered. One with no root kind or a registered one is passed over before any callback
    // hears of it.
    if (unregistered && !takeAny) {
      std::optional<OperationName> root = pattern.getRootKind();
      if (!root || root->isRegistered()) continue;
    }
    if (canApply && !canApply(pattern)) continue;

    // Set anew for each attempt, since a pattern that failed may have left the insertion point
    // elsewhere.
    rewriter.setInsertionPoint(op);
    if (listener) listener->notifyPatternBegin(pattern, op);
    LogicalResult result = pattern.matchAndRewrite(op, rewriter);
    if (succeeded(result)) {
      // The rewrite happened and may have erased `op`: no further pattern is tried either way.
      if (onSuccess && failed(onSuccess(pattern))) result = failure();
      // The listener gets the result after `onSuccess`, so a success turned down there ends as a
      // failure, and `onFailure` is not called for it.
      if (listener) listener->notifyPatternEnd(pattern, result);
      return result;
    }
    if (listener) listener->notifyPatternEnd(pattern, result);
    if (onFailure) onFailure(pattern);
  }
  // Also the result when both lists are empty or every pattern was skipped.
  return failure();
}

void PatternApplicator::walkAllPatterns(function_ref<void(const Pattern &)> walk) const {
  for (const RewritePattern *pattern : patterns.getAllPatterns()) walk(*pattern);
}

} // namespace zuvo
