"""The warp-level matrix operations of the gpu dialect: fragments of `MMAMatrixType` loaded from
and stored to memory, multiplied and accumulated, filled with one value, combined elementwise,
and read or written one element of the executing lane at a time."""

from opgen.dsl import *
from matrix_constraints import (AccumulatorMMAMatrix, ConstantMatrixScalar, Index, IntegerOrFloat,
                                MatrixElementMemRef, MMAElementwiseOpAttrKind, MMAElementwiseOpKind,
                                MMAMatrix, MMAMatrixOfInt8OrFloat, StorableMMAMatrix, Unit,
                                VariadicIndex, VariadicMMAMatrix)

family = Family(
    name="MatrixOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUConstraints.h", "gpu/GPUAttributes.h", "gpu/GPUTypes.h",
                     "gpu/mma/MatrixElementTypes.h"],
    source_includes=["gpu/mma/MatrixSyntax.h", "zuvo/IR/BuiltinTypes.h"],
    exported_constraints=[MMAMatrix, MatrixElementMemRef, MMAMatrixOfInt8OrFloat, MMAElementwiseOpKind],
)

NO_EFFECTS = [ConditionallySpeculatable, AlwaysSpeculatableImplTrait, MemoryEffectOpInterface]

MATRIX_ELEMENT_MATCH = ("value type matches element type of mma_matrix")


def _element_of(matrix):
    return "::wrax::cast<::zuvo::gpu::MMAMatrixType>(op.%s().getType()).getElementType()" % matrix


def _access_builders(result_type, *leading):
    """The builders of a load or store: the result type (`result_type` for the first form, none
    when it is None; a type range for the second), the leading operands and the indices, and the
    leading dimension as an attribute, then as an integer made into an index attribute."""
    forms = [[result_type] if result_type else [], ["::zuvo::TypeRange resultTypes"]]
    lead_kinds = ["::zuvo::IntegerAttr leadDimension", "const ::wrax::APInt &leadDimension"]
    return [Builder(*(form + list(leading) + ["::zuvo::ValueRange indices", lead, "::zuvo::UnitAttr transpose"]))
            for lead in lead_kinds for form in forms]


operations = [
    Op("SubgroupMmaComputeOp", "gpu.subgroup_mma_compute",
       summary="multiplies the fragments A and B of a warp and adds the accumulator C",
       description="""
           The result has the accumulator's type. The transpose flags are stored as given; the
           shapes are checked as written (A is MxK, B is KxN, C is MxN).""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, NOperands(3),
               OpInvariants, BytecodeOpInterface] + NO_EFFECTS + [InferTypeOpInterface],
       operands=[Operand("opA", MMAMatrixOfInt8OrFloat),
                 Operand("opB", MMAMatrixOfInt8OrFloat),
                 Operand("opC", AccumulatorMMAMatrix)],
       results=[Result("res", MMAMatrix)],
       attributes=[OptionalAttr("a_transpose", UnitAttr, Unit),
                   OptionalAttr("b_transpose", UnitAttr, Unit)],
       type_relations=[AllTypesMatch("opC", "res")],
       builders=[Builder("::zuvo::Type res", "::zuvo::Value opA", "::zuvo::Value opB", "::zuvo::Value opC",
                         "::zuvo::UnitAttr a_transpose", "::zuvo::UnitAttr b_transpose"),
                 Builder("::zuvo::Value opA", "::zuvo::Value opB", "::zuvo::Value opC",
                         "::zuvo::UnitAttr a_transpose", "::zuvo::UnitAttr b_transpose"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::Value opA", "::zuvo::Value opB",
                         "::zuvo::Value opC", "::zuvo::UnitAttr a_transpose", "::zuvo::UnitAttr b_transpose")],
       infer_result_types=True,
       verify=True,
       effects="none",
       syntax="$opA `,` $opB `,` $opC attr-dict `:` type($opA) `,` "
              "type($opB) `->` type($res)"),

    Op("SubgroupMmaConstantMatrixOp", "gpu.subgroup_mma_constant_matrix",
       summary="a fragment of a warp whose elements all hold one scalar value",
       description="""
           The scalar's type is the fragment's element type. f64 and signless i8 scalars are not
           accepted, although the matrix type admits f64 elements.""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, OneOperand,
               OpInvariants] + NO_EFFECTS,
       operands=[Operand("value", ConstantMatrixScalar)],
       results=[Result("res", MMAMatrix)],
       type_relations=[Predicate(MATRIX_ELEMENT_MATCH, "op.getValue().getType() == " + _element_of("getRes"))],
       builders=[Builder("::zuvo::Type res", "::zuvo::Value value"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::Value value")],
       effects="none",
       syntax="$value attr-dict `:` custom<MatrixOfScalar>(type($res), type($value))"),

    Op("SubgroupMmaElementwiseOp", "gpu.subgroup_mma_elementwise",
       summary="applies one elementwise operation to fragments of a warp and yields one fragment",
       description="""
           Only the kind and the matrix types are checked: the kind is not related to the number
           of operands or to their element types, nor are the operand and result types compared.""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, VariadicOperands,
               OpInvariants, BytecodeOpInterface] + NO_EFFECTS,
       operands=[VariadicOperand("args", VariadicMMAMatrix)],
       results=[Result("res", MMAMatrix)],
       attributes=[Attr("opType", MMAElementwiseOpAttrKind, MMAElementwiseOpKind)],
       builders=[Builder("::zuvo::Type res", "::zuvo::ValueRange args", "::zuvo::gpu::MMAElementwiseOpAttr opType"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::ValueRange args",
                         "::zuvo::gpu::MMAElementwiseOpAttr opType"),
                 Builder("::zuvo::Type res", "::zuvo::ValueRange args", "::zuvo::gpu::MMAElementwiseOp opType"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::ValueRange args",
                         "::zuvo::gpu::MMAElementwiseOp opType")],
       effects="none",
       syntax="$opType $args attr-dict `:` functional-type(operands, results)"),

    Op("SubgroupMmaExtractThreadLocalOp", "gpu.subgroup_mma_extract_thread_local",
       summary="reads one element of the part of a fragment that the executing lane holds",
       description="""
           The result has the fragment's element type. The number of indices is not tied to the
           fragment's shape; fragments of si8 or ui8 elements cannot be read this way.""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, AtLeastNOperands(1),
               OpInvariants] + NO_EFFECTS + [InferTypeOpInterface],
       operands=[Operand("matrix", MMAMatrix), VariadicOperand("indices", VariadicIndex)],
       results=[Result("res", IntegerOrFloat)],
       type_relations=[Predicate(MATRIX_ELEMENT_MATCH, "op.getRes().getType() == " + _element_of("getMatrix"))],
       builders=[Builder("::zuvo::Type res", "::zuvo::Value matrix", "::zuvo::ValueRange indices"),
                 Builder("::zuvo::Value matrix", "::zuvo::ValueRange indices"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::Value matrix", "::zuvo::ValueRange indices")],
       infer_result_types=True,
       effects="none",
       syntax="custom<IndexedOperand>($matrix, $indices) attr-dict `:` type($matrix) `->` type($res)"),

    Op("SubgroupMmaInsertThreadLocalOp", "gpu.subgroup_mma_insert_thread_local",
       summary="writes one element of the part of a fragment that the executing lane holds",
       description="""
           Yields the fragment with the element replaced. The scalar has the fragment's element
           type; the result may be any matrix type, and the number of indices is not tied to the
           fragment's shape.""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, AtLeastNOperands(2),
               OpInvariants] + NO_EFFECTS,
       operands=[Operand("value", IntegerOrFloat), Operand("matrix", MMAMatrix),
                 VariadicOperand("indices", VariadicIndex)],
       results=[Result("res", MMAMatrix)],
       type_relations=[Predicate(MATRIX_ELEMENT_MATCH, "op.getValue().getType() == " + _element_of("getMatrix"))],
       builders=[Builder("::zuvo::Type res", "::zuvo::Value value", "::zuvo::Value matrix",
                         "::zuvo::ValueRange indices"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::Value value", "::zuvo::Value matrix",
                         "::zuvo::ValueRange indices")],
       effects="none",
       syntax="$value `,` custom<IndexedOperand>($matrix, $indices) attr-dict `:` type($value) `,` "
              "type($matrix) `->` type($res)"),

    Op("SubgroupMmaLoadMatrixOp", "gpu.subgroup_mma_load_matrix",
       summary="loads a fragment of a warp from a memref at the given indices",
       description="""
           The leading dimension of the memory layout and the transpose flag are stored for
           lowering. The number of indices is not compared with the memref's rank, nor the
           memref's element type with the fragment's.""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, AtLeastNOperands(1),
               OpInvariants, BytecodeOpInterface, MemoryEffectOpInterface],
       operands=[Operand("srcMemref", MatrixElementMemRef), VariadicOperand("indices", VariadicIndex)],
       results=[Result("res", MMAMatrix)],
       attributes=[Attr("leadDimension", IndexAttr, Index), OptionalAttr("transpose", UnitAttr, Unit)],
       builders=_access_builders("::zuvo::Type res", "::zuvo::Value srcMemref"),
       verify=True,
       effects=True,
       syntax="custom<IndexedOperand>($srcMemref, $indices) attr-dict `:` type($srcMemref) "
              "`->` type($res)"),

    Op("SubgroupMmaStoreMatrixOp", "gpu.subgroup_mma_store_matrix",
       summary="stores an accumulator fragment of a warp into a memref at the given indices",
       description="""
           The leading dimension of the memory layout and the transpose flag are stored for
           lowering. The number of indices is not compared with the memref's rank, nor the
           memref's element type with the fragment's.""",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, AtLeastNOperands(2), OpInvariants, BytecodeOpInterface,
               MemoryEffectOpInterface],
       operands=[Operand("src", StorableMMAMatrix), Operand("dstMemref", MatrixElementMemRef),
                 VariadicOperand("indices", VariadicIndex)],
       attributes=[Attr("leadDimension", IndexAttr, Index), OptionalAttr("transpose", UnitAttr, Unit)],
       builders=_access_builders(None, "::zuvo::Value src", "::zuvo::Value dstMemref"),
       verify=True,
       effects=True,
       syntax="$src `,` custom<IndexedOperand>($dstMemref, $indices) attr-dict `:` "
              "type($src) `,` type($dstMemref)"),
]
