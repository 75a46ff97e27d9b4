"""Stand-ins for two memref operations, with the operands the value-bounds models read."""

from opgen.dsl import *

family = Family(name="StandInMemRefOps", namespace="zuvo::standin_memref", dialect="memref")

operations = [
    Op("DimOp", "memref.dim", summary="a dimension of a memref",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, NOperands(2), OpInvariants],
       operands=[Operand("source"), Operand("index")], results=[Result("output")]),
    Op("AllocOp", "memref.alloc", summary="a memref whose dynamic sizes are the operands",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, VariadicOperands, OpInvariants],
       operands=[VariadicOperand("dynamicSizes")], results=[Result("memref")]),
]
