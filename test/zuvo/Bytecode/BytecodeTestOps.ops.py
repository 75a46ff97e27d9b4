"""Operations of the "test_bytecode" dialect: the shapes of properties the bytecode stores."""

from opgen.dsl import *

family = Family(
    name="BytecodeTestOps",
    namespace="zuvo::test_bytecode",
    dialect="test_bytecode",
)

leaf = [ZeroRegions, ZeroSuccessors]

operations = [
    Op("SegmentedOp", "test_bytecode.segmented",
       summary="operand and result segments around attributes that sort before and after them",
       traits=leaf + [AttrSizedOperandSegments, AttrSizedResultSegments, OpInvariants,
                      BytecodeOpInterface],
       operands=[VariadicOperand("deps"), Operand("lhs"), OptionalOperand("extra")],
       results=[OptionalResult("token"), VariadicResult("values")],
       attributes=[
           Attr("callee", SymbolRefAttr),
           OptionalAttr("flag", UnitAttr),
           # Sorts after the segment-size names, so old bytecode writes the arrays before it.
           OptionalAttr("tag", StrAttr),
       ]),
    Op("ModeOp", "test_bytecode.mode",
       summary="a default-valued attribute, filled when the bytecode holds none",
       traits=leaf + [ZeroOperands, ZeroResults, OpInvariants, BytecodeOpInterface],
       attributes=[DefaultValuedAttr("mode", I32Attr, "7"), OptionalAttr("label", StrAttr)]),
    Op("WrapOp", "test_bytecode.wrap",
       summary="one attribute of any kind in an encoding of its own: a record of one reference",
       traits=leaf + [ZeroOperands, ZeroResults, OpInvariants, BytecodeOpInterface],
       attributes=[Attr("payload", AnyAttr)]),
    Op("DictOp", "test_bytecode.dict",
       summary="properties without a bytecode encoding of their own: stored as a dictionary",
       traits=leaf + [ZeroOperands, ZeroResults, OpInvariants],
       attributes=[Attr("label", StrAttr), OptionalAttr("count", I64Attr)]),
]
