#ifndef ZUVO_DIALECT_MEMREF_IR_MEMREFOPS_H
#define ZUVO_DIALECT_MEMREF_IR_MEMREFOPS_H

// The memref dialect: `memref.alloc`, `memref.dealloc`, `memref.dim`, `memref.cast`,
// `memref.load` and `memref.store`, and the folding of casts into the operations that use them.

#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"

#include <optional>

#include "zuvo/Dialect/MemRef/IR/MemRefOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace memref {

class MemRefDialect : public Dialect {
public:
  explicit MemRefDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "memref"; }
};

/// Adds the memref dialect to `registry`.
void registerMemRefDialect(DialectRegistry &registry);

/// Whether a `memref.cast` from `from` may produce `to`: both memrefs of one element type and
/// memory space; when both are ranked, of one rank with each size (and each stride and the
/// offset of differing strided layouts) equal or dynamic on one side; a ranked and an unranked
/// memref are compatible either way; two unranked ones are not.
bool areCastCompatible(Type from, Type to);

/// Whether a cast from `from` to `to` only erases static information: wherever `to` is static,
/// `from` is too (so using the source instead of the cast loses nothing).
bool isCastErasingInformation(Type from, Type to);

/// Replaces in place each operand of `op` defined by a `memref.cast` that only erases static
/// information with the cast's source, skipping operands equal to `inner` (when given). Succeeds
/// only if an operand changed.
LogicalResult foldMemRefCast(Operation *op, Value inner = nullptr);

} // namespace memref
} // namespace zuvo

#endif // ZUVO_DIALECT_MEMREF_IR_MEMREFOPS_H
