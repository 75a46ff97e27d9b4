#include "zuvo/IR/BuiltinOps.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo {

void ModuleOp::build(OpBuilder &builder, OperationState &state, std::optional<StringRef> name) {
  state.addRegion()->push_back(new Block());
  if (name) state.getOrAddProperties<Properties>().sym_name = builder.getStringAttr(*name);
}

ModuleOp ModuleOp::create(Location loc, std::optional<StringRef> name) {
  OpBuilder builder(loc.getContext());
  OperationState state(loc, getOperationName());
  build(builder, state, name);
  return cast<ModuleOp>(Operation::create(state));
}

void ModuleOp::print(OpAsmPrinter &printer) {
  if (StringAttr name = getSymNameAttr()) {
    printer << " ";
    printer.printSymbolName(name.getValue());
  }
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs(), {"sym_name"});
  printer << " ";
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false);
}

} // namespace zuvo

#include "BuiltinOps.cpp.inc"
