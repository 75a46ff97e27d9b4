"""Operations of the "test" dialect: small producers and probes for the framework's interfaces
(side effects, speculation, region branches, type inference, integer ranges, value bounds),
used by unit tests and by the driver's test passes."""

from opgen.dsl import *

family = Family(
    name="TestOps",
    namespace="zuvo::test",
    dialect="test",
    header_includes=[
        "zuvo/Interfaces/ControlFlowInterfaces.h",
        "zuvo/Interfaces/InferIntRangeInterface.h",
        "zuvo/Interfaces/InferTypeOpInterface.h",
        "zuvo/Interfaces/SideEffectInterfaces.h",
        "zuvo/Interfaces/SpeculationInterfaces.h",
        "zuvo/Interfaces/ValueBoundsOpInterface.h",
    ],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

# --- Interfaces and hand-written members ----------------------------------------------------------

MemoryEffects = Interface("::zuvo::MemoryEffectOpInterface")
NoMemoryEffect = "::zuvo::OpTrait::NoMemoryEffect"
Speculatable = [ConditionallySpeculatable, AlwaysSpeculatableImplTrait]
InferIntRange = Interface("::zuvo::InferIntRangeInterface")
ValueBounds = Interface("::zuvo::ValueBoundsOpInterface")
RegionBranch = Interface("::zuvo::RegionBranchOpInterface")
RegionBranchTerminator = Interface("::zuvo::RegionBranchTerminatorOpInterface")

GET_EFFECTS = "void getEffects(::wrax::SmallVectorImpl<::zuvo::MemoryEffects::EffectInstance> &effects);"
INFER_RANGES = ("void inferResultRanges(::wrax::ArrayRef<::zuvo::ConstantIntRanges> argRanges, "
                "::zuvo::SetIntRangeFn setResultRange);")
INDEX_BOUNDS = ("void populateBoundsForIndexValue(::zuvo::Value value, "
                "::zuvo::ValueBoundsConstraintSet &cstr);")
SHAPED_BOUNDS = ("void populateBoundsForShapedValueDim(::zuvo::Value value, int64_t dim, "
                 "::zuvo::ValueBoundsConstraintSet &cstr);")

IndexType = TypeConstraint("typeConstraintIndex", "index", "::wrax::isa<::zuvo::IndexType>(type)")
VariadicIndex = TypeConstraint("typeConstraintVariadicIndex", "variadic of index",
                               "::wrax::isa<::zuvo::IndexType>(type)")


def string_choice(name, what, choices):
    """A string attribute whose value is one of `choices`."""
    test = " || ".join("::wrax::cast<::zuvo::StringAttr>(attr).getValue() == \"%s\"" % c for c in choices)
    return AttrConstraint(name, "string attribute naming %s (%s)" % (what, ", ".join(choices)),
                          "::wrax::isa<::zuvo::StringAttr>(attr) && (%s)" % test)


BoundKind = string_choice("attrConstraintBoundKind", "a bound kind", ["eq", "lb", "ub"])
Relation = string_choice("attrConstraintRelation", "a relation", ["eq", "lt", "le", "gt", "ge"])

# The four bounds of a range, as integer attributes of its width.
RANGE_ATTRS = [Attr("umin", AnyIntegerAttr), Attr("umax", AnyIntegerAttr),
               Attr("smin", AnyIntegerAttr), Attr("smax", AnyIntegerAttr)]

def leaf(cls, name, summary, traits, **kwargs):
    """An operation without regions or successors."""
    return Op(cls, name, summary=summary, traits=[ZeroRegions, ZeroSuccessors] + traits, **kwargs)

operations = [
    # --- Constants and plain producers ---------------------------------------------------------
    leaf("ConstantOp", "test.constant", "a constant: folds to its value",
         [OneResult, ZeroOperands, ConstantLike, OpInvariants, NoMemoryEffect] + Speculatable,
         results=[Result("output")],
         attributes=[Attr("value", AnyAttr)],
         fold="single"),
    leaf("ValueOp", "test.value", "values of any types that nothing is known about: `test.value : i32`",
         [VariadicResults, ZeroOperands, OpInvariants, NoMemoryEffect] + Speculatable,
         results=[VariadicResult("values")], custom_syntax=True),
    leaf("UseOp", "test.use", "uses its operands, with effects unknown so that it always stays",
         [ZeroResults, VariadicOperands, OpInvariants],
         operands=[VariadicOperand("inputs")], custom_syntax=True),
    Op("LoopOp", "test.loop",
       summary="holds one block of operations, nested without a symbol table or isolation",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, NoTerminator, SingleBlock,
               OpInvariants, HasRecursiveMemoryEffects],
       regions=[Region("body")], custom_syntax=True),

    # --- Side effects and speculation -----------------------------------------------------------
    leaf("AllocOp", "test.alloc", "allocates its result",
         [OneResult, ZeroOperands, OpInvariants, MemoryEffects],
         results=[Result("memref")], extra_declarations=GET_EFFECTS),
    leaf("FreeOp", "test.free", "frees its operand",
         [ZeroResults, OneOperand, OpInvariants, MemoryEffects],
         operands=[Operand("memref")], extra_declarations=GET_EFFECTS),
    leaf("ReadOp", "test.read", "reads its operand (and, with `whole`, the default resource)",
         [VariadicResults, OneOperand, OpInvariants, MemoryEffects],
         operands=[Operand("memref")], results=[VariadicResult("values")],
         attributes=[OptionalAttr("whole", UnitAttr)], extra_declarations=GET_EFFECTS),
    leaf("WriteOp", "test.write", "writes its operand",
         [ZeroResults, OneOperand, OpInvariants, MemoryEffects],
         operands=[Operand("memref")], extra_declarations=GET_EFFECTS),
    leaf("ReallocOp", "test.realloc", "frees and reads its operand, allocates its result",
         [OneResult, OneOperand, OpInvariants, MemoryEffects],
         operands=[Operand("source")], results=[Result("memref")], extra_declarations=GET_EFFECTS),
    leaf("UnknownEffectsOp", "test.unknown_effects", "declares nothing about its effects",
         [VariadicResults, VariadicOperands, OpInvariants],
         operands=[VariadicOperand("inputs")], results=[VariadicResult("values")]),
    leaf("SpeculationOp", "test.speculation", "answers the speculatability its `kind` names",
         [VariadicResults, ZeroOperands, OpInvariants, NoMemoryEffect, ConditionallySpeculatable],
         results=[VariadicResult("values")],
         attributes=[Attr("kind", I32Attr)],
         extra_declarations="::zuvo::Speculation::Speculatability getSpeculatability();"),
    Op("RecursiveEffectsOp", "test.recursive_effects",
       summary="has the effects of the operations in its region",
       traits=[OneRegion, VariadicResults, ZeroSuccessors, ZeroOperands, NoTerminator, SingleBlock,
               OpInvariants, HasRecursiveMemoryEffects, ConditionallySpeculatable,
               "::zuvo::OpTrait::RecursivelySpeculatableImplTrait"],
       results=[VariadicResult("values")], regions=[Region("body")]),

    # --- Region branches ------------------------------------------------------------------------
    Op("RegionBranchOp", "test.region_branch",
       summary="enters its region with its operands, which yields the results",
       traits=[OneRegion, VariadicResults, ZeroSuccessors, VariadicOperands, OpInvariants, RegionBranch],
       operands=[VariadicOperand("inputs")], results=[VariadicResult("values")],
       regions=[Region("body")],
       attributes=[OptionalAttr("compatible_widths", UnitAttr)],
       extra_declarations=(
           "void getSuccessorRegions(::zuvo::RegionBranchPoint point, "
           "::wrax::SmallVectorImpl<::zuvo::RegionSuccessor> &regions);\n"
           "::zuvo::OperandRange getEntrySuccessorOperands(::zuvo::RegionSuccessor successor);\n"
           "bool areTypesCompatible(::zuvo::Type lhs, ::zuvo::Type rhs);")),
    leaf("RegionYieldOp", "test.region_yield", "passes its operands to the successors of its region",
         [ZeroResults, VariadicOperands, OpInvariants, NoMemoryEffect, RegionBranchTerminator, ReturnLike,
          IsTerminator],
         operands=[VariadicOperand("values")]),

    # --- Type inference -------------------------------------------------------------------------
    leaf("InferSameOp", "test.infer_same", "the result has the operand's type",
         [OneResult, OneOperand, OpInvariants, NoMemoryEffect, InferTypeOpInterface],
         operands=[Operand("input")], results=[Result("output")],
         attributes=[OptionalAttr("fail", UnitAttr)],
         infer_result_types=True,
         builders=[Builder("::zuvo::Value input")]),
    leaf("InferWideningOp", "test.infer_widening",
         "the result has the operand's type, or a wider integer type, by its own compatibility rule",
         [OneResult, OneOperand, OpInvariants, NoMemoryEffect, InferTypeOpInterface],
         operands=[Operand("input")], results=[Result("output")],
         infer_result_types=True,
         extra_declarations="static bool isCompatibleReturnTypes(::zuvo::TypeRange inferred, ::zuvo::TypeRange actual);"),

    # --- Integer ranges -------------------------------------------------------------------------
    leaf("WithBoundsOp", "test.with_bounds", "an integer whose range the attributes give",
         [OneResult, ZeroOperands, OpInvariants, NoMemoryEffect, InferIntRange],
         results=[Result("output")],
         attributes=RANGE_ATTRS,
         extra_declarations=INFER_RANGES),
    leaf("JoinOp", "test.join", "an integer in the union of its operands' ranges",
         [OneResult, VariadicOperands, OpInvariants, NoMemoryEffect, InferIntRange],
         operands=[VariadicOperand("inputs")], results=[Result("output")],
         extra_declarations=INFER_RANGES),
    Op("RegionWithBoundsOp", "test.region_with_bounds",
       summary="gives every argument of its region's entry block the range of the attributes",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, NoTerminator, SingleBlock,
               OpInvariants, InferIntRange],
       regions=[Region("body")],
       attributes=RANGE_ATTRS,
       extra_declarations=INFER_RANGES),

    # --- Value bounds ---------------------------------------------------------------------------
    leaf("BoundedOp", "test.bounded", "an index value with optional inclusive bounds",
         [OneResult, ZeroOperands, OpInvariants, NoMemoryEffect, ValueBounds],
         results=[Result("output", IndexType)],
         attributes=[OptionalAttr("lower", I64Attr), OptionalAttr("upper", I64Attr)],
         extra_declarations=INDEX_BOUNDS),
    leaf("LinearOp", "test.linear", "the sum of coefficients times operands, plus a constant",
         [OneResult, VariadicOperands, OpInvariants, NoMemoryEffect, ValueBounds],
         operands=[VariadicOperand("inputs", VariadicIndex)], results=[Result("output", IndexType)],
         attributes=[Attr("coefficients", DenseI64ArrayAttr), DefaultValuedAttr("constant", I64Attr, "0")],
         verify=True, extra_declarations=INDEX_BOUNDS),
    leaf("ShapedOp", "test.shaped", "a shaped value whose dynamic sizes are the operands, in order",
         [OneResult, VariadicOperands, OpInvariants, NoMemoryEffect, ValueBounds],
         operands=[VariadicOperand("sizes", VariadicIndex)], results=[Result("output")],
         extra_declarations=SHAPED_BOUNDS),
    Op("BoundedRegionOp", "test.bounded_region",
       summary="each index argument of its entry block lies in [0, bound)",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, OneOperand, NoTerminator, SingleBlock,
               OpInvariants, ValueBounds],
       operands=[Operand("bound", IndexType)], regions=[Region("body")],
       extra_declarations=INDEX_BOUNDS),
    leaf("BoundOp", "test.bound",
         "asks the value-bounds analysis for a constant bound of its operand (of dimension `dim` of a "
         "shaped operand): `test.bound %v {kind = \"ub\"} : index`",
         [ZeroResults, OneOperand, OpInvariants],
         operands=[Operand("value")],
         attributes=[Attr("kind", StrAttr, BoundKind), OptionalAttr("dim", I64Attr)],
         verify=True, custom_syntax=True),
    leaf("CompareOp", "test.compare",
         "asks the value-bounds analysis whether `lhs relation rhs` holds: "
         "`test.compare %a, %b {relation = \"lt\"} : index`",
         [ZeroResults, NOperands(2), OpInvariants],
         operands=[Operand("lhs"), Operand("rhs")],
         attributes=[Attr("relation", StrAttr, Relation)],
         custom_syntax=True),
]
