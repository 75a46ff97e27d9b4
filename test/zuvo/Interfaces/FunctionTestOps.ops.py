"""A function operation of the tests' own: a variadic signature, an inherent attribute that is
printed among the other attributes, and type and body checks that fail on request, to observe
the order of the common verification of functions."""

from opgen.dsl import *

family = Family(
    name="FunctionTestOps",
    namespace="zuvo::fntest",
    dialect="fntest",
    header_includes=["zuvo/Interfaces/CallInterfaces.h", "zuvo/Interfaces/FunctionInterfaces.h"],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

operations = [
    Op("TestFuncOp", "fntest.func",
       summary="a function whose checks fail on request",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, OpInvariants, SymbolOpInterface,
               Interface("::zuvo::ArgAndResultAttrsOpInterface", "zuvo/Interfaces/CallInterfaces.h"),
               Interface("::zuvo::CallableOpInterface", "zuvo/Interfaces/CallInterfaces.h"),
               Interface("::zuvo::FunctionOpInterface", "zuvo/Interfaces/FunctionInterfaces.h"),
               IsIsolatedFromAbove],
       regions=[Region("body")],
       attributes=[Attr("function_type", TypeAttrOf("::zuvo::FunctionType")),
                   OptionalAttr("arg_attrs", ArrayAttr),
                   OptionalAttr("res_attrs", ArrayAttr),
                   OptionalAttr("variadic", UnitAttr),
                   OptionalAttr("known_size", I64Attr),
                   OptionalAttr("reject_type", UnitAttr),
                   OptionalAttr("reject_body", UnitAttr)],
       custom_syntax=True,
       extra_declarations="""
::wrax::LogicalResult verifyType();
::wrax::LogicalResult verifyBody();
"""),
]
