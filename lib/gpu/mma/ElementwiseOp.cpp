// Elementwise operations over warp-level matrix fragments.

#include "gpu/mma/MatrixOps.h"

namespace zuvo::gpu {

// The single type becomes a range of one, and the range form below does the recording.
void SubgroupMmaElementwiseOp::build(OpBuilder &builder, OperationState &state, Type res, ValueRange args,
                                     MMAElementwiseOpAttr opType) {
  build(builder, state, TypeRange(res), args, opType);
}

// The other three forms end here. The number of `args` is not checked against the operation chosen
// by `opType`.
void SubgroupMmaElementwiseOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange args,
                                     MMAElementwiseOpAttr opType) {
  state.addOperands(args);
  state.getOrAddProperties<Properties>().opType = opType;
  state.addTypes(resultTypes);
}

// Wraps the enum value as an attribute in the builder's context, since the property holds an
// attribute and not the plain value.
void SubgroupMmaElementwiseOp::build(OpBuilder &builder, OperationState &state, Type res, ValueRange args,
                                     MMAElementwiseOp opType) {
  build(builder, state, TypeRange(res), args, MMAElementwiseOpAttr::get(builder.getContext(), opType));
}

// Differs from the form above only in passing the result types on as a range.
void SubgroupMmaElementwiseOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                                     ValueRange args, MMAElementwiseOp opType) {
  build(builder, state, resultTypes, args, MMAElementwiseOpAttr::get(builder.getContext(), opType));
}

} // namespace zuvo::gpu
