"""The operations of the math dialect: bit counting on integers."""

from opgen.dsl import *

family = Family(
    name="MathOps",
    namespace="zuvo::math",
    dialect="math",
    header_includes=[
        "zuvo/Interfaces/InferTypeOpInterface.h",
        "zuvo/Interfaces/SideEffectInterfaces.h",
        "zuvo/Interfaces/SpeculationInterfaces.h",
    ],
    source_includes=["zuvo/Dialect/Arith/IR/ArithOps.h", "zuvo/IR/BuiltinTypes.h"],
)

Speculation = Interface("::zuvo::ConditionallySpeculatable", "zuvo/Interfaces/SpeculationInterfaces.h")
InferTypes = Interface("::zuvo::InferTypeOpInterface", "zuvo/Interfaces/InferTypeOpInterface.h")
IntLike = TypeConstraint("typeConstraintMathIntLike", "signless integer or index, or a vector of them",
                         "::zuvo::arith::isIntegerLike(type)")

operations = [
    Op("CountPopulationOp", "math.ctpop", summary="the number of set bits of an integer",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, OneOperand, SameOperandsAndResultType, OpInvariants,
               NoMemoryEffect, Speculation, AlwaysSpeculatableImplTrait, InferTypes],
       operands=[Operand("input", IntLike)], results=[Result("output", IntLike)],
       syntax="$input attr-dict `:` type($input)", fold="single", infer_result_types=True,
       builders=[Builder("::zuvo::Value operand")]),
]
