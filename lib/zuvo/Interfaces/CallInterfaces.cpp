#include "zuvo/Interfaces/CallInterfaces.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

Operation *CallOpInterface::resolveCallable(SymbolTableCollection *symbolTable) const {
  CallInterfaceCallable callee = getCallableForCallee();
  if (Value value = callee.getValue()) return value.getDefiningOp();
  SymbolRefAttr symbol = callee.getSymbol();
  if (!symbol) return nullptr;
  if (symbolTable) return symbolTable->lookupNearestSymbolFrom(getOperation(), symbol);
  return SymbolTable::lookupNearestSymbolFrom(getOperation(), symbol);
}

namespace {
/// The dictionaries as an array attribute, null entries as `{}`; null when all are empty.
ArrayAttr getDictionaryArray(Builder &builder, ArrayRef<DictionaryAttr> dicts) {
  bool anyNonEmpty = false;
  for (DictionaryAttr dict : dicts) anyNonEmpty |= dict && !dict.empty();
  if (!anyNonEmpty) return ArrayAttr();
  SmallVector<Attribute, 4> entries;
  for (DictionaryAttr dict : dicts) entries.push_back(dict ? dict : builder.getDictionaryAttr({}));
  return builder.getArrayAttr(entries);
}
} // namespace

void call_interface_impl::addArgAndResultAttrs(Builder &builder, OperationState &result,
                                               ArrayRef<DictionaryAttr> argAttrs, ArrayRef<DictionaryAttr> resultAttrs,
                                               StringAttr argAttrsName, StringAttr resAttrsName) {
  if (ArrayAttr args = getDictionaryArray(builder, argAttrs)) result.addAttribute(argAttrsName, args);
  if (ArrayAttr results = getDictionaryArray(builder, resultAttrs)) result.addAttribute(resAttrsName, results);
}

void call_interface_impl::addArgAndResultAttrs(Builder &builder, OperationState &result,
                                               ArrayRef<OpAsmParser::Argument> args,
                                               ArrayRef<DictionaryAttr> resultAttrs, StringAttr argAttrsName,
                                               StringAttr resAttrsName) {
  SmallVector<DictionaryAttr, 4> argAttrs;
  for (const OpAsmParser::Argument &arg : args) argAttrs.push_back(arg.attrs);
  addArgAndResultAttrs(builder, result, argAttrs, resultAttrs, argAttrsName, resAttrsName);
}

namespace {
ArrayRef<NamedAttribute> getAttrsAt(ArrayAttr attrs, size_t index) {
  if (!attrs || index >= attrs.size()) return {};
  auto dict = dyn_cast_or_null<DictionaryAttr>(attrs.getValue()[index]);
  return dict ? dict.getValue() : ArrayRef<NamedAttribute>();
}
} // namespace

void call_interface_impl::printFunctionSignature(OpAsmPrinter &printer, TypeRange argTypes, ArrayAttr argAttrs,
                                                 bool isVariadic, TypeRange resultTypes, ArrayAttr resultAttrs,
                                                 Region *body, bool printEmptyResult) {
  // Names come from the entry block only when it holds an argument for every type (unverified
  // IR may not).
  Block *entry = body && !body->empty() ? &body->front() : nullptr;
  bool named = entry && entry->getNumArguments() >= argTypes.size();
  printer << "(";
  for (size_t index = 0; index < argTypes.size(); ++index) {
    if (index) printer << ", ";
    ArrayRef<NamedAttribute> attrs = getAttrsAt(argAttrs, index);
    if (named) {
      printer.printRegionArgument(entry->getArgument(unsigned(index)), attrs);
      continue;
    }
    printer.printType(argTypes[index]);
    printer.printOptionalAttrDict(attrs);
  }
  if (isVariadic) {
    if (!argTypes.empty()) printer << ", ";
    printer << "...";
  }
  printer << ")";

  if (resultTypes.empty()) {
    if (printEmptyResult) printer << " -> ()";
    return;
  }
  printer << " -> ";
  bool anyResultAttrs = false;
  for (size_t index = 0; index < resultTypes.size(); ++index) anyResultAttrs |= !getAttrsAt(resultAttrs, index).empty();
  // A lone function type needs parentheses too, or its arrow would read as the signature's.
  bool parenthesize = resultTypes.size() > 1 || anyResultAttrs || isa<FunctionType>(resultTypes[0]);
  if (parenthesize) printer << "(";
  for (size_t index = 0; index < resultTypes.size(); ++index) {
    if (index) printer << ", ";
    printer.printType(resultTypes[index]);
    printer.printOptionalAttrDict(getAttrsAt(resultAttrs, index));
  }
  if (parenthesize) printer << ")";
}

} // namespace zuvo
