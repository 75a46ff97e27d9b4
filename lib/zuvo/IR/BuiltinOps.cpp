#include "zuvo/IR/BuiltinOps.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/QuietParallelAttempt.h"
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

namespace {
/// The first operation of `block` whose regions would nest deeper than the limit inside a
/// module, or null. Finding the depth visits every nested operation; when that is much work and the
/// context has threads, the top-level operations are measured on the pool (nothing they do can
/// report anything, so the attempt always stands).
Operation *findFirstOperationNestedTooDeeply(Block &block) {
  SmallVector<Operation *> withRegions;
  size_t work = 0;
  for (Operation &op : block) {
    if (!op.getNumRegions()) continue;
    withRegions.push_back(&op);
    QuietParallelAttempt::countNested(op, work);
  }
  SmallVector<unsigned> depths(withRegions.size(), 0);
  auto measure = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) depths[i] = getRegionNestingDepth(withRegions[i]);
    return success();
  };
  if (!withRegions.empty() && withRegions.front()->getContext()->isMultithreadingEnabled() &&
      QuietParallelAttempt::isWorthIt(withRegions.size(), work))
    QuietParallelAttempt(withRegions.front()->getContext()).parallelFor(withRegions.size(), measure);
  else
    (void)measure(0, withRegions.size());
  for (size_t i = 0; i < withRegions.size(); ++i)
    if (depths[i] + 1 > kMaxRegionNestingDepth) return withRegions[i];
  return nullptr;
}

/// The single operation of `block` when it is a module, taken out of `block`; else null.
ModuleOp takeSingleModule(Block &block) {
  if (block.empty() || &block.front() != &block.back()) return nullptr;
  auto module = dyn_cast<ModuleOp>(&block.front());
  if (module) module->remove();
  return module;
}

/// Whether the operations of `block` nest shallowly enough to go inside a module; if not,
/// reports at the first that would not.
bool fitsInModule(Block &block) {
  Operation *op = findFirstOperationNestedTooDeeply(block);
  if (!op) return true;
  emitError(op->getLoc()) << "the input nests too deeply: with the module around the operations, regions nest "
                            "deeper than "
                         << kMaxRegionNestingDepth << " levels";
  return false;
}
} // namespace

OwningOpRef<ModuleOp> takeOperationsAsModule(Block &block, Location loc) {
  if (ModuleOp module = takeSingleModule(block)) return OwningOpRef<ModuleOp>(module);
  if (!fitsInModule(block)) return nullptr;
  ModuleOp module = ModuleOp::create(loc);
  while (!block.empty()) {
    Operation *op = &block.front();
    op->remove();
    module.push_back(op);
  }
  return OwningOpRef<ModuleOp>(module);
}

OwningOpRef<ModuleOp> takeBodyAsModule(OwningOpRef<ModuleOp> module, bool knownToFit) {
  Block &body = *module.get().getBody();
  if (ModuleOp single = takeSingleModule(body)) return OwningOpRef<ModuleOp>(single);
  if (!knownToFit && !fitsInModule(body)) return nullptr;
  return module;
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
