"""The synchronisation operations of the gpu dialect: the barrier of an execution scope, which
may wait on a named barrier and fence a list of address spaces, and the creation of named
barriers."""

from opgen.dsl import *
from collective_constraints import AddressSpaceArray, BarrierScope, BarrierScopeKind, I32, NamedBarrier

family = Family(
    name="BarrierOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUAttributes.h", "gpu/GPUConstraints.h", "gpu/collectives/CollectiveChecks.h",
                     "zuvo/IR/Builders.h", "zuvo/IR/BuiltinTypes.h"],
    source_includes=[],
)

SCOPE = "::zuvo::gpu::BarrierScope scope"
SCOPE_ATTR = "::zuvo::gpu::BarrierScopeAttr scope"
SPACES = "::zuvo::ArrayAttr address_spaces"
NAMED = "::zuvo::Value namedBarrier"

operations = [
    Op("BarrierOp", "gpu.barrier",
       summary="waits for the work items of an execution scope, and fences memory",
       description="""
           Without a fence list the barrier fences every address space; with one, the spaces
           it names. A named barrier requires workgroup scope.""",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, OpInvariants, BytecodeOpInterface],
       operands=[OptionalOperand("namedBarrier", NamedBarrier)],
       attributes=[OptionalAttr("address_spaces", ArrayAttr, AddressSpaceArray),
                   DefaultValuedAttr("scope", BarrierScopeKind, "::zuvo::gpu::BarrierScope::Workgroup", BarrierScope)],
       builders=[Builder("std::optional<::zuvo::gpu::AddressSpace> addressSpace = std::nullopt"),
                 Builder("::zuvo::Value memref"),
                 Builder(SPACES, NAMED, SCOPE_ATTR),
                 Builder(SPACES, NAMED, SCOPE),
                 Builder("::zuvo::TypeRange results", SPACES, NAMED, SCOPE_ATTR),
                 Builder("::zuvo::TypeRange results", SPACES, NAMED, SCOPE)],
       verify=True,
       canonicalizer=True,
       custom_syntax=True),

    Op("InitializeNamedBarrierOp", "gpu.initialize_named_barrier",
       summary="creates a named barrier for a number of participants",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, OneOperand, OpInvariants,
               MemoryEffectOpInterface, InferTypeOpInterface],
       operands=[Operand("count", I32)],
       results=[Result("result", NamedBarrier)],
       infer_result_types=True,
       builders=[Builder("::zuvo::Type result", "::zuvo::Value count"),
                 Builder("::zuvo::Value count"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value count")],
       effects=True,
       syntax="$count attr-dict `:` type($count) `->` type($result)"),
]
