"""Stand-ins for two arith operations, with the operands and attributes the value-bounds models
read, so that the models can be tested on their own."""

from opgen.dsl import *

family = Family(name="StandInArithOps", namespace="zuvo::standin_arith", dialect="arith")

operations = [
    Op("ConstantOp", "arith.constant", summary="a constant the analysis must learn from the model",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, ZeroOperands, OpInvariants],
       results=[Result("output")], attributes=[Attr("value", AnyAttr)]),
    Op("AddIOp", "arith.addi", summary="a sum",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, NOperands(2), OpInvariants],
       operands=[Operand("lhs"), Operand("rhs")], results=[Result("output")]),
]
