#ifndef ZUVO_IR_VERIFIER_H
#define ZUVO_IR_VERIFIER_H

#include "zuvo/Support/WRAX.h"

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
/// While the verifier runs the region checks of the symbol table `table`, on this thread, after
/// verifying everything in it: the operations in `table` that use symbols, which its walk met,
/// in the order a walk in pre-order meets them, down to the nested symbol tables (included,
/// but not what they hold). The check of the symbol uses then needs no walk of its own. Null
/// at any other time.
const SmallVectorImpl<Operation *> *getSymbolUsersSeenByVerifier(Operation *table);
} // namespace detail

} // namespace zuvo

#endif // ZUVO_IR_VERIFIER_H
