"""The operations of the cf dialect: branches between the blocks of a region."""

from opgen.dsl import *

family = Family(
    name="ControlFlowOps",
    namespace="zuvo::cf",
    dialect="cf",
    header_includes=["zuvo/Interfaces/ControlFlowInterfaces.h"],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

Branch = Interface("::zuvo::BranchOpInterface", "zuvo/Interfaces/ControlFlowInterfaces.h")

I1 = TypeConstraint("typeConstraintCfI1", "1-bit signless integer",
                    "type.isSignlessInteger(1)")

operations = [
    Op("BranchOp", "cf.br",
       summary="jumps to a block, passing values to its arguments",
       traits=[ZeroRegions, ZeroResults, OneSuccessor, VariadicOperands, OpInvariants, Branch, NoMemoryEffect,
               IsTerminator],
       operands=[VariadicOperand("destOperands")],
       successors=[Successor("dest")],
       # Hand-written, as is the conditional branch: a successor's operands follow its label
       # without a space, `^bb1(%a : i32)`.
       custom_syntax=True,
       builders=[Builder("::zuvo::Block *dest", "::zuvo::ValueRange destOperands = {}")],
       extra_declarations="""
::zuvo::SuccessorOperands getSuccessorOperands(unsigned index);
::zuvo::Block *getSuccessorForOperands(::wrax::ArrayRef<::zuvo::Attribute> operands);
"""),

    Op("CondBranchOp", "cf.cond_br",
       summary="jumps to one of two blocks, chosen by an i1 condition",
       traits=[ZeroRegions, ZeroResults, NSuccessors(2), AtLeastNOperands(1), AttrSizedOperandSegments,
               OpInvariants, Branch, NoMemoryEffect, IsTerminator],
       operands=[Operand("condition", I1), VariadicOperand("trueDestOperands"),
                 VariadicOperand("falseDestOperands")],
       successors=[Successor("trueDest"), Successor("falseDest")],
       custom_syntax=True,
       builders=[Builder("::zuvo::Value condition", "::zuvo::Block *trueDest", "::zuvo::ValueRange trueOperands",
                         "::zuvo::Block *falseDest", "::zuvo::ValueRange falseOperands")],
       extra_declarations="""
::zuvo::SuccessorOperands getSuccessorOperands(unsigned index);
::zuvo::Block *getSuccessorForOperands(::wrax::ArrayRef<::zuvo::Attribute> operands);
"""),
]
