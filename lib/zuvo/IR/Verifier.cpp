#include "zuvo/IR/Verifier.h"

#include "EarlySymbolUseChecks.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/PerNameTable.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/SymbolUseRoles.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Interfaces/RegionKindInterface.h"

#include "wrax/ADT/PointerMap.h"
#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zuvo {

namespace {
using detail::SymbolTableSeenByVerifier;

/// The operation whose region checks run on this thread within the verifier, and what the
/// verifier found of it (see detail::getSymbolTableSeenByVerifier, isKnownIsolatedByVerifier).
struct RegionChecksSeen {
  Operation *op = nullptr;
  const SymbolTableSeenByVerifier *symbolTable = nullptr;
  bool isolated = false;
};
thread_local RegionChecksSeen regionChecksSeen;

/// Makes `seen` what was found of its operation while it lives.
class RegionChecksScope {
public:
  explicit RegionChecksScope(const RegionChecksSeen &seen) : saved(regionChecksSeen) { regionChecksSeen = seen; }
  RegionChecksScope(const RegionChecksScope &) = delete;
  RegionChecksScope &operator=(const RegionChecksScope &) = delete;
  ~RegionChecksScope() { regionChecksSeen = saved; }

private:
  RegionChecksSeen saved;
};

/// Verifies one operation tree. The regions being verified (those enclosing the current
/// operation) are kept in a set, so that "is this value defined in an enclosing region" costs a
/// lookup rather than a walk up the tree.
///
/// With `mayFanOut`, the first block met that holds several operations isolated from above has
/// those verified in parallel, in groups, each group by a verifier of its own on one thread. The
/// verifiers share no state, and their subtrees are disjoint: the only thing verification writes
/// into the IR, the operation order of a block (numbered on the first dominance query), is
/// written only for blocks of regions the verifier has open, so each thread numbers blocks of
/// its own subtree, and the shared block's operands are checked on the calling thread before
/// the loop. That attempt reports nothing: if it produced any diagnostic or failure, the block's
/// operations are verified again serially, so that what is reported, and its order, is that of
/// a serial run. (An isolated operation's own verifier does not see the regions around it: a
/// use of a value from outside passes its operand check there, and is reported by the isolation
/// check of the operation, which sends the block to the serial run.)
///
/// On its way the verifier gathers, for each symbol table, the operations in it that use
/// symbols, so that the table's check of its symbol uses, which runs after everything in it
/// was verified, looks at those alone rather than walking the whole table again. It also tells
/// whether every operand inside an operation isolated from above comes from inside it, so that
/// the operation's own check of that need not walk it again.
class OperationVerifier {
  /// What the verifier asks of an operation's name at every operation: the traits of its class,
  /// kept per name (asking the class is a search through its traits).
  struct NameTraits {
    /// Registered, and isolated from above.
    bool isolated = false;
    /// Its blocks need terminators: registered, without NoTerminator.
    bool needsTerminators = false;
    /// Registered and a terminator, or unregistered (and so possibly one).
    bool mightBeTerminator = false;
    /// Registered with HasOnlyGraphRegion: its regions impose no order on their values.
    bool onlyGraphRegions = false;
    /// Registered with the region kind interface, which tells the kind of each region.
    bool tellsRegionKinds = false;
    /// Whether it uses symbols, and whether it is a symbol table.
    SymbolUseRoles::Role symbolRole;
  };
  const NameTraits &traitsOf(Operation &op) {
    return nameTraits.get(op, [](Operation &named) {
      bool registered = named.isRegistered();
      return NameTraits{registered && named.hasTrait<OpTrait::IsIsolatedFromAbove>(),
                        registered && !named.hasTrait<OpTrait::NoTerminator>(),
                        named.mightHaveTrait<OpTrait::IsTerminator>(),
                        registered && named.hasTrait<OpTrait::HasOnlyGraphRegion>(),
                        registered && isa<RegionKindInterface>(&named), SymbolUseRoles::compute(named)};
    });
  }

  /// A region being verified, with its operation that holds the current one, and its place
  /// among the regions being verified (the outermost is 1).
  class Dominance;
  struct OpenRegion {
    Region *region = nullptr;
    Operation *ancestor = nullptr;
    bool checkDominance = true;
    unsigned depth = 0;
    /// The region's dominator tree, made on the first query that needs it: queries come only
    /// from what the region holds, so the tree goes with the entry.
    std::unique_ptr<Dominance> dominance;
  };

public:
  OperationVerifier(bool verifyRecursively, bool mayFanOut)
      : verifyRecursively(verifyRecursively), mayFanOut(mayFanOut && verifyRecursively) {}

  LogicalResult verifyOperation(Operation &op) {
    if (failed(verifyRegistration(op))) return failure();
    if (op.isRegistered() && failed(op.getName().verifyInvariants(&op))) return failure();
    if (failed(verifyDialectAttributes(op))) return failure();
    if (!verifyRecursively) return failure(op.isRegistered() && failed(op.getName().verifyRegionInvariants(&op)));
    // `op` goes to the users of the symbol table around it before what it holds, as a walk in
    // pre-order meets them; a symbol table gathers the users inside it for itself.
    // The operations of a symbol table's block are kept from the walk of the block as well.
    const NameTraits &traits = traitsOf(op);
    if (symbolUsers && traits.symbolRole.usesSymbols()) symbolUsers->push_back(&op);
    bool isSymbolTable = traits.symbolRole.table;
    // Most operations hold nothing: they need none of what follows.
    if (!op.getNumRegions() && !isSymbolTable)
      return op.isRegistered() ? op.getName().verifyRegionInvariants(&op) : success();
    // (`traits` holds only until the next name is looked up.)
    bool isIsolated = op.getNumRegions() && traits.isolated;
    // (Made only for a symbol table: most operations with regions are not one.)
    std::optional<SymbolTableSeenByVerifier> tableSeen;
    SmallVectorImpl<Operation *> *outerUsers = symbolUsers;
    if (isSymbolTable) {
      tableSeen.emplace();
      symbolUsers = &tableSeen->users;
      tableSeen->hasOps = op.getNumRegions() == 1 && op.getRegion(0).hasOneBlock();
    }
    // An operation isolated from above is the innermost one around what it holds.
    bool usesValuesFromOutside = false;
    unsigned outerIsolationDepth = isolationDepth;
    bool *outerUsesValuesFromOutside = isolatedUsesValuesFromOutside;
    if (isIsolated) {
      isolationDepth = openDepth + 1;
      isolatedUsesValuesFromOutside = &usesValuesFromOutside;
    }
    // Every region is checked, so that every failing operation inside is reported; the region
    // checks of `op` then assume valid nested IR and are skipped after a failure.
    bool nestedFailed = false;
    for (Region &region : op.getRegions())
      nestedFailed |= failed(verifyRegion(op, region, tableSeen && tableSeen->hasOps ? &*tableSeen : nullptr));
    symbolUsers = outerUsers;
    isolationDepth = outerIsolationDepth;
    isolatedUsesValuesFromOutside = outerUsesValuesFromOutside;
    if (nestedFailed || !op.isRegistered()) return failure(nestedFailed);
    if (!isSymbolTable && !isIsolated) return op.getName().verifyRegionInvariants(&op);
    RegionChecksScope seen({&op, tableSeen ? &*tableSeen : nullptr, isIsolated && !usesValuesFromOutside});
    return op.getName().verifyRegionInvariants(&op);
  }

private:
  LogicalResult verifyRegistration(Operation &op) {
    if (op.isRegistered()) return success();
    ZUVOContext *context = op.getContext();
    // Asked first, since finding the dialect of an unregistered operation takes the context's
    // dialect lock, which threads verifying at once would contend for.
    if (context->allowsUnregisteredDialects()) return success();
    if (Dialect *dialect = op.getDialect()) {
      if (dialect->allowsUnknownOperations()) return success();
      return op.emitError() << "operation '" << op.getName().getStringRef() << "' is not registered by dialect '"
                            << dialect->getNamespace() << "'";
    }
    return op.emitError() << "operation '" << op.getName().getStringRef()
                          << "' belongs to no loaded dialect, and unregistered dialects are not allowed";
  }

  /// Discardable attributes named `ns.something` are checked by the loaded dialect `ns`.
  LogicalResult verifyDialectAttributes(Operation &op) {
    for (const NamedAttribute &attr : op.getDiscardableAttrs()) {
      StringRef attrName = attr.getName().getValue();
      size_t dot = attrName.find('.');
      if (dot == StringRef::npos) continue;
      if (Dialect *dialect = op.getContext()->getLoadedDialect(attrName.substr(0, dot)))
        if (failed(dialect->verifyOperationAttribute(&op, attr))) return failure();
    }
    return success();
  }

  /// Verifies `region` of `parent`; with `tableSeen`, keeps there the operations of its block,
  /// which it has one of, and their symbol names as they are verified.
  LogicalResult verifyRegion(Operation &parent, Region &region, SymbolTableSeenByVerifier *tableSeen = nullptr) {
    SmallVectorImpl<Operation *> *blockOps = tableSeen ? &tableSeen->ops : nullptr;
    bool needsTerminators = traitsOf(parent).needsTerminators;
    OpenRegion &open = openRegion(region);
    open.checkDominance = hasSSADominance(parent, region);
    open.depth = ++openDepth;
    // A failing operation stops at its first problem, and the verification goes on with the
    // next one, so that each failing operation is reported.
    bool anyFailed = false;
    for (Block &block : region) {
      // The isolated operations to verify in parallel are gathered by the same pass, so that a
      // large block is walked once more only for its operands and its other operations, and
      // not at all when it holds nothing else.
      if (mayFanOut && !needsTerminators) {
        Pipelined pipelined = verifyIsolatedWhileListed(block, tableSeen);
        if (pipelined == Pipelined::Succeeded) continue;
        // A failed attempt is followed by the serial run, which reports what it found.
        if (pipelined == Pipelined::Failed) mayFanOut = false;
      }
      SmallVector<Operation *, 0> isolated;
      bool onlyIsolated = false;
      anyFailed |=
          failed(verifyBlock(parent, region, block, needsTerminators, mayFanOut ? &isolated : nullptr, onlyIsolated,
                             blockOps));
      if (!isolated.empty()) {
        anyFailed |= failed(verifyOperationsInParallel(block, region, open, isolated, onlyIsolated));
        continue;
      }
      SymbolTableSeenByVerifier *namesSeen =
          tableSeen && block.getOperations().size() >= kMinOpsToNoteNames ? tableSeen : nullptr;
      for (Operation &op : block) {
        anyFailed |= failed(verifyNestedOperation(op, region, open));
        if (namesSeen) [[unlikely]]
          noteSymbolName(*namesSeen, op);
      }
    }
    closeRegion(region);
    --openDepth;
    return failure(anyFailed);
  }

  /// The fewest operations of a symbol table's block for their names to be noted as they are
  /// verified: the names of a small block are read again at little cost.
  static constexpr size_t kMinOpsToNoteNames = 64;
  /// Adds the symbol name of `op`, just verified, to those of its table's block: read while `op`
  /// is at hand, so that the table's check of its names need not load every operation again.
  [[gnu::noinline]] static void noteSymbolName(SymbolTableSeenByVerifier &tableSeen, Operation &op) {
    StringAttr name = SymbolTable::getSymbolName(&op);
    tableSeen.names.push_back(name);
    tableSeen.allNamesPlain = tableSeen.allNamesPlain && isPlainSymbolName(name);
  }

  /// The regions being verified are a stack, mostly a shallow one: the outermost few have their
  /// entries in an array, where they are found by a look at each; the deeper ones in entries
  /// kept by depth, found through a map from region to depth.
  static constexpr size_t kShallowOpenRegions = 8;
  /// A new entry for `region`, innermost.
  OpenRegion &openRegion(Region &region) {
    OpenRegion *open;
    if (numOpenRegions < kShallowOpenRegions) {
      open = &shallowOpenRegions[numOpenRegions];
    } else {
      // A deep entry, once made, is kept for the next region at its depth, so that opening a
      // region allocates nothing; each stays where it is while deeper ones come and go.
      size_t depth = numOpenRegions - kShallowOpenRegions;
      if (depth == deepOpenRegions.size()) deepOpenRegions.push_back(std::make_unique<OpenRegion>());
      deepOpenRegionDepths.assign(&region, unsigned(depth));
      open = deepOpenRegions[depth].get();
    }
    *open = OpenRegion();
    open->region = &region;
    ++numOpenRegions;
    return *open;
  }
  /// Drops the innermost entry, that of `region`.
  void closeRegion(Region &) {
    if (--numOpenRegions < kShallowOpenRegions) {
      shallowOpenRegions[numOpenRegions].dominance.reset();
      return;
    }
    deepOpenRegions[numOpenRegions - kShallowOpenRegions]->dominance.reset();
    // The depths of the closed regions stay in the map (their entries tell they are no longer
    // open) until the last deep region closes.
    if (numOpenRegions == kShallowOpenRegions) deepOpenRegionDepths.clear();
  }
  /// The entry of `region`, or null when it is not being verified.
  OpenRegion *findOpenRegion(Region *region) {
    size_t numShallow = std::min(numOpenRegions, kShallowOpenRegions);
    for (size_t i = 0; i < numShallow; ++i)
      if (shallowOpenRegions[i].region == region) return &shallowOpenRegions[i];
    if (numOpenRegions <= kShallowOpenRegions) return nullptr;
    const unsigned *depth = deepOpenRegionDepths.find(region);
    if (!depth || *depth >= numOpenRegions - kShallowOpenRegions) return nullptr;
    OpenRegion &open = *deepOpenRegions[*depth];
    return open.region == region ? &open : nullptr;
  }

  /// Whether the values of `region` (of `parent`) must dominate their uses. An unregistered
  /// parent has an answer only from the loaded dialect of its namespace, which is looked up under
  /// the context's lock: a namespace without one is remembered per name, since many threads
  /// verifying regions of unregistered operations would otherwise contend for that lock.
  bool hasSSADominance(Operation &parent, Region &region) {
    if (!parent.isRegistered()) {
      auto [it, inserted] = hasLoadedDialect.try_emplace(parent.getName().getAsOpaquePointer(), false);
      if (inserted) it->second = parent.getDialect() != nullptr;
      if (!it->second) return true;
      return mayHaveSSADominance(region);
    }
    // What mayHaveSSADominance asks of the parent's name, from the facts kept per name.
    const NameTraits &traits = traitsOf(parent);
    if (traits.onlyGraphRegions) return false;
    if (traits.tellsRegionKinds) return cast<RegionKindInterface>(&parent).hasSSADominance(region.getRegionNumber());
    return true;
  }

  /// Verifies `op`, an operation of `region` (whose entry is `open`): its operands, then itself.
  LogicalResult verifyNestedOperation(Operation &op, Region &region, OpenRegion &open) {
    if (failed(verifyOperands(op, region, open))) return failure();
    return verifyOperation(op);
  }

  LogicalResult verifyOperands(Operation &op, Region &region, OpenRegion &open) {
    // `op` is now the ancestor, in this region, of everything verified below it. (The entry
    // stays where it is while nested regions are added and removed.)
    open.ancestor = &op;
    for (OpOperand &operand : op.getOpOperands())
      if (failed(verifyOperandDefinition(op, operand, region, open))) return failure();
    return success();
  }

  /// Adds `op` to the operations to verify in parallel, and what it holds to `work`, when it is
  /// isolated from above and has regions.
  void addParallelWork(Operation &op, SmallVector<Operation *, 0> &isolated, size_t &work) {
    if (!op.getNumRegions() || !traitsOf(op).isolated) return;
    isolated.push_back(&op);
    QuietParallelAttempt::countNested(op, work);
  }

  /// The operations that use symbols found in a block verified in parallel, each with the place
  /// in the block of the operation that holds it, so that they are put in the block's order.
  using PlacedSymbolUsers = SmallVector<std::pair<size_t, Operation *>, 0>;

  /// Moves the users gathered in `users` since it held `before` of them to `placed`, at `place`.
  static void placeSymbolUsers(SmallVectorImpl<Operation *> &users, size_t before, size_t place,
                               PlacedSymbolUsers &placed) {
    for (size_t i = before; i < users.size(); ++i) placed.push_back({place, users[i]});
    users.resize(before);
  }

  /// Puts the users of `runs` (each found by one run on the pool, in the order of their places,
  /// which are those of a range of the block's operations) after those of `placed` (found on
  /// this thread, in order), and all of them in the order of their places. Each place's users
  /// came from one thread, in order: the runs, ordered by their first places, follow one another,
  /// and only this thread's users need merging with them.
  static void mergePlacedSymbolUsers(PlacedSymbolUsers &placed, std::vector<PlacedSymbolUsers> &runs) {
    auto byPlace = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.front().first < b.front().first; });
    size_t ownUsers = placed.size();
    for (const PlacedSymbolUsers &run : runs) placed.append(run.begin(), run.end());
    std::inplace_merge(placed.begin(), placed.begin() + ownUsers, placed.end(), byPlace);
  }

  /// Verifies the operations of `block` (of `region`, whose entry is `open`), those of
  /// `isolated` on the shared pool, the others on this thread; then, if that reported anything,
  /// all of them again serially. Nothing below fans out again: nested loops would run inline.
  /// `onlyIsolated` says that the block holds nothing but `isolated`, and that they have no
  /// operands: then nothing is left to this thread.
  LogicalResult verifyOperationsInParallel(Block &block, Region &region, OpenRegion &open,
                                           ArrayRef<Operation *> isolated, bool onlyIsolated) {
    mayFanOut = false;
    {
      QuietParallelAttempt attempt(isolated.front()->getContext());
      // The symbol users found here and on the pool, with their places; and the places of the
      // isolated operations, when the block holds others (else the place of one is its index).
      PlacedSymbolUsers placedUsers;
      SmallVector<size_t, 0> isolatedPlaces;
      // The operands of every operation (the isolated ones' operands are values of this region,
      // checked with its entry), and the whole of the others, here: only the subtrees of the
      // isolated operations are left to the pool.
      if (!onlyIsolated) {
        size_t next = 0, place = 0;
        for (Operation &op : block) {
          bool isIsolated = next < isolated.size() && isolated[next] == &op;
          next += isIsolated;
          if (isIsolated) isolatedPlaces.push_back(place);
          size_t usersBefore = symbolUsers ? symbolUsers->size() : 0;
          if (failed(verifyOperands(op, region, open)) || (!isIsolated && failed(verifyOperation(op)))) {
            attempt.fail();
            break;
          }
          if (symbolUsers) placeSymbolUsers(*symbolUsers, usersBefore, place, placedUsers);
          ++place;
        }
      }
      // The users found by each run on the pool, in the order of their places.
      std::vector<PlacedSymbolUsers> runsPlacedUsers;
      std::mutex placedUsersMutex;
      if (attempt.succeeded())
        attempt.parallelFor(isolated.size(), [&](size_t begin, size_t end) -> LogicalResult {
          OperationVerifier verifier(verifyRecursively, /*mayFanOut=*/false);
          SmallVector<Operation *, 0> runUsers;
          PlacedSymbolUsers runPlacedUsers;
          if (symbolUsers) verifier.symbolUsers = &runUsers;
          for (size_t i = begin; i < end; ++i) {
            if (failed(verifier.verifyOperation(*isolated[i]))) return failure();
            placeSymbolUsers(runUsers, 0, isolatedPlaces.empty() ? i : isolatedPlaces[i], runPlacedUsers);
          }
          if (!runPlacedUsers.empty()) {
            std::lock_guard lock(placedUsersMutex);
            runsPlacedUsers.push_back(std::move(runPlacedUsers));
          }
          return success();
        });
      if (attempt.succeeded()) {
        mergePlacedSymbolUsers(placedUsers, runsPlacedUsers);
        for (const auto &placed : placedUsers) symbolUsers->push_back(placed.second);
        return success();
      }
    }
    bool anyFailed = false;
    for (Operation &op : block) anyFailed |= failed(verifyNestedOperation(op, region, open));
    return failure(anyFailed);
  }

  enum class Pipelined { NotTried, Succeeded, Failed };
  /// The fewest operations of a block for it to be verified while it is listed, and how many of
  /// its first operations are looked at to tell whether it may be.
  static constexpr size_t kMinPipelinedOps = 256, kMaxPipelineProbe = 512;
  /// How many operations of the block make one piece of work for the pool.
  static constexpr size_t kPipelineChunk = 32;

  /// Whether `op` may be verified on the pool without anything of the block around it: it is
  /// isolated from above, has regions, and neither operands nor successors.
  bool isSelfContained(Operation &op) {
    return op.getNumRegions() && !op.getNumOperands() && !op.getNumSuccessors() && traitsOf(op).isolated;
  }

  /// A large block of nothing but operations isolated from above without operands (the top level
  /// of a module of many functions or kernel modules) is mostly one long walk through memory
  /// when listed, each operation far from the last: here the pool verifies those already listed
  /// while this thread lists the rest, from both ends, in pieces of kPipelineChunk places. Not
  /// tried unless the first operations are of that kind and hold enough work; given up, having
  /// done nothing that counts, as soon as an operation of another kind is listed; Failed, having
  /// reported nothing, when anything was diagnosed. On success `tableSeen`, when given, holds the
  /// operations of the block and their symbol names, read by the runs that verified them while
  /// they were at hand; and the symbol users found are added in the block's order.
  Pipelined verifyIsolatedWhileListed(Block &block, SymbolTableSeenByVerifier *tableSeen) {
    SmallVectorImpl<Operation *> *blockOps = tableSeen ? &tableSeen->ops : nullptr;
    size_t numOps = block.getOperations().size();
    if (numOps < kMinPipelinedOps) return Pipelined::NotTried;
    // The work in the block is judged by that in its first operations.
    size_t work = 0, probed = 0;
    for (Operation &op : block) {
      if (!isSelfContained(op)) return Pipelined::NotTried;
      QuietParallelAttempt::countNested(op, work);
      if (++probed == kMaxPipelineProbe || QuietParallelAttempt::isWorthIt(probed, work)) break;
    }
    if (!QuietParallelAttempt::isWorthIt(probed, work * (numOps / probed))) return Pipelined::NotTried;
    mayFanOut = false;
    SmallVector<Operation *, 0> listed;
    SmallVectorImpl<Operation *> &ops = blockOps ? *blockOps : listed;
    size_t start = ops.size();
    ops.resize(start + numOps);
    Operation **places = ops.data() + start;
    // The names go by place as well (the block is the table's only one, so `start` is 0).
    StringAttr *names = nullptr;
    if (tableSeen) {
      tableSeen->names.assign(numOps, StringAttr());
      names = tableSeen->names.data();
    }
    std::atomic<bool> anyTypedName{false};
    size_t numChunks = (numOps + kPipelineChunk - 1) / kPipelineChunk;
    // The chunks whose places are all listed, in the order they were completed; the first
    // `published` of them may be taken.
    std::vector<size_t> completed(numChunks);
    QuietParallelAttempt attempt(block.front().getContext());
    struct Progress {
      /// How many chunks are completed, or kStopped once the attempt stops.
      alignas(64) std::atomic<size_t> published{0};
      alignas(64) std::atomic<size_t> taken{0};
      /// How many runs wait for a chunk: the listing wakes them only then.
      alignas(64) std::atomic<unsigned> waiting{0};
      std::atomic<bool> givenUp{false};
    } progress;
    constexpr size_t kStopped = ~size_t(0);
    // Ends the attempt for every run: those that wait are woken.
    auto stop = [&] {
      progress.published.store(kStopped);
      progress.published.notify_all();
    };
    // The symbol users found in each chunk, in the order of its places: each chunk is verified
    // by one run, so the runs fill disjoint entries, and the block's order is the chunks' order.
    // Their uses are checked as soon as the operation holding them is verified, against the
    // table's names verified so far; those known to pass are left out of the table's own check
    // (the places of those among the chunk's users).
    std::vector<SmallVector<Operation *, 0>> chunkUsers(symbolUsers ? numChunks : 0);
    std::vector<SmallVector<uint32_t, 0>> chunkPassed(symbolUsers && tableSeen ? numChunks : 0);
    std::optional<EarlySymbolUseChecks> earlyChecks;
    if (symbolUsers && tableSeen) earlyChecks.emplace(block, numOps);
    auto list = [&] {
      SmallVector<unsigned, 0> filled(numChunks, 0);
      size_t numCompleted = 0;
      auto place = [&](Operation *op, size_t at) {
        places[at] = op;
        size_t chunk = at / kPipelineChunk;
        if (++filled[chunk] != std::min(kPipelineChunk, numOps - chunk * kPipelineChunk)) return;
        completed[numCompleted++] = chunk;
        // A run that failed may have stopped the attempt meanwhile: that stays.
        size_t expected = numCompleted - 1;
        progress.published.compare_exchange_strong(expected, numCompleted);
        if (progress.waiting.load()) progress.published.notify_all();
      };
      auto giveUp = [&] {
        progress.givenUp.store(true);
        stop();
      };
      block.visitFromBothEnds([&](Operation *op, size_t at) {
        if (!isSelfContained(*op)) {
          giveUp();
          return false;
        }
        if (!attempt.succeeded()) {
          stop();
          return false;
        }
        place(op, at);
        return true;
      });
    };
    auto verifyChunks = [&]() -> LogicalResult {
      OperationVerifier verifier(verifyRecursively, /*mayFanOut=*/false);
      std::optional<EarlySymbolUseChecks::Run> early;
      if (earlyChecks) early.emplace(*earlyChecks);
      for (size_t next = progress.taken.fetch_add(1, std::memory_order_relaxed); next < numChunks;
           next = progress.taken.fetch_add(1, std::memory_order_relaxed)) {
        // Waits for the chunk to be listed, unless the attempt stopped.
        size_t seen = progress.published.load(std::memory_order_acquire);
        while (seen <= next) {
          progress.waiting.fetch_add(1);
          seen = progress.published.load();
          if (seen <= next) progress.published.wait(seen);
          progress.waiting.fetch_sub(1);
          seen = progress.published.load(std::memory_order_acquire);
        }
        if (seen == kStopped) return success();
        size_t chunk = completed[next];
        if (symbolUsers) verifier.symbolUsers = &chunkUsers[chunk];
        for (size_t at = chunk * kPipelineChunk, end = std::min(numOps, at + kPipelineChunk); at < end; ++at) {
          size_t usersBefore = symbolUsers ? chunkUsers[chunk].size() : 0;
          if (failed(verifier.verifyOperation(*places[at]))) {
            stop();
            return failure();
          }
          if (!names) continue;
          StringAttr name = SymbolTable::getSymbolName(places[at]);
          names[at] = name;
          if (!isPlainSymbolName(name)) anyTypedName.store(true, std::memory_order_relaxed);
          if (!early) continue;
          early->published(places[at], name);
          SmallVector<Operation *, 0> &users = chunkUsers[chunk];
          for (size_t user = usersBefore; user < users.size(); ++user)
            if (early->passes(places[at], users[user], verifier.traitsOf(*users[user]).symbolRole))
              chunkPassed[chunk].push_back(uint32_t(user));
        }
      }
      return success();
    };
    // One run lists, the others verify; the run that lists is the first taken, so that when
    // the runs are done one after the other, it is done before those that wait for it.
    size_t numRuns = wrax::ThreadPool::getShared().getNumWorkers() + size_t(1);
    attempt.parallelFor(numRuns, [&](size_t begin, size_t end) -> LogicalResult {
      for (size_t run = begin; run < end; ++run) {
        if (run == 0) list();
        else if (failed(verifyChunks())) return failure();
      }
      return success();
    });
    bool givenUp = progress.givenUp.load() && attempt.succeeded();
    if (givenUp || !attempt.succeeded()) {
      ops.resize(start);
      if (tableSeen) tableSeen->names.clear();
      return givenUp ? Pipelined::NotTried : Pipelined::Failed;
    }
    if (tableSeen) tableSeen->allNamesPlain = !anyTypedName.load();
    // With a typed name in the table, a name is not found by identity alone: every use is left
    // to the table's check.
    bool keepPassed = !earlyChecks || anyTypedName.load();
    for (size_t chunk = 0; chunk < chunkUsers.size(); ++chunk) {
      const SmallVector<Operation *, 0> &users = chunkUsers[chunk];
      if (keepPassed || chunkPassed[chunk].empty()) {
        symbolUsers->append(users.begin(), users.end());
        continue;
      }
      const SmallVector<uint32_t, 0> &passed = chunkPassed[chunk];
      for (size_t user = 0, next = 0; user < users.size(); ++user) {
        if (next < passed.size() && passed[next] == user) {
          ++next;
          continue;
        }
        symbolUsers->push_back(users[user]);
      }
    }
    return Pipelined::Succeeded;
  }

  /// Checks the terminator and successors of `block`. With `isolated`, gathers in the same pass
  /// the operations to verify in parallel: those isolated from above that have regions, when
  /// there are at least two and enough work in them to pay for the pool; else none. (None
  /// either when the block fails: its operations are then verified serially, which reports what
  /// a parallel attempt would.) With `blockOps`, keeps the operations of the block there.
  LogicalResult verifyBlock(Operation &parent, Region &region, Block &block, bool needsTerminators,
                            SmallVector<Operation *, 0> *isolated, bool &onlyIsolated,
                            SmallVectorImpl<Operation *> *blockOps) {
    // An empty block has no operation to report at: the region's owner reports it.
    if (needsTerminators && block.empty())
      return parent.emitError() << "a block is empty, but region #" << region.getRegionNumber() << " of '"
                                << parent.getName().getStringRef() << "' needs a terminator in each block";
    if (needsTerminators && !traitsOf(block.back()).mightBeTerminator)
      return block.back().emitError() << "the block ends in '" << block.back().getName().getStringRef()
                                      << "', which is not a terminator (region #" << region.getRegionNumber() << " of '"
                                      << parent.getName().getStringRef() << "' needs one)";
    // The first successor of `op` that is a block of another region, reported when `report`.
    auto checkSuccessors = [&](Operation &op, bool report) -> LogicalResult {
      for (BlockOperand &successor : op.getBlockOperands())
        if (successor.get() && successor.get()->getParent() != &region) {
          if (!report) return failure();
          return op.emitError() << "successor #" << successor.getOperandNumber() << " is a block of another region";
        }
      return success();
    };
    if (!isolated && !blockOps) {
      for (Operation &op : block)
        if (op.getNumSuccessors() && failed(checkSuccessors(op, /*report=*/true))) return failure();
      return success();
    }
    // A block that may be handed to the pool is often a large one whose operations lie far
    // apart in memory. It is listed from both ends at once, and each operation is checked as
    // it is reached, while it is at hand: what the check finds is kept by place, so that the
    // first failing operation in order is the one reported, and the isolated ones are gathered
    // in order afterwards.
    SmallVector<Operation *, 0> listed;
    SmallVectorImpl<Operation *> &ops = blockOps ? *blockOps : listed;
    size_t start = ops.size(), numOps = block.getOperations().size();
    ops.resize(start + numOps);
    SmallVector<bool, 0> isIsolated(isolated ? numOps : 0, false);
    size_t firstFailing = numOps;
    bool anyOperands = false;
    auto check = [&](Operation *op, size_t place) {
      ops[start + place] = op;
      if (op->getNumSuccessors() && place < firstFailing && failed(checkSuccessors(*op, /*report=*/false)))
        firstFailing = place;
      if (!isolated) return;
      isIsolated[place] = op->getNumRegions() && traitsOf(*op).isolated;
      anyOperands |= op->getNumOperands() != 0;
    };
    block.visitFromBothEnds([&](Operation *op, size_t place) {
      check(op, place);
      return true;
    });
    if (firstFailing != numOps) return checkSuccessors(*ops[start + firstFailing], /*report=*/true);
    if (!isolated) return success();
    size_t work = 0;
    for (size_t place = 0; place < numOps; ++place)
      if (isIsolated[place]) {
        isolated->push_back(ops[start + place]);
        QuietParallelAttempt::countNested(*ops[start + place], work);
      }
    // (The pool is made on first use: only once there is work for it.)
    if (!QuietParallelAttempt::isWorthIt(isolated->size(), work)) isolated->clear();
    onlyIsolated = isolated && !anyOperands && isolated->size() == numOps;
    return success();
  }

  /// The operand's value must dominate `user`: defined earlier in the same block, by a block
  /// that dominates the use's block, or in an enclosing region where it dominates the operation
  /// holding the use. Graph regions (HasOnlyGraphRegion) impose no order.
  /// `userRegion` is the region holding `user`, `userOpen` its entry: most values come from
  /// there, and need no lookup.
  LogicalResult verifyOperandDefinition(Operation &user, OpOperand &operand, Region &userRegion, OpenRegion &userOpen) {
    Value value = operand.get();
    if (!value) return user.emitOpError() << "operand #" << operand.getOperandNumber() << " is null";
    // The defining operation and block, read from the value once: most values are results.
    Operation *def = nullptr;
    Block *defBlock;
    if (auto result = dyn_cast<OpResult>(value)) {
      def = result.getOwner();
      defBlock = def->getBlock();
    } else {
      defBlock = cast<BlockArgument>(value).getOwner();
    }
    Region *defRegion = defBlock ? defBlock->getParent() : nullptr;
    OpenRegion *open = nullptr;
    if (defRegion == &userRegion) {
      open = &userOpen;
    } else if (defRegion) {
      open = findOpenRegion(defRegion);
    }
    // A value from a region around the innermost isolated operation around the use (or from
    // above everything being verified) crosses its isolation, which its own check reports.
    if (isolatedUsesValuesFromOutside && (!open || open->depth < isolationDepth)) *isolatedUsesValuesFromOutside = true;
    if (!open) {
      // Defined above the operation being verified: it encloses the use, nothing more to check.
      if (defRegion && defRegion->isAncestor(user.getParentRegion())) return success();
      return reportOperand(user, operand, "is defined in a region that does not enclose this use");
    }
    if (!open->checkDominance) return success();
    // The operation of the definition's region that holds the use (the user itself when the
    // value comes from the user's own region).
    Operation *holder = open->ancestor;
    if (holder->getBlock() == defBlock) {
      if (!def || def->isBeforeInBlock(holder)) return success();
      return reportOperand(user, operand, holder == &user ? "is used before it is defined" : "does not dominate this use");
    }
    // The entry block dominates every block of its region (those it does not reach are
    // dominated by everything), and so does a block reached through single predecessors, so
    // most values need no dominator tree.
    if (defBlock == &defRegion->front() || dominatesThroughSinglePredecessors(defBlock, holder->getBlock()) ||
        getDominance(*open).dominates(defBlock, holder->getBlock()))
      return success();
    return reportOperand(user, operand, "is defined in a block that does not dominate this use");
  }

  /// True when `a` is found by going up from `b` through blocks that each have one predecessor
  /// of their region, none of them its entry: every path from the entry to `b` then passes
  /// through `a` (and `b` is dominated by everything if the entry does not reach it). False
  /// when that is not seen within a few steps, which decides nothing.
  static bool dominatesThroughSinglePredecessors(Block *a, Block *b) {
    constexpr unsigned kMaxSteps = 8;
    Region *region = b->getParent();
    Block *entry = &region->front();
    for (unsigned step = 0; step < kMaxSteps && b != entry; ++step) {
      b = b->getSinglePredecessor();
      if (!b || b->getParent() != region) return false;
      if (b == a) return true;
    }
    return false;
  }

  LogicalResult reportOperand(Operation &user, OpOperand &operand, StringRef problem) {
    InFlightDiagnostic diag = user.emitOpError();
    diag << "operand #" << operand.getOperandNumber() << " " << problem;
    if (Operation *def = operand.get().getDefiningOp()) diag.attachNote(def->getLoc()) << "the value is defined here";
    return diag;
  }

  /// The dominator tree of a region's control-flow graph (from each block's terminator
  /// successors), numbered so that a dominance query is two comparisons. Blocks are found by
  /// binary search in a table sorted by address, and everything else is indexed by a block's
  /// place in that table: the regions with several blocks are mostly small, and this keeps
  /// building the tree to a few flat arrays.
  class Dominance {
  public:
    explicit Dominance(Region &region) {
      for (Block &block : region) blocks.push_back(&block);
      std::sort(blocks.begin(), blocks.end());
      size_t numBlocks = blocks.size();
      // Reverse post-order of the blocks reachable from the entry, by an explicit stack.
      post.assign(numBlocks, kNone);
      SmallVector<bool, 8> visited(numBlocks, false);
      SmallVector<unsigned, 8> postOrder; // table indices, in post-order
      SmallVector<std::pair<unsigned, unsigned>, 8> stack{{find(&region.front()), 0}};
      visited[stack.back().first] = true;
      while (!stack.empty()) {
        auto &[index, next] = stack.back();
        Block *block = blocks[index];
        if (next < block->getNumSuccessors()) {
          Block *successor = block->getSuccessor(next++);
          unsigned successorIndex = successor && successor->getParent() == &region ? find(successor) : kNone;
          if (successorIndex != kNone && !visited[successorIndex]) {
            visited[successorIndex] = true;
            stack.push_back({successorIndex, 0});
          }
          continue;
        }
        post[index] = unsigned(postOrder.size());
        postOrder.push_back(index);
        stack.pop_back();
      }
      size_t count = postOrder.size();
      // Immediate dominators by the iterative intersection of predecessors' dominators.
      SmallVector<int, 8> idom(count, -1);
      int entry = int(count - 1);
      idom[size_t(entry)] = entry;
      for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = count - 1; i-- > 0;) {
          int newIdom = -1;
          for (Block *pred : blocks[postOrder[i]]->getPredecessors()) {
            unsigned predPost = postNumber(pred);
            if (predPost == kNone || idom[predPost] < 0) continue;
            newIdom = newIdom < 0 ? int(predPost) : intersect(idom, newIdom, int(predPost));
          }
          if (newIdom >= 0 && idom[i] != newIdom) {
            idom[i] = newIdom;
            changed = true;
          }
        }
      }
      // Pre/post numbers of the dominator tree, over children lists kept as one array sorted
      // by parent (a counting sort; children keep their post-order within a parent).
      SmallVector<unsigned, 8> firstChild(count + 1, 0u), children(count ? count - 1 : 0, 0u);
      for (size_t i = 0; i + 1 < count; ++i)
        if (idom[i] >= 0) ++firstChild[size_t(idom[i]) + 1];
      for (size_t i = 0; i < count; ++i) firstChild[i + 1] += firstChild[i];
      SmallVector<unsigned, 8> fill(firstChild.begin(), firstChild.end() - 1);
      for (size_t i = 0; i + 1 < count; ++i)
        if (idom[i] >= 0) children[fill[size_t(idom[i])]++] = unsigned(i);
      enter.assign(count, 0);
      leave.assign(count, 0);
      unsigned clock = 0;
      SmallVector<std::pair<unsigned, unsigned>, 8> walk{{unsigned(entry), firstChild[size_t(entry)]}};
      enter[size_t(entry)] = clock++;
      while (!walk.empty()) {
        auto &[node, next] = walk.back();
        if (next < firstChild[node + 1]) {
          unsigned child = children[next++];
          enter[child] = clock++;
          walk.push_back({child, firstChild[child]});
          continue;
        }
        leave[node] = clock++;
        walk.pop_back();
      }
    }

    /// True when every path from the entry to `b` passes through `a`. Blocks the entry does
    /// not reach are dominated by everything.
    bool dominates(Block *a, Block *b) const {
      unsigned bPost = postNumber(b);
      if (bPost == kNone) return true;
      unsigned aPost = postNumber(a);
      if (aPost == kNone) return false;
      return enter[aPost] <= enter[bPost] && leave[bPost] <= leave[aPost];
    }

  private:
    static constexpr unsigned kNone = ~0u;

    /// The table index of `block`, or kNone when it is not a block of the region.
    unsigned find(Block *block) const {
      auto it = std::lower_bound(blocks.begin(), blocks.end(), block);
      return it != blocks.end() && *it == block ? unsigned(it - blocks.begin()) : kNone;
    }
    /// The post-order number of `block`, or kNone when the entry does not reach it.
    unsigned postNumber(Block *block) const {
      unsigned index = find(block);
      return index == kNone ? kNone : post[index];
    }

    static int intersect(const SmallVectorImpl<int> &idom, int a, int b) {
      // Post-order numbers grow towards the entry.
      while (a != b) {
        while (a < b) a = idom[size_t(a)];
        while (b < a) b = idom[size_t(b)];
      }
      return a;
    }

    SmallVector<Block *, 8> blocks; // the region's blocks, sorted by address
    SmallVector<unsigned, 8> post;  // by table index
    SmallVector<unsigned, 8> enter, leave; // by post-order number
  };

  Dominance &getDominance(OpenRegion &open) {
    if (!open.dominance) open.dominance = std::make_unique<Dominance>(*open.region);
    return *open.dominance;
  }

  bool verifyRecursively;
  /// Whether a block of isolated operations may still be verified in parallel.
  bool mayFanOut;
  /// The regions around the operation being verified, each with its operation that holds it.
  std::array<OpenRegion, kShallowOpenRegions> shallowOpenRegions;
  std::vector<std::unique_ptr<OpenRegion>> deepOpenRegions;
  /// The depth in deepOpenRegions of each region put there since the last time none was.
  wrax::PointerMap<unsigned> deepOpenRegionDepths;
  size_t numOpenRegions = 0;
  /// Per unregistered operation name, whether its namespace had a loaded dialect when asked.
  std::unordered_map<const void *, bool> hasLoadedDialect;
  /// Asked at every operation: four ways, so that three or four names of a dialect-rich body
  /// that share a set are not asked again at nearly every operation.
  PerNameTable<NameTraits, 4, 6> nameTraits;
  /// Where the operations that use symbols go: the list of the innermost symbol table around
  /// the operation being verified (null outside any).
  SmallVectorImpl<Operation *> *symbolUsers = nullptr;
  /// How many regions are being verified.
  unsigned openDepth = 0;
  /// The depth of the regions of the innermost operation isolated from above around the one
  /// being verified, and where a use of a value from outside it is noted (null outside any).
  unsigned isolationDepth = 0;
  bool *isolatedUsesValuesFromOutside = nullptr;
};
} // namespace

const SymbolTableSeenByVerifier *detail::getSymbolTableSeenByVerifier(Operation *table) {
  return regionChecksSeen.op == table ? regionChecksSeen.symbolTable : nullptr;
}

bool detail::isKnownIsolatedByVerifier(Operation *op) { return regionChecksSeen.op == op && regionChecksSeen.isolated; }

LogicalResult verify(Operation *op, bool verifyRecursively) {
  return OperationVerifier(verifyRecursively, op->getContext()->isMultithreadingEnabled()).verifyOperation(*op);
}

} // namespace zuvo
