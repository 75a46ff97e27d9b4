#ifndef ZUVO_INTERFACES_FUNCTIONIMPLEMENTATION_H
#define ZUVO_INTERFACES_FUNCTIONIMPLEMENTATION_H

// The customary textual form of functions, shared by every function operation:
//   @name(%arg0: i32 {attr}, %arg1: f32 loc(...)) -> (f32 {attr}) attributes {...} { body }
// with the signature, the per-argument and per-result dictionaries and the remaining
// attributes read and written by the helpers below.

#include "zuvo/IR/OpImplementation.h"
#include "zuvo/Interfaces/CallInterfaces.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

namespace zuvo {

class OpAsmPrinter;

namespace function_interface_impl {

/// Reads `(args) [-> results]`. Each argument is `%name: type {attrs} loc(...)` or, when the
/// first one has no name, `type {attrs} loc(...)` (then none of them is named, and the
/// arguments keep an empty SSA name). `...` may end the list only when `allowVariadic`; it sets
/// `isVariadic`. The results are one type or a parenthesised list of types, each with an
/// optional dictionary (`resultAttrs` gets one entry per result, null when none was given).
ParseResult parseFunctionSignatureWithArguments(OpAsmParser &parser, bool allowVariadic,
                                                SmallVectorImpl<OpAsmParser::Argument> &arguments,
                                                bool &isVariadic, SmallVectorImpl<Type> &resultTypes,
                                                SmallVectorImpl<DictionaryAttr> &resultAttrs);

/// Builds a function type from the argument and result types (given by a parsed signature).
using FuncTypeBuilder =
    function_ref<Type(Builder &builder, ArrayRef<Type> argTypes, ArrayRef<Type> results, bool isVariadic,
                      std::string &errorMessage)>;

/// Reads a whole function after its operation name: an optional visibility keyword (`private`,
/// `public`, `nested`, stored as "sym_visibility"), the symbol name, the signature, the
/// `attributes {...}` dictionary and an optional body. The type goes under `typeAttrName`, the
/// dictionaries under `argAttrsName` and `resAttrsName`. A body requires named arguments.
ParseResult parseFunctionOp(OpAsmParser &parser, OperationState &result, bool allowVariadic,
                            StringAttr typeAttrName, FuncTypeBuilder funcTypeBuilder, StringAttr argAttrsName,
                            StringAttr resAttrsName);

/// Writes what `parseFunctionOp` reads (with a leading space).
void printFunctionOp(OpAsmPrinter &printer, FunctionOpInterface op, bool isVariadic, StringRef typeAttrName,
                     StringAttr argAttrsName, StringAttr resAttrsName);

/// Writes ` attributes {...}` with every attribute of `op`, inherent ones included, except the
/// symbol name and `elided`; nothing when none remains.
void printFunctionAttributes(OpAsmPrinter &printer, Operation *op, ArrayRef<StringRef> elided = {});

} // namespace function_interface_impl

} // namespace zuvo

#endif // ZUVO_INTERFACES_FUNCTIONIMPLEMENTATION_H
