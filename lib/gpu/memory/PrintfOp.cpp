// `gpu.printf`: device-side printing of scalars under a format string, which is kept as written
// (data here, interpreted where the operation is lowered).

#include "gpu/memory/MemoryOps.h"

#include "zuvo/IR/BuiltinAttributes.h"

namespace zuvo::gpu {

void PrintfOp::build(OpBuilder &builder, OperationState &state, StringAttr format, ValueRange args) {
  build(builder, state, TypeRange(), format, args);
}

void PrintfOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, StringAttr format, ValueRange args) {
  state.addOperands(args);
  state.getOrAddProperties<Properties>().format = format;
  state.addTypes(resultTypes);
}

void PrintfOp::build(OpBuilder &builder, OperationState &state, StringRef format, ValueRange args) {
  build(builder, state, TypeRange(), builder.getStringAttr(format), args);
}

void PrintfOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, StringRef format,
                     ValueRange args) {
  build(builder, state, resultTypes, builder.getStringAttr(format), args);
}

void PrintfOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // The printed text goes to the device's output, which nothing here models more finely.
  effects.emplace_back(MemoryEffects::Write::get(), /*stage=*/0, /*effectOnFullRegion=*/false,
                       SideEffects::DefaultResource::get());
}

} // namespace zuvo::gpu
