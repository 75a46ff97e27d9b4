#ifndef GPU_GPUTYPES_H
#define GPU_GPUTYPES_H

// The types of the gpu dialect: the async token, the named barrier, the warp-level matrix
// fragment and the three opaque sparse handles.

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/TypeSupport.h"
#include "zuvo/IR/Types.h"

#include <cstdint>
#include <string>

namespace zuvo::gpu {

/// The token that orders asynchronous operations (`!gpu.async.token`).
class AsyncTokenType : public Type::TypeBase<AsyncTokenType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.async_token";
  static AsyncTokenType get(ZUVOContext *context) { return Base::get(context); }
};

/// The value of the named-barrier operations (`!gpu.named_barrier`).
class NamedBarrierType : public Type::TypeBase<NamedBarrierType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.named_barrier";
  static NamedBarrierType get(ZUVOContext *context) { return Base::get(context); }
};

/// Which opaque sparse handle a type stands for.
enum class SparseHandleKind : uint32_t { SpMat = 0, DnTensor = 1, SpGEMMOp = 2 };

/// The registered name of the sparse handle type of `kind`.
constexpr StringRef getSparseHandleTypeName(SparseHandleKind kind) {
  switch (kind) {
  case SparseHandleKind::SpMat:
    return "gpu.sparse.spmat_handle";
  case SparseHandleKind::DnTensor:
    return "gpu.sparse.dntensor_handle";
  case SparseHandleKind::SpGEMMOp:
    return "gpu.sparse.spgemmop_handle";
  }
  return "";
}

/// An opaque handle of the sparse operations, one singleton class per kind.
template <SparseHandleKind Kind>
class SparseHandleType : public Type::TypeBase<SparseHandleType<Kind>, Type, TypeStorage> {
  using BaseT = Type::TypeBase<SparseHandleType<Kind>, Type, TypeStorage>;

public:
  using BaseT::BaseT;
  static constexpr SparseHandleKind kind = Kind;
  static constexpr StringRef name = getSparseHandleTypeName(Kind);
  static SparseHandleType get(ZUVOContext *context) { return BaseT::get(context); }
};

/// `!gpu.sparse.dntensor_handle`, `!gpu.sparse.spmat_handle`, `!gpu.sparse.spgemmop_handle`.
using SparseDnTensorHandleType = SparseHandleType<SparseHandleKind::DnTensor>;
using SparseSpMatHandleType = SparseHandleType<SparseHandleKind::SpMat>;
using SparseSpGEMMOpHandleType = SparseHandleType<SparseHandleKind::SpGEMMOp>;

/// The keyword of a sparse handle type after `!gpu.` ("sparse.spmat_handle", ...).
std::string getSparseHandleKeyword(SparseHandleKind kind);

namespace detail {
struct MMAMatrixStorageType;
} // namespace detail

/// A warp-level matrix fragment: `!gpu.mma_matrix<16x16xf16, "AOp">`. The shape, element type
/// and operand role ("AOp", "BOp" or "COp") are checked by `getChecked`, not by `get`.
class MMAMatrixType : public Type::TypeBase<MMAMatrixType, Type, detail::MMAMatrixStorageType> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.mma_matrix";

  /// The uniqued type in the element type's context; nothing is checked.
  static MMAMatrixType get(ArrayRef<int64_t> shape, Type elementType, StringRef operand);
  /// The type after `verifyInvariants`; null once the error has gone through `emitError`.
  static MMAMatrixType getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                  Type elementType, StringRef operand);
  /// Role, then two dimensions, then element type; the first failing check reports.
  static LogicalResult verifyInvariants(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                        Type elementType, StringRef operand);
  /// f16, f32, f64, ui8, si8 or a 32-bit integer of any signedness.
  static bool isValidElementType(Type elementType);

  unsigned getNumDims() const;
  ArrayRef<int64_t> getShape() const;
  Type getElementType() const;
  StringRef getOperand() const;
};

} // namespace zuvo::gpu

#endif // GPU_GPUTYPES_H
