/*
 * Gathers the canonicalization patterns of the context's registered operations and loaded dialects
 * into a frozen set and applies it greedily to an operation. A Canonicalizer gathers them once, in
 * its constructor, so its run can be repeated at no such cost. The free function and the pass
 * build a new one for each call.
 */
#include "zuvo/Transforms/Canonicalizer.h"

#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/ZUVOContext.h"

namespace zuvo {

void populateCanonicalizationPatterns(ZUVOContext *context, RewritePatternSet &patterns) {
  for (RegisteredOperationName name : context->getRegisteredOperations())
    name.getCanonicalizationPatterns(patterns, context);
  // Only dialects loaded by now contribute: one loaded later adds nothing to a set that is already
  // frozen.
  for (Dialect *dialect : context->getLoadedDialects()) dialect->getCanonicalizationPatterns(patterns);
}

GreedyRewriteConfig Canonicalizer::defaultConfig() {
  GreedyRewriteConfig config;
  config.useTopDownTraversal = true;
  config.enableRegionSimplification = GreedySimplifyRegionLevel::Normal;
  return config;
}

namespace {
FrozenRewritePatternSet collectPatterns(ZUVOContext *context, ArrayRef<std::string> disabledPatterns,
                                        ArrayRef<std::string> enabledPatterns) {
  RewritePatternSet patterns(context);
  populateCanonicalizationPatterns(context, patterns);
  return FrozenRewritePatternSet(std::move(patterns), disabledPatterns, enabledPatterns);
}
} // namespace

Canonicalizer::Canonicalizer(ZUVOContext *context, GreedyRewriteConfig config, ArrayRef<std::string> disabledPatterns,
                             ArrayRef<std::string> enabledPatterns)
    : config(config), patterns(collectPatterns(context, disabledPatterns, enabledPatterns)) {}

LogicalResult Canonicalizer::run(Operation *op, bool *changed) const {
  return applyPatternsGreedily(op, patterns, config, changed);
}

LogicalResult canonicalize(Operation *op, GreedyRewriteConfig config, bool *changed) {
  return Canonicalizer(op->getContext(), config).run(op, changed);
}

LogicalResult runCanonicalizerPass(Operation *root) {
  GreedyRewriteConfig config = Canonicalizer::defaultConfig();
  // Missing convergence is a warning, not an error: the pass still succeeds, and nothing here
  // undoes the rewrites made so far.
  if (failed(canonicalize(root, config))) {
    root->emitWarning() << "canonicalization did not converge within " << config.maxIterations << " iterations";
  }
  return success();
}

} // namespace zuvo
