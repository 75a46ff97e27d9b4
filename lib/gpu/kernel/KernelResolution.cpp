// The resolution of a launched kernel against its container, when the symbol table holding the
// launch is verified, and the test whether an operation is a kernel.

#include "gpu/GPUDialect.h"
#include "gpu/kernel/KernelOps.h"
#include "gpu/kernel/LaunchOps.h"

#include "zuvo/IR/Operation.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

namespace zuvo::gpu {
namespace {

constexpr StringRef kKernelAttrName = "gpu.kernel";

/// The symbol table against which a launch's kernel is resolved: the launch's nearest one, or
/// the one above it when that is a kernel module. Null when there is none.
Operation *resolutionScope(Operation *launch) {
  Operation *table = SymbolTable::getNearestSymbolTable(launch);
  if (!isa_and_present<GPUModuleOp>(table)) return table;
  Operation *parent = table->getParentOp();
  return parent ? SymbolTable::getNearestSymbolTable(parent) : nullptr;
}

} // namespace

bool GPUDialect::isKernel(Operation *op) {
  if (!op) return false;
  if (auto function = dyn_cast<GPUFuncOp>(op); function && function.getKernel()) return true;
  // The lookup by name: an inherent attribute of that name first, else the discardable one.
  return isa_and_present<UnitAttr>(op->getAttr(kKernelAttrName));
}

LogicalResult LaunchFuncOp::verifySymbolUses(SymbolTableCollection &symbolTables) {
  Operation *launch = getOperation();
  Operation *table = resolutionScope(launch);
  if (!table) return success();
  // Only launches whose parent (typically a function) stands directly in the table are
  // resolved; deeper ones are left alone.
  Operation *parent = launch->getParentOp();
  if (!parent || parent->getParentOp() != table) return success();
  SymbolRefAttr kernel = getKernelAttr();
  if (!kernel) return success();

  StringAttr containerName = kernel.getRootReference();
  Operation *container = symbolTables.lookupSymbolIn(table, containerName);
  if (!container) return emitOpError("kernel container '") << containerName.getValue() << "' is undefined";
  // Compiled objects carry no signatures to compare: any kernel of a binary is accepted.
  if (isa<BinaryOp>(container)) return success();
  if (!isa<GPUModuleOp>(container))
    return emitOpError("kernel module '") << containerName.getValue() << "' is undefined";

  Operation *function = symbolTables.lookupSymbolIn(container, kernel.getLeafReference());
  if (!function) return emitOpError("kernel function '") << kernel << "' is undefined";
  // A gpu.func is a function: only another kind of operation needs the interface looked up.
  auto kernelFunction = dyn_cast<GPUFuncOp>(function);
  if (!kernelFunction && !isa<FunctionOpInterface>(function)) {
    InFlightDiagnostic diag = emitOpError("referenced kernel '") << kernel << "' is not a function";
    diag.attachNote(function->getLoc()) << "see the kernel definition here";
    return diag;
  }
  if (!GPUDialect::isKernel(function))
    return emitOpError("kernel function is missing the '") << kKernelAttrName << "' attribute";
  if (!kernelFunction) return success();

  ArrayRef<Type> inputs = kernelFunction.getFunctionType().getInputs();
  OperandRange operands = getKernelOperands();
  if (operands.size() != inputs.size())
    return emitOpError("got ") << unsigned(operands.size()) << " kernel operands but expected "
                               << unsigned(inputs.size());
  for (unsigned i = 0; i < inputs.size(); ++i)
    if (operands[i].getType() != inputs[i])
      return emitOpError("type of function argument ") << i << " does not match";
  return success();
}

} // namespace zuvo::gpu
