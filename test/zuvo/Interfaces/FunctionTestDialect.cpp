/*
 * Implements the function operation of the "fntest" dialect on top of the shared function helpers.
 * Parsing turns the signature into attributes for the function type, the variadic mark and the
 * argument and result dictionaries, then reads an optional body. Printing writes the signature
 * from those same attributes and leaves them out of the dictionary. The verification hooks fail on
 * request, so tests can see the order in which they are called.
 */
#include "FunctionTestDialect.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Interfaces/FunctionImplementation.h"

namespace zuvo::fntest {

FunctionTestDialect::FunctionTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<FunctionTestDialect>()) {
  opgen::registerOperations(*this, FunctionTestOpsList{});
}

LogicalResult TestFuncOp::verifyType() {
  if (getRejectType()) return emitOpError("rejects its type");
  return success();
}

// The requested rejection comes before the shared check, so it fires even when the body is absent
// or well formed.
LogicalResult TestFuncOp::verifyBody() {
  if (getRejectBody()) return emitOpError("rejects its body");
  return function_interface_impl::verifyBody(FunctionOpInterface(getOperation()));
}

/// `@name(signature) attributes {...} {body}`, the signature possibly ending in `...`.
ParseResult TestFuncOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  SmallVector<OpAsmParser::Argument, 4> arguments;
  SmallVector<Type, 4> resultTypes;
  SmallVector<DictionaryAttr, 4> resultAttrs;
  bool isVariadic = false;
  if (parser.parseSymbolName(name, SymbolTable::getSymbolAttrName(), result.attributes) ||
      function_interface_impl::parseFunctionSignatureWithArguments(parser, /*allowVariadic=*/true, arguments,
                                                                   isVariadic, resultTypes, resultAttrs))
    return failure();
  Builder builder = parser.getBuilder();
  SmallVector<Type, 4> argTypes;
  for (const OpAsmParser::Argument &argument : arguments) argTypes.push_back(argument.type);
  result.addAttribute(getFunctionTypeAttrName(result.name), TypeAttr::get(builder.getFunctionType(argTypes, resultTypes)));
  // The mark is a unit attribute: its presence means that `...` was read, and nothing is stored
  // otherwise.
  if (isVariadic) result.addAttribute(getVariadicAttrName(result.name), builder.getUnitAttr());
  call_interface_impl::addArgAndResultAttrs(builder, result, arguments, resultAttrs, getArgAttrsAttrName(result.name),
                                            getResAttrsAttrName(result.name));
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes)) return failure();
  // The region is added even when no body follows; a declaration is an operation whose region is
  // empty.
  Region *body = result.addRegion();
  // Unnamed arguments such as `(i32, f32)` leave a body nothing to refer to, so none is read.
  // Looking at the first is enough because the signature parser refuses to mix the two styles. An
  // empty list still allows a body.
  if (!arguments.empty() && arguments.front().ssaName.name.empty()) return success();
  OptionalParseResult parsedBody = parser.parseOptionalRegion(*body, arguments);
  // No value means that no region was there, which is fine; otherwise the region's own success or
  // failure is passed on.
  return parsedBody.has_value() ? *parsedBody : success();
}

void TestFuncOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printSymbolName(getName());
  FunctionType type = getFunctionType();
  call_interface_impl::printFunctionSignature(printer, type.getInputs(), getArgAttrsAttr(), getVariadic(),
                                              type.getResults(), getResAttrsAttr(), &getBody(),
                                              /*printEmptyResult=*/false);
  // The listed attributes are already visible in the signature and would otherwise be printed
  // twice.
  function_interface_impl::printFunctionAttributes(printer, getOperation(),
                                                   {"function_type", "arg_attrs", "res_attrs", "variadic"});
  if (!getBody().empty()) {
    printer << " ";
    printer.printRegion(getBody(), /*printEntryBlockArgs=*/false);
  }
}

} // namespace zuvo::fntest

#include "FunctionTestOps.cpp.inc"
