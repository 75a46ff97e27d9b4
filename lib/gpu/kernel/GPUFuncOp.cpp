// gpu.func: building, the kernel test, the textual form and the function checks.

#include "gpu/kernel/KernelOps.h"
#include "gpu/kernel/ParsedAttrChecks.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/Interfaces/FunctionImplementation.h"

namespace zuvo::gpu {
namespace {
constexpr StringRef kKernelAttrName = "gpu.kernel";

/// True when the attribution clause of `count` attributions reads `dictionaries` back as they
/// are. The clause writes the dictionary of each attribution and is read into one dictionary per
/// attribution, or into no array when none has an entry; an array of another length, one without
/// entries or one holding something other than dictionaries does not come back.
bool attributionClauseKeeps(ArrayAttr dictionaries, size_t count) {
  if (!dictionaries) return true;
  if (dictionaries.size() != count) return false;
  bool anyEntry = false;
  for (Attribute element : dictionaries) {
    auto dictionary = dyn_cast_if_present<DictionaryAttr>(element);
    if (!dictionary) return false;
    anyEntry |= !dictionary.empty();
  }
  return anyEntry;
}
} // namespace

void GPUFuncOp::build(OpBuilder &builder, OperationState &state, StringRef name, FunctionType type,
                      TypeRange workgroupAttributions, TypeRange privateAttributions, ArrayRef<NamedAttribute> attrs) {
  OpBuilder::InsertionGuard guard(builder);
  state.addAttribute(SymbolTable::getSymbolAttrName(), builder.getStringAttr(name));
  state.addAttribute(getFunctionTypeAttrName(state.name), TypeAttr::get(type));
  state.addAttribute(getWorkgroupAttributionsAttrName(state.name),
                     builder.getI64IntegerAttr(int64_t(workgroupAttributions.size())));
  state.addAttributes(attrs);
  Block *entry = builder.createBlock(state.addRegion());
  for (Type input : type.getInputs()) entry->addArgument(input, state.location);
  for (Type attribution : workgroupAttributions) entry->addArgument(attribution, state.location);
  for (Type attribution : privateAttributions) entry->addArgument(attribution, state.location);
}

bool GPUFuncOp::isKernel() {
  return getKernel() || isa_and_nonnull<UnitAttr>(getOperation()->getDiscardableAttr(kKernelAttrName));
}

Attribute GPUFuncOp::removeArgAttrsAttr() { return std::exchange(getProperties().arg_attrs, ArrayAttr()); }
Attribute GPUFuncOp::removeResAttrsAttr() { return std::exchange(getProperties().res_attrs, ArrayAttr()); }

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

LogicalResult GPUFuncOp::verifyType() {
  if (!isKernel()) return success();
  FunctionType type = getFunctionType();
  if (type && type.getNumResults() != 0) return emitOpError("expected void return type for kernel function");
  return success();
}

LogicalResult GPUFuncOp::verifyBody() {
  if (getBody().empty()) return emitOpError("expected body with at least one block");
  ArrayRef<Type> inputs = function_interface_impl::getFunctionTypeInputs(getFunctionType());
  // In 64 bits: the count is a non-negative i64, so the sum cannot wrap.
  uint64_t expected = inputs.size() + getWorkgroupAttributions().value_or(0);
  ArrayRef<BlockArgument> arguments = getBody().front().getArguments();
  if (arguments.size() < expected)
    return emitOpError() << "expected at least " << expected << " arguments to body region";
  for (unsigned index = 0; index < inputs.size(); ++index) {
    Type argumentType = arguments[index].getType();
    if (argumentType != inputs[index])
      return emitOpError() << "expected body region argument #" << index << " to be of type " << inputs[index]
                           << ", got " << argumentType;
  }
  // The entry block holds the inputs, then the workgroup attributions, then the private ones:
  // the slices `getWorkgroupAttributionBBArgs` and `getPrivateAttributions` give, taken here
  // from the counts already read.
  ArrayRef<BlockArgument> attributions = arguments.drop_front(inputs.size());
  size_t numWorkgroup = size_t(expected - inputs.size());
  if (failed(verifyAttributions(getOperation(), attributions.take_front(numWorkgroup), AddressSpace::Workgroup)))
    return failure();
  return verifyAttributions(getOperation(), attributions.drop_front(numWorkgroup), AddressSpace::Private);
}

//===----------------------------------------------------------------------===//
// Syntax
//===----------------------------------------------------------------------===//

ParseResult GPUFuncOp::parse(OpAsmParser &parser, OperationState &result) {
  Builder builder = parser.getBuilder();
  StringAttr name;
  if (parser.parseSymbolName(name)) return failure();
  result.addAttribute(SymbolTable::getSymbolAttrName(), name);

  SMLoc signatureLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::Argument, 8> arguments;
  SmallVector<Type, 2> resultTypes;
  SmallVector<DictionaryAttr, 2> resultAttrs;
  bool isVariadic = false;
  if (function_interface_impl::parseFunctionSignatureWithArguments(parser, /*allowVariadic=*/false, arguments,
                                                                   isVariadic, resultTypes, resultAttrs))
    return failure();
  if (!arguments.empty() && arguments.front().ssaName.name.empty())
    return parser.emitError(signatureLoc, "gpu.func requires named arguments");

  SmallVector<Type, 8> inputs;
  for (const OpAsmParser::Argument &argument : arguments) inputs.push_back(argument.type);
  result.addAttribute(getFunctionTypeAttrName(result.name),
                      TypeAttr::get(builder.getFunctionType(inputs, resultTypes)));
  call_interface_impl::addArgAndResultAttrs(builder, result, arguments, resultAttrs,
                                            getArgAttrsAttrName(result.name), getResAttrsAttrName(result.name));

  Attribute workgroupAttrs;
  if (parseAttributions(parser, "workgroup", arguments, workgroupAttrs)) return failure();
  if (size_t workgroupCount = arguments.size() - inputs.size())
    result.addAttribute(getWorkgroupAttributionsAttrName(result.name), builder.getI64IntegerAttr(int64_t(workgroupCount)));
  if (workgroupAttrs) result.addAttribute(getWorkgroupAttribAttrsAttrName(result.name), workgroupAttrs);

  Attribute privateAttrs;
  if (parseAttributions(parser, "private", arguments, privateAttrs)) return failure();
  if (privateAttrs) result.addAttribute(getPrivateAttribAttrsAttrName(result.name), privateAttrs);

  if (succeeded(parser.parseOptionalKeyword("kernel")))
    result.addAttribute(getKernelAttrName(result.name), builder.getUnitAttr());
  // An inherent attribute written in the dictionary is checked here, so that one of the wrong
  // kind is reported instead of being dropped when the operation takes its properties.
  if (parseCheckedAttrDict<GPUFuncOp>(parser, result, /*withKeyword=*/true)) return failure();
  return parser.parseRegion(*result.addRegion(), arguments);
}

bool GPUFuncOp::canPrintCustomForm() {
  // Without dictionaries any clause keeps them, and the attributions need not be counted.
  ArrayAttr workgroup = getWorkgroupAttribAttrsAttr(), privateAttrs = getPrivateAttribAttrsAttr();
  return (!workgroup || attributionClauseKeeps(workgroup, getWorkgroupAttributionBBArgs().size())) &&
         (!privateAttrs || attributionClauseKeeps(privateAttrs, getPrivateAttributions().size()));
}

void GPUFuncOp::print(OpAsmPrinter &printer) {
  printer << " ";
  StringAttr name = SymbolTable::getSymbolName(getOperation());
  printer.printSymbolName(name ? name.getValue() : StringRef());
  FunctionType type = getFunctionType();
  call_interface_impl::printFunctionSignature(printer, type ? type.getInputs() : TypeRange(), getArgAttrsAttr(),
                                              /*isVariadic=*/false, type ? type.getResults() : TypeRange(),
                                              getResAttrsAttr(), &getBody(), /*printEmptyResult=*/false);
  printAttributions(printer, "workgroup", getWorkgroupAttributionBBArgs(), getWorkgroupAttribAttrsAttr());
  printAttributions(printer, "private", getPrivateAttributions(), getPrivateAttribAttrsAttr());
  bool kernel = isKernel();
  if (kernel) printer << " kernel";
  // "gpu.kernel" is left out only when the keyword stands for it; another value prints as is.
  SmallVector<StringRef, 8> elided = {getWorkgroupAttributionsAttrName().getValue(), getKernelAttrName().getValue()};
  if (kernel && isa_and_nonnull<UnitAttr>(getOperation()->getDiscardableAttr(kKernelAttrName)))
    elided.push_back(kKernelAttrName);
  elided.append({getFunctionTypeAttrName().getValue(), getArgAttrsAttrName().getValue(),
                 getResAttrsAttrName().getValue(), getWorkgroupAttribAttrsAttrName().getValue(),
                 getPrivateAttribAttrsAttrName().getValue()});
  function_interface_impl::printFunctionAttributes(printer, getOperation(), elided);
  printer << " ";
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/true);
}

} // namespace zuvo::gpu
