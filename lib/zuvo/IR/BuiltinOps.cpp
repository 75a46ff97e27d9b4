#include "zuvo/IR/BuiltinOps.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/RegionNesting.h"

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

OwningOpRef<ModuleOp> takeOperationsAsModule(Block &block, Location loc) {
  if (!block.empty() && &block.front() == &block.back()) {
    if (auto module = dyn_cast<ModuleOp>(&block.front())) {
      module->remove();
      return OwningOpRef<ModuleOp>(module);
    }
  }
  for (Operation &op : block) {
    if (getRegionNestingDepth(&op) + 1 <= kMaxRegionNestingDepth) continue;
    emitError(op.getLoc()) << "the input nests too deeply: with the module around the operations, regions nest "
                              "deeper than "
                           << kMaxRegionNestingDepth << " levels";
    return nullptr;
  }
  ModuleOp module = ModuleOp::create(loc);
  while (!block.empty()) {
    Operation *op = &block.front();
    op->remove();
    module.push_back(op);
  }
  return OwningOpRef<ModuleOp>(module);
}

void ModuleOp::print(OpAsmPrinter &printer) {
  if (StringAttr name = getSymNameAttr()) {
    printer << " ";
    printer.printSymbolName(name.getValue());
  }
  printer.printOptionalAttrDictWithKeyword(getOperation(), {"sym_name"});
  printer << " ";
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false);
}

} // namespace zuvo

#include "BuiltinOps.cpp.inc"
