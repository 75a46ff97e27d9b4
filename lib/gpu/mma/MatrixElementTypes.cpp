/*
 * Decides whether a type may serve as a fragment element, a fragment, or a memref behind a
 * fragment. A type is first mapped to one kind, and that kind is then tested against a bit set of
 * allowed kinds.
 */
#include "gpu/mma/MatrixElementTypes.h"

#include "gpu/GPUTypes.h"

#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::gpu {

namespace {
// One shared bit is enough. Types of no known kind are refused only as long as `None` shares no
// bit with the set.
bool contains(MatrixElement set, MatrixElement kind) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(kind)) != 0;
}

// Signedness counts: si8, ui8 and signless i8 are three different kinds, but 32-bit integers are
// known only as signless.
MatrixElement kindOf(Type type) {
  if (!type) return MatrixElement::None;
  if (type.isSignedInteger(8)) return MatrixElement::SI8;
  if (type.isUnsignedInteger(8)) return MatrixElement::UI8;
  if (type.isSignlessInteger(8)) return MatrixElement::I8;
  if (type.isSignlessInteger(32)) return MatrixElement::I32;
  if (type.isF16()) return MatrixElement::F16;
  if (type.isF32()) return MatrixElement::F32;
  if (type.isF64()) return MatrixElement::F64;
  return MatrixElement::None;
}

constexpr MatrixElement kMemRefScalars =
    MatrixElement::I8 | MatrixElement::I32 | MatrixElement::F16 | MatrixElement::F32 | MatrixElement::F64;
} // namespace

bool isMatrixElementOf(Type type, MatrixElement allowed) { return contains(allowed, kindOf(type)); }

bool isMMAMatrixOf(Type type, MatrixElement allowed) {
  auto matrix = dyn_cast_if_present<MMAMatrixType>(type);
  return matrix && isMatrixElementOf(matrix.getElementType(), allowed);
}

bool isMatrixElementMemRef(Type type) {
  auto memref = dyn_cast_if_present<MemRefType>(type);
  if (!memref) return false;
  Type element = memref.getElementType();
  // A vector element must have rank 1: vector<4xf32> is accepted, vector<2x4xf32> is not.
  if (auto vector = dyn_cast<VectorType>(element))
    return vector.getShape().size() == 1 && isMatrixElementOf(vector.getElementType(), kMemRefScalars);
  return isMatrixElementOf(element, kMemRefScalars);
}

} // namespace zuvo::gpu
