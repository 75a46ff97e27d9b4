#ifndef GPU_COLLECTIVES_COLLECTIVECHECKS_H
#define GPU_COLLECTIVES_COLLECTIVECHECKS_H

// What the collective and synchronisation operations share: the rule that ties a reduction kind
// to the element types it accepts, the reduction-kind directive of their syntax, the result
// types that follow from the first operand, and the constraint checkers of their verification (the type checkers report
// "'op' op <kind> #<index> must be <text>, but got <type>", the attribute checkers
// "attribute '<name>' failed to satisfy constraint: <text>" behind what `emitError` began).

#include "gpu/GPUAttributes.h"

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Types.h"
#include "zuvo/IR/ValueRange.h"

#include <cstdint>

namespace zuvo {
class AsmParser;
class Operation;
class OpAsmPrinter;
} // namespace zuvo

namespace zuvo::gpu {

/// A non-zero value with exactly one bit set.
constexpr bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

//===----------------------------------------------------------------------===//
// Reduction kinds
//===----------------------------------------------------------------------===//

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

/// Accepts a null attribute or any reduction-kind attribute.
LogicalResult attrConstraintAllReduceOperation(Attribute attr, StringRef attrName,
                                               function_ref<InFlightDiagnostic()> emitError);
LogicalResult attrConstraintAllReduceOperation(Operation *op, Attribute attr, StringRef attrName);

//===----------------------------------------------------------------------===//
// Result types
//===----------------------------------------------------------------------===//

/// One result of the first operand's type; fails without operands or with a null first operand.
LogicalResult inferTypeOfFirstOperand(ValueRange operands, SmallVectorImpl<Type> &inferredReturnTypes);
/// The first operand's type and the 1-bit validity flag of the lane exchanges (two entries in
/// any case); fails as `inferTypeOfFirstOperand`.
LogicalResult inferValueAndValidFlag(ZUVOContext *context, ValueRange operands,
                                     SmallVectorImpl<Type> &inferredReturnTypes);

//===----------------------------------------------------------------------===//
// Value types
//===----------------------------------------------------------------------===//

/// The 1-bit signless integer.
LogicalResult typeConstraintI1(Operation *op, Type type, StringRef valueKind, unsigned index);
/// A signless integer or floating-point type, or a fixed-length rank-1 vector of them.
LogicalResult typeConstraintIntegerOrFloatOrVector1D(Operation *op, Type type, StringRef valueKind, unsigned index);

//===----------------------------------------------------------------------===//
// Barriers
//===----------------------------------------------------------------------===//

/// The named-barrier type.
LogicalResult typeConstraintNamedBarrier(Operation *op, Type type, StringRef valueKind, unsigned index);
/// An array of (non-null) address-space attributes.
LogicalResult attrConstraintAddressSpaceArray(Attribute attr, StringRef attrName,
                                              function_ref<InFlightDiagnostic()> emitError);
LogicalResult attrConstraintAddressSpaceArray(Operation *op, Attribute attr, StringRef attrName);
/// A barrier-scope attribute.
LogicalResult attrConstraintBarrierScope(Attribute attr, StringRef attrName,
                                         function_ref<InFlightDiagnostic()> emitError);
LogicalResult attrConstraintBarrierScope(Operation *op, Attribute attr, StringRef attrName);

} // namespace zuvo::gpu

#endif // GPU_COLLECTIVES_COLLECTIVECHECKS_H
