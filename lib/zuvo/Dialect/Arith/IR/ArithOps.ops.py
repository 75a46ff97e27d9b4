"""The operations of the arith dialect: constants, integer and float arithmetic, comparisons,
selection and index casts."""

from opgen.dsl import *

family = Family(
    name="ArithOps",
    namespace="zuvo::arith",
    dialect="arith",
    header_includes=[
        "zuvo/Dialect/Arith/IR/ArithEnums.h",
        "zuvo/Interfaces/InferIntRangeInterface.h",
        "zuvo/Interfaces/InferTypeOpInterface.h",
        "zuvo/Interfaces/SideEffectInterfaces.h",
        "zuvo/Interfaces/SpeculationInterfaces.h",
    ],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

Speculation = Interface("::zuvo::ConditionallySpeculatable", "zuvo/Interfaces/SpeculationInterfaces.h")
IntRanges = Interface("::zuvo::InferIntRangeInterface", "zuvo/Interfaces/InferIntRangeInterface.h")
InferTypes = Interface("::zuvo::InferTypeOpInterface", "zuvo/Interfaces/InferTypeOpInterface.h")

# Pure: no memory effect, always speculatable.
PURE = [NoMemoryEffect, Speculation, AlwaysSpeculatableImplTrait]

IntLike = TypeConstraint("typeConstraintArithIntLike", "signless integer or index, or a vector of them",
                         "::zuvo::arith::isIntegerLike(type)")
FloatLike = TypeConstraint("typeConstraintArithFloatLike", "float, or a vector of floats",
                           "::zuvo::arith::isFloatLike(type)")
BoolLike = TypeConstraint("typeConstraintArithBoolLike", "i1, or a vector of i1",
                          "::zuvo::arith::isBoolLike(type)")
AnyScalarLike = TypeConstraint("typeConstraintArithSignlessLike",
                               "signless integer, index or float, or a vector of them",
                               "::zuvo::arith::isIntegerLike(type) || ::zuvo::arith::isFloatLike(type)")
SPECULATION_DECL = "::zuvo::Speculation::Speculatability getSpeculatability();\n"
RANGES_DECL = ("void inferResultRanges(::wrax::ArrayRef<::zuvo::ConstantIntRanges> argRanges, "
               "::zuvo::SetIntRangeFn setResultRange);\n")
# The in-place test of inferred result types (see InferTypeOpInterface.h).
INFERRED_DECL = "static bool hasInferredResultTypes(::zuvo::Operation *op);\n"


def leaf(cls, name, summary, traits, **kwargs):
    return Op(cls, name, summary=summary,
              traits=[ZeroRegions, OneResult, ZeroSuccessors] + traits, **kwargs)


def int_binary(cls, name, summary, overflow=False, commutative=False, speculatable=True):
    """`%r = arith.<op> %lhs, %rhs [overflow<...>] : type`, folded and range-inferred. The flags
    `overflow<nsw, nuw>` are written by hand: their keyword list is no attribute syntax."""
    traits = [NOperands(2), SameOperandsAndResultType, OpInvariants]
    traits += ([IsCommutative] if commutative else [])
    traits += PURE if speculatable else [NoMemoryEffect, Speculation]
    traits += [IntRanges, InferTypes]
    attributes = [OptionalAttr("overflowFlags", I32Attr)] if overflow else []
    return leaf(cls, name, summary, traits,
                operands=[Operand("lhs", IntLike), Operand("rhs", IntLike)],
                results=[Result("output", IntLike)], attributes=attributes,
                custom_syntax=True if overflow else False,
                syntax=None if overflow else "$lhs `,` $rhs attr-dict `:` type($output)",
                fold="single", infer_result_types=True,
                builders=[Builder("::zuvo::Value lhs", "::zuvo::Value rhs")],
                extra_declarations=RANGES_DECL + INFERRED_DECL + ("" if speculatable else SPECULATION_DECL))


def float_binary(cls, name, summary, commutative=True):
    """`%r = arith.<op> %lhs, %rhs [fastmath<...>] : type`; the flags are written by hand."""
    traits = [NOperands(2), SameOperandsAndResultType, OpInvariants]
    traits += ([IsCommutative] if commutative else []) + PURE + [InferTypes]
    return leaf(cls, name, summary, traits,
                operands=[Operand("lhs", FloatLike), Operand("rhs", FloatLike)],
                results=[Result("output", FloatLike)],
                attributes=[OptionalAttr("fastmath", I32Attr)],
                custom_syntax=True, fold="single", infer_result_types=True,
                builders=[Builder("::zuvo::Value lhs", "::zuvo::Value rhs")], extra_declarations=INFERRED_DECL)


operations = [
    leaf("ConstantOp", "arith.constant", "a constant integer, index or float value",
         [ZeroOperands, ConstantLike, OpInvariants] + PURE + [IntRanges, InferTypes],
         results=[Result("output")], attributes=[Attr("value", AnyAttr)],
         # Hand-written: the result type is the type of the value attribute.
         verify=True, custom_syntax=True, fold="single", infer_result_types=True,
         builders=[Builder("::zuvo::TypedAttr value")], extra_declarations=RANGES_DECL + INFERRED_DECL),

    int_binary("AddIOp", "arith.addi", "integer addition, wrapping", overflow=True, commutative=True),
    int_binary("SubIOp", "arith.subi", "integer subtraction, wrapping", overflow=True),
    int_binary("MulIOp", "arith.muli", "integer multiplication, wrapping", overflow=True, commutative=True),
    int_binary("DivUIOp", "arith.divui", "unsigned integer division, rounding toward zero",
               speculatable=False),
    int_binary("DivSIOp", "arith.divsi", "signed integer division, rounding toward zero",
               speculatable=False),
    int_binary("RemUIOp", "arith.remui", "unsigned integer remainder", speculatable=False),
    int_binary("AndIOp", "arith.andi", "bitwise and", commutative=True),
    int_binary("OrIOp", "arith.ori", "bitwise or", commutative=True),
    int_binary("XOrIOp", "arith.xori", "bitwise exclusive or", commutative=True),
    int_binary("ShLIOp", "arith.shli", "shift left; a shift by the width or more is poison", overflow=True),
    int_binary("ShRUIOp", "arith.shrui", "logical shift right"),
    int_binary("ShRSIOp", "arith.shrsi", "arithmetic shift right"),

    leaf("CmpIOp", "arith.cmpi", "integer comparison by a predicate; i1 or a vector of i1",
         [NOperands(2), OpInvariants] + PURE + [IntRanges, InferTypes],
         operands=[Operand("lhs", IntLike), Operand("rhs", IntLike)],
         results=[Result("output", BoolLike)], attributes=[Attr("predicate", I64Attr)],
         type_relations=[AllTypesMatch("lhs", "rhs")],
         # Hand-written: the predicate is stored as an integer and written as its keyword.
         verify=True, custom_syntax=True, fold="single", infer_result_types=True,
         builders=[Builder("::zuvo::arith::CmpIPredicate predicate", "::zuvo::Value lhs", "::zuvo::Value rhs")],
         extra_declarations=RANGES_DECL + INFERRED_DECL),

    leaf("SelectOp", "arith.select", "chooses between two values by an i1 condition",
         [NOperands(3), OpInvariants] + PURE + [IntRanges, InferTypes],
         operands=[Operand("condition", BoolLike), Operand("trueValue"), Operand("falseValue")],
         results=[Result("output")],
         type_relations=[AllTypesMatch("trueValue", "falseValue", "output")],
         # Hand-written: the condition's type is written, before the value type, only when it
         # is a vector.
         verify=True, custom_syntax=True, fold="single", infer_result_types=True,
         builders=[Builder("::zuvo::Value condition", "::zuvo::Value trueValue", "::zuvo::Value falseValue")],
         extra_declarations=RANGES_DECL + INFERRED_DECL),

    leaf("IndexCastOp", "arith.index_cast",
         "converts between index and a signless integer, sign-extending or truncating",
         [OneOperand, OpInvariants] + PURE + [IntRanges],
         operands=[Operand("in", IntLike)], results=[Result("out", IntLike)],
         syntax="$in attr-dict `:` type($in) `to` type($out)",
         verify=True, fold="single",
         builders=[Builder("::zuvo::Type resultType", "::zuvo::Value in")],
         extra_declarations=RANGES_DECL),

    float_binary("AddFOp", "arith.addf", "float addition"),
    float_binary("MulFOp", "arith.mulf", "float multiplication"),
    float_binary("MaximumFOp", "arith.maximumf", "float maximum; NaN if either operand is NaN"),
    float_binary("MinimumFOp", "arith.minimumf", "float minimum; NaN if either operand is NaN"),
]
