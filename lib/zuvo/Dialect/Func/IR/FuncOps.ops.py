"""The operations of the func dialect: functions, returns and direct calls."""

from opgen.dsl import *

family = Family(
    name="FuncOps",
    namespace="zuvo::func",
    dialect="func",
    header_includes=["zuvo/Interfaces/CallInterfaces.h", "zuvo/Interfaces/FunctionInterfaces.h"],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

ArgAndResultAttrs = Interface("::zuvo::ArgAndResultAttrsOpInterface", "zuvo/Interfaces/CallInterfaces.h")
Callable = Interface("::zuvo::CallableOpInterface", "zuvo/Interfaces/CallInterfaces.h")
Function = Interface("::zuvo::FunctionOpInterface", "zuvo/Interfaces/FunctionInterfaces.h")
CallOp = Interface("::zuvo::CallOpInterface", "zuvo/Interfaces/CallInterfaces.h")

DictionaryArray = AttrConstraint(
    "attrConstraintFuncDictionaryArray", "Array of dictionary attributes",
    "::wrax::isa<::zuvo::ArrayAttr>(attr) && ::wrax::all_of(::wrax::cast<::zuvo::ArrayAttr>(attr).getValue(), "
    "[](::zuvo::Attribute entry) { return entry && ::wrax::isa<::zuvo::DictionaryAttr>(entry); })")

operations = [
    Op("FuncOp", "func.func",
       summary="a function: a symbol with a function type and a body (none for a declaration)",
       description="""
           The entry block of the body receives the arguments. A declaration has an empty
           region and is never public.""",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, OpInvariants, AffineScope,
               AutomaticAllocationScope, SymbolOpInterface, ArgAndResultAttrs, Callable, Function,
               IsIsolatedFromAbove],
       regions=[Region("body")],
       attributes=[Attr("sym_name", StrAttr),
                   Attr("function_type", TypeAttrOf("::zuvo::FunctionType")),
                   OptionalAttr("sym_visibility", StrAttr),
                   OptionalAttr("arg_attrs", ArrayAttr, DictionaryArray),
                   OptionalAttr("res_attrs", ArrayAttr, DictionaryArray)],
       # Hand-written: the signature declares the body's arguments with their attributes.
       custom_syntax=True,
       verify=True,
       generic_builders=False,
       builders=[Builder("::wrax::StringRef name", "::zuvo::FunctionType type",
                         "::wrax::ArrayRef<::zuvo::NamedAttribute> attrs = {}")],
       extra_declarations="""
/// A declaration is a function without body.
bool isDeclaration() { return isExternal(); }
/// Adds the entry block, with one argument per input located at the function, and returns it.
::zuvo::Block *addEntryBlock();
"""),

    Op("ReturnOp", "func.return",
       summary="returns from the enclosing function the values it passes",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, HasParent("FuncOp"), OpInvariants,
               NoMemoryEffect, ReturnLike, IsTerminator],
       operands=[VariadicOperand("values")],
       # Hand-written: the dictionary stands between the values and their types, so that the
       # types would need an anchor of their own.
       custom_syntax=True,
       verify=True),

    Op("CallOp", "func.call",
       summary="calls the function named by a symbol",
       traits=[ZeroRegions, VariadicResults, VariadicOperands, ZeroSuccessors, OpInvariants, CallOp,
               SymbolUserOpInterface],
       operands=[VariadicOperand("arguments")],
       results=[VariadicResult("results")],
       attributes=[Attr("callee", FlatSymbolRefAttr)],
       # Hand-written: the arguments follow the callee without a space, `@f(%a)`, and the type
       # is read as one function type.
       custom_syntax=True,
       verify_symbol_uses=True,
       builders=[Builder("FuncOp callee", "::zuvo::ValueRange operands = {}")],
       extra_declarations="""
::zuvo::CallInterfaceCallable getCallableForCallee() { return ::wrax::cast<::zuvo::SymbolRefAttr>(getCalleeAttr()); }
::zuvo::OperandRange getArgOperands() { return getArguments(); }
"""),
]
