"""Operations of the "test_rewrite" dialect: constants, folds of each outcome, operations with and
without side effects, and canonicalization patterns of known order and benefit, for the tests of
folding, the rewriter, the greedy driver and the canonicalizer."""

from opgen.dsl import *

family = Family(
    name="RewriteTestOps",
    namespace="zuvo::testrewrite",
    dialect="test_rewrite",
    header_includes=[
        "zuvo/Interfaces/SideEffectInterfaces.h",
        "zuvo/IR/PatternMatch.h",
    ],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

NoMemoryEffect = "::zuvo::OpTrait::NoMemoryEffect"
MemoryEffects = Interface("::zuvo::MemoryEffectOpInterface")
GET_EFFECTS = "void getEffects(::wrax::SmallVectorImpl<::zuvo::MemoryEffects::EffectInstance> &effects);"


def leaf(cls, name, summary, traits, **kwargs):
    """An operation without regions or successors."""
    return Op(cls, name, summary=summary, traits=[ZeroRegions, ZeroSuccessors] + traits, **kwargs)


operations = [
    # --- Constants and folds ---------------------------------------------------------------------
    leaf("ConstantOp", "test_rewrite.constant", "a constant: folds to its value",
         [OneResult, ZeroOperands, ConstantLike, OpInvariants, NoMemoryEffect],
         results=[Result("output")], attributes=[Attr("value", AnyAttr)], fold="single"),
    leaf("AddOp", "test_rewrite.add",
         "integer addition: folds constants, drops an added zero, and moves a constant left operand "
         "to the right in place",
         [OneResult, NOperands(2), OpInvariants, NoMemoryEffect],
         operands=[Operand("lhs"), Operand("rhs")], results=[Result("output")], fold="single"),
    leaf("DivRemOp", "test_rewrite.divrem",
         "unsigned quotient and remainder: folds two constants with a non-zero divisor to two constants",
         [NResults(2), NOperands(2), OpInvariants, NoMemoryEffect],
         operands=[Operand("lhs"), Operand("rhs")], results=[Result("quotient"), Result("remainder")],
         fold="multi"),
    leaf("NameOp", "test_rewrite.name", "folds to its string, which no dialect can materialize",
         [OneResult, ZeroOperands, OpInvariants, NoMemoryEffect],
         results=[Result("output")], attributes=[Attr("text", StrAttr)], fold="single"),
    leaf("ForwardOp", "test_rewrite.forward", "its operand; a pattern of the dialect forwards it",
         [OneResult, OneOperand, OpInvariants, NoMemoryEffect],
         operands=[Operand("input")], results=[Result("output")]),

    # --- Side effects ----------------------------------------------------------------------------
    leaf("SinkOp", "test_rewrite.sink", "uses its operands; declares nothing about its effects",
         [ZeroResults, VariadicOperands, OpInvariants],
         operands=[VariadicOperand("inputs")], attributes=[OptionalAttr("edible", UnitAttr)]),
    leaf("PureOp", "test_rewrite.pure", "values without side effects",
         [VariadicResults, VariadicOperands, OpInvariants, NoMemoryEffect],
         operands=[VariadicOperand("inputs")], results=[VariadicResult("outputs")]),
    leaf("AllocOp", "test_rewrite.alloc", "allocates its result, of the size of its operand",
         [OneResult, OneOperand, OpInvariants, MemoryEffects],
         operands=[Operand("size")], results=[Result("buffer")], extra_declarations=GET_EFFECTS,
         canonicalizer=True),
    leaf("SizeOp", "test_rewrite.size", "the size of a buffer; a pattern of the allocation folds it",
         [OneResult, OneOperand, OpInvariants, NoMemoryEffect],
         operands=[Operand("buffer")], results=[Result("size")]),
    leaf("StoreOp", "test_rewrite.store", "writes its operand",
         [ZeroResults, OneOperand, OpInvariants, MemoryEffects],
         operands=[Operand("buffer")], extra_declarations=GET_EFFECTS),
    Op("RegionOp", "test_rewrite.region",
       summary="has the effects of the operations in its region, whose values it yields",
       traits=[OneRegion, VariadicResults, ZeroSuccessors, ZeroOperands, NoTerminator, SingleBlock,
               OpInvariants, HasRecursiveMemoryEffects],
       results=[VariadicResult("outputs")], regions=[Region("body")]),
    Op("IsolatedOp", "test_rewrite.isolated",
       summary="a body isolated from above, like a function's; declares nothing about its effects",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, NoTerminator, SingleBlock,
               IsIsolatedFromAbove, OpInvariants],
       regions=[Region("body")]),

    # --- Patterns --------------------------------------------------------------------------------
    leaf("TaggedOp", "test_rewrite.tagged",
         "patterns of benefits 1, 2 and 2 (added in that order) each set `tag` when it is missing",
         [ZeroResults, ZeroOperands, OpInvariants],
         attributes=[OptionalAttr("tag", StrAttr)], canonicalizer=True),
    leaf("EatOp", "test_rewrite.eat",
         "a pattern erases the edible sink right before it, one per application; the operation is not "
         "changed, so nothing brings it back to the worklist before the next iteration",
         [ZeroResults, ZeroOperands, OpInvariants], canonicalizer=True),
    leaf("RemarkOp", "test_rewrite.remark",
         "a pattern reports `text` as a remark each time it is tried, and never applies",
         [ZeroResults, ZeroOperands, OpInvariants], attributes=[Attr("text", StrAttr)], canonicalizer=True),
]
