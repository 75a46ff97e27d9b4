"""Checkers of the warp-level matrix operations; the dialect core's shared checkers and the kind
of the elementwise attribute come from `gpu_constraints`.

The element rules are written once, in gpu/mma/MatrixElementTypes.h: a set of element kinds
(`MatrixElement`) and the tests of a scalar, a matrix fragment or a memref against a set.
"""

from opgen.dsl import *
from gpu_constraints import IndexAttr as Index, IntegerOrFloat, Unit, VariadicIndex
from gpu_constraints import MMAElementwiseOpKind as MMAElementwiseOpAttrKind

_E = "::zuvo::gpu::MatrixElement::"


def _elements(*names):
    return " | ".join(_E + name for name in names)


# Checkers that other code may call too: declared in the family's generated header. A checker of
# one class of types names it, so that the written type is read as that class; the plain matrix
# checker names none, since the types it tests (the results of loads and multiply-accumulates,
# the fragments of element accesses) are read as any type and left to verification.
MMAMatrix = TypeConstraint("typeConstraintMMAMatrix", "MMAMatrix type",
                           "::wrax::isa<::zuvo::gpu::MMAMatrixType>(type)", shared=True)
MatrixElementMemRef = TypeConstraint(
    "typeConstraintMatrixElementMemRef",
    "memref of 8-bit signless integer or 32-bit signless integer or 16-bit float or 32-bit float or "
    "64-bit float or vector of 8-bit signless integer or 32-bit signless integer or 16-bit float or "
    "32-bit float or 64-bit float values of ranks 1 values",
    "::zuvo::gpu::isMatrixElementMemRef(type)", shared=True, type_class="::zuvo::MemRefType")
MMAMatrixOfInt8OrFloat = TypeConstraint(
    "typeConstraintMMAMatrixOfInt8OrFloat",
    "gpu.mma_matrix of 8-bit signed integer or 8-bit unsigned integer or 16-bit float or 32-bit float "
    "or 64-bit float values",
    "::zuvo::gpu::isMMAMatrixOf(type, %s)" % _elements("SI8", "UI8", "F16", "F32", "F64"), shared=True,
    type_class="::zuvo::gpu::MMAMatrixType")
MMAElementwiseOpKind = AttrConstraint(
    "attrConstraintMMAElementwiseOp", "elementwise operation to apply to mma matrix",
    "::wrax::isa<::zuvo::gpu::MMAElementwiseOpAttr>(attr) && "
    "::zuvo::gpu::stringifyMMAElementwiseOp(::wrax::cast<::zuvo::gpu::MMAElementwiseOpAttr>(attr).getValue())"
    ".size() != 0",
    shared=True)

# Checkers of one operand each.
StorableMMAMatrix = TypeConstraint(
    "typeConstraintStorableMMAMatrix",
    "gpu.mma_matrix of 8-bit signed integer or 8-bit unsigned integer or 32-bit signless integer or "
    "16-bit float or 32-bit float or 64-bit float values",
    "::zuvo::gpu::isMMAMatrixOf(type, %s)" % _elements("SI8", "UI8", "I32", "F16", "F32", "F64"),
    type_class="::zuvo::gpu::MMAMatrixType")
AccumulatorMMAMatrix = TypeConstraint(
    "typeConstraintAccumulatorMMAMatrix",
    "gpu.mma_matrix of 32-bit signless integer or 16-bit float or 32-bit float or 64-bit float values",
    "::zuvo::gpu::isMMAMatrixOf(type, %s)" % _elements("I32", "F16", "F32", "F64"))
VariadicMMAMatrix = TypeConstraint("typeConstraintVariadicMMAMatrix", "variadic of MMAMatrix type",
                                   "::wrax::isa<::zuvo::gpu::MMAMatrixType>(type)")
ConstantMatrixScalar = TypeConstraint(
    "typeConstraintConstantMatrixScalar",
    "8-bit signed integer or 8-bit unsigned integer or 32-bit signless integer or 16-bit float or "
    "32-bit float",
    "::zuvo::gpu::isMatrixElementOf(type, %s)" % _elements("SI8", "UI8", "I32", "F16", "F32"))

