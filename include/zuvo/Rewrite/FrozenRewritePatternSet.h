#ifndef ZUVO_REWRITE_FROZENREWRITEPATTERNSET_H
#define ZUVO_REWRITE_FROZENREWRITEPATTERNSET_H

// A pattern set made ready for application: patterns that can never match or that the caller
// disabled are dropped, the rest are sorted by decreasing benefit (equal benefits keep the order
// in which they were added) and indexed by the operation name they root at, so that finding the
// patterns of an operation is one lookup rather than a scan.

#include "zuvo/IR/PatternMatch.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zuvo {

class FrozenRewritePatternSet {
public:
  /// A pattern with its position in the original set, the tie-break between equal benefits.
  struct PatternEntry {
    const RewritePattern *pattern;
    unsigned order;
  };

  /// An empty set.
  FrozenRewritePatternSet();
  /// Freezes `patterns`. A pattern whose debug name or one of whose labels is in
  /// `disabledPatternLabels` is dropped; when `enabledPatternLabels` is not empty, only the
  /// patterns whose name or a label is in it are kept. Patterns rooted at an interface or a
  /// trait are indexed under every operation registered now that implements or has it.
  FrozenRewritePatternSet(RewritePatternSet &&patterns, ArrayRef<std::string> disabledPatternLabels = {},
                          ArrayRef<std::string> enabledPatternLabels = {});
  FrozenRewritePatternSet(const FrozenRewritePatternSet &) = default;
  FrozenRewritePatternSet(FrozenRewritePatternSet &&) = default;
  FrozenRewritePatternSet &operator=(const FrozenRewritePatternSet &) = default;
  FrozenRewritePatternSet &operator=(FrozenRewritePatternSet &&) = default;
  ~FrozenRewritePatternSet();

  /// The patterns rooted at `name` (by name, interface or trait), best first.
  ArrayRef<PatternEntry> getOpSpecificPatterns(OperationName name) const;
  /// The patterns rooted at any operation, best first.
  ArrayRef<PatternEntry> getMatchAnyOpPatterns() const { return impl->anyOpPatterns; }
  /// Every kept pattern, in the order they were added.
  ArrayRef<const RewritePattern *> getAllPatterns() const { return impl->allPatterns; }
  size_t size() const { return impl->allPatterns.size(); }
  bool empty() const { return impl->allPatterns.empty(); }

private:
  struct Impl {
    /// Owns the patterns, in the order they were added (dropped ones included).
    RewritePatternSet::PatternList ownedPatterns;
    std::vector<const RewritePattern *> allPatterns;
    /// Keyed by the uniqued name attribute, which stays the same when a dialect registering the
    /// name is loaded after the set was frozen.
    std::unordered_map<const void *, std::vector<PatternEntry>> opPatterns;
    std::vector<PatternEntry> anyOpPatterns;
  };
  /// Shared, so that copies of a frozen set are cheap.
  std::shared_ptr<const Impl> impl;
};

} // namespace zuvo

#endif // ZUVO_REWRITE_FROZENREWRITEPATTERNSET_H
