#ifndef LIB_GPU_SPARSE_SPARSEBUILD_H
#define LIB_GPU_SPARSE_SPARSEBUILD_H

// What the typed builders of the sparse operations record, written once: the operands in group
// order, the own result types followed by the optional token type, the segment sizes, and the
// properties of the computation operations.

#include "gpu/GPUAttributes.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OperationSupport.h"

#include <type_traits>

namespace zuvo::gpu::sparse {

/// The dependencies, then the own single operands in order, then the values of a trailing
/// variadic group.
void addOperands(OperationState &state, ValueRange dependencies, ArrayRef<Value> own, ValueRange trailing = {});

/// The own result types, then the token type when it is not null.
void addResultTypes(OperationState &state, TypeRange own, Type asyncToken);

/// Each value of `sizes` as a segment count (the groups of the operation being built).
template <size_t N> void setSegmentSizes(std::array<int32_t, N> &segments, std::array<size_t, N> sizes) {
  for (size_t i = 0; i < N; ++i) segments[i] = int32_t(sizes[i]);
}

/// The result segments of a list of result types: the leading buffer sizes, then the token
/// when the last type is an async token.
std::array<int32_t, 2> resultSegmentsOf(TypeRange resultTypes);

/// Stores the transpose modes (a null mode is left for the defaults to fill), the compute type
/// and, where the operation has one, the SpGEMM kind.
template <typename OpT>
void setComputeProperties(OperationState &state, TransposeModeAttr modeA, TransposeModeAttr modeB,
                          TypeAttr computeType, SpGEMMWorkEstimationOrComputeKindAttr kind = {}) {
  auto &properties = state.getOrAddProperties<typename OpT::Properties>();
  if (modeA) properties.modeA = modeA;
  if constexpr (requires { properties.modeB; })
    if (modeB) properties.modeB = modeB;
  properties.computeType = computeType;
  if constexpr (requires { properties.kind; }) properties.kind = kind;
}

/// The same from plain values, made in the builder's context.
template <typename OpT>
void setComputeProperties(OpBuilder &builder, OperationState &state, TransposeMode modeA, TransposeMode modeB,
                          Type computeType, std::optional<SpGEMMWorkEstimationOrComputeKind> kind = std::nullopt) {
  ZUVOContext *context = builder.getContext();
  setComputeProperties<OpT>(state, TransposeModeAttr::get(context, modeA), TransposeModeAttr::get(context, modeB),
                            computeType ? TypeAttr::get(computeType) : TypeAttr(),
                            kind ? SpGEMMWorkEstimationOrComputeKindAttr::get(context, *kind)
                                 : SpGEMMWorkEstimationOrComputeKindAttr());
}

inline constexpr TransposeMode kNonTranspose = TransposeMode::NonTranspose;

} // namespace zuvo::gpu::sparse

#endif // LIB_GPU_SPARSE_SPARSEBUILD_H
