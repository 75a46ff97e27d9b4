#include "zuvo/Transforms/GreedyPatternRewriteDriver.h"

#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/IR/Matchers.h"
#include "zuvo/IR/PerNameTable.h"
#include "zuvo/Rewrite/PatternApplicator.h"
#include "zuvo/Transforms/FoldUtils.h"
#include "zuvo/Transforms/GreedyWorklist.h"
#include "zuvo/IR/QuietParallelAttempt.h"

#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zuvo {

namespace {

/// What the driver asks about the name of every operation it visits.
class NameInfoCache {
public:
  struct Info {
    bool constantLike = false;
    /// Whether a pattern of the set may apply to an operation of the name.
    bool hasPatterns = false;
    bool mayFold = false;
    /// False when no operation of the name is ever trivially dead: a terminator, or one whose
    /// effects are unknown.
    bool mayBeDead = false;
    /// The patterns of the set rooted at the name.
    ArrayRef<FrozenRewritePatternSet::PatternEntry> opPatterns;
  };

  explicit NameInfoCache(const FrozenRewritePatternSet &patterns) : patterns(patterns) {}

  const Info &get(Operation *op) {
    return table.get(*op, [&](Operation &named) {
      OperationName name = named.getName();
      ArrayRef<FrozenRewritePatternSet::PatternEntry> opPatterns = patterns.getOpSpecificPatterns(name);
      return Info{name.hasTrait<OpTrait::ConstantLike>(),
                  !opPatterns.empty() || !patterns.getMatchAnyOpPatterns().empty(),
                  name.mayFold(),
                  !named.mightHaveTrait<OpTrait::IsTerminator>() &&
                      (name.hasTrait<OpTrait::HasRecursiveMemoryEffects>() || isa<MemoryEffectOpInterface>(&named)),
                  opPatterns};
    });
  }

private:
  const FrozenRewritePatternSet &patterns;
  PerNameTable<Info> table;
};

/// Storage that the drivers of one thread hand on to each other: the room it grew to stays for
/// the next driver, so that rewriting many bodies, or one module after another, does not
/// allocate it anew each time. (The allocator's first large request after many releases is
/// slow: it first gathers what was released.) A user made while another on the thread holds it
/// (a driver that a pattern runs) has storage of its own. `Recycle::recycle(storage)` empties the
/// storage when it is handed back, and drops room far beyond what later users are likely to need.
template <typename T, typename Recycle> class ThreadKept {
public:
  ThreadKept() : kept(borrow()) {}
  ThreadKept(const ThreadKept &) = delete;
  ThreadKept &operator=(const ThreadKept &) = delete;
  ~ThreadKept() {
    if (!kept) return;
    Recycle::recycle(*kept);
    slot().lent = false;
  }
  T &get() { return kept ? *kept : own; }

private:
  struct Slot {
    T storage;
    bool lent = false;
  };
  static Slot &slot() {
    thread_local Slot threadSlot;
    return threadSlot;
  }
  static T *borrow() {
    Slot &threadSlot = slot();
    if (threadSlot.lent) return nullptr;
    threadSlot.lent = true;
    return &threadSlot.storage;
  }

  T *kept;
  T own;
};

/// A worklist handed back keeps room for a few thousand operations at most.
struct RecycleWorklist {
  static constexpr size_t kMaxKeptOps = 4096;
  static void recycle(detail::GreedyWorklist &worklist) {
    if (worklist.capacity() > kMaxKeptOps) worklist.releaseStorage();
    else worklist.clear();
  }
};

/// Folder tables handed back are forgotten; they keep their room unless it is far larger than
/// their last use needed.
struct RecycleFolderTables {
  static void recycle(OperationFolder::Tables &tables) { tables.clear(); }
};

/// The storage of a driver that drivers made one after the other on one thread may share: the
/// worklist (empty between drivers), what is known of operation names, and the folder, whose
/// tables keep their room from one driver to the next (each driver starts it afresh).
struct DriverScratch {
  DriverScratch(ZUVOContext *context, const FrozenRewritePatternSet &patterns) : names(patterns), folder(context) {
    folder.swapTables(folderTables.get());
  }
  DriverScratch(const DriverScratch &) = delete;
  DriverScratch &operator=(const DriverScratch &) = delete;
  ~DriverScratch() { folder.swapTables(folderTables.get()); }

  ThreadKept<detail::GreedyWorklist, RecycleWorklist> worklist;
  ThreadKept<OperationFolder::Tables, RecycleFolderTables> folderTables;
  NameInfoCache names;
  OperationFolder folder;
};

/// A set of blocks: a list searched in place while it is short (most regions have a few
/// blocks), with a hash index once it grows.
class BlockSet {
public:
  bool contains(Block *block) const {
    if (!index.empty()) return index.count(block) != 0;
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
  }
  /// Adds `block`; false when it is present already.
  bool insert(Block *block) {
    if (contains(block)) return false;
    blocks.push_back(block);
    if (!index.empty()) index.insert(block);
    else if (blocks.size() > kMaxListed) index.insert(blocks.begin(), blocks.end());
    return true;
  }

private:
  static constexpr size_t kMaxListed = 32;
  SmallVector<Block *, 16> blocks;
  std::unordered_set<Block *> index;
};

/// Whether a value defined in one of `blocks` of `region` (or in what they nest) is used in a
/// block of `region` among `others`.
bool isUsedOutside(Region &region, ArrayRef<Block *> blocks, const BlockSet &others) {
  auto usedOutside = [&](Value value) {
    for (Operation *user : value.getUsers()) {
      Block *block = user->getBlock() ? region.findAncestorBlockInRegion(*user->getBlock()) : nullptr;
      if (!block || others.contains(block)) return true;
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

/// Adds the blocks of `region` (not empty) that can be reached from its entry block to `reachable`.
void findReachableBlocks(Region &region, BlockSet &reachable) {
  reachable.insert(&region.front());
  SmallVector<Block *, 16> stack{&region.front()};
  while (!stack.empty()) {
    Block *block = stack.back();
    stack.pop_back();
    if (block->empty()) continue;
    // The terminator's successors where it holds them: no list of them is made.
    for (BlockOperand &successor : block->back().getBlockOperands())
      if (Block *target = successor.get(); target && reachable.insert(target)) stack.push_back(target);
  }
}

/// Whether some block of one of `regions` (each of several blocks) cannot be reached from its
/// region's entry block.
bool hasUnreachableBlocks(ArrayRef<Region *> regions) {
  for (Region *region : regions) {
    BlockSet reachable;
    findReachableBlocks(*region, reachable);
    for (Block &block : *region)
      if (!reachable.contains(&block)) return true;
  }
  return false;
}

/// Erases the blocks of `region` (and of the regions nested in it) that cannot be reached from
/// their region's entry block. Returns true when something was erased.
bool eraseUnreachableBlocks(RewriterBase &rewriter, Region &region) {
  bool changed = false;
  SmallVector<Region *, 8> regions{&region};
  while (!regions.empty()) {
    Region *current = regions.back();
    regions.pop_back();
    if (current->empty()) continue;
    if (!current->hasOneBlock()) {
      BlockSet reachable;
      findReachableBlocks(*current, reachable);
      SmallVector<Block *, 4> dead;
      for (Block &block : *current)
        if (!reachable.contains(&block)) dead.push_back(&block);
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
        if (op.getNumRegions())
          for (Region &nested : op.getRegions()) regions.push_back(&nested);
  }
  return changed;
}

/// The state shared by the region driver and the operation-list driver. The driver is its own
/// rewriter and listens to itself, so that every change made by a pattern or by the folder
/// reaches the worklist.
class GreedyDriver : public PatternRewriter, public RewriterBase::Listener {
public:
  /// `sharedScratch`, when given, is used instead of storage of the driver's own.
  GreedyDriver(ZUVOContext *context, const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config,
               DriverScratch *sharedScratch = nullptr)
      : PatternRewriter(context),
        ownScratch(sharedScratch ? std::nullopt : std::optional<DriverScratch>(std::in_place, context, patterns)),
        worklist(sharedScratch ? sharedScratch->worklist.get() : ownScratch->worklist.get()),
        names(sharedScratch ? sharedScratch->names : ownScratch->names),
        folder(sharedScratch ? sharedScratch->folder : ownScratch->folder), matcher(patterns), config(config) {
    setListener(static_cast<RewriterBase::Listener *>(this));
    folder.clear();
    folder.setListener(static_cast<RewriterBase::Listener *>(this));
    folder.setScope(config.scope);
  }
  GreedyDriver(const GreedyDriver &) = delete;
  GreedyDriver &operator=(const GreedyDriver &) = delete;
  ~GreedyDriver() override { folder.setListener(nullptr); }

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
    if (!config.cseConstants || !names.get(op).constantLike) return true;
    // The folder folds the constant to its value only when it needs it: not for one it holds
    // already (in every iteration after the first), nor for one that cannot move.
    return folder.insertKnownConstant(op);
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

  std::optional<DriverScratch> ownScratch;
  detail::GreedyWorklist &worklist;
  NameInfoCache &names;
  OperationFolder &folder;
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

    const NameInfoCache::Info info = names.get(op);
    if (info.mayBeDead && isOpTriviallyDead(op)) {
      if (debug) *debug << "  erased: trivially dead\n";
      eraseOp(op);
      changed = true;
      continue;
    }

    // Constants are not folded: each would fold to its attribute and be made again. (An
    // operation whose name never folds, or that no pattern matches, is not offered to them.)
    if (config.fold && !info.constantLike && info.mayFold) {
      bool inPlace = false;
      if (succeeded(folder.tryToFold(op, &inPlace))) {
        if (debug) *debug << (inPlace ? "  folded in place\n" : "  folded\n");
        changed = true;
        ++numRewrites;
        continue;
      }
    }

    if (info.hasPatterns && succeeded(matcher.matchAndRewrite(op, info.opPatterns, *this))) {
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

/// Calls `visit(op)` on every operation of `region` in pre-order, as a pre-order walk does: the
/// block and the operation after each one are taken before it is visited (so that the visit may
/// erase or move it), and the regions of an operation for which `visit` answers false are not
/// entered. While an operation is visited, the one after it is asked for: following the list
/// would otherwise wait for each operation in turn, most of all where regions nest deeply and
/// every level begins with another operation, block and region.
template <typename Visit> void visitPreOrder(Region &region, Visit &visit) {
  for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
    Block *nextBlock = block->getNextNode();
    for (Operation *op = block->empty() ? nullptr : &block->front(); op;) {
      Operation *next = op->getNextNode();
      if (next) {
        // Its links and counts, and its name, which the visit reads first.
        __builtin_prefetch(next);
        __builtin_prefetch(reinterpret_cast<const char *>(next) + 64);
      }
      if (visit(*op) && op->getNumRegions())
        for (Region &nested : op->getRegions()) visitPreOrder(nested, visit);
      op = next;
    }
    block = nextBlock;
  }
}

class RegionDriver : public GreedyDriver {
public:
  RegionDriver(Region &region, const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config,
               DriverScratch *sharedScratch = nullptr)
      : GreedyDriver(region.getContext(), patterns, withScope(config, region), sharedScratch), region(region) {}

  /// Rewrites to a fixpoint. `onIterationEnd`, when given, is called after every iteration;
  /// `*numIterations`, when given, is set to the number of iterations run.
  LogicalResult simplify(bool *changed, function_ref<void(int64_t iteration)> onIterationEnd = {},
                         int64_t *numIterations = nullptr) {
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
      // Only a region of several blocks can hold unreachable ones. Unless the iteration changed
      // something, those the walk that filled the worklist found are all there is, and only when
      // one of them holds an unreachable block is the whole region searched.
      if (config.enableRegionSimplification != GreedySimplifyRegionLevel::Disabled &&
          (continueRewrites || (!regionsWithSeveralBlocks.empty() && hasUnreachableBlocks(regionsWithSeveralBlocks))))
        continueRewrites |= eraseUnreachableBlocks(*this, region);
      anyChange |= continueRewrites;
      if (onIterationEnd) onIterationEnd(iteration);
      if (limitHit) {
        converged = false;
        break;
      }
    } while (continueRewrites);
    if (changed) *changed = anyChange;
    if (numIterations) *numIterations = iteration;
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
    // Not counted first: the worklist keeps its room from one iteration, and one body, to the
    // next, and a walk only to count would be one more pass over the whole region.
    worklist.clear();
    regionsWithSeveralBlocks.clear();
    if (!region.empty() && !region.hasOneBlock()) regionsWithSeveralBlocks.push_back(&region);
    // Looked at before the constant is recorded, which may erase it.
    auto noteBlocks = [&](Operation *op) {
      if (op->getNumRegions())
        for (Region &nested : op->getRegions())
          if (!nested.empty() && !nested.hasOneBlock()) regionsWithSeveralBlocks.push_back(&nested);
    };
    if (!config.useTopDownTraversal) {
      // Post-order; taken from the back, so the last operations come first.
      region.walk([&](Operation *op) {
        noteBlocks(op);
        if (insertKnownConstant(op)) worklist.pushDistinct(op);
      });
      return;
    }
    auto visit = [&](Operation &op) {
      noteBlocks(&op);
      if (!insertKnownConstant(&op)) return false;
      worklist.pushDistinct(&op);
      return true;
    };
    visitPreOrder(region, visit);
    // Taken from the back: reverse to process in program order.
    worklist.reverse();
  }

  Region &region;
  /// The region and the regions nested in it that had several blocks when the worklist was
  /// filled.
  SmallVector<Region *, 4> regionsWithSeveralBlocks;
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

//===----------------------------------------------------------------------===//
// Isolated bodies, each on its own
//===----------------------------------------------------------------------===//
//
// When every operation of the region is inert (processing it can change nothing: no fold, no
// pattern, not dead, not a constant) and each one with regions is isolated from above with a
// single region, one iteration of the region driver is the iterations of those bodies one after
// the other: the worklist is taken from the back, so everything a change in a body re-queues
// (operations of the body and its inert ancestor) is taken before the next body's operations,
// and folded constants stay in the body's entry block. A body that converged stays as it is in
// later iterations, so each body is rewritten to its own fixpoint with a worklist of its own
// size; on a context with threads, on the pool. This relies on what patterns and folds promise:
// they change and read only the IR inside the nearest isolated operation around what they
// rewrite (and not that operation). What the rewriting reports is collected per body and
// iteration and reported afterwards in the order of the whole-region driver.

/// What rewriting one body gave.
struct BodyOutcome {
  bool converged = true;
  bool changed = false;
  int64_t iterations = 0;
  /// What the body's rewriting reported, in order; once it reported something, where the reports
  /// of each iteration end (one entry per iteration).
  std::vector<Diagnostic> diagnostics;
  std::vector<size_t> iterationEnds;

  /// The reports of iteration `index` (from 0).
  std::pair<size_t, size_t> iterationReports(int64_t index) const {
    if (iterationEnds.empty()) return {0, 0};
    return {index ? iterationEnds[size_t(index - 1)] : 0, iterationEnds[size_t(index)]};
  }
};

/// Whether processing an operation can never change anything: it does not fold, no pattern is
/// rooted at it, it is not a constant and not dead, and it has no results (so that nobody's use
/// of it changes) and no effects that depend on what it holds.
class InertnessCache {
public:
  explicit InertnessCache(const FrozenRewritePatternSet &patterns) : patterns(patterns) {}

  bool isInert(Operation &op) {
    if (op.getNumResults() != 0) return false;
    const Info &info = get(op);
    if (!info.mayBeInert) return false;
    // Only an operation with declared effects may be dead without results in use.
    return !info.hasEffectInterface || !isOpTriviallyDead(&op);
  }
  /// Whether an operation of the name is isolated from above.
  bool isIsolated(Operation &op) { return get(op).isolated; }

private:
  struct Info {
    bool mayBeInert = false;
    bool hasEffectInterface = false;
    bool isolated = false;
  };

  const Info &get(Operation &op) {
    return table.get(op, [&](Operation &named) {
      OperationName name = named.getName();
      return Info{name.isRegistered() && !name.mayFold() && !name.hasTrait<OpTrait::ConstantLike>() &&
                      !name.hasTrait<OpTrait::HasRecursiveMemoryEffects>() &&
                      patterns.getOpSpecificPatterns(name).empty(),
                  isa<MemoryEffectOpInterface>(&named), name.hasTrait<OpTrait::IsIsolatedFromAbove>()};
    });
  }

  const FrozenRewritePatternSet &patterns;
  PerNameTable<Info> table;
};

/// What the look at a region's operations lists: the operations, which of them hold a body that
/// is rewritten on its own, and those operations, in order.
struct BodyListing {
  SmallVector<Operation *, 0> ops;
  std::vector<uint8_t> holdsBody;
  SmallVector<Operation *, 0> bodies;
};

/// A listing handed back keeps room for this many operations at most.
struct RecycleBodyListing {
  static constexpr size_t kMaxKeptOps = size_t(1) << 17;
  static void recycle(BodyListing &listing) {
    if (listing.ops.capacity() > kMaxKeptOps || listing.bodies.capacity() > kMaxKeptOps) listing = BodyListing();
    listing.ops.clear();
    listing.holdsBody.clear();
    listing.bodies.clear();
  }
};

/// Lists in `listing.bodies` the operations of `region` whose bodies are rewritten each on its
/// own, in order; none when the region must be rewritten as a whole. Each operation is looked at
/// when the walk over the block reaches it, from both ends at once: every step of the walk waits
/// for an operation where the thread that parsed it left it, and what is asked of it then is
/// asked while the step at the other end waits, rather than in a second pass over the block.
void collectSeparateBodies(Region &region, const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config,
                           BodyListing &listing) {
  // Whatever watches the rewriting, or limits it as a whole, sees the order of the whole region.
  if (config.listener || config.debugStream || config.maxNumRewrites != GreedyRewriteConfig::kNoLimit) return;
  if ((config.scope && config.scope != &region) || !region.hasOneBlock()) return;
  if (!patterns.getMatchAnyOpPatterns().empty()) return;

  Block &block = region.front();
  size_t count = block.getOperations().size();
  SmallVector<Operation *, 0> &ops = listing.ops;
  ops.resize(count);
  // Per operation: 0 when it holds no regions, 1 when its body is rewritten on its own.
  std::vector<uint8_t> &holdsBody = listing.holdsBody;
  holdsBody.assign(count, 0);
  InertnessCache cache(patterns);
  // False as soon as some operation forbids rewriting the bodies each on its own.
  bool separate = block.visitFromBothEnds([&](Operation *op, size_t place) {
    ops[place] = op;
    if (!cache.isInert(*op)) return false;
    unsigned numRegions = op->getNumRegions();
    if (!numRegions) return true;
    if (numRegions != 1 || !cache.isIsolated(*op)) return false;
    holdsBody[place] = 1;
    return true;
  });
  if (!separate) return;
  for (size_t i = 0; i < count; ++i)
    if (holdsBody[i]) listing.bodies.push_back(ops[i]);
}

/// A copy of `diag` and its notes.
Diagnostic copyDiagnostic(const Diagnostic &diag) {
  Diagnostic copy(diag.getLocation(), diag.getSeverity());
  copy << diag.getMessage();
  auto copyNotes = [](auto &self, const Diagnostic &from, Diagnostic &to) -> void {
    for (const std::unique_ptr<Diagnostic> &note : from.getNotes()) {
      Diagnostic &made = to.attachNote(note->getLocation());
      made << note->getMessage();
      self(self, *note, made);
    }
  };
  copyNotes(copyNotes, diag, copy);
  return copy;
}

/// Rewrites the region of `body` to its fixpoint into `outcome`, with the storage of `scratch`,
/// collecting its reports there (through `*sink`, the collector of the calling thread).
void simplifyBody(Operation *body, const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config,
                  DriverScratch &scratch, BodyOutcome &outcome, BodyOutcome *&sink) {
  sink = &outcome;
  GreedyRewriteConfig bodyConfig = config;
  bodyConfig.scope = &body->getRegion(0);
  RegionDriver driver(body->getRegion(0), patterns, bodyConfig, &scratch);
  auto onIterationEnd = [&](int64_t iteration) {
    if (outcome.diagnostics.empty()) return;
    outcome.iterationEnds.resize(size_t(iteration - 1), 0);
    outcome.iterationEnds.push_back(outcome.diagnostics.size());
  };
  outcome.converged = succeeded(driver.simplify(&outcome.changed, onIterationEnd, &outcome.iterations));
  sink = nullptr;
}

/// Rewrites each of `bodies`, the operations with regions of `region`, to its own fixpoint, then
/// reports what they reported in the order of the whole-region driver.
LogicalResult simplifySeparateBodies(Region &region, ArrayRef<Operation *> bodies,
                                     const FrozenRewritePatternSet &patterns, const GreedyRewriteConfig &config,
                                     bool *changed) {
  ZUVOContext *context = region.getContext();
  // What the bodies of one run gave: most bodies report nothing, so only those that did are
  // kept, with their place, and the rest is summed up per run. Each run's summary has a cache
  // line of its own, since neighbouring runs are written by different threads at once.
  struct alignas(64) RunOutcome {
    bool converged = true;
    bool changed = false;
    int64_t iterations = 0;
    std::vector<BodyOutcome> reporting;
  };
  // On the stack: a request of this size would make the allocator first gather what was
  // released since its last large one.
  SmallVector<RunOutcome, 64> runs;
  auto run = [&](RunOutcome &outcomes, size_t begin, size_t end) {
    BodyOutcome *sink = nullptr;
    ScopedThreadDiagnosticHandler collect(context, [&sink](Diagnostic &diag) {
      if (!sink) return failure();
      sink->diagnostics.push_back(std::move(diag));
      return success();
    });
    DriverScratch scratch(context, patterns);
    // Summed up on the thread's own stack and stored once: a store per body to the shared
    // summaries would take their line from the thread next to it again and again.
    bool runConverged = true, runChanged = false;
    int64_t runIterations = 0;
    for (size_t i = begin; i < end; ++i) {
      BodyOutcome outcome;
      simplifyBody(bodies[i], patterns, config, scratch, outcome, sink);
      runConverged &= outcome.converged;
      runChanged |= outcome.changed;
      runIterations = std::max(runIterations, outcome.iterations);
      if (!outcome.diagnostics.empty()) outcomes.reporting.push_back(std::move(outcome));
    }
    outcomes.converged = runConverged;
    outcomes.changed = runChanged;
    outcomes.iterations = runIterations;
  };
  // Each body counts at least itself: with as many bodies as are worth the pool, they are not
  // walked to count what they hold.
  size_t work = bodies.size();
  if (!QuietParallelAttempt::isWorthIt(bodies.size(), work)) {
    work = 0;
    for (Operation *body : bodies) QuietParallelAttempt::countNested(*body, work);
  }
  if (context->isMultithreadingEnabled() && QuietParallelAttempt::isWorthIt(bodies.size(), work)) {
    wrax::ThreadPool &pool = wrax::ThreadPool::getShared();
    runs.resize(pool.getNumRuns(bodies.size()));
    pool.parallelForRuns(bodies.size(), runs.size(),
                         [&](size_t index, size_t begin, size_t end) { run(runs[index], begin, end); });
  } else {
    runs.resize(1);
    run(runs.front(), 0, bodies.size());
  }

  bool anyChange = false, converged = true;
  int64_t numIterations = 0;
  // The bodies that reported, in order: the runs are consecutive ranges of the bodies.
  std::vector<BodyOutcome *> reporting;
  for (RunOutcome &outcomes : runs) {
    anyChange |= outcomes.changed;
    converged &= outcomes.converged;
    numIterations = std::max(numIterations, outcomes.iterations);
    for (BodyOutcome &outcome : outcomes.reporting) reporting.push_back(&outcome);
  }
  if (changed) *changed = anyChange;
  // The whole-region driver runs every body in each of its iterations (bottom-up, from the last
  // body to the first); a body that converged reports in each later one what it reported in
  // its last.
  for (int64_t iteration = 0; iteration < numIterations; ++iteration) {
    for (size_t n = 0; n < reporting.size(); ++n) {
      BodyOutcome &outcome = *reporting[config.useTopDownTraversal ? n : reporting.size() - 1 - n];
      // (A body that did not converge ran as many iterations as any.)
      if (!outcome.iterations) continue;
      auto [begin, end] = outcome.iterationReports(std::min(iteration, outcome.iterations - 1));
      for (size_t i = begin; i < end; ++i) context->getDiagEngine().emit(copyDiagnostic(outcome.diagnostics[i]));
    }
  }
  return success(converged);
}

} // namespace

LogicalResult applyPatternsGreedily(Region &region, const FrozenRewritePatternSet &patterns, GreedyRewriteConfig config,
                                    bool *changed) {
  if (changed) *changed = false;
  if (!region.getContext()) return success();
  {
    ThreadKept<BodyListing, RecycleBodyListing> kept;
    BodyListing &listing = kept.get();
    collectSeparateBodies(region, patterns, config, listing);
    if (!listing.bodies.empty()) return simplifySeparateBodies(region, listing.bodies, patterns, config, changed);
  }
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
