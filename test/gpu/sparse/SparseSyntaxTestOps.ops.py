"""The "test_sparse" dialect: one operation whose text strings together the custom directives of
the sparse operations, so that each directive is read and written on its own:

    test_sparse.glue async [%t]{PRUNE_ONLY} %a{TRANSPOSE}, %m, %s0, %s1 : memref<?xf64> : index, index end

(the async prefix and the flag, a matrix operand and its mode, and a type list
that may be empty, here before a keyword)."""

from opgen.dsl import *

family = Family(
    name="SparseSyntaxTestOps",
    namespace="zuvo::gpu::sparsesyntaxtest",
    dialect="test_sparse",
    header_includes=["gpu/GPUAttributes.h", "gpu/GPUConstraints.h"],
)

Tokens = TypeConstraint("::zuvo::gpu::typeConstraintVariadicAsyncToken", "variadic of async token type",
                        external=True)
Token = TypeConstraint("::zuvo::gpu::typeConstraintAsyncToken", "async token type", external=True)

operations = [
    Op("GlueOp", "test_sparse.glue",
       summary="the sparse directives in a row",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, AtLeastNOperands(2), AttrSizedOperandSegments,
               OpInvariants, BytecodeOpInterface, Interface("::zuvo::gpu::AsyncOpInterface",
                                                              "gpu/GPUAsyncOpInterface.h")],
       operands=[VariadicOperand("asyncDependencies", Tokens), Operand("matrix"), Operand("data"),
                 VariadicOperand("sizes")],
       results=[OptionalResult("asyncToken", Token)],
       attributes=[OptionalAttr("flag", AttrKind("::zuvo::gpu::Prune2To4SpMatFlagAttr")),
                   OptionalAttr("mode", AttrKind("::zuvo::gpu::TransposeModeAttr"))],
       custom_syntax=True),
]
