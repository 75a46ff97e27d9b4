#ifndef ZUVO_TRANSFORMS_FOLDUTILS_H
#define ZUVO_TRANSFORMS_FOLDUTILS_H

// Folding with constant materialization.
//
// The folder keeps one constant per (dialect, value, type) in each folding scope: the nearest
// enclosing region whose parent operation is isolated from above (or has no parent, or is the
// scope the caller set). Its constants sit at the start of that region's entry block, which
// dominates everything in the region, so one constant serves every user inside.

#include "zuvo/IR/PatternMatch.h"

#include "wrax/ADT/FlatHashMap.h"

#include <array>
#include <bit>
#include <utility>

namespace zuvo {

class OperationFolder {
public:
  /// A folder whose changes are announced to `listener` (a rewrite listener hears erasures,
  /// replacements and in-place updates too).
  explicit OperationFolder(ZUVOContext *context, OpBuilder::Listener *listener = nullptr);

  /// Announces the changes to `listener` from now on.
  void setListener(OpBuilder::Listener *listener) { rewriter.setListener(listener); }

  /// Limits the folding scopes to `scope` and what is nested in it: constants are never hoisted
  /// above it. Null (the default) means no limit.
  void setScope(Region *scope) { this->scope = scope; }

  /// Folds `op`. When the fold gave replacements, attributes are materialized as (deduplicated)
  /// constants through the dialect's `materializeConstant`, the uses of `op` are replaced and
  /// `op` is erased. When the fold updated `op` in place, `*inPlaceUpdate` is set and the
  /// change announced. Fails, changing nothing, when the operation does not fold, when a
  /// constant cannot be materialized, or for a constant the folder owns already (which is
  /// hoisted back to the front of its block if something was inserted before it).
  LogicalResult tryToFold(Operation *op, bool *inPlaceUpdate = nullptr);

  /// Records `op`, a constant-like operation (of value `value`, or what it folds to), as the
  /// constant of its scope. If the scope has an equal constant already, `op`'s uses are replaced
  /// by it, `op` is erased and the answer is false. Otherwise `op` is moved to the front of the
  /// scope's entry block (unless it already sits among the folder's constants there) and the
  /// answer is true.
  bool insertKnownConstant(Operation *op, Attribute value = Attribute());

  /// The constant of `value` and `type` for the scope of `block`, made by `dialect` when there
  /// is none yet; null when the dialect cannot materialize it.
  Value getOrCreateConstant(Block *block, Dialect *dialect, Attribute value, Type type);

  /// Forgets `op` if it is one of the folder's constants. Call before erasing, changing or
  /// moving an operation behind the folder's back.
  void notifyRemoval(Operation *op);

  /// Forgets `op` if it is one of the folder's constants and no longer sits in the entry block
  /// of its scope (someone moved it away).
  void notifyMoved(Operation *op);

  /// True when `op` is one of the folder's constants.
  bool isFolderOwnedConstant(Operation *op) const { return !owned.empty() && owned.contains(op); }

  /// Forgets every constant (the operations stay).
  void clear();

  class Tables;
  /// Exchanges the folder's tables with `other`, which the folder then uses: a folder made for a
  /// while takes tables that kept the room they grew to in earlier folders, and gives them back
  /// when it is done, so that it allocates none of its own. Both are forgotten first.
  void swapTables(Tables &other);

private:
  struct ConstantKey {
    Dialect *dialect;
    const void *value;
    const void *type;
    friend bool operator==(const ConstantKey &, const ConstantKey &) = default;
  };
  /// A constant's key within its scope.
  struct ScopedKey {
    Region *scope = nullptr;
    ConstantKey key{};
    friend bool operator==(const ScopedKey &, const ScopedKey &) = default;
  };
  struct ScopedKeyHash {
    uint64_t operator()(const ScopedKey &key) const {
      return wrax::mixPointerWords({key.scope, key.key.dialect, key.key.value, key.key.type});
    }
  };
  struct OperationHash {
    uint64_t operator()(Operation *op) const { return wrax::mixPointerWords({op}); }
  };
  /// What the folder knows of one of its constants: its scope and the keys it is recorded
  /// under (a constant made for one dialect by another is found under both).
  struct OwnedConstant {
    Region *scope = nullptr;
    SmallVector<ConstantKey, 2> keys;
  };

  /// The folding scope of operations in `block`; null for a block in no region.
  Region *getInsertionRegion(Block *block) const;
  /// The constant for `key` in `constants`, materialized at the rewriter's insertion point
  /// when missing; `created` collects what was made.
  Operation *getOrCreateConstant(Region *scope, Dialect *dialect, Attribute value, Type type, Location loc,
                                 SmallVectorImpl<Operation *> &created);
  /// The constant recorded for `key` in `scope`, or null.
  Operation *findConstant(Region *scope, const ConstantKey &key) const {
    Operation *const *found = constants.find(ScopedKey{scope, key});
    return found ? *found : nullptr;
  }
  /// Materializes the fold results of `op` as values; fails (undoing what it made) when a
  /// constant cannot be made.
  LogicalResult materializeFoldResults(Operation *op, ArrayRef<OpFoldResult> foldResults,
                                       SmallVectorImpl<Value> &values);
  /// Moves `op` to the front of its block unless it is there already or follows another of the
  /// folder's constants.
  void hoistToFront(Operation *op);
  /// Folds `op` with the values of its operands that constants define (as `Operation::fold`).
  LogicalResult foldWithConstantOperands(Operation *op, SmallVectorImpl<OpFoldResult> &results);
  /// Whether `op` is constant-like, remembered per name (direct-mapped; a name that meets
  /// another in its slot is asked again).
  bool isConstantLike(Operation *op);

public:
  /// The tables a folder keeps its constants in, held apart from any folder.
  class Tables {
  public:
    /// Forgets every entry; the room stays unless it is far larger than the last use needed.
    void clear() {
      constants.clear();
      owned.clear();
    }

  private:
    friend class OperationFolder;
    wrax::FlatHashMap<ScopedKey, Operation *, ScopedKeyHash> constants;
    wrax::FlatHashMap<Operation *, OwnedConstant, OperationHash> owned;
  };

private:
  IRRewriter rewriter;
  Region *scope = nullptr;
  /// Every scope's constants, by scope and key; each of them is also in `owned`.
  wrax::FlatHashMap<ScopedKey, Operation *, ScopedKeyHash> constants;
  wrax::FlatHashMap<Operation *, OwnedConstant, OperationHash> owned;
  static constexpr size_t kNameSlots = 16;
  static_assert(std::has_single_bit(kNameSlots), "the slot is taken from the hash's top bits");
  std::array<std::pair<const void *, bool>, kNameSlots> constantLikeNames{};
};

} // namespace zuvo

#endif // ZUVO_TRANSFORMS_FOLDUTILS_H
