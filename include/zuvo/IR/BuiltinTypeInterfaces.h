#ifndef ZUVO_IR_BUILTINTYPEINTERFACES_H
#define ZUVO_IR_BUILTINTYPEINTERFACES_H

#include "zuvo/IR/Types.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace wrax {
struct fltSemantics;
} // namespace wrax

namespace zuvo {

//===----------------------------------------------------------------------------------------===//
// FloatType: implemented by every builtin floating-point type.
//===----------------------------------------------------------------------------------------===//

namespace detail {
struct FloatTypeInterfaceTraits {
  struct Concept {
    unsigned (*getWidth)(const Concept *impl, Type type);
    unsigned (*getFPMantissaWidth)(const Concept *impl, Type type);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Type t) { return cast<ConcreteT>(t).getWidth(); },
                  [](const Concept *, Type t) { return cast<ConcreteT>(t).getFPMantissaWidth(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Type t) { return static_cast<const ConcreteModel *>(impl)->getWidth(t); },
                  [](const Concept *impl, Type t) {
                    return static_cast<const ConcreteModel *>(impl)->getFPMantissaWidth(t);
                  }} {}
  };
};
} // namespace detail

/// A floating-point type: f16, bf16, tf32, f32, f64, f80, f128.
class FloatType : public TypeInterface<FloatType, detail::FloatTypeInterfaceTraits> {
public:
  using TypeInterface::TypeInterface;

  /// The storage width in bits.
  unsigned getWidth() const { return getImpl()->getWidth(getImpl(), *this); }
  /// The number of significand bits, the implicit leading bit included.
  unsigned getFPMantissaWidth() const { return getImpl()->getFPMantissaWidth(getImpl(), *this); }
  /// The semantics of the support library's float values for this type (see getFloatSemantics).
  const wrax::fltSemantics &getFloatSemantics() const;
};

/// The float value semantics of a builtin float type: f16, bf16, tf32, f32 and f64 have their
/// own; f80 and f128 (which the value class does not model) and any other type use f64's.
const wrax::fltSemantics &getFloatSemantics(Type type);

//===----------------------------------------------------------------------------------------===//
// ShapedType: implemented by vectors, tensors and memrefs (ranked and unranked).
//===----------------------------------------------------------------------------------------===//

namespace detail {
/// Queries over a shape that every shaped class shares.
struct ShapeQueries {
  static constexpr int64_t kDynamic = std::numeric_limits<int64_t>::min();
  static bool isDynamic(int64_t size) { return size == kDynamic; }
  static bool isStatic(int64_t size) { return size != kDynamic; }
  static int64_t getNumDynamicDims(ArrayRef<int64_t> shape);
  /// The product of the sizes; the shape must be static. The verified shaped types have a count
  /// that fits; for any other shape the count saturates at the largest int64_t.
  static int64_t getNumElements(ArrayRef<int64_t> shape);
  /// The product of the static sizes (the dynamic ones left out), or nothing when it does not
  /// fit an int64_t.
  static std::optional<int64_t> getNumStaticElements(ArrayRef<int64_t> shape);
};

struct ShapedTypeInterfaceTraits {
  struct Concept {
    Type (*getElementType)(const Concept *impl, Type type);
    bool (*hasRank)(const Concept *impl, Type type);
    ArrayRef<int64_t> (*getShape)(const Concept *impl, Type type);
    Type (*cloneWith)(const Concept *impl, Type type, std::optional<ArrayRef<int64_t>> shape, Type elementType);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Type t) -> Type { return cast<ConcreteT>(t).getElementType(); },
                  [](const Concept *, Type t) { return cast<ConcreteT>(t).hasRank(); },
                  [](const Concept *, Type t) { return cast<ConcreteT>(t).getShape(); },
                  [](const Concept *, Type t, std::optional<ArrayRef<int64_t>> shape, Type elementType) -> Type {
                    return cast<ConcreteT>(t).cloneWith(shape, elementType);
                  }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Type t) { return static_cast<const ConcreteModel *>(impl)->getElementType(t); },
                  [](const Concept *impl, Type t) { return static_cast<const ConcreteModel *>(impl)->hasRank(t); },
                  [](const Concept *impl, Type t) { return static_cast<const ConcreteModel *>(impl)->getShape(t); },
                  [](const Concept *impl, Type t, std::optional<ArrayRef<int64_t>> shape, Type elementType) {
                    return static_cast<const ConcreteModel *>(impl)->cloneWith(t, shape, elementType);
                  }} {}
  };
  /// Methods every shaped class gets from its shape.
  template <typename ConcreteT> struct Trait : public ShapeQueries {
    bool hasRank() const { return true; }
    int64_t getRank() const { return static_cast<int64_t>(self().getShape().size()); }
    int64_t getDimSize(unsigned index) const { return self().getShape()[index]; }
    bool isDynamicDim(unsigned index) const { return isDynamic(getDimSize(index)); }
    int64_t getNumDynamicDims() const { return ShapeQueries::getNumDynamicDims(self().getShape()); }
    bool hasStaticShape() const {
      return self().hasRank() && ShapeQueries::getNumDynamicDims(self().getShape()) == 0;
    }
    int64_t getNumElements() const { return ShapeQueries::getNumElements(self().getShape()); }

  private:
    const ConcreteT &self() const { return *static_cast<const ConcreteT *>(this); }
  };
};
} // namespace detail

/// A type with an element type and (when ranked) a shape of sizes, `kDynamic` for unknown ones.
class ShapedType : public TypeInterface<ShapedType, detail::ShapedTypeInterfaceTraits>,
                   public detail::ShapeQueries {
public:
  using TypeInterface::TypeInterface;

  Type getElementType() const { return getImpl()->getElementType(getImpl(), *this); }
  bool hasRank() const { return getImpl()->hasRank(getImpl(), *this); }
  /// The shape; empty for an unranked type.
  ArrayRef<int64_t> getShape() const { return getImpl()->getShape(getImpl(), *this); }
  /// The same kind of type with another shape (when given) and element type.
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
    return cast<ShapedType>(getImpl()->cloneWith(getImpl(), *this, shape, elementType));
  }

  int64_t getRank() const { return static_cast<int64_t>(getShape().size()); }
  int64_t getDimSize(unsigned index) const { return getShape()[index]; }
  bool isDynamicDim(unsigned index) const { return isDynamic(getDimSize(index)); }
  int64_t getNumDynamicDims() const { return ShapeQueries::getNumDynamicDims(getShape()); }
  bool hasStaticShape() const { return hasRank() && getNumDynamicDims() == 0; }
  int64_t getNumElements() const { return ShapeQueries::getNumElements(getShape()); }
  /// The width of the element type (an integer or float type).
  unsigned getElementTypeBitWidth() const { return getElementType().getIntOrFloatBitWidth(); }
};

} // namespace zuvo

#endif // ZUVO_IR_BUILTINTYPEINTERFACES_H
