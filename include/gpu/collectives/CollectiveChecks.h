#ifndef GPU_COLLECTIVES_COLLECTIVECHECKS_H
#define GPU_COLLECTIVES_COLLECTIVECHECKS_H

// What the collective and synchronisation operations share: the result types that follow from
// the first operand, and the constraint checkers of their verification (the type checkers report
// "'op' op <kind> #<index> must be <text>, but got <type>", the attribute checkers
// "attribute '<name>' failed to satisfy constraint: <text>" behind what `emitError` began).

#include "gpu/GPUAttributes.h"

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Types.h"
#include "zuvo/IR/ValueRange.h"

#include <cstdint>

namespace zuvo {
class Operation;
} // namespace zuvo

namespace zuvo::gpu {

/// A non-zero value with exactly one bit set.
constexpr bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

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
