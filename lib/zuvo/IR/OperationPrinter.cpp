// The operation printer: SSA names assigned per isolated-from-above scope as the printer reaches
// it, then the operations in their custom or generic forms.

#include "zuvo/IR/OpAsmPrinter.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/PrintingWindowSource.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "wrax/ADT/PointerMap.h"
#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zuvo {

OpAsmPrinter::~OpAsmPrinter() = default;

void OpAsmPrinter::printFunctionalType(Operation *op) {
  printFunctionalType(op->getOperandTypes(), op->getResultTypes());
}

namespace {
/// Whether `name` is one of `elidedAttrs` (a few names, asked for every attribute printed): the
/// lengths are compared first, the bytes only where they match.
bool isElided(StringRef name, ArrayRef<StringRef> elidedAttrs) {
  for (StringRef elided : elidedAttrs)
    if (elided.size() == name.size() && (name.empty() || std::memcmp(elided.data(), name.data(), name.size()) == 0))
      return true;
  return false;
}

/// Prints the attributes of `op` but `elidedAttrs` through `print` (one of the printer's
/// dictionary forms): the discardable ones as they are when the properties contribute none, else
/// both kinds sorted by name, an inherent one winning over a discardable one of its name (as in
/// `getAttrs()`). Elided inherent attributes are not made at all.
template <typename PrintFn> void printOpAttributes(Operation *op, ArrayRef<StringRef> elidedAttrs, PrintFn print) {
  // Most operations have no attribute left to print, and no attributes print as nothing at all:
  // the printer is not called for them.
  auto printDiscardable = [&] {
    ArrayRef<NamedAttribute> discardable = op->getDiscardableAttrs();
    if (!discardable.empty()) print(discardable);
  };
  if (!op->getPropertiesStorageSize()) return printDiscardable();
  NamedAttrList inherent;
  op->getName().getImpl()->populateInherentAttrs(op, inherent, [&](StringRef name) {
    return !isElided(name, elidedAttrs);
  });
  if (inherent.empty()) return printDiscardable();
  NamedAttrList merged(op->getDiscardableAttrs());
  merged.append(inherent.getAttrs());
  merged.sortAndUnique();
  print(merged.getAttrs());
}
} // namespace

void OpAsmPrinter::printOptionalAttrDict(Operation *op, ArrayRef<StringRef> elidedAttrs) {
  printOpAttributes(op, elidedAttrs, [&](ArrayRef<NamedAttribute> attrs) { printOptionalAttrDict(attrs, elidedAttrs); });
}

void OpAsmPrinter::printOptionalAttrDictWithKeyword(Operation *op, ArrayRef<StringRef> elidedAttrs) {
  printOpAttributes(op, elidedAttrs,
                    [&](ArrayRef<NamedAttribute> attrs) { printOptionalAttrDictWithKeyword(attrs, elidedAttrs); });
}

namespace {

//===----------------------------------------------------------------------===//
// SSA names
//===----------------------------------------------------------------------===//

/// Makes a result-name hint usable after `%`: characters outside `[A-Za-z0-9_$.-]` become `_`,
/// and a hint that could be taken for a generated name (all digits, or `arg` and digits) gets a
/// trailing `_`, so that hinted names never collide with numbered ones.
std::string sanitizeHint(StringRef hint) {
  std::string name;
  name.reserve(hint.size() + 1);
  for (char c : hint) {
    bool valid = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' || c == '-';
    name.push_back(valid ? c : '_');
  }
  auto allDigits = [](StringRef text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  StringRef view(name);
  if (std::isdigit(static_cast<unsigned char>(view.front())) ||
      (view.starts_with("arg") && allDigits(view.drop_front(3))))
    name.insert(name.begin(), '_');
  return name;
}

/// Writes `prefix` (a few characters) and `number`: names are the most frequent pieces of the
/// text, and the digits go straight into the stream's buffer when it has room.
inline void writeNumbered(raw_ostream &os, StringRef prefix, uint32_t number) { os << prefix << unsigned(number); }

/// Whether operations are isolated from above, asked of the trait list once per run of
/// operations of one name: the question is a virtual call that compares the class's traits one
/// by one, and it comes for every operation with regions (a module's functions, a nest's levels).
class IsolationMemo {
public:
  bool operator()(const Operation &op) {
    const void *name = op.getName().getAsOpaquePointer();
    if (name != lastName) {
      lastName = name;
      lastIsolated = op.hasTrait<OpTrait::IsIsolatedFromAbove>();
    }
    return lastIsolated;
  }

private:
  const void *lastName = nullptr;
  bool lastIsolated = false;
};

/// The operations of the root's blocks, each block's listed once in order, for the passes over
/// them on the printing thread (numbering the root's scope, printing the operations or writing
/// their texts) to go through an array rather than along the list again: at the top of a large
/// module the operations lie wherever the threads that made them left them, and every step along
/// the list waits for memory, while the loads of an array's entries wait side by side.
class RootListing {
public:
  struct ListedBlock {
    SmallVector<Operation *, 0> ops;
    /// Per operation, whether it opens a scope of its own and has no operands, results or
    /// successors: nothing of it is named in the root's scope, and its text may be printed ahead.
    std::vector<uint8_t> selfContained;
  };

  /// Lists the operations of `block`, marking those for which `isSelfContained` holds.
  template <typename Predicate> ListedBlock &list(const Block &block, Predicate isSelfContained) {
    index.insert(&block, uint32_t(blocks.size()));
    ListedBlock &listed = blocks.emplace_back();
    block.listOperations(listed.ops);
    listed.selfContained.reserve(listed.ops.size());
    for (Operation *op : listed.ops) listed.selfContained.push_back(isSelfContained(*op));
    return listed;
  }
  /// The operations of `block`, if it is one of the blocks listed.
  const ListedBlock *find(const Block *block) const {
    const uint32_t *found = index.find(block);
    return found ? &blocks[*found] : nullptr;
  }

private:
  std::vector<ListedBlock> blocks;
  wrax::PointerMap<uint32_t> index;
};

/// The names of one printing run.
///
/// Values are numbered per isolated-from-above scope: within one, every value has its own
/// number or name, so the text never depends on the reader's shadowing rules; an isolated
/// operation's regions start again at `%0` and `%arg0`. Block labels are numbered per region,
/// from `^bb0` in each.
///
/// Since no value inside an isolated operation is used outside it, the names of a scope are
/// needed only while the operation that opens it prints: the printer numbers the scope when it
/// reaches that operation (`enterOperation`) and drops its table when the operation is done
/// (`leaveOperation`). Every value and block of the scope gets its name before anything of the
/// operation is written, so that a custom printer may show the names of region arguments
/// before the region. The tables alive at any time are those of the scopes around the
/// operation being printed, not one for the whole module.
///
/// IR that breaks the isolation (it prints in the generic form) may use a value of a scope that
/// is not open; such a value is named from a table of the whole tree, built the first time one
/// is met, with the names an eager numbering of everything gives.
class SSANameState {
public:
  enum class Kind : uint8_t { Number, Argument, Hinted, Block };
  struct Name {
    uint32_t id = 0; // the number, or the index into the table's `hinted`
    Kind kind = Kind::Number;
    /// Whether the name is that of a result of an operation with several: printing it then
    /// depends on the result groups of its owner.
    bool ofSeveralResults = false;
  };

  /// The names of a run that prints `root`. With `ahead`, the run prints only operations that
  /// open scopes of their own, without the scopes around them: a value or block found in none
  /// of its scopes is not looked up in a table of the whole tree but noted (`missedName`), and
  /// the text written is not to be used.
  explicit SSANameState(Operation *root, bool ahead = false) : root(root), ahead(ahead) {
    pushScope();
    if (!ahead) numberOperation(*root, scopes.front()->counters, scopes.front()->table, /*eager=*/false);
  }

  /// Takes the operations of the root's blocks from `listed` when numbering the root's scope.
  void useRootListing(const RootListing *listed) { rootListing = listed; }

  /// Whether a name was missed since the last `clearMissedName` (only with `ahead`).
  bool missedName() const { return missed; }
  void clearMissedName() { missed = false; }
  /// Whether shadowed names wait for a scope that has not opened yet.
  bool hasPendingShadows() const { return !pendingShadows.empty(); }
  /// The operation the run prints.
  Operation *getRoot() const { return root; }

  /// Numbers the scope `op` opens, if it is isolated from above; true when it did (the caller
  /// then calls `leaveOperation` after printing `op`).
  bool enterOperation(Operation *op) {
    if (!op->getNumRegions() || !isIsolated(*op)) return false;
    Scope &scope = pushScope();
    for (Region &region : op->getRegions()) numberRegion(region, scope.counters, scope.table, /*eager=*/false);
    if (!pendingShadows.empty()) applyPendingShadows(scope.table);
    return true;
  }
  void leaveOperation() { popScope(); }

  /// `%name`, with `#k` when `value` is member k of a result group of several.
  void printValue(Value value, raw_ostream &os) {
    // Nearly every value printed is named in the innermost scope by a name of its own: it prints
    // without a look at the value or at the operation that defines it.
    if (const void *key = value.getImpl()) {
      const Name *name = innermost->names.find(key);
      if (name && !name->ofSeveralResults) [[likely]]
        return printName(*name, *innermost, os);
    }
    printValueOfAnyKind(value, os);
  }

  /// `printValue` for the values the table of the innermost scope does not name by themselves.
  [[gnu::noinline]] void printValueOfAnyKind(Value value, raw_ostream &os) {
    if (!value) {
      os << "<<NULL VALUE>>";
      return;
    }
    auto result = dyn_cast<OpResult>(value);
    if (!result || result.getOwner()->getNumResults() == 1) {
      Table *table = nullptr;
      const Name *name = lookup(value.getImpl(), table);
      if (!name) os << "<<UNKNOWN SSA VALUE>>";
      else printName(*name, *table, os);
      return;
    }
    // A result of an operation with several: its group's first result holds the name.
    Operation *owner = result.getOwner();
    unsigned number = result.getResultNumber();
    unsigned start = 0, size = owner->getNumResults();
    Table *table = nullptr;
    const Name *name = lookup(owner->getResult(0).getImpl(), table);
    if (name) {
      if (auto groups = table->resultGroups.find(owner); groups != table->resultGroups.end()) {
        const std::vector<unsigned> &starts = groups->second;
        auto next = std::upper_bound(starts.begin(), starts.end(), number);
        start = *(next - 1);
        size = (next == starts.end() ? owner->getNumResults() : *next) - start;
        if (start != 0) name = table->names.find(owner->getResult(start).getImpl());
      }
    }
    if (!name) {
      os << "<<UNKNOWN SSA VALUE>>";
      return;
    }
    printName(*name, *table, os);
    if (size > 1) writeNumbered(os, "#", number - start);
  }

  /// The result names of `op` as its definition shows them: `%a:2, %b`.
  void printResultNames(Operation *op, raw_ostream &os) {
    unsigned numResults = op->getNumResults();
    Table *table = nullptr;
    const Name *first = lookup(op->getResult(0).getImpl(), table);
    const std::vector<unsigned> *starts = nullptr;
    if (first && numResults > 1)
      if (auto groups = table->resultGroups.find(op); groups != table->resultGroups.end()) starts = &groups->second;
    if (!starts) {
      if (!first) os << "<<UNKNOWN SSA VALUE>>";
      else printName(*first, *table, os);
      if (numResults > 1) writeNumbered(os, ":", numResults);
      return;
    }
    for (size_t i = 0; i < starts->size(); ++i) {
      unsigned start = (*starts)[i];
      unsigned end = i + 1 < starts->size() ? (*starts)[i + 1] : numResults;
      if (i) os << ", ";
      const Name *name = table->names.find(op->getResult(start).getImpl());
      if (!name) os << "<<UNKNOWN SSA VALUE>>";
      else printName(*name, *table, os);
      if (end - start > 1) writeNumbered(os, ":", end - start);
    }
  }

  void printBlock(Block *block, raw_ostream &os) {
    Table *table = nullptr;
    const Name *name = lookup(block, table);
    if (!name || name->kind != Kind::Block) os << "^INVALID_BLOCK";
    else writeNumbered(os, "^bb", name->id);
  }

  /// Gives the entry arguments of `region` the names of `namesToUse`.
  void shadowRegionArgs(Region &region, ValueRange namesToUse) {
    if (region.empty()) return;
    ArrayRef<BlockArgument> args = region.front().getArguments();
    for (size_t i = 0; i < args.size() && i < namesToUse.size(); ++i) {
      Table *source = nullptr;
      const Name *name = namesToUse[i] ? lookup(namesToUse[i].getImpl(), source) : nullptr;
      if (!name) continue;
      Table *target = findLive(args[i].getImpl());
      if (!target) {
        // The argument belongs to a scope that is not open yet: it takes the name when it opens.
        pendingShadows.push_back({args[i].getImpl(), *name, name->kind == Kind::Hinted ? source->hinted[name->id] : ""});
        continue;
      }
      target->names.assign(args[i].getImpl(), copyName(*name, *source, *target));
    }
  }

private:
  /// The names of one scope (or, for the fallback, of the whole tree).
  struct Table {
    wrax::PointerMap<Name> names;
    /// For operations whose results form several groups (or one that does not start at result
    /// 0), the first result number of each group, ascending.
    std::unordered_map<const Operation *, std::vector<unsigned>> resultGroups;
    std::vector<std::string> hinted;

    void clear() {
      names.clear();
      resultGroups.clear();
      hinted.clear();
    }
  };

  /// The counters and the hinted names taken within one isolated-from-above scope.
  struct Counters {
    uint32_t nextValue = 0;
    uint32_t nextArgument = 0;
    std::unordered_set<std::string> usedHints;
    /// Per hint, the next suffix to try, so that uniquing a popular hint stays cheap.
    std::unordered_map<std::string, uint32_t> nextSuffix;

    void clear() {
      nextValue = nextArgument = 0;
      usedHints.clear();
      nextSuffix.clear();
    }
  };

  struct Scope {
    Table table;
    Counters counters;
  };

  struct PendingShadow {
    const void *arg;
    Name name;
    std::string hint;
  };

  /// A fresh scope on top; the storage of earlier scopes at this depth is reused.
  Scope &pushScope() {
    if (depth == scopes.size()) scopes.push_back(std::make_unique<Scope>());
    Scope &scope = *scopes[depth++];
    innermost = &scope.table;
    return scope;
  }
  void popScope() {
    Scope &scope = *scopes[--depth];
    scope.table.clear();
    scope.counters.clear();
    innermost = depth ? &scopes[depth - 1]->table : nullptr;
  }

  /// The name of `key` and the table that holds it: the open scopes from the innermost out,
  /// then the table of the whole tree.
  const Name *lookup(const void *key, Table *&table) {
    // Nearly every value printed is of the innermost scope.
    if (const Name *name = innermost->names.find(key)) {
      table = innermost;
      return name;
    }
    for (size_t i = depth - 1; i-- > 0;) {
      if (const Name *name = scopes[i]->table.names.find(key)) {
        table = &scopes[i]->table;
        return name;
      }
    }
    return lookupOutsideScopes(key, table);
  }

  /// The name of `key` when no open scope holds it (out of line: valid IR never gets here).
  [[gnu::noinline]] const Name *lookupOutsideScopes(const void *key, Table *&table) {
    if (ahead) {
      missed = true;
      return nullptr;
    }
    if (!fallback) {
      fallback = std::make_unique<Table>();
      Counters counters;
      numberOperation(*root, counters, *fallback, /*eager=*/true);
    }
    table = fallback.get();
    return fallback->names.find(key);
  }

  Table *findLive(const void *key) {
    for (size_t i = depth; i-- > 0;)
      if (scopes[i]->table.names.find(key)) return &scopes[i]->table;
    return nullptr;
  }

  /// `name` of `source` as an entry of `target` (a hinted name is copied into it).
  /// The name goes to a region argument, which prints it without a result number.
  static Name copyName(const Name &name, const Table &source, Table &target) {
    if (name.kind != Kind::Hinted || &source == &target) return Name{name.id, name.kind};
    target.hinted.push_back(source.hinted[name.id]);
    return Name{uint32_t(target.hinted.size() - 1), Kind::Hinted};
  }

  void applyPendingShadows(Table &table) {
    for (auto it = pendingShadows.begin(); it != pendingShadows.end();) {
      if (!table.names.find(it->arg)) {
        ++it;
        continue;
      }
      Name name{it->name.id, it->name.kind};
      if (name.kind == Kind::Hinted) {
        table.hinted.push_back(it->hint);
        name.id = uint32_t(table.hinted.size() - 1);
      }
      table.names.assign(it->arg, name);
      it = pendingShadows.erase(it);
    }
  }

  static void printName(const Name &name, const Table &table, raw_ostream &os) {
    switch (name.kind) {
    case Kind::Number: writeNumbered(os, "%", name.id); break;
    case Kind::Argument: writeNumbered(os, "%arg", name.id); break;
    case Kind::Hinted: os << '%' << table.hinted[name.id]; break;
    case Kind::Block: writeNumbered(os, "^bb", name.id); break;
    }
  }

  /// Numbers the blocks, arguments and operations of `region` into `table`. Isolated operations
  /// inside get their own counters; unless `eager`, their regions are left for when they print.
  void numberRegion(Region &region, Counters &counters, Table &table, bool eager) {
    // Block labels are scoped by their region (a successor never leaves it), so every region
    // counts its blocks from ^bb0.
    uint32_t nextBlock = 0;
    for (Block &block : region) {
      table.names.insert(&block, Name{nextBlock++, Kind::Block});
      bool entry = &block == &region.front();
      for (BlockArgument arg : block.getArguments())
        table.names.insert(arg.getImpl(), entry ? Name{counters.nextArgument++, Kind::Argument}
                                                : Name{counters.nextValue++, Kind::Number});
      if (rootListing && !eager && region.getParentOp() == root && numberListed(block, counters, table)) continue;
      for (Operation &op : block) numberOperation(op, counters, table, eager);
    }
  }

  /// Numbers the operations of `block`, one of the root's, from the listing; false when it is not
  /// listed. A self-contained operation has nothing to number here: no results, and its regions
  /// are numbered when it prints. (Out of line: once per root block.)
  [[gnu::cold]] bool numberListed(Block &block, Counters &counters, Table &table) {
    const RootListing::ListedBlock *listed = rootListing->find(&block);
    if (!listed) return false;
    for (size_t i = 0; i < listed->ops.size(); ++i)
      if (!listed->selfContained[i]) numberOperation(*listed->ops[i], counters, table, /*eager=*/false);
    return true;
  }

  void numberOperation(Operation &op, Counters &counters, Table &table, bool eager) {
    if (op.getNumResults()) numberResults(op, counters, table);
    if (!op.getNumRegions()) return;
    if (isIsolated(op)) {
      if (!eager) return;
      Counters inner;
      for (Region &region : op.getRegions()) numberRegion(region, inner, table, eager);
    } else {
      for (Region &region : op.getRegions()) numberRegion(region, counters, table, eager);
    }
  }

  void numberResults(Operation &op, Counters &counters, Table &table) {
    // The hints, as (result number, name), latest hint per result winning.
    SmallVector<std::pair<unsigned, std::string>, 2> hints;
    op.getName().getImpl()->getAsmResultNames(&op, [&](Value value, StringRef hint) {
      auto result = dyn_cast<OpResult>(value);
      if (!result || result.getOwner() != &op || hint.empty()) return;
      hints.emplace_back(result.getResultNumber(), sanitizeHint(hint));
    });
    bool several = op.getNumResults() > 1;
    if (hints.empty()) {
      table.names.insert(op.getResult(0).getImpl(), Name{counters.nextValue++, Kind::Number, several});
      return;
    }
    std::stable_sort(hints.begin(), hints.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Each hinted result starts a group that runs to the next hinted one; results before the
    // first hint form a numbered group.
    std::vector<unsigned> starts;
    if (hints.front().first != 0) {
      starts.push_back(0);
      table.names.insert(op.getResult(0).getImpl(), Name{counters.nextValue++, Kind::Number, several});
    }
    for (size_t i = 0; i < hints.size(); ++i) {
      if (i + 1 < hints.size() && hints[i + 1].first == hints[i].first) continue;
      starts.push_back(hints[i].first);
      table.names.assign(op.getResult(hints[i].first).getImpl(),
                         Name{uniqueHint(std::move(hints[i].second), counters, table), Kind::Hinted, several});
    }
    if (starts.size() > 1) table.resultGroups.emplace(&op, std::move(starts));
  }

  uint32_t uniqueHint(std::string hint, Counters &counters, Table &table) {
    if (counters.usedHints.insert(hint).second) {
      table.hinted.push_back(std::move(hint));
      return uint32_t(table.hinted.size() - 1);
    }
    uint32_t &suffix = counters.nextSuffix[hint];
    std::string candidate;
    do {
      candidate = hint + "_" + std::to_string(suffix++);
    } while (!counters.usedHints.insert(candidate).second);
    table.hinted.push_back(std::move(candidate));
    return uint32_t(table.hinted.size() - 1);
  }

  Operation *root;
  bool ahead;
  bool missed = false;
  IsolationMemo isIsolated;
  /// The open scopes, outermost first; entries from `depth` on are kept for reuse.
  std::vector<std::unique_ptr<Scope>> scopes;
  size_t depth = 0;
  /// The table of the innermost open scope (there is always one: the root's).
  Table *innermost = nullptr;
  const RootListing *rootListing = nullptr;
  std::unique_ptr<Table> fallback;
  std::vector<PendingShadow> pendingShadows;
};

//===----------------------------------------------------------------------===//
// The printer
//===----------------------------------------------------------------------===//

class PrintedAhead;

class OperationPrinter final : public OpAsmPrinter {
public:
  /// A printer of `root` (with `ahead`, of operations of `root` that PrintedAhead prints; see
  /// SSANameState).
  OperationPrinter(raw_ostream &os, Operation *root, const OpPrintingFlags &flags, bool ahead = false)
      : streamImpl(os), os(os), flags(flags), nameState(root, ahead) {
    impl = &streamImpl;
  }

  /// Takes the texts of operations printed ahead from `printed` where they serve, and the
  /// operations of the root's blocks from `listing`.
  void usePrintedAhead(PrintedAhead *printed, const RootListing *listing) {
    printedAhead = printed;
    printedAheadRoot = nameState.getRoot();
    rootListing = listing;
    nameState.useRootListing(listing);
  }
  unsigned getIndent() const { return indent; }
  void setIndent(unsigned newIndent) { indent = newIndent; }
  SSANameState &getNameState() { return nameState; }

  /// Prints `op` whole at the current indentation (the caller has written the indentation).
  void printOperation(Operation *op) {
    if (op->getNumResults()) {
      nameState.printResultNames(op, os);
      os << " = ";
    }
    bool opensScope = nameState.enterOperation(op);
    if (!printCustomForm(op)) printGenericOp(op, /*printOpName=*/true);
    if (flags.shouldPrintDebugInfo()) {
      os << ' ';
      streamImpl.printLocation(op->getLoc());
    }
    if (opensScope) nameState.leaveOperation();
  }

  // OpAsmPrinter.
  raw_ostream &getStream() const override { return os; }
  void printNewline() override {
    os << "\n";
    os.indent(indent);
  }
  void increaseIndent() override { indent += kIndentWidth; }
  void decreaseIndent() override { indent = indent >= kIndentWidth ? indent - kIndentWidth : 0; }

  void printOperand(Value value) override { nameState.printValue(value, os); }
  void printOperand(Value value, raw_ostream &target) override { nameState.printValue(value, target); }

  void printSuccessor(Block *successor) override { nameState.printBlock(successor, os); }
  void printSuccessorAndUseList(Block *successor, ValueRange succOperands) override {
    printSuccessor(successor);
    if (succOperands.empty()) return;
    os << '(';
    printOperands(succOperands);
    os << " : ";
    *this << TypeRange(succOperands);
    os << ')';
  }

  void printRegion(Region &region, bool printEntryBlockArgs, bool printBlockTerminators,
                   bool printEmptyBlock) override {
    os << "{\n";
    increaseIndent();
    for (Block &block : region) {
      bool entry = &block == &region.front();
      bool header = !entry || (printEntryBlockArgs && (!block.args_empty() || (printEmptyBlock && block.empty())));
      printBlock(block, header, printBlockTerminators);
    }
    decreaseIndent();
    os.indent(indent);
    os << '}';
  }

  void printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs, bool omitType) override {
    printOperand(arg);
    if (!omitType) {
      os << ": ";
      printType(arg.getType());
    }
    printAttrDict(argAttrs, {}, /*withKeyword=*/false);
    printOptionalLocationSpecifier(arg.getLoc());
  }

  void shadowRegionArgs(Region &region, ValueRange namesToUse) override {
    nameState.shadowRegionArgs(region, namesToUse);
  }

  using OpAsmPrinter::printOptionalAttrDict;
  using OpAsmPrinter::printOptionalAttrDictWithKeyword;
  void printOptionalAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elidedAttrs) override {
    printAttrDict(attrs, elidedAttrs, /*withKeyword=*/false);
  }
  void printOptionalAttrDictWithKeyword(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elidedAttrs) override {
    printAttrDict(attrs, elidedAttrs, /*withKeyword=*/true);
  }

  void printOptionalLocationSpecifier(Location loc) override {
    if (!flags.shouldPrintDebugInfo()) return;
    os << ' ';
    streamImpl.printLocation(loc);
  }

  void printGenericOp(Operation *op, bool printOpName) override {
    if (printOpName) {
      os << '"';
      os.write_escaped(op->getName().getStringRef());
      os << '"';
    }
    os << '(';
    printOperands(op->getOperands());
    os << ')';
    if (unsigned numSuccessors = op->getNumSuccessors()) {
      os << '[';
      for (unsigned i = 0; i < numSuccessors; ++i) {
        if (i) os << ", ";
        printSuccessor(op->getSuccessor(i));
      }
      os << ']';
    }
    if (Attribute props = op->getPropertiesAsAttribute()) {
      os << " <";
      printAttribute(props);
      os << '>';
    }
    if (op->getNumRegions()) {
      os << " (";
      bool first = true;
      for (Region &region : op->getRegions()) {
        if (!first) os << ", ";
        first = false;
        printRegion(region, /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true, /*printEmptyBlock=*/true);
      }
      os << ')';
    }
    printOptionalAttrDict(op->getDiscardableAttrs(), {});
    os << " : ";
    printFunctionalType(op);
  }

  void printCustomOrGenericOp(Operation *op) override { printOperation(op); }

  /// `printOperation` for the places outside the printer's innermost loop (printing ahead, the
  /// root's blocks): one copy of it serves them all, so that they leave the compiler's choice of
  /// what to inline into that loop as it is without them.
  [[gnu::noinline]] void printOperationOutOfLine(Operation *op) { printOperation(op); }

private:
  static constexpr unsigned kIndentWidth = 2;

  /// Writes (or holds back, see PrintedAhead::writeLines) the lines of `op` printed ahead, if it
  /// has ones that are what printing it here writes.
  bool writePrintedAhead(Operation *op);

  /// Writes the operation name and its custom form; false (having written nothing) when the
  /// generic form is to be used.
  bool printCustomForm(Operation *op) {
    if (flags.shouldPrintGenericOpForm()) return false;
    OperationName name = op->getName();
    if (std::optional<RegisteredOperationName> info = op->getRegisteredInfo()) {
      if (!name.hasCustomAssemblyFormat() || !name.canPrintCustomForm(op)) return false;
      printOpName(name);
      info->printAssembly(op, *this, /*defaultDialect=*/"");
      return true;
    }
    if (Dialect *dialect = name.getDialect()) {
      if (std::optional<Dialect::OperationPrinter> printer = dialect->getOperationPrinter(op)) {
        printOpName(name);
        (*printer)(op, *this);
        return true;
      }
    }
    return false;
  }

  /// The name of an operation in its custom form; builtin operations go without the prefix.
  void printOpName(OperationName name) {
    StringRef text = name.getStringRef();
    if (text.starts_with("builtin.")) text = text.drop_front(8);
    os << text;
  }

  void printBlock(Block &block, bool printHeader, bool printBlockTerminators) {
    if (printHeader) {
      os.indent(indent >= kIndentWidth ? indent - kIndentWidth : 0);
      printSuccessor(&block);
      if (!block.args_empty()) {
        os << '(';
        bool first = true;
        for (BlockArgument arg : block.getArguments()) {
          if (!first) os << ", ";
          first = false;
          printRegionArgument(arg, {}, /*omitType=*/false);
        }
        os << ')';
      }
      os << ":\n";
    }
    // Only the root's blocks hold operations printed ahead: no other block pays for the look, and
    // the loop every other block runs stays as small as printing in order needs.
    if (printedAhead && block.getParentOp() == printedAheadRoot) [[unlikely]] {
      printOperationsOrTheirTexts(block, printBlockTerminators);
      return;
    }
    printOperations(block, printBlockTerminators);
  }

  /// Prints the operations of `block`; with `MayBePrintedAhead`, writes the text printed ahead of
  /// those that have one.
  void printOperations(Block &block, bool printBlockTerminators) {
    for (Operation &op : block) {
      if (isLeftOut(op, block, printBlockTerminators)) continue;
      os.indent(indent);
      printOperation(&op);
      os << "\n";
    }
  }

  /// Whether `op` is the terminator of `block` that its text leaves out. Only a known terminator
  /// is left out: an unregistered operation may be anything.
  static bool isLeftOut(Operation &op, Block &block, bool printBlockTerminators) {
    return !printBlockTerminators && &op == &block.back() && op.hasTrait<OpTrait::IsTerminator>();
  }

  /// The operations of one of the root's blocks (out of line: once per root block). Where the
  /// texts of a window printed ahead start, they are written while the pool prints the next
  /// window, up to where that one starts.
  [[gnu::cold]] void printOperationsOrTheirTexts(Block &block, bool printBlockTerminators);

  void printAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elidedAttrs, bool withKeyword) {
    if (attrs.empty()) return;
    SmallVector<NamedAttribute, 8> kept;
    for (const NamedAttribute &attr : attrs) {
      StringRef attrName = attr.getName().getValue();
      if (!isElided(attrName, elidedAttrs)) kept.push_back(attr);
    }
    if (kept.empty()) return;
    // Usually they come from a dictionary, in order already.
    auto byName = [](const NamedAttribute &a, const NamedAttribute &b) { return a < b; };
    if (!std::is_sorted(kept.begin(), kept.end(), byName)) std::stable_sort(kept.begin(), kept.end(), byName);
    os << (withKeyword ? " attributes {" : " {");
    bool first = true;
    for (const NamedAttribute &attr : kept) {
      if (!first) os << ", ";
      first = false;
      printKeywordOrString(attr.getName().getValue());
      if (isa<UnitAttr>(attr.getValue())) continue;
      os << " = ";
      printAttribute(attr.getValue());
    }
    os << '}';
  }

  AsmPrinter::Impl streamImpl;
  raw_ostream &os;
  OpPrintingFlags flags;
  SSANameState nameState;
  unsigned indent = 0;
  PrintedAhead *printedAhead = nullptr;
  /// The operation whose blocks hold the operations printed ahead, and its blocks' operations.
  Operation *printedAheadRoot = nullptr;
  const RootListing *rootListing = nullptr;
};

//===----------------------------------------------------------------------===//
// Printing ahead on the thread pool
//===----------------------------------------------------------------------===//

/// The operations of the root's blocks that open a scope of their own and take nothing from
/// around them (no operands, results or successors), printed on the thread pool ahead of the
/// printer in order, each into text of its own that the printer then writes in its place.
///
/// Such an operation's text depends only on itself, the flags and its indentation: its values
/// are named in its own scope from `%0` and `%arg0` whatever comes before it. Its text printed
/// ahead is used only where printing it in order would write the same: at the indentation it
/// was printed at, with no shadowed names waiting for a scope, when the printer ahead found
/// every name it printed in the operation's own scopes (IR that breaks the isolation names
/// values from the whole tree) and nothing was diagnosed. Otherwise the operation is printed in
/// order.
///
/// The operations are printed in windows of consecutive ones, as the printer in order reaches
/// them, so that the texts held at once stay a few megabytes however large the module. With
/// threads, the next window prints on the pool while the printer writes the texts of the current
/// one, so that writing them (a copy of every byte) does not leave the pool waiting. With a
/// window source in the flags, each window's bodies come from the source just before it is
/// printed and go back to it once its texts are taken; then the operations are printed so
/// whether or not the context has threads, since their bodies are not there otherwise, one
/// window at a time.
///
/// Its functions are compiled as cold (for size): they run once per window or per operation of
/// the root, the work per printed operation is in `printOperationOutOfLine`, and code inlined
/// into them would take from the printer's own inlining budget what its innermost loop needs
/// when there are no threads.
class PrintedAhead {
public:
  /// Prints ahead the operations of `root` that the printer writing to `out` reaches.
  [[gnu::cold]] PrintedAhead(Operation *root, const OpPrintingFlags &flags, raw_ostream &out)
      : root(root), flags(flags), source(flags.getWindowSource()), out(out) {
    ZUVOContext *context = root->getContext();
    if (!source && !context->isMultithreadingEnabled()) return;
    size_t work = 0;
    IsolationMemo isIsolated;
    auto printsAhead = [&](Operation &op) { return takesNothingFromAround(op) && isIsolated(op); };
    // The root's operations lie wherever the threads that made them left them: listing them
    // follows each block's list once, from both ends at once, so that two chains of misses wait
    // side by side; the checks and the printer's later passes find them through the listing.
    for (Region &region : root->getRegions())
      for (Block &block : region) {
        const RootListing::ListedBlock &listed = listing.list(block, printsAhead);
        for (size_t i = 0; i < listed.ops.size(); ++i) {
          if (!listed.selfContained[i]) continue;
          ops.push_back(listed.ops[i]);
          if (!source) QuietParallelAttempt::countNested(*listed.ops[i], work);
        }
      }
    // What a source holds back is not there to count: it is worth printing so.
    if (ops.size() > std::numeric_limits<uint32_t>::max() ||
        (!source && !QuietParallelAttempt::isWorthIt(ops.size(), work)))
      ops.clear();
  }
  PrintedAhead(const PrintedAhead &) = delete;
  PrintedAhead &operator=(const PrintedAhead &) = delete;
  [[gnu::cold]] ~PrintedAhead() { releaseWindow(); }

  bool empty() const { return ops.empty(); }
  /// The operations of the root's blocks.
  const RootListing &getListing() const { return listing; }

  /// Writes the lines of `op` printed ahead at `indent` (the indentation, the text and the line
  /// break) to the printer's stream, printing the window that starts with `op` when it is not
  /// printed yet; false, having written nothing, when `op` is not one of the operations or is to
  /// be printed in order, or when `useText` is false (the window is printed all the same: its
  /// bodies are present while `op` is printed in order).
  ///
  /// Lines that follow on from the ones written last in the memory of one run's text are held
  /// back and go out together with them (`writeHeldLines`): the operations of a run are written
  /// in one piece, without a call and a copy into the stream's buffer for each small one.
  [[gnu::cold]] bool writeLines(Operation *op, unsigned indent, bool useText) {
    std::optional<size_t> found = positionOf(op);
    if (!found) return false;
    size_t i = *found;
    if (!current.holds(i, indent)) {
      // While the next window prints, nothing but the current one is at hand: print in order.
      if (nextPrinting) return false;
      makeCurrent(i, indent);
    }
    const Text &text = current.texts[i - current.begin];
    if (!useText || !text.valid) return false;
    const char *lines = current.runs[text.run]->stream.str().data() + text.begin;
    if (lines != heldEnd) {
      writeHeldLines();
      heldBegin = lines;
    }
    heldEnd = lines + (text.end - text.begin);
    return true;
  }
  /// Writes the lines held back; to be called before anything else goes to the stream.
  void writeHeldLines() {
    if (heldBegin != heldEnd) out.write(heldBegin, size_t(heldEnd - heldBegin));
    heldBegin = heldEnd = nullptr;
  }

  /// When `op` starts the window printed last and another follows it, calls `writeInOrder`
  /// while the pool prints the next window at `indent`, and returns true; `writeInOrder` is to
  /// write the current window's operations (and whatever stands between them) up to the
  /// operation that starts the next one, `nextStart()`. Without threads, or with a window
  /// source (which holds one window's bodies at a time), nothing is done at once.
  ///
  /// The first operation met, before any window is printed, is a window of its own that prints
  /// in order: the pool prints the window after it meanwhile, and no thread waits for a first
  /// window printed alone.
  [[gnu::cold]] bool writeWhileNextPrints(Operation *op, unsigned indent, function_ref<void()> writeInOrder) {
    if (source || !root->getContext()->isMultithreadingEnabled()) return false;
    std::optional<size_t> found = positionOf(op);
    if (!found) return false;
    size_t i = *found;
    if (!current.holds(i, indent)) {
      if (windowsPrinted) makeCurrent(i, indent);
      else current.assign(i, i + 1, indent); // no text: printed in order
    }
    windowsPrinted = true;
    if (i != current.begin || current.end >= ops.size()) return false;
    next.assign(current.end, std::min(ops.size(), current.end + windowSize()), indent);
    // Iteration 0 writes in order, as the printer would without this; each other one prints a
    // run of the next window, its diagnostics swallowed as printing ahead does.
    std::atomic<bool> diagnosed{false};
    ZUVOContext *context = root->getContext();
    // The next window goes in a few runs per thread, each printed by one printer: a printer per
    // operation would cost more than a small operation's text.
    wrax::ThreadPool &pool = wrax::ThreadPool::getShared();
    size_t numRuns = pool.getNumRuns(next.size());
    nextPrinting = true;
    pool.parallelFor(numRuns + 1, [&](size_t iteration) {
      if (iteration == 0) return writeInOrder();
      if (diagnosed.load(std::memory_order_relaxed)) return;
      ScopedThreadDiagnosticHandler swallow(context, [&](Diagnostic &) {
        diagnosed.store(true, std::memory_order_relaxed);
        return success();
      });
      size_t run = iteration - 1;
      printRun(next, run, next.size() * run / numRuns, next.size() * (run + 1) / numRuns);
    });
    nextPrinting = false;
    finishWindow(next, !diagnosed.load(std::memory_order_relaxed));
    return true;
  }
  /// The first operation of the window printed with the last one written, or null.
  Operation *nextStart() const { return current.end < ops.size() ? ops[current.end] : nullptr; }

private:
  /// Where the lines of one operation are: its indentation, text and line break.
  struct Text {
    size_t run = 0;
    size_t begin = 0, end = 0;
    bool valid = false;
  };

  /// The text of one run of a window, in cache lines of its own: the threads that print
  /// neighbouring runs move their streams' cursors with every piece they write, and two cursors
  /// in one line would make each thread's writes wait for the other's.
  struct alignas(128) RunText {
    wrax::raw_text_ostream stream;
  };

  /// The texts of the operations [begin, end), printed at `indent`, and the texts of its runs, one
  /// for each of the pool's runs of the window. A run's printer writes straight into the memory
  /// of its text, which is kept from one window to the next, so that each window's texts go into
  /// memory grown once rather than into fresh pages grown again.
  struct Window {
    size_t begin = 0, end = 0;
    unsigned indent = 0;
    std::vector<Text> texts;
    std::vector<std::unique_ptr<RunText>> runs;

    size_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
    bool holds(size_t i, unsigned atIndent) const { return i >= begin && i < end && indent == atIndent; }
    void assign(size_t first, size_t last, unsigned atIndent) {
      begin = first;
      end = last;
      indent = atIndent;
      texts.assign(size(), Text());
      // A few per thread: clearing them all is cheap, and none keeps an earlier window's text.
      size_t numRuns = wrax::ThreadPool::getShared().getNumRuns(size());
      while (runs.size() < numRuns) runs.push_back(std::make_unique<RunText>());
      for (auto &run : runs) run->stream.clear();
    }
    void clear() { assign(0, 0, 0); }
  };

  /// Whether `op` is one of the operations printed ahead: it opens a scope of its own and takes
  /// nothing from around it.
  [[gnu::cold]] static bool isPrintedAhead(Operation &op) {
    return takesNothingFromAround(op) && op.hasTrait<OpTrait::IsIsolatedFromAbove>();
  }
  /// Whether `op` has regions and no operands, results or successors.
  static bool takesNothingFromAround(Operation &op) {
    return op.getNumRegions() && !op.getNumOperands() && !op.getNumResults() && !op.getNumSuccessors();
  }

  /// The index of `op` among the operations printed ahead, if it is one. The printer asks in the
  /// order of the root's blocks, so the answer is nearly always where the last one was or just
  /// after it; a map of all of them is made only when it is not.
  [[gnu::cold]] std::optional<size_t> positionOf(Operation *op) {
    if (cursor < ops.size() && ops[cursor] == op) return cursor;
    if (cursor + 1 < ops.size() && ops[cursor + 1] == op) return ++cursor;
    if (!isPrintedAhead(*op)) return std::nullopt;
    if (!indexed)
      for (size_t i = 0; i < ops.size(); ++i) index.insert(ops[i], uint32_t(i));
    indexed = true;
    const uint32_t *found = index.find(op);
    if (!found) return std::nullopt;
    return cursor = *found;
  }

  /// About this many bytes of text are held at once.
  static constexpr size_t kWindowBytes = size_t(2) << 20;
  /// The same when the window's bodies come from a source, which holds them for the window
  /// too: they take several times the bytes of their text.
  static constexpr size_t kWindowBytesWithSource = size_t(1) << 19;

  /// As many operations as the last window's text per operation says fill a window, but at
  /// least one for every thread; the first window gives every thread one, since an operation's
  /// text may be large.
  size_t windowSize() const {
    size_t threads = wrax::ThreadPool::getShared().getNumWorkers() + 1;
    size_t windowBytes = source ? kWindowBytesWithSource : kWindowBytes;
    return bytesPerOp ? std::max(windowBytes / bytesPerOp, threads) : threads;
  }

  /// Makes the window that starts with operation `i` at `indent` the current one: the window
  /// printed while the last one was written, if it is that one, else one printed now.
  [[gnu::cold]] void makeCurrent(size_t i, unsigned indent) {
    // The lines held back are in the memory of the current window, which is about to be reused.
    writeHeldLines();
    if (next.holds(i, indent) && i == next.begin) std::swap(current, next);
    else printWindow(i, indent);
    next.clear();
  }

  [[gnu::cold]] void printWindow(size_t first, unsigned indent) {
    windowsPrinted = true;
    size_t count = windowSize();
    releaseWindow();
    current.assign(first, std::min(ops.size(), first + count), indent);
    if (source) source->acquire(ArrayRef<Operation *>(ops.data() + current.begin, current.size()));
    QuietParallelAttempt attempt(root->getContext());
    // The attempt cuts the window into the pool's runs; each takes the next string.
    std::atomic<size_t> nextRun{0};
    attempt.parallelFor(current.size(), [&](size_t begin, size_t end) -> LogicalResult {
      printRun(current, nextRun.fetch_add(1, std::memory_order_relaxed), begin, end);
      return success();
    });
    finishWindow(current, attempt.succeeded());
  }

  /// Marks the texts of `window` unusable unless its printing `succeeded`, and takes its bytes
  /// per operation for the size of the next window.
  void finishWindow(Window &window, bool succeeded) {
    if (!succeeded)
      for (Text &text : window.texts) text.valid = false;
    size_t bytes = 0;
    for (auto &run : window.runs) bytes += run->stream.str().size();
    bytesPerOp = std::max<size_t>(bytes / std::max<size_t>(window.size(), 1), 1);
  }

  /// Gives the bodies of the window printed last back to the source, if there is one.
  [[gnu::cold]] void releaseWindow() {
    if (source && !current.empty())
      source->release(ArrayRef<Operation *>(ops.data() + current.begin, current.size()));
    current.clear();
  }

  /// Prints the operations [begin, end) of `window` into its text `runIndex`.
  [[gnu::cold]] void printRun(Window &window, size_t runIndex, size_t begin, size_t end) {
    wrax::raw_text_ostream &run = window.runs[runIndex]->stream;
    // The stream counts on from earlier windows; the text starts where it stood when cleared.
    uint64_t start = run.tell() - run.str().size();
    OperationPrinter printer(run, root, flags, /*ahead=*/true);
    printer.setIndent(window.indent);
    SSANameState &names = printer.getNameState();
    for (size_t i = begin; i < end; ++i) {
      Text &text = window.texts[i];
      text.run = runIndex;
      text.begin = run.tell() - start;
      bool shadowsWaiting = names.hasPendingShadows();
      run.indent(window.indent);
      printer.printOperationOutOfLine(ops[window.begin + i]);
      run << '\n';
      text.end = run.tell() - start;
      text.valid = !shadowsWaiting && !names.missedName();
      names.clearMissedName();
    }
  }

  Operation *root;
  OpPrintingFlags flags;
  PrintingWindowSource *source;
  raw_ostream &out;
  /// The lines taken but not written yet, in the memory of one of the current window's runs.
  const char *heldBegin = nullptr, *heldEnd = nullptr;
  RootListing listing;
  std::vector<Operation *> ops;
  /// Where `positionOf` found the last operation.
  size_t cursor = 0;
  /// The index of each of `ops`, made the first time the cursor does not serve.
  wrax::PointerMap<uint32_t> index;
  bool indexed = false;
  /// The window whose texts are being written, and the one printed meanwhile (empty when none).
  Window current, next;
  /// Whether the pool prints `next` now.
  bool nextPrinting = false;
  /// Whether a window was printed or taken as the current one.
  bool windowsPrinted = false;
  size_t bytesPerOp = 0;
};

void OperationPrinter::printOperationsOrTheirTexts(Block &block, bool printBlockTerminators) {
  // The operations are taken from the listing (every root block is listed): one printed ahead
  // is then not read at all here.
  SmallVector<Operation *, 0> unlisted;
  const RootListing::ListedBlock *listed = rootListing->find(&block);
  if (!listed) block.listOperations(unlisted);
  ArrayRef<Operation *> blockOps = listed ? ArrayRef<Operation *>(listed->ops.data(), listed->ops.size())
                                          : ArrayRef<Operation *>(unlisted.data(), unlisted.size());
  size_t i = 0, end = blockOps.size();
  auto printOne = [&](Operation &op) {
    if (isLeftOut(op, block, printBlockTerminators) || writePrintedAhead(&op)) return;
    printedAhead->writeHeldLines();
    os.indent(indent);
    printOperationOutOfLine(&op);
    os << "\n";
  };
  while (i != end) {
    Operation &op = *blockOps[i];
    // A window's first operation, its texts printed: they go out while the next window prints.
    bool written = !nameState.hasPendingShadows() && printedAhead->writeWhileNextPrints(&op, indent, [&] {
      Operation *stop = printedAhead->nextStart();
      do printOne(*blockOps[i++]);
      while (i != end && blockOps[i] != stop);
      // Out while the next window prints, not after.
      printedAhead->writeHeldLines();
    });
    if (!written) printOne(*blockOps[i++]);
  }
  printedAhead->writeHeldLines();
}

[[gnu::cold]] bool OperationPrinter::writePrintedAhead(Operation *op) {
  // Names waiting to shadow a region's arguments make the text printed ahead wrong; the window
  // is still printed when its bodies come from a source.
  bool shadowsWaiting = nameState.hasPendingShadows();
  if (shadowsWaiting && !flags.getWindowSource()) return false;
  return printedAhead->writeLines(op, indent, /*useText=*/!shadowsWaiting);
}

/// True when `op` verifies; its diagnostics are swallowed, since printing reports nothing. The
/// handler is the printing thread's own: other threads' diagnostics still reach the context's.
bool verifiesQuietly(Operation *op) {
  ScopedThreadDiagnosticHandler silence(op->getContext(), [](Diagnostic &) { return success(); });
  return succeeded(verify(op));
}

} // namespace

void Operation::print(raw_ostream &os, const OpPrintingFlags &flags) const {
  Operation *op = const_cast<Operation *>(this);
  OpPrintingFlags effective = flags;
  // Custom printers may rely on verified IR; an operation that does not verify prints in the
  // generic form, which shows any IR faithfully.
  if (!flags.shouldPrintGenericOpForm() && !flags.shouldAssumeVerified() && !verifiesQuietly(op))
    effective.printGenericOpForm();
  // A module prints as a great many small pieces: gather them before they reach `os`.
  wrax::raw_buffered_ostream buffered(os);
  OperationPrinter printer(buffered, op, effective);
  PrintedAhead printedAhead(op, effective, buffered);
  if (!printedAhead.empty()) printer.usePrintedAhead(&printedAhead, &printedAhead.getListing());
  printer.printOperation(op);
}

void Operation::print(raw_ostream &os) const { print(os, OpPrintingFlags()); }

void Operation::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

} // namespace zuvo
