#ifndef ZUVO_IR_BUILTINTYPES_H
#define ZUVO_IR_BUILTINTYPES_H

#include "zuvo/IR/BuiltinAttributeInterfaces.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <optional>

namespace zuvo {

namespace detail {
struct IntegerTypeStorage;
struct FunctionTypeStorage;
struct ShapedTypeStorage;
struct ElementTypeStorage;
struct TupleTypeStorage;
} // namespace detail

/// The type of indices and sizes: `index`. Its values have 64 bits for analyses.
class IndexType : public Type::TypeBase<IndexType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.index";
  /// The width of index values in analyses and attributes.
  static constexpr unsigned kInternalStorageBitWidth = 64;
  static IndexType get(ZUVOContext *context);
};

/// An integer type of any width from 1 to `kMaxWidth`: signless `iN`, signed `siN`, unsigned `uiN`.
class IntegerType : public Type::TypeBase<IntegerType, Type, detail::IntegerTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.integer";
  static constexpr unsigned kMaxWidth = (1u << 24) - 1;

  enum SignednessSemantics : uint32_t { Signless, Signed, Unsigned };

  static IntegerType get(ZUVOContext *context, unsigned width, SignednessSemantics signedness = Signless);
  static IntegerType getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context, unsigned width,
                                SignednessSemantics signedness = Signless);
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, unsigned width,
                              SignednessSemantics signedness);

  unsigned getWidth() const;
  SignednessSemantics getSignedness() const;
  bool isSignless() const { return getSignedness() == Signless; }
  bool isSigned() const { return getSignedness() == Signed; }
  bool isUnsigned() const { return getSignedness() == Unsigned; }
};

/// The builtin floating-point types, each a singleton implementing the FloatType interface.
#define ZUVO_DECLARE_FLOAT_TYPE(CLASS, NAME)                                                                 \
  class CLASS : public Type::TypeBase<CLASS, Type, TypeStorage, FloatType::Trait> {                          \
  public:                                                                                                    \
    using Base::Base;                                                                                        \
    static constexpr StringRef name = NAME;                                                                  \
    static CLASS get(ZUVOContext *context);                                                                  \
    unsigned getWidth() const;                                                                               \
    unsigned getFPMantissaWidth() const;                                                                     \
  };
ZUVO_DECLARE_FLOAT_TYPE(BFloat16Type, "builtin.bf16")
ZUVO_DECLARE_FLOAT_TYPE(Float16Type, "builtin.f16")
ZUVO_DECLARE_FLOAT_TYPE(FloatTF32Type, "builtin.tf32")
ZUVO_DECLARE_FLOAT_TYPE(Float32Type, "builtin.f32")
ZUVO_DECLARE_FLOAT_TYPE(Float64Type, "builtin.f64")
ZUVO_DECLARE_FLOAT_TYPE(Float80Type, "builtin.f80")
ZUVO_DECLARE_FLOAT_TYPE(Float128Type, "builtin.f128")
#undef ZUVO_DECLARE_FLOAT_TYPE

/// The type of nothing: `none`.
class NoneType : public Type::TypeBase<NoneType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.none";
  static NoneType get(ZUVOContext *context);
};

/// The framework's own token type, `token` (distinct from any dialect's token types).
class TokenType : public Type::TypeBase<TokenType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.token";
  static TokenType get(ZUVOContext *context);
};

/// A function signature: `(i32, f32) -> (i1)`, `() -> ()`, `(f32) -> f32`.
class FunctionType : public Type::TypeBase<FunctionType, Type, detail::FunctionTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.function";

  static FunctionType get(ZUVOContext *context, ArrayRef<Type> inputs, ArrayRef<Type> results);

  ArrayRef<Type> getInputs() const;
  ArrayRef<Type> getResults() const;
  unsigned getNumInputs() const { return static_cast<unsigned>(getInputs().size()); }
  unsigned getNumResults() const { return static_cast<unsigned>(getResults().size()); }
  Type getInput(unsigned index) const { return getInputs()[index]; }
  Type getResult(unsigned index) const { return getResults()[index]; }
  /// The function type with other inputs and results.
  FunctionType clone(ArrayRef<Type> inputs, ArrayRef<Type> results) const;
};

/// A vector of a fixed (or scalable) shape: `vector<4xf32>`, `vector<f32>` (0-D),
/// `vector<[4]x8xf32>` (scalable first dimension). A scalable and a fixed vector of the same
/// shape are different types.
class VectorType : public Type::TypeBase<VectorType, Type, detail::ShapedTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.vector";

  static VectorType get(ArrayRef<int64_t> shape, Type elementType, ArrayRef<bool> scalableDims = {});
  static VectorType getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                               Type elementType, ArrayRef<bool> scalableDims = {});
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape, Type elementType,
                              ArrayRef<bool> scalableDims);
  /// Integers, indices and floats may be vector elements.
  static bool isValidElementType(Type type);

  ArrayRef<int64_t> getShape() const;
  Type getElementType() const;
  /// One flag per dimension; empty when no dimension is scalable.
  ArrayRef<bool> getScalableDims() const;
  bool isScalable() const;
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;
};

/// A ranked tensor: `tensor<?x4xf32>`, optionally with an encoding attribute.
class RankedTensorType : public Type::TypeBase<RankedTensorType, Type, detail::ShapedTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.tensor";

  static RankedTensorType get(ArrayRef<int64_t> shape, Type elementType, Attribute encoding = {});
  static RankedTensorType getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                     Type elementType, Attribute encoding = {});
  /// The sizes are static or dynamic and their count fits an int64_t.
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape, Type elementType,
                              Attribute encoding);

  ArrayRef<int64_t> getShape() const;
  Type getElementType() const;
  Attribute getEncoding() const;
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;
};

/// A tensor of unknown rank: `tensor<*xf32>`.
class UnrankedTensorType
    : public Type::TypeBase<UnrankedTensorType, Type, detail::ElementTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.unranked_tensor";

  static UnrankedTensorType get(Type elementType);

  Type getElementType() const;
  bool hasRank() const { return false; }
  ArrayRef<int64_t> getShape() const { return {}; }
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;
};

/// A ranked memref: shape, element type, layout and memory space:
/// `memref<?x4xf32, strided<[?, 1], offset: ?>, 3>`. The layout is an attribute implementing
/// MemRefLayoutAttrInterface; the identity layout is stored as the identity AffineMapAttr and not
/// printed. The memory space is any attribute, null when absent (an integer 0 means absent).
class MemRefType : public Type::TypeBase<MemRefType, Type, detail::ShapedTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.memref";

  static MemRefType get(ArrayRef<int64_t> shape, Type elementType, MemRefLayoutAttrInterface layout = {},
                        Attribute memorySpace = {});
  /// A memref whose memory space is the integer `memorySpace` (0: none).
  static MemRefType get(ArrayRef<int64_t> shape, Type elementType, AffineMap map, unsigned memorySpace);
  static MemRefType getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                               Type elementType, MemRefLayoutAttrInterface layout = {}, Attribute memorySpace = {});
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape, Type elementType,
                              MemRefLayoutAttrInterface layout, Attribute memorySpace);

  ArrayRef<int64_t> getShape() const;
  Type getElementType() const;
  MemRefLayoutAttrInterface getLayout() const;
  /// The memory space attribute, null when absent.
  Attribute getMemorySpace() const;
  /// The memory space as an integer: 0 when absent, the value of an IntegerAttr.
  unsigned getMemorySpaceAsInt() const;
  /// The strides and offset of the layout; failure when it is not strided.
  LogicalResult getStridesAndOffset(SmallVectorImpl<int64_t> &strides, int64_t &offset) const;
  /// True when the layout is strided and the last dimension's stride is 1 (true for rank 0).
  bool isLastDimUnitStride() const;
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;
};

/// A memref of unknown rank: `memref<*xf32>`, `memref<*xf32, 3>`.
class UnrankedMemRefType
    : public Type::TypeBase<UnrankedMemRefType, Type, detail::ElementTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.unranked_memref";

  static UnrankedMemRefType get(Type elementType, Attribute memorySpace = {});

  Type getElementType() const;
  Attribute getMemorySpace() const;
  bool hasRank() const { return false; }
  ArrayRef<int64_t> getShape() const { return {}; }
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;
};

/// A view of both memref kinds.
class BaseMemRefType : public Type {
public:
  using Type::Type;
  Type getElementType() const;
  Attribute getMemorySpace() const;
  bool hasRank() const;
  static bool classof(Type type);
};

/// A complex number of an integer or float element type: `complex<f32>`.
class ComplexType : public Type::TypeBase<ComplexType, Type, detail::ElementTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.complex";
  static ComplexType get(Type elementType);
  Type getElementType() const;
};

/// A fixed sequence of types: `tuple<i32, f32>`.
class TupleType : public Type::TypeBase<TupleType, Type, detail::TupleTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.tuple";
  static TupleType get(ZUVOContext *context, ArrayRef<Type> elementTypes = {});
  ArrayRef<Type> getTypes() const;
  size_t size() const { return getTypes().size(); }
  Type getType(size_t index) const { return getTypes()[index]; }
};

/// The element type of a shaped type, or the type itself.
Type getElementTypeOrSelf(Type type);
/// Success when the shapes have equal rank and each pair of sizes is equal or has a dynamic one.
LogicalResult verifyCompatibleShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2);
/// The same for two types: success when either is unranked (or not shaped: then both must not
/// be), else the shape rule.
LogicalResult verifyCompatibleShape(Type type1, Type type2);

} // namespace zuvo

#endif // ZUVO_IR_BUILTINTYPES_H
