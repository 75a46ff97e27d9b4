"""Operations of the "test_async" dialect: one asynchronous operation of each layout that the
async-token model knows (dependencies as segment 0, as all operands, as all but the last N;
the token as result 0, after a fixed result, or as result group 1), and one with no interface of its own, which
tests attach an external model to."""

from opgen.dsl import *

family = Family(
    name="AsyncTestOps",
    namespace="zuvo::gpu::asynctest",
    dialect="test_async",
    header_includes=["gpu/GPUConstraints.h"],
    source_includes=["gpu/GPUAsyncDependencies.h", "gpu/GPUTypes.h"],
)

Async = Interface("::zuvo::gpu::AsyncOpInterface", "gpu/GPUAsyncOpInterface.h")

Tokens = TypeConstraint("::zuvo::gpu::typeConstraintVariadicAsyncToken", "variadic of async token type",
                        external=True)
Token = TypeConstraint("::zuvo::gpu::typeConstraintAsyncToken", "async token type", external=True)
Index = TypeConstraint("::zuvo::gpu::typeConstraintIndex", "index", external=True)
NonToken = TypeConstraint("::zuvo::gpu::typeConstraintNonToken", "any type", external=True)

operations = [
    Op("WaitOp", "test_async.wait",
       summary="dependencies are all operands; the token is the only possible result",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, VariadicOperands, OpInvariants, Async],
       operands=[VariadicOperand("asyncDependencies", Tokens)],
       results=[OptionalResult("asyncToken", Token)],
       custom_syntax=True),

    Op("CopyOp", "test_async.copy",
       summary="dependencies are all operands but the last two; the token is result 0",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, AtLeastNOperands(2), OpInvariants, Async],
       operands=[VariadicOperand("asyncDependencies", Tokens), Operand("dst", NonToken),
                 Operand("src", NonToken)],
       results=[OptionalResult("asyncToken", Token)],
       custom_syntax=True),

    Op("LaunchOp", "test_async.launch",
       summary="dependencies are operand segment 0, before a single and an optional group",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, AtLeastNOperands(1), AttrSizedOperandSegments,
               OpInvariants, BytecodeOpInterface, Async],
       operands=[VariadicOperand("asyncDependencies", Tokens), Operand("size", Index),
                 OptionalOperand("object", NonToken)],
       results=[OptionalResult("asyncToken", Token)],
       custom_syntax=True),

    Op("AllocOp", "test_async.alloc",
       summary="a fixed result before the token",
       traits=[ZeroRegions, AtLeastNResults(1), ZeroSuccessors, AtLeastNOperands(1), OpInvariants, Async],
       operands=[VariadicOperand("asyncDependencies", Tokens), Operand("size", Index)],
       results=[Result("memref", NonToken), OptionalResult("asyncToken", Token)]),

    Op("BufferSizeOp", "test_async.buffer_size",
       summary="the token is result group 1, after a variadic group, counted by result segments",
       traits=[ZeroRegions, ZeroSuccessors, AtLeastNOperands(1), AttrSizedResultSegments, OpInvariants,
               BytecodeOpInterface, Async],
       operands=[VariadicOperand("asyncDependencies", Tokens), Operand("env", NonToken)],
       results=[VariadicResult("bufferSzs", Index), OptionalResult("asyncToken", Token)]),

    Op("PlainOp", "test_async.plain",
       summary="no async interface of its own and no segments",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, VariadicOperands, OpInvariants],
       operands=[VariadicOperand("inputs")],
       results=[VariadicResult("outputs")]),
]
