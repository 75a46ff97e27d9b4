#include "zuvo/IR/SymbolTable.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/SymbolUseRoles.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuvo {

SymbolUseRoles::Role SymbolUseRoles::compute(Operation &op) {
  OperationName name = op.getName();
  bool hook = name.getImpl()->hasSymbolUses();
  return Role{hook, !hook && isa<SymbolUserOpInterface>(&op), name.hasTrait<OpTrait::SymbolTable>()};
}

const SymbolUseRoles::Role &SymbolUseRoles::of(Operation *op) { return roles.get(*op, compute); }

LogicalResult SymbolUseRoles::verifyUses(Operation *op, const Role &role, SymbolTableCollection &tables) {
  if (role.hook) return op->getName().getImpl()->verifySymbolUses(op, tables);
  if (role.interface) return cast<SymbolUserOpInterface>(op).verifySymbolUses(tables);
  return success();
}

SymbolTable::SymbolTable(Operation *symbolTableOp) : symbolTableOp(symbolTableOp) {
  assert(symbolTableOp->getNumRegions() == 1 && symbolTableOp->getRegion(0).hasOneBlock() &&
         "a symbol table has one region with one block");
  for (Operation &op : symbolTableOp->getRegion(0).front())
    if (StringAttr name = getSymbolName(&op)) symbols.try_emplace(name.getValue().view(), &op);
}

Operation *SymbolTable::lookup(StringRef name) const {
  auto it = symbols.find(name.view());
  return it == symbols.end() ? nullptr : it->second;
}

StringAttr SymbolTable::insert(Operation *symbol, Block::iterator insertPt) {
  Block &body = symbolTableOp->getRegion(0).front();
  if (!symbol->getBlock()) {
    if (insertPt == Block::iterator()) {
      insertPt = body.end();
      if (body.mightHaveTerminator() && !symbolTableOp->hasTrait<OpTrait::NoTerminator>())
        insertPt = body.getOperations().iteratorAt(&body.back());
    }
    body.getOperations().insert(insertPt, symbol);
  }
  StringAttr name = getSymbolName(symbol);
  assert(name && "inserting an operation without a symbol name");
  auto [it, inserted] = symbols.try_emplace(name.getValue().view(), symbol);
  if (inserted || it->second == symbol) return name;
  // The name is taken: append a counter until it is free.
  std::string base = name.getValue().str();
  std::string candidate;
  do {
    candidate = base + "_" + std::to_string(uniquingCounter++);
  } while (symbols.count(std::string_view(candidate)));
  StringAttr newName = StringAttr::get(symbol->getContext(), candidate);
  setSymbolName(symbol, newName);
  symbols.emplace(newName.getValue().view(), symbol);
  return newName;
}

void SymbolTable::remove(Operation *symbol) {
  if (StringAttr name = getSymbolName(symbol)) {
    auto it = symbols.find(name.getValue().view());
    if (it != symbols.end() && it->second == symbol) symbols.erase(it);
  }
  symbol->remove();
}

void SymbolTable::erase(Operation *symbol) {
  remove(symbol);
  symbol->destroy();
}

StringAttr SymbolTable::getSymbolName(Operation *symbol) {
  return symbol->getAttrOfType<StringAttr>(getSymbolAttrName());
}

void SymbolTable::setSymbolName(Operation *symbol, StringAttr name) { symbol->setAttr(getSymbolAttrName(), name); }

SymbolTable::Visibility SymbolTable::getSymbolVisibility(Operation *symbol) {
  auto visibility = symbol->getAttrOfType<StringAttr>(getVisibilityAttrName());
  if (!visibility) return Visibility::Public;
  if (visibility.getValue() == "private") return Visibility::Private;
  if (visibility.getValue() == "nested") return Visibility::Nested;
  return Visibility::Public;
}

Operation *SymbolTable::getNearestSymbolTable(Operation *from) {
  for (Operation *op = from; op; op = op->getParentOp())
    if (op->hasTrait<OpTrait::SymbolTable>()) return op;
  return nullptr;
}

Operation *SymbolTable::lookupSymbolIn(Operation *symbolTableOp, StringRef symbol) {
  if (symbolTableOp->getNumRegions() != 1 || symbolTableOp->getRegion(0).empty()) return nullptr;
  for (Operation &op : symbolTableOp->getRegion(0).front()) {
    StringAttr name = getSymbolName(&op);
    if (name && name.getValue() == symbol) return &op;
  }
  return nullptr;
}

Operation *SymbolTable::lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol) {
  return lookupSymbolIn(symbolTableOp, symbol.getValue());
}

namespace {
/// Resolves `symbol` from `table`: the root in `table`, then each nested reference in the
/// symbol table found so far. `lookupIn` finds a name directly in a table.
template <typename LookupFn> Operation *resolveNested(Operation *table, SymbolRefAttr symbol, LookupFn &&lookupIn) {
  Operation *current = lookupIn(table, symbol.getRootReference());
  for (FlatSymbolRefAttr nested : symbol.getNestedReferences()) {
    if (!current || !current->template hasTrait<OpTrait::SymbolTable>()) return nullptr;
    current = lookupIn(current, nested.getAttr());
  }
  return current;
}
} // namespace

Operation *SymbolTable::lookupSymbolIn(Operation *symbolTableOp, SymbolRefAttr symbol) {
  return resolveNested(symbolTableOp, symbol,
                       [](Operation *table, StringAttr name) { return lookupSymbolIn(table, name); });
}

Operation *SymbolTable::lookupNearestSymbolFrom(Operation *from, StringAttr symbol) {
  Operation *table = getNearestSymbolTable(from);
  return table ? lookupSymbolIn(table, symbol) : nullptr;
}

Operation *SymbolTable::lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol) {
  Operation *table = getNearestSymbolTable(from);
  return table ? lookupSymbolIn(table, symbol) : nullptr;
}

//===----------------------------------------------------------------------===//
// SymbolTableCollection
//===----------------------------------------------------------------------===//

SymbolTable &SymbolTableCollection::getSymbolTable(Operation *op) {
  auto it = tables.find(op);
  if (it == tables.end()) it = tables.emplace(op, std::make_unique<SymbolTable>(op)).first;
  return *it->second;
}

namespace {
/// The most operations a table's block may hold for its lookups to scan it rather than build and
/// cache its map: a kernel module of a few functions is looked up once or twice per launch, and
/// its map would cost several scans to build.
constexpr unsigned kMaxScannedSymbolTableOps = 8;

/// Whether the symbol name `name` (of an operation) holds the text of `symbol`. Names are
/// uniqued: two plain ones hold the same text only when they are the same attribute, so that
/// the text of a name passed over need not be read.
bool holdsSymbolText(StringAttr name, StringAttr symbol) {
  if (!name) return false;
  if (name == symbol) return true;
  if (detail::isPlainSymbolName(name) && detail::isPlainSymbolName(symbol)) return false;
  return name.getValue() == symbol.getValue();
}

/// Whether `body` holds at most `kMaxScannedSymbolTableOps` operations; if so `found` is the
/// first of them named `symbol` (the one the table's map would keep), or null.
bool scanSmallSymbolTable(Block &body, StringAttr symbol, Operation *&found) {
  found = nullptr;
  unsigned seen = 0;
  for (Operation &op : body) {
    if (++seen > kMaxScannedSymbolTableOps) return false;
    if (!found && holdsSymbolText(SymbolTable::getSymbolName(&op), symbol)) found = &op;
  }
  return true;
}
} // namespace

Operation *SymbolTableCollection::lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol) {
  if (symbolTableOp->getNumRegions() != 1 || !symbolTableOp->getRegion(0).hasOneBlock()) return nullptr;
  auto it = tables.find(symbolTableOp);
  if (it != tables.end()) return it->second->lookup(symbol);
  Operation *found;
  if (scanSmallSymbolTable(symbolTableOp->getRegion(0).front(), symbol, found)) return found;
  return getSymbolTable(symbolTableOp).lookup(symbol);
}

Operation *SymbolTableCollection::lookupSymbolIn(Operation *symbolTableOp, SymbolRefAttr symbol) {
  return resolveNested(symbolTableOp, symbol,
                       [this](Operation *table, StringAttr name) { return lookupSymbolIn(table, name); });
}

Operation *SymbolTableCollection::lookupNearestSymbolFrom(Operation *from, StringAttr symbol) {
  Operation *table = SymbolTable::getNearestSymbolTable(from);
  return table ? lookupSymbolIn(table, symbol) : nullptr;
}

Operation *SymbolTableCollection::lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol) {
  Operation *table = SymbolTable::getNearestSymbolTable(from);
  return table ? lookupSymbolIn(table, symbol) : nullptr;
}

//===----------------------------------------------------------------------===//
// Symbol interface defaults
//===----------------------------------------------------------------------===//

void detail::SymbolDefaults::setVisibility(Operation *op, SymbolTable::Visibility visibility) {
  StringRef text = visibility == SymbolTable::Visibility::Private ? "private"
                   : visibility == SymbolTable::Visibility::Nested ? "nested"
                                                                   : "";
  // Public is the default: it is spelled by the absence of the attribute.
  if (text.empty()) {
    if (op->getAttr(SymbolTable::getVisibilityAttrName())) op->removeAttr(SymbolTable::getVisibilityAttrName());
    return;
  }
  op->setAttr(SymbolTable::getVisibilityAttrName(), StringAttr::get(op->getContext(), text));
}

LogicalResult detail::SymbolDefaults::verify(Operation *op, Attribute name, Attribute visibility,
                                             bool isOptionalSymbol) {
  if (!(name ? isa<StringAttr>(name) : isOptionalSymbol))
    return op->emitOpError("requires string attribute 'sym_name'");
  if (visibility) {
    auto text = dyn_cast<StringAttr>(visibility);
    if (!text || (text.getValue() != "public" && text.getValue() != "private" && text.getValue() != "nested"))
      return op->emitOpError("requires 'sym_visibility' to be \"public\", \"private\" or \"nested\"");
  }
  return success();
}

//===----------------------------------------------------------------------===//
// The SymbolTable trait
//===----------------------------------------------------------------------===//

namespace {
/// A set of places in an array of names, found by the name at the place: open addressing with
/// linear probing over slots of 32 bits (a place plus one; zero is free), kept at most half full.
/// A table of a large module's names is made anew by every verification, and its memory is
/// mostly touched for the first time: slots a quarter the size of a pointer and a value take a
/// quarter of those first touches.
class NamePlaceTable {
public:
  /// Makes room for `numPlaces` places.
  void reserve(ArrayRef<StringAttr> names, size_t numPlaces) {
    if (numPlaces * 2 > slots.size()) rehash(names, std::max<size_t>(std::bit_ceil(numPlaces * 2), 32));
  }
  /// Starts loading the slot where `name` is looked for first.
  void prefetch(StringAttr name) const {
    if (!slots.empty()) __builtin_prefetch(&slots[slotOf(name)]);
  }
  /// Adds `place` (of its name in `names`) unless a place of the same name is present; the
  /// place kept for the name either way.
  size_t insert(ArrayRef<StringAttr> names, size_t place) {
    if ((count + 1) * 2 > slots.size()) rehash(names, std::max<size_t>(slots.size() * 2, 32));
    StringAttr name = names[place];
    size_t slot = slotOf(name);
    for (; slots[slot]; slot = (slot + 1) & (slots.size() - 1))
      if (names[slots[slot] - 1] == name) return slots[slot] - 1;
    slots[slot] = uint32_t(place + 1);
    ++count;
    return place;
  }
  /// The place kept for `name`, or none.
  std::optional<size_t> find(ArrayRef<StringAttr> names, StringAttr name) const {
    if (slots.empty()) return std::nullopt;
    for (size_t slot = slotOf(name); slots[slot]; slot = (slot + 1) & (slots.size() - 1))
      if (names[slots[slot] - 1] == name) return slots[slot] - 1;
    return std::nullopt;
  }

private:
  size_t slotOf(StringAttr name) const {
    // Fibonacci hashing: the high bits of the product mix every bit of the address.
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(name.getAsOpaquePointer())) * 0x9E3779B97F4A7C15ull) >>
                  shift);
  }
  void rehash(ArrayRef<StringAttr> names, size_t size) {
    std::vector<uint32_t> old = std::move(slots);
    slots.assign(size, 0);
    shift = 64 - unsigned(std::countr_zero(size));
    count = 0;
    for (uint32_t entry : old)
      if (entry) insert(names, entry - 1);
  }

  std::vector<uint32_t> slots;
  unsigned shift = 64;
  size_t count = 0;
};

/// The first operation of a block named by each name attribute, in one map. The names of a
/// small table are looked at one by one instead. Names are found by identity.
///
/// One thread fills the map: with slots of 32 bits, the names of 10^5 functions go in within a
/// few milliseconds, while maps filled side by side on the pool, each thread reading all names
/// and keeping those of its share, took longer, their threads taking the first faults of their
/// maps at once.
class SymbolsByName {
public:
  /// Fills the map with the names of `ops` (`names`, null for an operation without one, both
  /// kept by the caller while this is used); returns the place of the first operation whose
  /// name an earlier one has (the number of operations when there is none).
  size_t fill(ArrayRef<Operation *> ops, ArrayRef<StringAttr> names) {
    size_t count = ops.size();
    allOps = ops;
    allNames = names;
    usesMap = count > kMaxScannedNames;
    if (!usesMap) {
      for (size_t i = 1; i < count; ++i)
        if (names[i] && std::find(names.begin(), names.begin() + i, names[i]) != names.begin() + i) return i;
      return count;
    }
    // The map is made large enough once; its slots are mostly far apart in memory, so each
    // name's is loaded a few names ahead.
    constexpr size_t kPrefetchDistance = 8;
    map = NamePlaceTable();
    map.reserve(names, count);
    for (size_t i = 0; i < count; ++i) {
      if (i + kPrefetchDistance < count)
        if (StringAttr ahead = names[i + kPrefetchDistance]) map.prefetch(ahead);
      if (names[i] && map.insert(names, i) != i) return i;
    }
    return count;
  }

  /// The first operation named `name`, or null.
  Operation *find(StringAttr name) const {
    if (!usesMap) {
      const StringAttr *found = std::find(allNames.begin(), allNames.end(), name);
      return found == allNames.end() ? nullptr : allOps[size_t(found - allNames.begin())];
    }
    std::optional<size_t> place = map.find(allNames, name);
    return place ? allOps[*place] : nullptr;
  }

private:
  /// Up to this many operations, the names are compared one by one rather than put in a map.
  static constexpr size_t kMaxScannedNames = 8;

  ArrayRef<Operation *> allOps;
  ArrayRef<StringAttr> allNames;
  NamePlaceTable map;
  bool usesMap = false;
};

/// The symbols directly in a symbol table, as its uniqueness check finds them, and the
/// operations of its block, gathered in the same pass so that a large block is walked once.
struct SymbolTableScan {
  /// The operations of the block, and the symbol name of each (null where there is none).
  SmallVector<Operation *, 8> ops;
  SmallVector<StringAttr, 8> names;
  /// Whether every name is a plain string (without a type): then a plain name and the text it
  /// holds are one and the same, and a lookup by text is one by attribute.
  bool allNamesPlain = true;
  /// With threads only: how many operations have regions, and how many operations they hold
  /// (counted up to what makes a parallel attempt worth it).
  size_t withRegions = 0, nested = 0;
  /// The first operation named by each name attribute, once the names are known to be unique.
  SymbolsByName byName;
};

/// Below this many operations directly in a symbol table's block, their names are read on the
/// calling thread. Above, on the pool: in a large module each operation of the block lies in
/// memory of its own, far from the others, and reading them is mostly waiting for memory.
constexpr size_t kMinOpsForParallelScan = 1024;

/// Fills `scan` with the operations of `body`, their names, whether the names are plain, and,
/// when `countWork`, the counts of operations with regions and of those they hold. What the
/// verifier `seen` of the block (its operations, and the names it read) is taken as it is.
/// This only reads the IR, so that `withThreads` the names may be read side by side.
void scanSymbolTableBlock(Block &body, const detail::SymbolTableSeenByVerifier *seen, bool withThreads, bool countWork,
                          SymbolTableScan &scan) {
  size_t numOps = body.getOperations().size();
  if (seen && seen->hasOps && seen->ops.size() == numOps) {
    scan.ops.assign(seen->ops.begin(), seen->ops.end());
    // The verifier read the names as it verified the operations: nothing is left to read.
    if (seen->names.size() == numOps && !countWork) {
      scan.names.assign(seen->names.begin(), seen->names.end());
      scan.allNamesPlain = seen->allNamesPlain;
      return;
    }
  } else {
    body.listOperations(scan.ops);
  }
  size_t count = scan.ops.size();
  scan.names.assign(count, StringAttr());
  wrax::ThreadPool &pool = wrax::ThreadPool::getShared();
  bool parallel = withThreads && count >= kMinOpsForParallelScan && pool.getNumWorkers();
  size_t numRuns = parallel ? std::min(count / (kMinOpsForParallelScan / 4), pool.getNumRuns(count)) : 1;
  struct RunCounts {
    size_t withRegions = 0, nested = 0;
    bool allNamesPlain = true;
  };
  SmallVector<RunCounts, 1> runs(numRuns, RunCounts());
  auto scanRun = [&](size_t run, size_t begin, size_t end) {
    RunCounts &counts = runs[run];
    for (size_t i = begin; i < end; ++i) {
      Operation *op = scan.ops[i];
      StringAttr name = zuvo::SymbolTable::getSymbolName(op);
      scan.names[i] = name;
      counts.allNamesPlain = counts.allNamesPlain && detail::isPlainSymbolName(name);
      if (countWork && op->getNumRegions()) {
        ++counts.withRegions;
        QuietParallelAttempt::countNested(*op, counts.nested);
      }
    }
  };
  if (parallel) pool.parallelForRuns(count, numRuns, scanRun);
  else scanRun(0, 0, count);
  for (const RunCounts &counts : runs) {
    scan.withRegions += counts.withRegions;
    scan.nested += counts.nested;
    scan.allNamesPlain = scan.allNamesPlain && counts.allNamesPlain;
  }
}

/// The table of one symbol table for the checks that run side by side, only read by them. A
/// plain name is found in the uniqueness check's map; any other in a table made by the first
/// that looks one up (each check would otherwise make the whole table of a large module again).
class SharedSymbolTable {
public:
  SharedSymbolTable(Operation *op, const SymbolTableScan &scan) : op(op), scan(scan) {}
  Operation *getOp() const { return op; }
  Operation *lookup(StringAttr symbol) {
    if (scan.allNamesPlain && isa<NoneType>(symbol.getType())) return scan.byName.find(symbol);
    std::call_once(made, [this] { table.emplace(op); });
    return table->lookup(symbol);
  }

private:
  Operation *op;
  const SymbolTableScan &scan;
  std::once_flag made;
  std::optional<SymbolTable> table;
};

/// A table cache that answers for one symbol table from a shared table.
class SymbolUseTables final : public SymbolTableCollection {
public:
  explicit SymbolUseTables(SharedSymbolTable *shared) : shared(shared) {}
  using SymbolTableCollection::lookupSymbolIn;
  Operation *lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol) override {
    if (shared && symbolTableOp == shared->getOp()) return shared->lookup(symbol);
    return SymbolTableCollection::lookupSymbolIn(symbolTableOp, symbol);
  }

private:
  SharedSymbolTable *shared;
};

/// Checks the symbol uses of operations and of what they hold, down to nested symbol tables,
/// which check their own, with one table cache. A class's own `verifySymbolUses` is found
/// through its hook table; an external model of the user interface through the interface.
class SymbolUseVerifier {
public:
  /// Looks symbols up in `shared` when they are looked up in its table.
  explicit SymbolUseVerifier(SharedSymbolTable *shared = nullptr) : symbolTables(shared) {}

  LogicalResult verify(Operation *root) {
    WalkResult result = root->walk<WalkOrder::PreOrder>([&](Operation *nested) -> WalkResult {
      const SymbolUseRoles::Role &role = roles.of(nested);
      if (failed(SymbolUseRoles::verifyUses(nested, role, symbolTables))) return WalkResult::interrupt();
      return role.table ? WalkResult::skip() : WalkResult::advance();
    });
    return failure(result.wasInterrupted());
  }

  /// Checks `op` alone, not what it holds.
  LogicalResult verifyOne(Operation *op) { return SymbolUseRoles::verifyUses(op, roles.of(op), symbolTables); }

private:
  SymbolUseRoles roles;
  SymbolUseTables symbolTables;
};

/// Checks the symbol uses of the operations of `body` (as `scan` found them) on the shared
/// pool, in contiguous runs of them, each with its own table cache, when the context runs with
/// threads and there is enough to check. Fails, having reported nothing, when it did not run or
/// anything was diagnosed: the caller then checks in order, which reports exactly what it
/// always does. The checks only read the IR, so they may run side by side; they share the
/// table of `body`'s own symbol table.
LogicalResult verifySymbolUsesInParallel(Block &body, const SymbolTableScan &scan) {
  if (body.empty() || !body.front().getContext()->isMultithreadingEnabled()) return failure();
  if (!QuietParallelAttempt::isWorthIt(scan.withRegions, scan.nested)) return failure();
  QuietParallelAttempt attempt(body.front().getContext());
  SharedSymbolTable table(body.getParentOp(), scan);
  const SmallVectorImpl<Operation *> &ops = scan.ops;
  attempt.parallelFor(ops.size(), [&](size_t begin, size_t end) -> LogicalResult {
    SymbolUseVerifier verifier(&table);
    for (size_t i = begin; i < end; ++i)
      if (failed(verifier.verify(ops[i]))) return failure();
    return success();
  });
  return success(attempt.succeeded());
}
/// Below this many operations that use symbols, their uses are checked on the calling thread.
constexpr size_t kMinSymbolUsersForParallelCheck = 256;

/// Checks the symbol uses of `users`, the operations in `body`'s symbol table that use symbols
/// (as a walk in pre-order meets them, down to nested symbol tables), which `scan` found. With
/// threads and enough of them, on the shared pool first, quietly, as verifySymbolUsesInParallel
/// does; in order when that did not run or diagnosed anything.
LogicalResult verifySeenSymbolUses(Block &body, const SymbolTableScan &scan, ArrayRef<Operation *> users) {
  // The table's own lookups go to the map of its uniqueness check, in order as on the pool.
  SharedSymbolTable table(body.getParentOp(), scan);
  if (users.size() >= kMinSymbolUsersForParallelCheck && body.front().getContext()->isMultithreadingEnabled() &&
      wrax::ThreadPool::getShared().getNumWorkers()) {
    QuietParallelAttempt attempt(body.front().getContext());
    attempt.parallelFor(users.size(), [&](size_t begin, size_t end) -> LogicalResult {
      SymbolUseVerifier verifier(&table);
      for (size_t i = begin; i < end; ++i)
        if (failed(verifier.verifyOne(users[i]))) return failure();
      return success();
    });
    if (attempt.succeeded()) return success();
  }
  SymbolUseVerifier verifier(&table);
  for (Operation *user : users)
    if (failed(verifier.verifyOne(user))) return failure();
  return success();
}
} // namespace

LogicalResult OpTrait::impl::verifySymbolTable(Operation *op) {
  if (op->getNumRegions() != 1) return op->emitOpError("requires one region to be a symbol table");
  Region &region = op->getRegion(0);
  if (!region.hasOneBlock()) return op->emitOpError("requires its symbol-table region to hold exactly one block");

  // Symbol names are unique among the operations directly in the block (names are uniqued:
  // they are told apart by identity). With threads, the pass that reads the names also counts
  // what the parallel check of the symbol uses needs.
  Block &body = region.front();
  SymbolTableScan scan;
  // Within the verifier, the operations of the block and those that use symbols are known from
  // its walk.
  const detail::SymbolTableSeenByVerifier *seen = detail::getSymbolTableSeenByVerifier(op);
  bool withThreads = op->getContext()->isMultithreadingEnabled();
  scanSymbolTableBlock(body, seen, withThreads, withThreads && !seen, scan);
  size_t repeated = scan.byName.fill(ArrayRef<Operation *>(scan.ops.data(), scan.ops.size()),
                                     ArrayRef<StringAttr>(scan.names.data(), scan.names.size()));
  if (repeated != scan.ops.size()) {
    Operation *nested = scan.ops[repeated];
    StringAttr name = scan.names[repeated];
    InFlightDiagnostic diag = nested->emitOpError();
    diag << "redefinition of symbol named '" << name.getValue() << "'";
    diag.attachNote(scan.byName.find(name)->getLoc()) << "the first definition is here";
    return diag;
  }

  // Symbol uses inside; nested symbol tables check their own. A table the verifier found no
  // user in (a kernel module, mostly) has nothing left to check.
  if (seen) {
    if (seen->users.empty()) return success();
    return verifySeenSymbolUses(body, scan, ArrayRef<Operation *>(seen->users.data(), seen->users.size()));
  }
  if (succeeded(verifySymbolUsesInParallel(body, scan))) return success();
  SharedSymbolTable table(op, scan);
  SymbolUseVerifier verifier(&table);
  for (Operation &nested : body)
    if (failed(verifier.verify(&nested))) return failure();
  return success();
}

} // namespace zuvo
