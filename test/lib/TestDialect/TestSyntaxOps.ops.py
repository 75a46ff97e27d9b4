"""Operations of the "test" dialect whose textual form is declared with the declarative syntax:
together they use every directive of the language, for the round-trip and parse-error tests of
the generated parsers and printers."""

from opgen.dsl import *

family = Family(
    name="TestSyntaxOps",
    namespace="zuvo::test",
    dialect="test",
    header_includes=["gpu/GPUAttributes.h", "gpu/GPUTypes.h", "TestSyntaxDirectives.h"],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

AsyncToken = TypeConstraint("typeConstraintSyntaxAsyncToken", "async token type",
                            "::wrax::isa<::zuvo::gpu::AsyncTokenType>(type)",
                            buildable="::zuvo::gpu::AsyncTokenType::get({ctx})")
I32 = TypeConstraint("typeConstraintSyntaxI32", "32-bit signless integer", "type.isSignlessInteger(32)",
                     buildable="::zuvo::IntegerType::get({ctx}, 32)")
Index = TypeConstraint("typeConstraintSyntaxIndex", "index", "::wrax::isa<::zuvo::IndexType>(type)",
                       buildable="::zuvo::IndexType::get({ctx})")
MemRef = TypeConstraint("typeConstraintSyntaxMemRef", "memref of any type values",
                        "::wrax::isa<::zuvo::MemRefType>(type)", type_class="::zuvo::MemRefType")
DimensionKind = AttrKind("::zuvo::gpu::DimensionAttr", value_type="::zuvo::gpu::Dimension",
                         to_value="{attr}.getValue()",
                         from_value="::zuvo::gpu::DimensionAttr::get({ctx}, {value})", enum=True,
                         constraint=AttrConstraint("attrConstraintSyntaxDimension", "a dimension",
                                                   "::wrax::isa<::zuvo::gpu::DimensionAttr>(attr)"))

operations = [
    # The async directive, an enumeration keyword, optional groups anchored by an operand, a
    # unit attribute and an attribute with a fixed type, a type taken from AllTypesMatch and
    # types built from constraints.
    Op("SyntaxAsyncOp", "test.syntax_async",
       summary="an asynchronous value query: `%r = test.syntax_async async [%t] x %v lane %l : f32`",
       traits=[ZeroRegions, AtLeastNResults(1), ZeroSuccessors, AtLeastNOperands(1), AttrSizedOperandSegments,
               OpInvariants],
       operands=[VariadicOperand("asyncDependencies", AsyncToken), Operand("value"),
                 OptionalOperand("lane", I32)],
       results=[Result("res"), OptionalResult("asyncToken", AsyncToken)],
       attributes=[Attr("dimension", DimensionKind), OptionalAttr("uniform", UnitAttr),
                   OptionalAttr("upper_bound", IndexAttr)],
       type_relations=[AllTypesMatch("value", "res")],
       syntax="custom<AsyncDependencies>(type($asyncToken), $asyncDependencies) $dimension $value "
              "(`lane` $lane^)? (`uniform` $uniform^)? (`upper_bound` $upper_bound^)? attr-dict `:` type($value)"),

    # A string attribute, a variadic group anchoring a parenthesised optional group, and the
    # dictionary introduced by its keyword.
    Op("SyntaxPrintfOp", "test.syntax_printf",
       summary="formats its arguments: `test.syntax_printf \"%d\" (%a : i32) attributes {x}`",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, OpInvariants],
       operands=[VariadicOperand("args")],
       attributes=[Attr("format", StrAttr)],
       syntax="$format (`(` $args^ `:` type($args) `)`)? attr-dict-with-keyword"),

    # functional-type of variadic groups.
    Op("SyntaxCallOp", "test.syntax_call",
       summary="maps its inputs to its outputs: `%r = test.syntax_call %a, %b : (i32, f32) -> i64`",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, VariadicOperands, OpInvariants],
       operands=[VariadicOperand("inputs")], results=[VariadicResult("outputs")],
       syntax="$inputs attr-dict `:` functional-type($inputs, $outputs)"),

    # Operand types taken from the result through SameOperandsAndResultType; a keyword with an
    # integer attribute written without its type.
    Op("SyntaxSameOp", "test.syntax_same",
       summary="a binary operation: `%r = test.syntax_same %a, %b scale 3 : i32`",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, NOperands(2), SameOperandsAndResultType, OpInvariants],
       operands=[Operand("lhs"), Operand("rhs")], results=[Result("res")],
       attributes=[DefaultValuedAttr("scale", I32Attr, "1")],
       syntax="$lhs `,` $rhs `scale` $scale attr-dict `:` type($res)"),

    # A typed read of the operand type, a result type built from its constraint, and a custom
    # directive over an attribute.
    Op("SyntaxDimOp", "test.syntax_dim",
       summary="a size of a memref: `%r = test.syntax_dim %m <rows> : memref<4xf32>`",
       traits=[ZeroRegions, OneResult, ZeroSuccessors, OneOperand, OpInvariants],
       operands=[Operand("source", MemRef)], results=[Result("size", Index)],
       attributes=[Attr("label", StrAttr)],
       syntax="$source custom<Angled>($label) attr-dict `:` type($source)"),

    # Regions, one of them in an optional group.
    Op("SyntaxRegionsOp", "test.syntax_regions",
       summary="two bodies, the second optional: `test.syntax_regions {...} else {...}`",
       traits=[NRegions(2), ZeroResults, ZeroSuccessors, ZeroOperands, NoTerminator, OpInvariants],
       regions=[Region("body"), Region("other")],
       syntax="$body (`else` $other^)? attr-dict"),

    # An optional group holding a value besides its anchor: a tag without values is a state the
    # syntax cannot write, which prints in the generic form.
    Op("SyntaxTaggedOp", "test.syntax_tagged",
       summary="values with an optional tag: `test.syntax_tagged [%a, %b] tag \"t\" : i32, f32`",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, OpInvariants],
       operands=[VariadicOperand("values")], attributes=[OptionalAttr("tag", StrAttr)],
       syntax="(`[` $values^ `]` `tag` $tag `:` type($values))? attr-dict"),

    # A successor and type(operands).
    Op("SyntaxBranchOp", "test.syntax_branch",
       summary="branches to its successor: `test.syntax_branch ^bb1 [%a] : i32`",
       traits=[ZeroRegions, ZeroResults, OneSuccessor, VariadicOperands, IsTerminator, OpInvariants],
       operands=[VariadicOperand("values")], successors=[Successor("dest")],
       syntax="$dest `[` $values `]` attr-dict `:` type(operands)"),
]
