#ifndef GPU_COLLECTIVES_REDUCTIONKINDS_H
#define GPU_COLLECTIVES_REDUCTIONKINDS_H

// What the two reductions (`gpu.all_reduce`, `gpu.subgroup_reduce`) share: the rule that ties a
// reduction kind to the element types it accepts with its message, the reduction-kind directive
// of their syntax, the checker of kind attributes, and the place where their `uniform` fold
// applies.

#include "gpu/GPUAttributes.h"

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Types.h"

namespace zuvo {
class AsmParser;
class Operation;
class OpAsmPrinter;
} // namespace zuvo

namespace zuvo::gpu {


/// Whether `type` (a scalar: the element type of a vector) suits `kind`: the integer kinds need an
/// integer type, the floating-point kinds a floating-point type; "add", "mul" and values that are
/// no kind accept every type. Reports nothing.
LogicalResult verifyReduceOpAndType(AllReduceOperation kind, Type type);

/// Reports, without the operation prefix, that `kind` cannot reduce values of `type`.
LogicalResult emitReduceOpTypeError(Operation *op, AllReduceOperation kind, Type type);

/// Reads an optional reduction-kind keyword into `attr`; leaves `attr` alone when the next token
/// is no keyword, and fails with "invalid op kind" on a keyword that names no kind.
ParseResult parseAllReduceOperation(AsmParser &parser, AllReduceOperationAttr &attr);
/// Writes the bare keyword of the kind; nothing for a null attribute or a value that is no kind.
void printAllReduceOperation(OpAsmPrinter &printer, Operation *op, AllReduceOperationAttr attr);

/// Whether `op` sits directly in the entry block of a `gpu.launch` body, where every work item
/// of the launch reaches it.
bool isInLaunchBodyEntryBlock(Operation *op);

/// Accepts a null attribute or a reduction-kind attribute whose value is a kind (a value beyond
/// the last kind would print as an empty keyword).
LogicalResult attrConstraintAllReduceOperation(Attribute attr, StringRef attrName,
                                               function_ref<InFlightDiagnostic()> emitError);
LogicalResult attrConstraintAllReduceOperation(Operation *op, Attribute attr, StringRef attrName);

} // namespace zuvo::gpu

#endif // GPU_COLLECTIVES_REDUCTIONKINDS_H
