#ifndef ZUVO_IR_TOPLEVELVERIFICATION_H
#define ZUVO_IR_TOPLEVELVERIFICATION_H

// Verifying a module a window of its top-level operations at a time, for callers that hold only
// a window of a large module's IR at once: each window is verified, used and released, and the
// module itself is verified at the end over what is left of it. Together the checks fail exactly
// when verifying the whole module at once fails.

#include "zuvo/Support/WRAX.h"

namespace zuvo {

class Operation;

/// Whether `op`, an operation directly in a module's block, can be verified apart from the rest
/// of the module: it has no operands, results or successors, and either no regions or is
/// isolated from above, so that nothing in it depends on anything outside it but symbols.
bool isVerifiableApart(Operation *op);

/// Verifies `ops` (each verifiable apart, all directly in one module's block) as verifying their
/// module verifies them: each whole, on the shared pool when the context has threads and there
/// is enough work. Reports what it finds, in the order verifying them one by one reports it.
LogicalResult verifyTopLevelOperations(ArrayRef<Operation *> ops);

/// Verifies `module` itself once all of its top-level operations passed
/// verifyTopLevelOperations: its own invariants and those of its region (unique symbol names,
/// symbol uses), without verifying the operations inside again.
LogicalResult verifyModuleAfterTopLevelOperations(Operation *module);

/// Whether the contents of the regions of `op` (verifiable apart, and verified) may be released
/// without changing what verifyModuleAfterTopLevelOperations finds: `op` has regions, is
/// isolated from above, is not a symbol table itself (whose nested symbols could be looked up),
/// and nothing inside it uses symbols. What it keeps, its attributes and properties (a symbol
/// name, a function type), is all that a lookup of it from elsewhere reads.
bool canReleaseRegions(Operation *op);

/// Erases every block of every region of each of `ops` (each verifiable apart), on the shared
/// pool when the context has threads and there are enough of them. With `onlyReleasable`, only
/// of those that canReleaseRegions allows; without, each must be one it allows, or one whose
/// module is not verified at the end.
void releaseRegions(ArrayRef<Operation *> ops, bool onlyReleasable = false);

} // namespace zuvo

#endif // ZUVO_IR_TOPLEVELVERIFICATION_H
