/*
 * Implements the function dialect: function definitions and declarations, returns and calls, with
 * their textual forms and checks. The function type is the reference point. A return is checked
 * against the function that encloses it, and a call against the function its symbol resolves to.
 * Builders do not compare operands with signatures, so a mismatch surfaces during verification.
 */
#include "zuvo/Dialect/Func/IR/FuncOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Interfaces/FunctionImplementation.h"

namespace zuvo::func {

FuncDialect::FuncDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<FuncDialect>()) {
  opgen::registerOperations(*this, FuncOpsList{});
}

void registerFuncDialect(DialectRegistry &registry) { registry.insert<FuncDialect>(); }

//===----------------------------------------------------------------------===//
// func.func
//===----------------------------------------------------------------------===//

void FuncOp::build(OpBuilder &builder, OperationState &state, StringRef name, FunctionType type,
                   ArrayRef<NamedAttribute> attrs) {
  // The names of the symbol and type attributes come from the shared accessors, so the builder,
  // parser and printer agree on them.
  state.addAttribute(SymbolTable::getSymbolAttrName(), builder.getStringAttr(name));
  state.addAttribute(getFunctionTypeAttrName(state.name), TypeAttr::get(type));
  state.addAttributes(attrs);
  // The region starts empty, which makes the new function a declaration until a block is added,
  // for instance by addEntryBlock.
  state.addRegion();
}

// Creates one block argument per function input, in order and with the function's location. Call
// it while the body is still empty: push_back appends, so the block becomes the entry only if it
// is the first. The region takes over the allocated block, and the returned pointer is for
// inserting operations.
Block *FuncOp::addEntryBlock() {
  Block *entry = new Block();
  getBody().push_back(entry);
  for (Type input : getFunctionType().getInputs()) entry->addArgument(input, getOperation()->getLoc());
  return entry;
}

LogicalResult FuncOp::verify() {
  // A declaration is defined elsewhere: only a private one may stand without body.
  if (isExternal() && getVisibility() == SymbolTable::Visibility::Public)
    return emitOpError("symbol declaration cannot have public visibility");
  return success();
}

ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &result) {
  // Callback that the shared function parser uses to turn the parsed argument and result types
  // into a FunctionType. The variadic flag is ignored, in line with allowVariadic being false.
  auto buildType = [](Builder &builder, ArrayRef<Type> argTypes, ArrayRef<Type> results, bool,
                      std::string &) -> Type { return builder.getFunctionType(argTypes, results); };
  return function_interface_impl::parseFunctionOp(parser, result, /*allowVariadic=*/false,
                                                  getFunctionTypeAttrName(result.name), buildType,
                                                  getArgAttrsAttrName(result.name), getResAttrsAttrName(result.name));
}

void FuncOp::print(OpAsmPrinter &printer) {
  function_interface_impl::printFunctionOp(printer, FunctionOpInterface(getOperation()), /*isVariadic=*/false,
                                           getFunctionTypeAttrName().getValue(), getArgAttrsAttrName(),
                                           getResAttrsAttrName());
}

//===----------------------------------------------------------------------===//
// func.return
//===----------------------------------------------------------------------===//

LogicalResult ReturnOp::verify() {
  // The immediate parent must be the function, so a return nested in another operation's region
  // inside a function is rejected. The null-tolerant cast also covers a return with no parent.
  auto function = dyn_cast_or_null<FuncOp>(getOperation()->getParentOp());
  if (!function) return emitOpError("expects parent op 'func.func'");
  ArrayRef<Type> results = function_interface_impl::getFunctionTypeResults(function.getFunctionType());
  OperandRange operands = getOperation()->getOperands();
  // Comparing the counts first keeps operands[index] in bounds in the loop below.
  if (operands.size() != results.size())
    return emitOpError() << "has " << operands.size() << " operands, but enclosing function (@"
                         << function.getSymName() << ") returns " << results.size();
  for (unsigned index = 0; index < results.size(); ++index)
    if (operands[index].getType() != results[index])
      return emitOpError() << "type of return operand " << index << " (" << operands[index].getType()
                           << ") doesn't match function result type (" << results[index] << ") in function @"
                           << function.getSymName();
  return success();
}

namespace {
/// `%a, %b {attrs} : T, U`, the operands possibly none (then without the colon).
ParseResult parseOperandsWithTypes(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SmallVector<Type, 4> types;
  // Taken before the operands are read, so an error from resolving them points at the start of the
  // list.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(result.attributes)) return failure();
  // The colon and types are expected only after at least one operand, matching what
  // printOperandsWithTypes writes. With no operands both lists stay empty and there is nothing to
  // resolve.
  if (!operands.empty() && parser.parseColonTypeList(types)) return failure();
  return parser.resolveOperands(operands, types, loc, result.operands);
}

void printOperandsWithTypes(OpAsmPrinter &printer, Operation *op, ArrayRef<StringRef> elided = {}) {
  // The operand count is tested on both sides of the attribute dictionary, because the types
  // follow the attributes. Two i32 operands print as `%a, %b : i32, i32`, and an empty list prints
  // the attributes alone.
  if (op->getNumOperands()) {
    printer << " ";
    printer.printOperands(op->getOperands());
  }
  printer.printOptionalAttrDict(op, elided);
  if (op->getNumOperands()) {
    printer << " : ";
    bool first = true;
    for (Value operand : op->getOperands()) {
      if (!first) printer << ", ";
      first = false;
      printer.printType(operand.getType());
    }
  }
}
} // namespace

ParseResult ReturnOp::parse(OpAsmParser &parser, OperationState &result) { return parseOperandsWithTypes(parser, result); }

void ReturnOp::print(OpAsmPrinter &printer) { printOperandsWithTypes(printer, getOperation()); }

//===----------------------------------------------------------------------===//
// func.call
//===----------------------------------------------------------------------===//

void CallOp::build(OpBuilder &builder, OperationState &state, FuncOp callee, ValueRange operands) {
  // The result types are copied from the callee's signature, while the operands are stored
  // unchecked. verifySymbolUses compares them later.
  state.addOperands(operands);
  state.addAttribute(getCalleeAttrName(state.name), FlatSymbolRefAttr::get(builder.getContext(), callee.getSymName()));
  state.addTypes(callee.getFunctionType().getResults());
}

// Checks the call against its callee, which requires a symbol lookup and so goes through the
// symbol table collection. The lookup starts from the call and moves outward to the nearest match.
// Any operation implementing FunctionOpInterface is accepted, not just func.func.
LogicalResult CallOp::verifySymbolUses(SymbolTableCollection &symbolTable) {
  FlatSymbolRefAttr calleeName = getCalleeAttr();
  Operation *callee = symbolTable.lookupNearestSymbolFrom(getOperation(), calleeName);
  auto function = dyn_cast_or_null<FunctionOpInterface>(callee);
  if (!function) return emitOpError() << "'" << calleeName.getValue() << "' does not reference a valid function";

  ArrayRef<Type> inputs = function.getArgumentTypes();
  OperandRange operands = getOperation()->getOperands();
  // The equal counts established here make the indexing in the loop valid, and the results below
  // follow the same pattern.
  if (inputs.size() != operands.size()) return emitOpError("incorrect number of operands for callee");
  for (unsigned index = 0; index < inputs.size(); ++index)
    if (operands[index].getType() != inputs[index])
      return emitOpError() << "operand type mismatch: expected operand type " << inputs[index] << ", but provided "
                           << operands[index].getType() << " for operand number " << index;

  ArrayRef<Type> results = function.getResultTypes();
  if (results.size() != getOperation()->getNumResults()) return emitOpError("incorrect number of results for callee");
  for (unsigned index = 0; index < results.size(); ++index) {
    Type resultType = getOperation()->getResult(index).getType();
    if (resultType != results[index])
      return emitOpError() << "result type mismatch: expected result type " << results[index] << ", but provided "
                           << resultType << " for result number " << index;
  }
  return success();
}

ParseResult CallOp::parse(OpAsmParser &parser, OperationState &result) {
  FlatSymbolRefAttr callee;
  SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  // The callee is stored before the operands and attributes are parsed. print omits it from the
  // attribute dictionary for the same reason: it already appears as the leading symbol.
  if (parser.parseAttribute(callee)) return failure();
  result.addAttribute(getCalleeAttrName(result.name), callee);
  if (parser.parseOperandList(operands, OpAsmParser::Delimiter::Paren) ||
      parser.parseOptionalAttrDict(result.attributes))
    return failure();
  // Operands can be resolved only after the trailing function type is known, since its inputs
  // supply their types. An operand count that differs from the inputs is therefore reported at the
  // type's location.
  SMLoc typeLoc = parser.getCurrentLocation();
  FunctionType type;
  if (parser.parseColonType(type)) return failure();
  result.addTypes(type.getResults());
  return parser.resolveOperands(operands, type.getInputs(), typeLoc, result.operands);
}

void CallOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printAttributeWithoutType(getCalleeAttr());
  printer << "(";
  printer.printOperands(getOperation()->getOperands());
  printer << ")";
  printer.printOptionalAttrDict(getOperation(), {"callee"});
  printer << " : ";
  // Written from the types of the call's own operands and results, not from the callee, so a call
  // can be printed even when its symbol does not resolve.
  printer.printFunctionalType(getOperation()->getOperandTypes(), getOperation()->getResultTypes());
}

} // namespace zuvo::func

#include "FuncOps.cpp.inc"
