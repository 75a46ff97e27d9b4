#include "zuvo/Transforms/GreedyPatternRewriteDriver.h"

#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/IR/Matchers.h"
#include "zuvo/Rewrite/PatternApplicator.h"
#include "zuvo/Transforms/FoldUtils.h"
#include "zuvo/Transforms/GreedyWorklist.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace zuvo {

namespace {

/// Whether operations of a name have a trait, remembered per name: the driver asks about every
/// operation it visits, and most IR holds few names. A direct-mapped table; a name that meets
/// another in its slot is simply asked again.
template <template <typename> class Trait>
class TraitCache {
public:
  bool has(Operation *op) {
    OperationName name = op->getName();
    const void *key = name.getAsOpaquePointer();
    Entry &entry = entries[(reinterpret_cast<uintptr_t>(key) >> 4) % kSize];
    if (entry.key != key) entry = {key, name.hasTrait<Trait>()};
    return entry.value;
  }

private:
  static constexpr size_t kSize = 64;
  struct Entry {
    const void *key = nullptr;
    bool value = false;
  };
  std::array<Entry, kSize> entries{};
};

/// Whether a value defined in one of `blocks` of `region` (or in what they nest) is used in a
/// block of `region` among `others`.
bool isUsedOutside(Region &region, ArrayRef<Block *> blocks, const std::unordered_set<Block *> &others) {
  auto usedOutside = [&](Value value) {
    for (Operation *user : value.getUsers()) {
      Block *block = user->getBlock() ? region.findAncestorBlockInRegion(*user->getBlock()) : nullptr;
      if (!block || others.count(block)) return true;
    }
    return false;
  };
  for (Block *block : blocks) {
    for (BlockArgument argument : block->getArguments())
      if (usedOutside(argument)) return true;
    WalkResult result = block->walk([&](Operation *op) {
      for (Value value : op->getResults())
        if (usedOutside(value)) return WalkResult::interrupt();
      for (Region &nested : op->getRegions())
        for (Block &inner : nested)
          for (BlockArgument argument : inner.getArguments())
            if (usedOutside(argument)) return WalkResult::interrupt();
      return WalkResult::advance();
    });
    if (result.wasInterrupted()) return true;
  }
  return false;
}

/// Erases the blocks of `region` (and of the regions nested in it) that cannot be reached from
/// their region's entry block. Returns true when something was erased.
bool eraseUnreachableBlocks(RewriterBase &rewriter, Region &region) {
  bool changed = false;
  std::vector<Region *> regions{&region};
  while (!regions.empty()) {
    Region *current = regions.back();
    regions.pop_back();
    if (current->empty()) continue;
    if (!current->hasOneBlock()) {
      std::unordered_set<Block *> reachable{&current->front()};
      std::vector<Block *> stack{&current->front()};
      while (!stack.empty()) {
        Block *block = stack.back();
        stack.pop_back();
        for (Block *successor : block->getSuccessors())
          if (successor && reachable.insert(successor).second) stack.push_back(successor);
      }
      SmallVector<Block *, 4> dead;
      for (Block &block : *current)
        if (!reachable.count(&block)) dead.push_back(&block);
      // Only invalid IR uses a value of an unreachable block in a reachable one; erasing the
      // definition would leave that use without a value, so such a region is left as it is.
      if (isUsedOutside(*current, dead, reachable)) dead.clear();
      // Dead blocks may branch to each other and use each other's values; cut those links first.
      for (Block *block : dead) {
        block->dropAllUses();
        block->dropAllDefinedValueUses();
      }
      for (Block *block : dead) rewriter.eraseBlock(block);
      changed |= !dead.empty();
    }
    for (Block &block : *current)
      for (Operation &op : block)
        for (Region &nested : op.getRegions()) regions.push_back(&nested);
  }
  return changed;
}

/// The state shared by the region driver and the operation-list driver. The driver is its own
/// rewriter and listens to itself, so that every change made by a pattern or by the folder
/// reaches the worklist.
class GreedyDriver : public PatternRewriter, public RewriterBase::Listener {
public:
  GreedyDriver(ZUVOContext *context, const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config)
      : PatternRewriter(context), folder(context, static_cast<RewriterBase::Listener *>(this)), matcher(patterns),
        config(config) {
    setListener(static_cast<RewriterBase::Listener *>(this));
    folder.setScope(config.scope);
  }

protected:
  /// Processes the worklist until it is empty or the rewrite limit is hit; true when the IR
  /// changed.
  bool processWorklist();

  void addSingleOpToWorklist(Operation *op) {
    if (config.strictMode == GreedyRewriteStrictness::AnyOp || strictModeFilteredOps.count(op)) worklist.push(op);
  }
  /// Queues `op` and its ancestors inside the scope; nothing when `op` is outside it.
  void addToWorklist(Operation *op);
  /// Queues the defining operations of `op`'s operands that may become dead or simpler once
  /// `op` is gone (those with at most one other user).
  void addOperandsToWorklist(Operation *op);
  /// Deduplicates and hoists `op` when it is a constant; false when it was replaced.
  bool insertKnownConstant(Operation *op) {
    if (!config.cseConstants || !constantLike.has(op)) return true;
    Attribute value;
    if (!matchPattern(op, m_Constant(&value))) return true;
    return folder.insertKnownConstant(op, value);
  }

  // Listener.
  void notifyOperationInserted(Operation *op, InsertPoint previous) override;
  void notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) override;
  void notifyBlockErased(Block *block) override;
  void notifyOperationModified(Operation *op) override;
  void notifyOperationReplaced(Operation *op, ValueRange replacement) override;
  void notifyOperationErased(Operation *op) override;
  void notifyPatternBegin(const Pattern &pattern, Operation *op) override;
  void notifyPatternEnd(const Pattern &pattern, LogicalResult status) override;
  void notifyMatchFailure(Location loc, function_ref<void(Diagnostic &)> reasonCallback) override;

  detail::GreedyWorklist worklist;
  TraitCache<OpTrait::ConstantLike> constantLike;
  OperationFolder folder;
  PatternApplicator matcher;
  GreedyRewriteConfig config;
  std::unordered_set<Operation *> strictModeFilteredOps;
  int64_t numRewrites = 0;
  /// Set when the rewrite limit stopped the processing.
  bool limitHit = false;
  /// Set by every notification of a change.
  bool sawChange = false;
};

void GreedyDriver::addToWorklist(Operation *op) {
  SmallVector<Operation *, 8> ancestors;
  while (op) {
    ancestors.push_back(op);
    Region *region = op->getParentRegion();
    if (region == config.scope) {
      for (Operation *ancestor : ancestors) addSingleOpToWorklist(ancestor);
      return;
    }
    if (!region) return;
    op = region->getParentOp();
  }
}

void GreedyDriver::addOperandsToWorklist(Operation *op) {
  for (Value operand : op->getOperands()) {
    if (!operand) continue;
    Operation *def = operand.getDefiningOp();
    if (!def) continue;
    // Look at no more than two other users: a value with more stays alive and unchanged.
    Operation *otherUser = nullptr;
    bool moreThanOneOtherUser = false;
    for (Operation *user : operand.getUsers()) {
      if (user == op || user == otherUser) continue;
      if (!otherUser) {
        otherUser = user;
        continue;
      }
      moreThanOneOtherUser = true;
      break;
    }
    if (!moreThanOneOtherUser) addToWorklist(def);
  }
}

bool GreedyDriver::processWorklist() {
  bool changed = false;
  raw_ostream *debug = config.debugStream;
  while (!worklist.empty()) {
    if (config.maxNumRewrites != GreedyRewriteConfig::kNoLimit && numRewrites >= config.maxNumRewrites) {
      limitHit = true;
      break;
    }
    Operation *op = worklist.pop();
    if (!op) continue;
    if (debug) *debug << "processing '" << op->getName().getStringRef() << "'\n";

    if (isOpTriviallyDead(op)) {
      if (debug) *debug << "  erased: trivially dead\n";
      eraseOp(op);
      changed = true;
      continue;
    }

    // Constants are not folded: each would fold to its attribute and be made again.
    if (config.fold && !constantLike.has(op)) {
      bool inPlace = false;
      if (succeeded(folder.tryToFold(op, &inPlace))) {
        if (debug) *debug << (inPlace ? "  folded in place\n" : "  folded\n");
        changed = true;
        ++numRewrites;
        continue;
      }
    }

    if (succeeded(matcher.matchAndRewrite(op, *this))) {
      changed = true;
      ++numRewrites;
    }
  }
  return changed || sawChange;
}

void GreedyDriver::notifyOperationInserted(Operation *op, InsertPoint previous) {
  sawChange = true;
  if (config.listener) config.listener->notifyOperationInserted(op, previous);
  if (previous.isSet()) folder.notifyMoved(op);
  if (config.strictMode == GreedyRewriteStrictness::ExistingAndNewOps) strictModeFilteredOps.insert(op);
  addToWorklist(op);
}

void GreedyDriver::notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) {
  sawChange = true;
  if (config.listener) config.listener->notifyBlockInserted(block, previous, previousIt);
}

void GreedyDriver::notifyBlockErased(Block *block) {
  sawChange = true;
  if (config.listener) config.listener->notifyBlockErased(block);
}

void GreedyDriver::notifyOperationModified(Operation *op) {
  sawChange = true;
  if (config.listener) config.listener->notifyOperationModified(op);
  // A constant changed behind the folder's back no longer holds the value it was recorded with.
  folder.notifyRemoval(op);
  addToWorklist(op);
}

void GreedyDriver::notifyOperationReplaced(Operation *op, ValueRange replacement) {
  sawChange = true;
  // The users are announced as modified one by one while their operands are replaced.
  if (config.listener) config.listener->notifyOperationReplaced(op, replacement);
}

void GreedyDriver::notifyOperationErased(Operation *op) {
  sawChange = true;
  if (config.listener) config.listener->notifyOperationErased(op);
  addOperandsToWorklist(op);
  worklist.remove(op);
  folder.notifyRemoval(op);
  if (config.strictMode != GreedyRewriteStrictness::AnyOp) strictModeFilteredOps.erase(op);
}

void GreedyDriver::notifyPatternBegin(const Pattern &pattern, Operation *op) {
  if (config.debugStream) {
    StringRef name = pattern.getDebugName();
    *config.debugStream << "  trying pattern '" << (name.empty() ? StringRef("<unnamed>") : name) << "' (benefit "
                        << unsigned(pattern.getBenefit().getBenefit()) << ")\n";
  }
  if (config.listener) config.listener->notifyPatternBegin(pattern, op);
}

void GreedyDriver::notifyPatternEnd(const Pattern &pattern, LogicalResult status) {
  if (config.debugStream) *config.debugStream << (succeeded(status) ? "    applied\n" : "    failed\n");
  if (config.listener) config.listener->notifyPatternEnd(pattern, status);
}

void GreedyDriver::notifyMatchFailure(Location loc, function_ref<void(Diagnostic &)> reasonCallback) {
  if (config.debugStream) {
    Diagnostic reason(loc, DiagnosticSeverity::Remark);
    reasonCallback(reason);
    *config.debugStream << "    match failure: " << reason.getMessage() << "\n";
  }
  if (config.listener) config.listener->notifyMatchFailure(loc, reasonCallback);
}

//===----------------------------------------------------------------------===//
// The region driver
//===----------------------------------------------------------------------===//

class RegionDriver : public GreedyDriver {
public:
  RegionDriver(Region &region, const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config)
      : GreedyDriver(region.getContext(), patterns, withScope(config, region)), region(region) {}

  LogicalResult simplify(bool *changed) {
    bool anyChange = false;
    bool continueRewrites = false;
    bool converged = true;
    int64_t iteration = 0;
    do {
      if (config.maxIterations != GreedyRewriteConfig::kNoLimit && iteration >= config.maxIterations) {
        converged = false;
        break;
      }
      ++iteration;
      sawChange = false;
      populateWorklist();
      continueRewrites = processWorklist();
      if (config.enableRegionSimplification != GreedySimplifyRegionLevel::Disabled)
        continueRewrites |= eraseUnreachableBlocks(*this, region);
      anyChange |= continueRewrites;
      if (limitHit) {
        converged = false;
        break;
      }
    } while (continueRewrites);
    if (changed) *changed = anyChange;
    return success(converged);
  }

private:
  static GreedyRewriteConfig withScope(GreedyRewriteConfig config, Region &region) {
    if (!config.scope) config.scope = &region;
    // Strictness concerns the operation-list driver only.
    config.strictMode = GreedyRewriteStrictness::AnyOp;
    return config;
  }

  void populateWorklist() {
    worklist.clear();
    size_t numOps = 0;
    region.walk([&](Operation *) { ++numOps; });
    worklist.reserve(numOps);
    if (!config.useTopDownTraversal) {
      // Post-order; taken from the back, so the last operations come first.
      region.walk([&](Operation *op) {
        if (insertKnownConstant(op)) addSingleOpToWorklist(op);
      });
      return;
    }
    region.walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (!insertKnownConstant(op)) return WalkResult::skip();
      addSingleOpToWorklist(op);
      return WalkResult::advance();
    });
    // Taken from the back: reverse to process in program order.
    worklist.reverse();
  }

  Region &region;
};

//===----------------------------------------------------------------------===//
// The operation-list driver
//===----------------------------------------------------------------------===//

class MultiOpDriver : public GreedyDriver {
public:
  MultiOpDriver(ZUVOContext *context, ArrayRef<Operation *> ops, const FrozenRewritePatternSet &patterns,
                const GreedyRewriteConfig &config)
      : GreedyDriver(context, patterns, config), remaining(ops.begin(), ops.end()) {
    if (config.strictMode != GreedyRewriteStrictness::AnyOp) strictModeFilteredOps.insert(ops.begin(), ops.end());
  }

  LogicalResult simplify(ArrayRef<Operation *> ops, bool *changed, bool *allErased) {
    // Pushed in reverse so that the first operation is taken first.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) addSingleOpToWorklist(*it);
    bool anyChange = processWorklist();
    if (changed) *changed = anyChange;
    if (allErased) *allErased = remaining.empty();
    return success(!limitHit && worklist.empty());
  }

private:
  void notifyOperationErased(Operation *op) override {
    remaining.erase(op);
    GreedyDriver::notifyOperationErased(op);
  }

  std::unordered_set<Operation *> remaining;
};

/// The nearest region holding (at any depth) every operation of `ops`; null when there is none.
Region *findCommonAncestorRegion(ArrayRef<Operation *> ops) {
  if (ops.empty()) return nullptr;
  Region *common = ops.front()->getParentRegion();
  for (Operation *op : ops.drop_front()) {
    while (common && !common->isAncestor(op->getParentRegion())) {
      Operation *parent = common->getParentOp();
      common = parent ? parent->getParentRegion() : nullptr;
    }
    if (!common) return nullptr;
  }
  return common;
}

} // namespace

LogicalResult applyPatternsGreedily(Region &region, const FrozenRewritePatternSet &patterns, GreedyRewriteConfig config,
                                    bool *changed) {
  if (changed) *changed = false;
  if (!region.getContext()) return success();
  RegionDriver driver(region, patterns, config);
  return driver.simplify(changed);
}

LogicalResult applyPatternsGreedily(Operation *op, const FrozenRewritePatternSet &patterns, GreedyRewriteConfig config,
                                    bool *changed) {
  bool anyChange = false;
  bool converged = true;
  for (Region &region : op->getRegions()) {
    GreedyRewriteConfig regionConfig = config;
    regionConfig.scope = config.scope ? config.scope : &region;
    bool regionChanged = false;
    converged &= succeeded(applyPatternsGreedily(region, patterns, regionConfig, &regionChanged));
    anyChange |= regionChanged;
  }
  if (changed) *changed = anyChange;
  return success(converged);
}

LogicalResult applyOpPatternsGreedily(ArrayRef<Operation *> ops, const FrozenRewritePatternSet &patterns,
                                      GreedyRewriteConfig config, bool *changed, bool *allErased) {
  if (changed) *changed = false;
  if (allErased) *allErased = ops.empty();
  if (ops.empty()) return success();
  if (!config.scope) config.scope = findCommonAncestorRegion(ops);
  MultiOpDriver driver(ops.front()->getContext(), ops, patterns, config);
  return driver.simplify(ops, changed, allErased);
}

} // namespace zuvo
