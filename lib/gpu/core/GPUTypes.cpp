/*
 * Implements the matrix fragment type and the keyword lookup for sparse handle types. A matrix
 * type is identified by its shape, element type and operand role, which the storage compares,
 * hashes and copies. getChecked runs verifyInvariants first and only then calls get, which passes
 * the parameters on to Base. The accessors read the stored copies, not the caller's buffers.
 */
#include "gpu/GPUTypes.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/StorageUniquer.h"

#include <tuple>

namespace zuvo::gpu {
namespace detail {

/// The shape, element type and operand role of a matrix fragment, all three the uniquing key.
struct MMAMatrixStorageType : public TypeStorage {
  using KeyTy = std::tuple<ArrayRef<int64_t>, Type, StringRef>;

  MMAMatrixStorageType(ArrayRef<int64_t> shape, Type elementType, StringRef operand)
      : shape(shape.data()), numDims(static_cast<unsigned>(shape.size())), elementType(elementType),
        operand(operand) {}

  ArrayRef<int64_t> getShape() const { return ArrayRef<int64_t>(shape, numDims); }

  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == getShape() && std::get<1>(key) == elementType && std::get<2>(key) == operand;
  }
  static hash_code hashKey(const KeyTy &key) {
    ArrayRef<int64_t> keyShape = std::get<0>(key);
    // The shape is hashed by its elements, not by its address, so equal shapes held in different
    // buffers find the same type.
    return hash_combine(hash_combine_range(keyShape.begin(), keyShape.end()), std::get<1>(key).getAsOpaquePointer(),
                        std::get<2>(key));
  }
  static MMAMatrixStorageType *construct(StorageAllocator &allocator, const KeyTy &key) {
    // The key only points at the caller's shape and operand text. Both are copied into the
    // allocator, or the stored type would be left with dangling views once the caller's buffers go
    // away.
    return new (allocator.allocate<MMAMatrixStorageType>())
        MMAMatrixStorageType(allocator.copyInto(std::get<0>(key)), std::get<1>(key), allocator.copyInto(std::get<2>(key)));
  }

  const int64_t *shape;
  unsigned numDims;
  Type elementType;
  StringRef operand;
};

} // namespace detail

std::string getSparseHandleKeyword(SparseHandleKind kind) {
  // The registered name without the dialect's "gpu." prefix.
  return getSparseHandleTypeName(kind).drop_front(4).str();
}

MMAMatrixType MMAMatrixType::get(ArrayRef<int64_t> shape, Type elementType, StringRef operand) {
  // The context comes from the element type, so it must not be null here.
  return Base::get(elementType.getContext(), shape, elementType, operand);
}

MMAMatrixType MMAMatrixType::getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                        Type elementType, StringRef operand) {
  // Verification has to come first: it also rejects a null element type, which get could not take
  // a context from.
  if (failed(verifyInvariants(emitError, shape, elementType, operand))) return MMAMatrixType();
  return get(shape, elementType, operand);
}

LogicalResult MMAMatrixType::verifyInvariants(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                              Type elementType, StringRef operand) {
  if (operand != "AOp" && operand != "BOp" && operand != "COp")
    return emitError() << "operand expected to be one of AOp, BOp or COp";
  // Only the number of dimensions is checked, not their extents.
  if (shape.size() != 2) return emitError() << "MMAMatrixType must have exactly two dimensions";
  if (!isValidElementType(elementType))
    return emitError() << "MMAMatrixType elements must be SI8, UI8, I32, F16, F32, or F64";
  return success();
}

bool MMAMatrixType::isValidElementType(Type elementType) {
  if (!elementType) return false;
  // The 8-bit integers pass only with an explicit sign; a signless one is refused.
  return elementType.isF16() || elementType.isF32() || elementType.isF64() || elementType.isUnsignedInteger(8) ||
         elementType.isSignedInteger(8) || elementType.isInteger(32);
}

unsigned MMAMatrixType::getNumDims() const { return getImpl()->numDims; }
ArrayRef<int64_t> MMAMatrixType::getShape() const { return getImpl()->getShape(); }
Type MMAMatrixType::getElementType() const { return getImpl()->elementType; }
StringRef MMAMatrixType::getOperand() const { return getImpl()->operand; }

} // namespace zuvo::gpu
