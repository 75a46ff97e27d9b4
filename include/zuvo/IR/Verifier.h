#ifndef ZUVO_IR_VERIFIER_H
#define ZUVO_IR_VERIFIER_H

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/Support/WRAX.h"

#include "wrax/ADT/SmallVector.h"

namespace zuvo {

class Operation;

/// Checks `op` (and, when `verifyRecursively`, everything nested in it) and reports the first
/// problem of each failing operation through the context's diagnostics. Per operation: it must
/// be registered (or unregistered operations allowed); its class's invariants (the traits in
/// declaration order, then `verify`); the discardable attributes that name a loaded dialect
/// (`Dialect::verifyOperationAttribute`); its blocks (terminators, successors in the same
/// region, operands that dominate their uses, except in graph regions, which `HasOnlyGraphRegion`
/// or `RegionKindInterface` declare); the nested operations; then, when they all passed, the
/// region checks (`verifyRegions`). A failing operation stops at its first problem and the
/// verification goes on with its siblings, so that every failing operation is reported. Symbol
/// uses are checked by the symbol tables around them. When the context runs with threads, the
/// operations isolated from above of a block (the functions of a module) may be verified in
/// parallel on the shared thread pool; what is reported, and in which order, is the same.
LogicalResult verify(Operation *op, bool verifyRecursively = true);

namespace detail {
/// What the verifier saw of a symbol table on its walk through everything in it.
struct SymbolTableSeenByVerifier {
  /// The operations in the table that use symbols, in the order a walk in pre-order meets them,
  /// down to the nested symbol tables (included, but not what they hold).
  SmallVector<Operation *, 0> users;
  /// The operations of the table's block, in order, when it has one region of one block.
  SmallVector<Operation *, 0> ops;
  bool hasOps = false;
  /// The symbol name of each of `ops` (null where there is none), when the verifier read them
  /// while it verified the operations (else fewer), and whether all of them are plain strings
  /// (untyped).
  SmallVector<StringAttr, 0> names;
  bool allNamesPlain = true;
};
/// Whether a symbol name read from an operation (null for none) counts as plain for
/// `allNamesPlain`: absent, or a string without a type.
inline bool isPlainSymbolName(StringAttr name) { return !name || isa<NoneType>(name.getType()); }
/// While the verifier runs the region checks of the symbol table `table`, on this thread, after
/// verifying everything in it: what it saw of `table`, so that the checks of its symbols need
/// no walk of their own. Null at any other time.
const SymbolTableSeenByVerifier *getSymbolTableSeenByVerifier(Operation *table);
/// While the verifier runs the region checks of `op`, isolated from above, on this thread:
/// whether its walk found every operand in `op` (outside the isolated operations nested in it,
/// which check their own) defined inside `op`. False at any other time.
bool isKnownIsolatedByVerifier(Operation *op);
} // namespace detail

} // namespace zuvo

#endif // ZUVO_IR_VERIFIER_H
