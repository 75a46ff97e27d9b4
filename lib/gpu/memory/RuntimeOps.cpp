// The host's requests to the device runtime: `gpu.host_register` and `gpu.host_unregister`
// (host buffers the device may reach) and `gpu.set_default_device`.

#include "gpu/memory/MemoryOps.h"

namespace zuvo::gpu {

namespace {
/// The operand, then every given result type (verification rejects any).
void buildOneOperand(OperationState &state, TypeRange resultTypes, Value operand) {
  state.addOperands(operand);
  state.addTypes(resultTypes);
}
} // namespace

void HostRegisterOp::build(OpBuilder &, OperationState &state, Value memref) { buildOneOperand(state, {}, memref); }
void HostRegisterOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value memref) {
  buildOneOperand(state, resultTypes, memref);
}

void HostUnregisterOp::build(OpBuilder &, OperationState &state, Value memref) { buildOneOperand(state, {}, memref); }
void HostUnregisterOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value memref) {
  buildOneOperand(state, resultTypes, memref);
}

void SetDefaultDeviceOp::build(OpBuilder &, OperationState &state, Value device) {
  buildOneOperand(state, {}, device);
}
void SetDefaultDeviceOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, Value device) {
  buildOneOperand(state, resultTypes, device);
}

void SetDefaultDeviceOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // The selection is state of the runtime, written for every later request.
  effects.emplace_back(MemoryEffects::Write::get(), /*stage=*/0, /*effectOnFullRegion=*/false,
                       SideEffects::DefaultResource::get());
}

} // namespace zuvo::gpu
