#ifndef GPU_GPUCONSTRAINTS_H
#define GPU_GPUCONSTRAINTS_H

// The constraint checkers that the verification of operations of several gpu families shares.
// Each accepts, or reports one diagnostic of a fixed shape and fails:
//   type:      'op' op <kind> #<index> must be <text>, but got <type>
//   attribute: attribute '<name>' failed to satisfy constraint: <text>   (null passes)
//   region:    'op' op region #<index> ('<name>') failed to verify constraint: <text>

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Types.h"

namespace zuvo {
class Operation;
class Region;
} // namespace zuvo

namespace zuvo::gpu {

/// A type checker: `valueKind` is "operand" or "result", `index` the value's running index.
using TypeConstraintFn = LogicalResult (*)(Operation *op, Type type, StringRef valueKind, unsigned index);

LogicalResult typeConstraintIntegerOrFloat(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintVariadicAsyncToken(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintVariadicIndex(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintNonTokenMemRef(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintAsyncToken(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintIndex(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintI32(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintVariadicNonToken(Operation *op, Type type, StringRef valueKind, unsigned index);
LogicalResult typeConstraintNonToken(Operation *op, Type type, StringRef valueKind, unsigned index);

/// Attribute checkers, with the diagnostic started by `emitError`, and their operation forms,
/// whose diagnostics start with the operation prefix.
LogicalResult attrConstraintUnit(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError);
LogicalResult attrConstraintUnit(Operation *op, Attribute attr, StringRef name);
LogicalResult attrConstraintString(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError);
LogicalResult attrConstraintString(Operation *op, Attribute attr, StringRef name);
LogicalResult attrConstraintIndex(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError);
LogicalResult attrConstraintIndex(Operation *op, Attribute attr, StringRef name);

/// A region of exactly one block; `name` may be empty.
LogicalResult regionConstraintOneBlock(Operation *op, Region &region, StringRef name, unsigned index);

} // namespace zuvo::gpu

#endif // GPU_GPUCONSTRAINTS_H
