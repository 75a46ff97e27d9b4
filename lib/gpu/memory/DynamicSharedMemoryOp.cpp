// `gpu.dynamic_shared_memory`: a kernel's view of the workgroup's dynamically sized shared
// memory, as a byte buffer of unknown size in the workgroup address space.

#include "gpu/GPUDialect.h"
#include "gpu/GPUEnums.h"
#include "gpu/memory/MemoryOps.h"

#include "zuvo/IR/SymbolTable.h"

namespace zuvo::gpu {

void DynamicSharedMemoryOp::build(OpBuilder &, OperationState &state, Type resultType) {
  state.addTypes(resultType);
}

void DynamicSharedMemoryOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes) {
  state.addTypes(resultTypes);
}

LogicalResult DynamicSharedMemoryOp::verify() {
  Operation *scope = (*this)->getParentOp();
  while (scope && !scope->hasTrait<OpTrait::SymbolTable>()) scope = scope->getParentOp();
  if (!scope) return emitOpError("must be inside an op with symbol table");
  // The generated checks have accepted the result as a rank-1 memref of i8.
  auto type = cast<MemRefType>((*this)->getResult(0).getType());
  if (!GPUDialect::hasWorkgroupMemoryAddressSpace(type))
    return emitOpError("address space must be address_space<")
           << stringifyAddressSpace(AddressSpace::Workgroup) << ">";
  if (type.hasStaticShape())
    return emitOpError("result memref type must be memref<?xi8, #gpu.address_space<workgroup>>");
  return success();
}

} // namespace zuvo::gpu
