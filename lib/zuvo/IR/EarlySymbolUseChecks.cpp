#include "EarlySymbolUseChecks.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"

#include <algorithm>

namespace zuvo {

PublishedSymbolNames *EarlySymbolUseChecks::getOrMakeNames() {
  if (PublishedSymbolNames *made = names.load(std::memory_order_acquire)) return made;
  std::call_once(namesMade, [this] {
    namesStorage.emplace(numOps);
    if (namesStorage->isReady()) names.store(&*namesStorage, std::memory_order_release);
  });
  return names.load(std::memory_order_acquire);
}

EarlySymbolUseChecks::Run::Run(EarlySymbolUseChecks &checks)
    : checks(checks), tables(checks),
      // Diagnostics of a check are dropped; any other goes on to the handlers before this one.
      quiet(checks.block.getParentOp()->getContext(), [this](Diagnostic &) -> LogicalResult {
        if (!checking) return failure();
        diagnosed = true;
        return success();
      }) {}

void EarlySymbolUseChecks::Run::published(Operation *op, StringAttr name) {
  // A typed name is found by its text, not by identity: the table's check then looks up every
  // use again.
  if (!name || !isPlainSymbolName(name)) return;
  if (PublishedSymbolNames *names = checks.names.load(std::memory_order_acquire)) {
    if (!unpublished.empty()) flush();
    names->publish(name, op);
    return;
  }
  unpublished.push_back({name, op});
}

void EarlySymbolUseChecks::Run::flush() {
  PublishedSymbolNames *names = checks.names.load(std::memory_order_acquire);
  if (!names) return;
  for (auto [name, op] : unpublished) names->publish(name, op);
  unpublished.clear();
}

bool EarlySymbolUseChecks::Run::passes(Operation *op, Operation *user, const SymbolUseRoles::Role &role) {
  if (!checks.getOrMakeNames()) return false;
  if (!unpublished.empty()) flush();
  tables.start(op);
  checking = true;
  diagnosed = false;
  bool passed = succeeded(SymbolUseRoles::verifyUses(user, role, tables));
  checking = false;
  return passed && !diagnosed && !tables.missed();
}

void EarlySymbolUseChecks::Run::VerifiedTables::start(Operation *op) {
  current = op;
  found.clear();
  anyMissed = false;
}

Operation *EarlySymbolUseChecks::Run::VerifiedTables::lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol) {
  Block &block = checks.block;
  if (symbolTableOp == block.getParentOp()) {
    Operation *symbolOp = isPlainSymbolName(symbol) ? checks.names.load(std::memory_order_acquire)->find(symbol) : nullptr;
    if (!symbolOp) {
      anyMissed = true;
      return nullptr;
    }
    found.push_back(symbolOp);
    return symbolOp;
  }
  // Another table is read only inside the operation being checked or one found above: both
  // were verified, and nothing changes them any more.
  Operation *holder = block.getParent()->findAncestorOpInRegion(*symbolTableOp);
  if (!holder || (holder != current && std::find(found.begin(), found.end(), holder) == found.end())) {
    anyMissed = true;
    return nullptr;
  }
  return SymbolTableCollection::lookupSymbolIn(symbolTableOp, symbol);
}

} // namespace zuvo
