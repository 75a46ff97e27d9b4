// gpu.return: ends the blocks of a kernel function with the values the function returns.

#include "gpu/kernel/KernelOps.h"

#include "zuvo/Interfaces/FunctionInterfaces.h"

namespace zuvo::gpu {

void ReturnOp::build(OpBuilder &, OperationState &state, ValueRange operands) { state.addOperands(operands); }

LogicalResult ReturnOp::verify() {
  // The parent check runs first; this guard keeps a direct call outside a function safe.
  auto function = getOperation()->getParentOfType<GPUFuncOp>();
  if (!function) return emitOpError("expects parent op '") << GPUFuncOp::getOperationName() << "'";
  ArrayRef<Type> results = function_interface_impl::getFunctionTypeResults(function.getFunctionType());
  OperandRange operands = getOperands();
  if (operands.size() != results.size()) {
    InFlightDiagnostic diag = emitOpError() << "expected " << results.size() << " result operands";
    diag.attachNote(function.getLoc()) << "return type declared here";
    return diag;
  }
  for (unsigned index = 0; index < results.size(); ++index)
    if (operands[index].getType() != results[index])
      return emitOpError() << "unexpected type `" << operands[index].getType() << "' for operand #" << index;
  return success();
}

} // namespace zuvo::gpu
