#ifndef GPU_MMA_MATRIXELEMENTTYPES_H
#define GPU_MMA_MATRIXELEMENTTYPES_H

// The element rules of the warp-level matrix operations: which scalar types a fragment, a scalar
// operand or a memref may hold. Each operand names a set of element kinds; one test per shape of
// value (scalar, fragment, memref) checks a type against a set.

#include "zuvo/IR/Types.h"

#include <cstdint>

namespace zuvo::gpu {

/// The scalar element kinds, one bit each, combined into sets with `|`.
enum class MatrixElement : uint32_t {
  None = 0,
  SI8 = 1u << 0, ///< signed 8-bit integer
  UI8 = 1u << 1, ///< unsigned 8-bit integer
  I8 = 1u << 2,  ///< signless 8-bit integer
  I32 = 1u << 3, ///< signless 32-bit integer
  F16 = 1u << 4,
  F32 = 1u << 5,
  F64 = 1u << 6,
};

constexpr MatrixElement operator|(MatrixElement a, MatrixElement b) {
  return static_cast<MatrixElement>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

/// `type` is a scalar of one of the kinds in `allowed`.
bool isMatrixElementOf(Type type, MatrixElement allowed);

/// `type` is an `MMAMatrixType` whose element type is one of the kinds in `allowed`.
bool isMMAMatrixOf(Type type, MatrixElement allowed);

/// `type` is a ranked memref whose elements are signless i8 or i32, f16, f32 or f64, or vectors of
/// rank 1 of those.
bool isMatrixElementMemRef(Type type);

} // namespace zuvo::gpu

#endif // GPU_MMA_MATRIXELEMENTTYPES_H
