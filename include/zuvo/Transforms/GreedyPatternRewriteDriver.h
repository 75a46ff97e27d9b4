#ifndef ZUVO_TRANSFORMS_GREEDYPATTERNREWRITEDRIVER_H
#define ZUVO_TRANSFORMS_GREEDYPATTERNREWRITEDRIVER_H

// The greedy pattern driver: applies a pattern set to IR until nothing changes.
//
// One iteration puts every operation of the region tree on a worklist and processes it until
// the worklist is empty. Processing an operation erases it when it is trivially dead (no result
// used, no side effect), else folds it (materializing constants), else tries the patterns rooted
// at it, best first. Every change re-queues what it may enable: a modified or inserted operation,
// the users of replaced results, the defining operations of an erased operation's operands, and
// the ancestors of all of these (up to the scope). Iterations repeat until one changes nothing
// (converged) or a limit is reached (not converged, a failure).

#include "zuvo/IR/PatternMatch.h"
#include "zuvo/Rewrite/FrozenRewritePatternSet.h"

#include <cstdint>

namespace zuvo {

/// Which operations the operation-list driver may touch.
enum class GreedyRewriteStrictness {
  /// Any operation in the scope, the given ones, those they lead to and new ones.
  AnyOp,
  /// Only the given operations and those created by the rewrites.
  ExistingAndNewOps,
  /// Only the given operations.
  ExistingOps,
};

/// Whether the driver also simplifies the structure of regions between iterations.
enum class GreedySimplifyRegionLevel {
  Disabled,
  /// Erases blocks unreachable from the entry block (and operations made dead by it).
  Normal,
  /// The same (no stronger simplification is implemented).
  Aggressive,
};

struct GreedyRewriteConfig {
  static constexpr int64_t kNoLimit = -1;

  /// Process operations in program order (definitions before uses) instead of the default
  /// bottom-up order (each block from its end to its start, an operation before those nested
  /// in it: users before the values they use).
  bool useTopDownTraversal = false;
  /// Region simplification between iterations; off by default.
  GreedySimplifyRegionLevel enableRegionSimplification = GreedySimplifyRegionLevel::Disabled;
  /// Iterations (full passes over the IR) before giving up as not converged; `kNoLimit` for none.
  int64_t maxIterations = 10;
  /// Successful folds and pattern applications before giving up as not converged; `kNoLimit`
  /// for none. Without a limit, patterns that never stop changing the IR keep the driver going.
  int64_t maxNumRewrites = kNoLimit;
  /// Operations outside this region are never processed (nor are constants hoisted above it).
  /// Null: the region given to the driver (for the operation-list driver, the nearest region
  /// holding all given operations).
  Region *scope = nullptr;
  /// Which operations the operation-list driver processes; the region driver ignores it.
  GreedyRewriteStrictness strictMode = GreedyRewriteStrictness::AnyOp;
  /// Fold operations before trying patterns.
  bool fold = true;
  /// Deduplicate constants (and hoist them to the front of their scope) when filling the
  /// worklist.
  bool cseConstants = true;
  /// Also told about every change the driver makes.
  RewriterBase::Listener *listener = nullptr;
  /// When set, the driver writes a line for each pattern it tries and for each match failure a
  /// pattern reports.
  raw_ostream *debugStream = nullptr;
};

/// Applies `patterns` to the operations nested in `region` (not to the operation holding it).
/// Succeeds when the rewrite converged; `*changed` tells whether the IR changed at all.
LogicalResult applyPatternsGreedily(Region &region, const FrozenRewritePatternSet &patterns,
                                    GreedyRewriteConfig config = GreedyRewriteConfig(), bool *changed = nullptr);

/// The same on every region of `op` (each with its own scope).
LogicalResult applyPatternsGreedily(Operation *op, const FrozenRewritePatternSet &patterns,
                                    GreedyRewriteConfig config = GreedyRewriteConfig(), bool *changed = nullptr);

/// Applies `patterns` to the operations `ops` (and, as `config.strictMode` allows, to those the
/// rewrites create or lead to) in one pass: in the given order, then what was re-queued.
/// Succeeds when the worklist ran empty (no limit was hit); `*changed` tells whether the IR
/// changed, `*allErased` whether every operation of `ops` was erased.
LogicalResult applyOpPatternsGreedily(ArrayRef<Operation *> ops, const FrozenRewritePatternSet &patterns,
                                      GreedyRewriteConfig config = GreedyRewriteConfig(), bool *changed = nullptr,
                                      bool *allErased = nullptr);

} // namespace zuvo

#endif // ZUVO_TRANSFORMS_GREEDYPATTERNREWRITEDRIVER_H
