/*
 * Parses and prints the textual form of function operations: visibility, symbol name, signature,
 * attributes and body, in that order. Parsing gathers argument and result types, has the caller's
 * callback build the function type from them, and stores it as an attribute; argument and result
 * dictionaries are handed on separately. Printing writes the same pieces in the same order and
 * leaves the ones already written out of the attribute dictionary. A function without a body still
 * gets its region, which stays empty.
 */
#include "zuvo/Interfaces/FunctionImplementation.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OperationSupport.h"

#include <algorithm>

namespace zuvo {

namespace {
/// The name of the symbol-name attribute: the operation's record holds it when the attribute
/// is inherent, which spares the lookup in the context every function would make.
StringAttr getSymbolNameAttrName(OperationName opName, Builder &builder) {
  for (StringAttr attrName : opName.getAttributeNames())
    if (attrName.getValue() == SymbolTable::getSymbolAttrName()) return attrName;
  return builder.getStringAttr(SymbolTable::getSymbolAttrName());
}

/// One argument of a signature: named (`%a: T {..} loc(..)`) or a bare type (`T {..} loc(..)`).
/// All arguments of a list are named or none is: `named` is decided by the first one.
ParseResult parseSignatureArgument(OpAsmParser &parser, std::optional<bool> &named, OpAsmParser::Argument &argument) {
  SMLoc loc = parser.getCurrentLocation();
  // There are three outcomes: no value means that the text does not start with an SSA name, so the
  // bare form is tried; a failed value means that a named argument began but was malformed;
  // success means that `argument` is filled in.
  OptionalParseResult namedArgument = parser.parseOptionalArgument(argument, /*allowType=*/true, /*allowAttrs=*/true);
  if (namedArgument.has_value()) {
    if (failed(*namedArgument)) return failure();
    // The first argument fixes the form for the list: `(i32, %a: i32)` fails here, and `(%a: i32,
    // i32)` fails at the matching test below. `loc` was taken before parsing, so the error points
    // at the start of the offending argument.
    if (named.has_value() && !*named) return parser.emitError(loc, "expected type instead of SSA identifier");
    named = true;
    return success();
  }
  if (named.has_value() && *named) return parser.emitError(loc, "expected SSA identifier");
  named = false;
  if (parser.parseType(argument.type)) return failure();
  NamedAttrList attrs;
  if (parser.parseOptionalAttrDict(attrs)) return failure();
  // An empty dictionary leaves attrs null, so writing `{}` is the same as writing nothing.
  if (!attrs.getAttrs().empty()) argument.attrs = attrs.getDictionary(parser.getContext());
  return parser.parseOptionalLocationSpecifier(argument.sourceLoc);
}

/// One result type with, inside a parenthesised list, its optional dictionary (a lone result's
/// dictionary would be taken for the function's body).
ParseResult parseSignatureResult(OpAsmParser &parser, bool allowAttrs, SmallVectorImpl<Type> &resultTypes,
                                 SmallVectorImpl<DictionaryAttr> &resultAttrs) {
  Type type;
  NamedAttrList attrs;
  if (parser.parseType(type) || (allowAttrs && parser.parseOptionalAttrDict(attrs))) return failure();
  // Both lists grow together, with a null dictionary where a result has no attributes, so that one
  // index serves a result's type and its attributes.
  resultTypes.push_back(type);
  resultAttrs.push_back(attrs.getAttrs().empty() ? DictionaryAttr() : attrs.getDictionary(parser.getContext()));
  return success();
}
} // namespace

ParseResult function_interface_impl::parseFunctionSignatureWithArguments(
    OpAsmParser &parser, bool allowVariadic, SmallVectorImpl<OpAsmParser::Argument> &arguments, bool &isVariadic,
    SmallVectorImpl<Type> &resultTypes, SmallVectorImpl<DictionaryAttr> &resultAttrs) {
  // The flag is reset here, while the lists are only appended to, so callers should pass them
  // empty.
  isVariadic = false;
  if (parser.parseLParen()) return failure();
  if (failed(parser.parseOptionalRParen())) {
    // Declared outside the loop so that the choice made by the first argument carries over to the
    // later ones.
    std::optional<bool> named;
    do {
      SMLoc loc = parser.getCurrentLocation();
      if (succeeded(parser.parseOptionalEllipsis())) {
        if (!allowVariadic) return parser.emitError(loc, "variadic arguments are not allowed here");
        isVariadic = true;
        // The ellipsis ends the list: leaving the loop skips the comma test, so only a closing
        // parenthesis may follow. `(i32, ...)` yields one argument and sets isVariadic.
        break;
      }
      OpAsmParser::Argument argument;
      if (parseSignatureArgument(parser, named, argument)) return failure();
      arguments.push_back(argument);
    } while (succeeded(parser.parseOptionalComma()));
    if (parser.parseRParen()) return failure();
  }

  // No arrow and `-> ()` both mean no results. `-> i32` is a lone result without a dictionary, and
  // `-> (i32 {..}, i64)` is a list in which each result may have one.
  if (failed(parser.parseOptionalArrow())) return success();
  if (failed(parser.parseOptionalLParen())) return parseSignatureResult(parser, /*allowAttrs=*/false, resultTypes, resultAttrs);
  if (succeeded(parser.parseOptionalRParen())) return success();
  do {
    if (parseSignatureResult(parser, /*allowAttrs=*/true, resultTypes, resultAttrs)) return failure();
  } while (succeeded(parser.parseOptionalComma()));
  return parser.parseRParen();
}

ParseResult function_interface_impl::parseFunctionOp(OpAsmParser &parser, OperationState &result, bool allowVariadic,
                                                     StringAttr typeAttrName, FuncTypeBuilder funcTypeBuilder,
                                                     StringAttr argAttrsName, StringAttr resAttrsName) {
  Builder builder = parser.getBuilder();
  // One look at the token for the three visibilities: most functions have none.
  static constexpr StringRef kVisibilities[] = {"private", "public", "nested"};
  StringRef visibility;
  if (succeeded(parser.parseOptionalKeyword(&visibility, kVisibilities)))
    result.addAttribute(SymbolTable::getVisibilityAttrName(), builder.getStringAttr(visibility));
  StringAttr name;
  if (parser.parseSymbolName(name)) return failure();
  result.attributes.append(getSymbolNameAttrName(result.name, builder), name);

  // Kept because the type is built only after the whole signature has been read, and a failure
  // then has to point back at it.
  SMLoc signatureLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::Argument, 4> arguments;
  SmallVector<Type, 4> resultTypes;
  SmallVector<DictionaryAttr, 4> resultAttrs;
  bool isVariadic = false;
  if (parseFunctionSignatureWithArguments(parser, allowVariadic, arguments, isVariadic, resultTypes, resultAttrs))
    return failure();

  SmallVector<Type, 4> argTypes;
  for (const OpAsmParser::Argument &argument : arguments) argTypes.push_back(argument.type);
  std::string errorMessage;
  Type type = funcTypeBuilder(builder, argTypes, resultTypes, isVariadic, errorMessage);
  // A null type is how the callback reports failure; its message is optional and is added only
  // when it is not empty.
  if (!type) {
    InFlightDiagnostic diag = parser.emitError(signatureLoc, "failed to construct function type");
    if (!errorMessage.empty()) diag << ": " << errorMessage;
    return diag;
  }
  result.addAttribute(typeAttrName, TypeAttr::get(type));

  if (parser.parseOptionalAttrDictWithKeyword(result.attributes)) return failure();
  call_interface_impl::addArgAndResultAttrs(builder, result, arguments, resultAttrs, argAttrsName, resAttrsName);

  // A body needs its arguments named: they become the entry block's arguments.
  Region *body = result.addRegion();
  // Looking at the first argument is enough, since the signature parser lets no list mix named and
  // bare arguments. A bare list can only belong to a declaration, so an opening brace after it is
  // an error. A function with no arguments skips this branch and may have a body.
  if (!arguments.empty() && arguments.front().ssaName.name.empty()) {
    if (succeeded(parser.parseOptionalLBrace()))
      return parser.emitError(signatureLoc, "expected named arguments for a function with a body");
    return success();
  }
  SMLoc bodyLoc = parser.getCurrentLocation();
  OptionalParseResult parsedBody = parser.parseOptionalRegion(*body, arguments, /*enableNameShadowing=*/false);
  // No value means that no region follows: the function is a declaration and its region stays
  // empty.
  if (!parsedBody.has_value()) return success();
  if (failed(*parsedBody)) return failure();
  // A written `{}` is rejected because an empty region already stands for a declaration, and
  // printFunctionOp prints no body for one.
  if (body->empty()) return parser.emitError(bodyLoc, "expected non-empty function body");
  return success();
}

void function_interface_impl::printFunctionAttributes(OpAsmPrinter &printer, Operation *op,
                                                      ArrayRef<StringRef> elided) {
  // The symbol name is left out for each caller, as it is printed in the header; `elided` adds the
  // names that the caller has written or wants hidden.
  SmallVector<StringRef, 8> names{SymbolTable::getSymbolAttrName()};
  names.append(elided.begin(), elided.end());
  printer.printOptionalAttrDictWithKeyword(op, names);
}

void function_interface_impl::printFunctionOp(OpAsmPrinter &printer, FunctionOpInterface op, bool isVariadic,
                                              StringRef typeAttrName, StringAttr argAttrsName,
                                              StringAttr resAttrsName) {
  Operation *operation = op.getOperation();
  printer << " ";
  if (auto visibility = dyn_cast_or_null<StringAttr>(operation->getAttr(SymbolTable::getVisibilityAttrName())))
    printer << visibility.getValue() << " ";
  printer.printSymbolName(op.getName());
  // An operation without regions gives a null body, which the signature printer receives and the
  // test further down allows for.
  Region *body = operation->getNumRegions() ? &operation->getRegion(0) : nullptr;
  call_interface_impl::printFunctionSignature(printer, op.getArgumentTypes(), op.getArgAttrsAttr(), isVariadic,
                                              op.getResultTypes(), op.getResAttrsAttr(), body,
                                              /*printEmptyResult=*/false);
  // These attributes already appear in the header as the visibility keyword, the signature and its
  // dictionaries. Printing them again here would state them twice.
  printFunctionAttributes(printer, operation,
                          {SymbolTable::getVisibilityAttrName(), typeAttrName, argAttrsName.getValue(),
                           resAttrsName.getValue()});
  if (body && !body->empty()) {
    printer << " ";
    // The entry block's arguments are left out because the parser takes them from the signature.
    printer.printRegion(*body, /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/true);
  }
}

} // namespace zuvo
