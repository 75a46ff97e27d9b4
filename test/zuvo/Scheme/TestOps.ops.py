"""Operations of the "test_scheme" dialect: one of each shape the operation scheme knows."""

from opgen.dsl import *

family = Family(
    name="TestSchemeOps",
    namespace="zuvo::test_scheme",
    dialect="test_scheme",
    header_includes=["TestSchemeSupport.h"],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
    exported_constraints=[],  # filled below
)

# --- Constraints --------------------------------------------------------------------------------

# Shared checkers: this family defines them for all (declared in its generated header).
IndexType = TypeConstraint("typeConstraintIndex", "index", "::wrax::isa<::zuvo::IndexType>(type)",
                           shared=True)
IndexOrI32 = TypeConstraint("typeConstraintIndexOrI32", "index or 32-bit signless integer",
                            "::wrax::isa<::zuvo::IndexType>(type) || type.isSignlessInteger(32)")
I32Type = TypeConstraint("typeConstraintI32", "32-bit signless integer",
                         "type.isSignlessInteger(32)")
VariadicI32 = TypeConstraint("typeConstraintVariadicI32", "variadic of 32-bit signless integer",
                             "type.isSignlessInteger(32)")
# Declared in TestSchemeSupport.h: the generator only calls it.
VariadicIndexOrI64 = TypeConstraint("::zuvo::test_scheme::typeConstraintVariadicIndexOrI64",
                                    "variadic of index or 64-bit signless integer", external=True)

UnitConstraint = AttrConstraint("attrConstraintUnit", "unit attribute",
                                "::wrax::isa<::zuvo::UnitAttr>(attr)", shared=True)
StringConstraint = AttrConstraint("attrConstraintString", "string attribute",
                                  "::wrax::isa<::zuvo::StringAttr>(attr)")
SymbolRefConstraint = AttrConstraint("attrConstraintSymbolRef", "symbol reference attribute",
                                     "::wrax::isa<::zuvo::SymbolRefAttr>(attr)")
NonNegativeI64 = AttrConstraint(
    "attrConstraintNonNegativeI64",
    "64-bit signless integer attribute whose value is non-negative",
    "::zuvo::opgen::isIntegerAttrOf(attr, 64, ::zuvo::opgen::IntegerSignedness::Signless) && "
    "!::wrax::cast<::zuvo::IntegerAttr>(attr).getValue().isNegative()")
NonEmptyArray = AttrConstraint("attrConstraintNonEmptyArray", "non-empty array attribute",
                               "::wrax::isa<::zuvo::ArrayAttr>(attr) && "
                               "!::wrax::cast<::zuvo::ArrayAttr>(attr).empty()")
# A plain-attribute field takes any attribute; this checker rejects unit ones.
NotUnit = AttrConstraint("attrConstraintNotUnit", "any attribute but a unit attribute",
                         "!::wrax::isa<::zuvo::UnitAttr>(attr)")
Dim3 = AttrConstraint("attrConstraintDim3", "dense i32 array of 3 elements",
                      "::wrax::isa<::zuvo::DenseI32ArrayAttr>(attr) && "
                      "::wrax::cast<::zuvo::DenseI32ArrayAttr>(attr).size() == 3")

OneBlock = RegionConstraint("regionConstraintOneBlock", "region with 1 blocks",
                            "::zuvo::opgen::regionHasOneBlock(region)", shared=True)
family.exported_constraints += [IndexType, UnitConstraint, OneBlock]

FunctionTypeAttr = TypeAttrOf("::zuvo::FunctionType")

# --- Operations ---------------------------------------------------------------------------------

operations = [
    Op("EmptyOp", "test_scheme.empty",
       summary="no inherent attributes: the empty properties record",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, OpInvariants,
               ConditionallySpeculatable, AlwaysSpeculatableImplTrait, MemoryEffectOpInterface],
       operands=[VariadicOperand("inputs", VariadicI32)],
       effects="none"),

    Op("AttrsOp", "test_scheme.attrs",
       summary="inherent attributes of every presence and several kinds",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, ZeroOperands, OpInvariants,
               BytecodeOpInterface],
       # Declaration order (the order of the checks) differs from the storage order.
       attributes=[
           Attr("sym_name", StrAttr, StringConstraint),
           OptionalAttr("count", I64Attr, NonNegativeI64),
           Attr("flag", UnitAttr, UnitConstraint),
           DefaultValuedAttr("width", I32Attr, "4"),
           OptionalAttr("payload", AnyAttr, NotUnit),
           OptionalAttr("callee", FlatSymbolRefAttr),
           Attr("target", SymbolRefAttr, SymbolRefConstraint),
           OptionalAttr("signature", FunctionTypeAttr),
           OptionalAttr("sizes", DenseI32ArrayAttr, Dim3),
           OptionalAttr("objects", ArrayAttr, NonEmptyArray),
           DefaultValuedAttr("label", StrAttr, '"none"'),
       ],
       parsed_properties=True),

    Op("SegmentedOp", "test_scheme.segmented",
       summary="operand and result segments with single, optional and variadic groups",
       traits=[ZeroRegions, ZeroSuccessors, AttrSizedOperandSegments, AttrSizedResultSegments,
               OpInvariants, BytecodeOpInterface, OpAsmOpInterface],
       operands=[
           VariadicOperand("dependencies", VariadicIndexOrI64),
           Operand("lhs", IndexOrI32),
           Operand("rhs", IndexOrI32),
           OptionalOperand("extra", I32Type),
           VariadicOperand("rest"),
       ],
       results=[
           OptionalResult("token", IndexType),
           VariadicResult("values"),
       ],
       attributes=[
           Attr("kernel", SymbolRefAttr, SymbolRefConstraint),
           OptionalAttr("cooperative", UnitAttr, UnitConstraint),
           # A C++20 contextual keyword as a member name.
           OptionalAttr("module", FlatSymbolRefAttr),
           # Sorts after the segment-size names: the dense arrays of old bytecode precede it.
           OptionalAttr("tag", StrAttr, StringConstraint),
       ],
       type_relations=[AllTypesMatch("lhs", "rhs")],
       builders=[
           Builder("::zuvo::SymbolRefAttr kernel", "::zuvo::Value lhs", "::zuvo::Value rhs",
                   "::zuvo::ValueRange rest = {}"),
       ]),

    Op("VariadicOp", "test_scheme.variadic",
       summary="one variadic group between single ones, without segments",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, AtLeastNOperands(2), OpInvariants],
       operands=[Operand("first", I32Type), VariadicOperand("middle", VariadicI32),
                 Operand("last", I32Type)],
       results=[Result("output")],
       type_relations=[AllTypesMatch("first", "output"),
                       Predicate("the middle group holds at most 3 values",
                                 "op.getMiddle().size() <= 3")]),

    # Names its parent class before that class is declared.
    Op("ChildOp", "test_scheme.child",
       summary="the terminator of a test_scheme.region body",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, ZeroOperands, HasParent("RegionOp"),
               OpInvariants, IsTerminator]),

    Op("RegionOp", "test_scheme.region",
       summary="regions with a one-block constraint",
       traits=[NRegions(2), ZeroResults, ZeroSuccessors, ZeroOperands, OpInvariants],
       regions=[Region("body", OneBlock), Region("", OneBlock)],
       verify=True,
       generic_builders=False,
       builders=[Builder()]),

    Op("BranchOp", "test_scheme.branch",
       summary="successors and a variadic region",
       traits=[VariadicRegions, ZeroResults, VariadicSuccessors, VariadicOperands, OpInvariants],
       operands=[VariadicOperand("args")],
       regions=[Region("first"), VariadicRegion("others", OneBlock)],
       successors=[Successor("dest"), VariadicSuccessor("fallbacks")]),

    Op("InferOp", "test_scheme.infer",
       summary="result types inferred from the operands",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, OneOperand, OpInvariants,
               InferTypeOpInterface],
       operands=[Operand("input")],
       results=[Result("output")],
       attributes=[OptionalAttr("fail", UnitAttr)],
       infer_result_types=True,
       builders=[Builder("::zuvo::Value input", "bool makeOther = false")]),
]
