"""The memory and runtime operations of the gpu dialect: device allocation and release, copies
and fills, waits on asynchronous work, host-memory registration, default-device selection, the
dynamic shared memory view and device-side printing."""

from opgen.dsl import *
from gpu_constraints import (AsyncToken, I32, NonToken, NonTokenMemRef, String, Unit, VariadicAsyncToken, VariadicIndex)

family = Family(
    name="MemoryOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUConstraints.h", "zuvo/IR/BuiltinTypes.h", "zuvo/Interfaces/SideEffectInterfaces.h"],
    source_includes=["gpu/GPUAsyncDependencies.h", "gpu/GPUTypes.h", "gpu/memory/MemoryOpSyntax.h",
                     "zuvo/IR/BuiltinTypes.h"],
)

# The constraints of this family alone; the dialect core's come from `gpu_constraints`.
NonTokenUnrankedMemRef = TypeConstraint(
    "typeConstraintNonTokenUnrankedMemRef", "unranked.memref of any non-token type values",
    "::wrax::isa<::zuvo::UnrankedMemRefType>(type) && "
    "!::wrax::isa<::zuvo::TokenType>(::wrax::cast<::zuvo::ShapedType>(type).getElementType())",
    type_class="::zuvo::UnrankedMemRefType")
ByteBuffer = TypeConstraint(
    "typeConstraintByteBuffer", "1D memref of 8-bit signless integer values",
    "::wrax::isa<::zuvo::MemRefType>(type) && "
    "::wrax::cast<::zuvo::MemRefType>(type).getElementType().isSignlessInteger(8) && "
    "::wrax::cast<::zuvo::MemRefType>(type).getShape().size() == 1",
    type_class="::zuvo::MemRefType")
PrintableScalar = TypeConstraint(
    "typeConstraintPrintableScalar", "variadic of integer or index or floating-point",
    "::wrax::isa<::zuvo::IntegerType>(type) || type.isIndex() || ::wrax::isa<::zuvo::FloatType>(type)")

AsyncOp = Interface("::zuvo::gpu::AsyncOpInterface", "gpu/GPUAsyncOpInterface.h")

# The async prefix of every asynchronous operation here: `async`, then `[%dependencies]`.
ASYNC = "custom<AsyncDependencies>(type($asyncToken), $asyncDependencies)"
TOKEN_DEPENDENCIES = ("::zuvo::Type asyncToken", "::zuvo::ValueRange asyncDependencies")
RESULT_TYPES_DEPENDENCIES = ("::zuvo::TypeRange resultTypes", "::zuvo::ValueRange asyncDependencies")


def token_builders(*rest):
    """The two builders of an asynchronous operation: the token type (added only when not
    null), or every result type of a range; then the dependencies and `rest`."""
    return [Builder(*TOKEN_DEPENDENCIES, *rest), Builder(*RESULT_TYPES_DEPENDENCIES, *rest)]


def operand_builders(operand):
    """The builders of the operations of one operand and no results: the operand alone, or
    with result types (which verification rejects)."""
    return [Builder(operand), Builder("::zuvo::TypeRange resultTypes", operand)]


def into_buffer_op(cls, name, summary, source, **extra):
    """An asynchronous write into the buffer `dst` from `source` (the last operand), whose
    memref casts fold away."""
    return Op(cls, name, summary=summary,
              traits=[ZeroRegions, VariadicResults, ZeroSuccessors, AtLeastNOperands(2), OpInvariants, AsyncOp,
                      MemoryEffectOpInterface],
              operands=[VariadicOperand("asyncDependencies", VariadicAsyncToken), Operand("dst", NonTokenMemRef),
                        source],
              results=[OptionalResult("asyncToken", AsyncToken)],
              builders=token_builders("::zuvo::Value dst", "::zuvo::Value " + source.name),
              syntax=ASYNC + " $dst `,` $%s `:` type($dst) `,` type($%s) attr-dict" % (source.name, source.name),
              fold="multi", effects=True, **extra)


def host_buffer_op(cls, name, summary):
    """A request about one host buffer, an unranked memref, with no results."""
    return Op(cls, name, summary=summary,
              traits=[ZeroRegions, ZeroResults, ZeroSuccessors, OneOperand, OpInvariants],
              operands=[Operand("memref", NonTokenUnrankedMemRef)],
              builders=operand_builders("::zuvo::Value memref"),
              syntax="$memref attr-dict `:` type($memref)")


ALLOC_OPERANDS = ("::zuvo::ValueRange asyncDependencies", "::zuvo::ValueRange dynamicSizes",
                  "::zuvo::ValueRange symbolOperands")

operations = [
    Op("AllocOp", "gpu.alloc",
       summary="allocates a device buffer, optionally shared with the host",
       description="""
           One index operand per dynamic dimension of the memref type, then one per symbol of
           its layout map. With `async` the allocation is queued after its dependencies and
           returns a token.""",
       traits=[ZeroRegions, AtLeastNResults(1), ZeroSuccessors, VariadicOperands, AttrSizedOperandSegments,
               OpInvariants, BytecodeOpInterface, AsyncOp, OpAsmOpInterface, MemoryEffectOpInterface],
       operands=[VariadicOperand("asyncDependencies", VariadicAsyncToken),
                 VariadicOperand("dynamicSizes", VariadicIndex),
                 VariadicOperand("symbolOperands", VariadicIndex)],
       results=[Result("memref", NonTokenMemRef), OptionalResult("asyncToken", AsyncToken)],
       attributes=[OptionalAttr("hostShared", UnitAttr, Unit)],
       builders=[Builder("::zuvo::Type memref", "::zuvo::Type asyncToken", *ALLOC_OPERANDS,
                         "::zuvo::UnitAttr hostShared"),
                 Builder("::zuvo::TypeRange resultTypes", *ALLOC_OPERANDS, "::zuvo::UnitAttr hostShared"),
                 Builder("::zuvo::Type memref", "::zuvo::Type asyncToken", *ALLOC_OPERANDS, "bool hostShared"),
                 Builder("::zuvo::TypeRange resultTypes", *ALLOC_OPERANDS, "bool hostShared")],
       syntax=ASYNC + " (`host_shared` $hostShared^)? custom<AllocSizes>($dynamicSizes, $symbolOperands)"
              " attr-dict `:` type($memref)",
       verify=True, canonicalizer=True, effects=True),

    Op("DeallocOp", "gpu.dealloc",
       summary="releases a device buffer",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, AtLeastNOperands(1), OpInvariants, AsyncOp,
               MemoryEffectOpInterface],
       operands=[VariadicOperand("asyncDependencies", VariadicAsyncToken), Operand("memref", NonTokenMemRef)],
       results=[OptionalResult("asyncToken", AsyncToken)],
       builders=token_builders("::zuvo::Value memref"),
       syntax=ASYNC + " $memref attr-dict `:` type($memref)",
       effects=True),

    into_buffer_op("MemcpyOp", "gpu.memcpy",
                   "copies a buffer into another of the same element type and a compatible shape",
                   Operand("src", NonTokenMemRef),
                   verify=True, canonicalizer=True),

    into_buffer_op("MemsetOp", "gpu.memset", "fills a buffer with one value of its element type",
                   Operand("value", NonToken),
                   type_relations=[Predicate("all of {dst, value} have same element type",
                                             "::zuvo::getElementTypeOrSelf(op.getDst()) == "
                                             "::zuvo::getElementTypeOrSelf(op.getValue())")]),

    Op("WaitOp", "gpu.wait",
       summary="joins async tokens into one, or makes the host wait for them",
       description="""
           With a token result the wait joins its dependencies into that token; without one the
           host waits until they are done.""",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, VariadicOperands, OpInvariants, AsyncOp],
       operands=[VariadicOperand("asyncDependencies", VariadicAsyncToken)],
       results=[OptionalResult("asyncToken", AsyncToken)],
       builders=[Builder(*TOKEN_DEPENDENCIES)],
       syntax=ASYNC + " attr-dict",
       canonicalizer=True),

    host_buffer_op("HostRegisterOp", "gpu.host_register", "makes a host buffer known to the device runtime"),
    host_buffer_op("HostUnregisterOp", "gpu.host_unregister", "withdraws a host buffer from the device runtime"),

    Op("SetDefaultDeviceOp", "gpu.set_default_device",
       summary="selects the device that later runtime work uses",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, OneOperand, OpInvariants, MemoryEffectOpInterface],
       operands=[Operand("device", I32)],
       builders=operand_builders("::zuvo::Value device"),
       syntax="attr-dict $device",
       effects=True),

    Op("DynamicSharedMemoryOp", "gpu.dynamic_shared_memory",
       summary="views the workgroup's dynamic shared memory as a byte buffer",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::MemRefType"), ZeroSuccessors, ZeroOperands,
               OpInvariants, ConditionallySpeculatable, AlwaysSpeculatableImplTrait, MemoryEffectOpInterface],
       results=[Result("memref", ByteBuffer)],
       builders=[Builder("::zuvo::Type resultType"), Builder("::zuvo::TypeRange resultTypes")],
       syntax="attr-dict `:` type($memref)",
       verify=True, effects="none"),

    Op("PrintfOp", "gpu.printf",
       summary="prints scalars on the device under a format string",
       description="""
           The format is kept as written and is not checked here: its conversions must match
           the operands, in number and kind, for the printed text to mean anything.""",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, OpInvariants, BytecodeOpInterface,
               MemoryEffectOpInterface],
       operands=[VariadicOperand("args", PrintableScalar)],
       attributes=[Attr("format", StrAttr, String)],
       builders=[Builder("::zuvo::StringAttr format", "::zuvo::ValueRange args"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::StringAttr format", "::zuvo::ValueRange args"),
                 Builder("::wrax::StringRef format", "::zuvo::ValueRange args"),
                 Builder("::zuvo::TypeRange resultTypes", "::wrax::StringRef format", "::zuvo::ValueRange args")],
       syntax="$format attr-dict (`,` $args^ `:` type($args))?",
       effects=True,
       extra_declarations="""
/// The text starts with the format: without one it cannot be written, and the operation prints
/// in the generic form even where verification is not asked first.
bool canPrintCustomForm() { return static_cast<bool>(getFormatAttr()); }
"""),
]
