"""The operations of the gpu dialect that hold kernels and end kernel bodies: the kernel
container module, kernel functions, compiled binaries, and the two terminators."""

from opgen.dsl import *
from kernel_constraints import NonNegativeI64, WorkgroupAttributionCount

family = Family(
    name="KernelOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUConstraints.h"],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
    exported_constraints=[NonNegativeI64],
)

# The shared checkers of the dialect core (gpu/GPUConstraints.h).
VariadicNonToken = TypeConstraint("typeConstraintVariadicNonToken", "variadic of any non-token type",
                                  external=True)

Speculation = ConditionallySpeculatable
NO_EFFECTS = [Speculation, AlwaysSpeculatableImplTrait, MemoryEffectOpInterface]

operations = [
    Op("TerminatorOp", "gpu.terminator",
       summary="ends a block of the body of an inline launch",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, ZeroOperands, HasParent("detail::LaunchOpParent"),
               OpInvariants] + NO_EFFECTS + [IsTerminator],
       effects="none",
       custom_syntax=True,
       builders=[Builder("::zuvo::TypeRange resultTypes")]),
]
