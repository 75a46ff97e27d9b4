#ifndef ZUVO_IR_EARLYSYMBOLUSECHECKS_H
#define ZUVO_IR_EARLYSYMBOLUSECHECKS_H

// The symbol uses found in a symbol table's block while the verifier verifies its operations
// side by side, checked as soon as the operation holding them is verified, while it is still at
// hand, instead of in a pass of their own afterwards, which would load every user again. The
// symbols of the table are found among the operations of the block verified so far (each
// publishes its name once verified, so nothing unverified is looked at). A check that passes
// needs no other; one that fails, or looked up what is not published yet, or looked elsewhere
// than in verified operations, tells nothing and is left to the table's own check, which
// reports what it finds, in order. Nothing is reported here.

#include "PublishedSymbolNames.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/SymbolUseRoles.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace zuvo {

class Block;

class EarlySymbolUseChecks {
public:
  /// Checks for the uses in `block`, the one block of a symbol table.
  EarlySymbolUseChecks(Block &block, size_t numOps) : block(block), numOps(numOps) {}

  /// What one thread checks, while it lives on that thread.
  class Run {
  public:
    explicit Run(EarlySymbolUseChecks &checks);
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    /// `op`, directly in the block and now verified, is named `name` (null for none).
    void published(Operation *op, StringAttr name);
    /// Whether the symbol uses of `user` (whose role is `role`), in `op` (directly in the
    /// block and verified), are known to pass. False when they fail or that cannot be told yet.
    bool passes(Operation *op, Operation *user, const SymbolUseRoles::Role &role);

  private:
    /// Lookups in verified operations only: the table's own names among those published, and
    /// the nested tables of verified operations of the block.
    class VerifiedTables final : public SymbolTableCollection {
    public:
      explicit VerifiedTables(EarlySymbolUseChecks &checks) : checks(checks) {}
      using SymbolTableCollection::lookupSymbolIn;
      Operation *lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol) override;
      /// Starts a check of uses in `op`.
      void start(Operation *op);
      /// Whether a lookup of the check could not be answered.
      bool missed() const { return anyMissed; }

    private:
      EarlySymbolUseChecks &checks;
      /// The operation of the block the check's user is in, and those the check found.
      Operation *current = nullptr;
      SmallVector<Operation *, 4> found;
      bool anyMissed = false;
    };

    /// The names this run published before the table was made.
    void flush();

    EarlySymbolUseChecks &checks;
    VerifiedTables tables;
    SmallVector<std::pair<StringAttr, Operation *>, 0> unpublished;
    bool checking = false, diagnosed = false;
    ScopedThreadDiagnosticHandler quiet;
  };

private:
  /// The table, made by the first run that has a use to check: a block without any makes none.
  PublishedSymbolNames *getOrMakeNames();

  Block &block;
  size_t numOps;
  std::once_flag namesMade;
  std::optional<PublishedSymbolNames> namesStorage;
  std::atomic<PublishedSymbolNames *> names{nullptr};
};

} // namespace zuvo

#endif // ZUVO_IR_EARLYSYMBOLUSECHECKS_H
