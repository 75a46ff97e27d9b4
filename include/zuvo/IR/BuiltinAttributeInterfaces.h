/*
 * Lets code ask an attribute for its type or its memref layout without knowing the concrete
 * attribute class. Each interface pairs a handle class with a traits struct, whose `Concept` is a
 * hand-written table of function pointers. A call on the handle fetches the table through
 * `getImpl()` and passes that same table back along with the attribute. The entry then runs either
 * the attribute's own method (`Model`) or a method of a separate model object (`FallbackModel`).
 */
#ifndef ZUVO_IR_BUILTINATTRIBUTEINTERFACES_H
#define ZUVO_IR_BUILTINATTRIBUTEINTERFACES_H

#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/Attributes.h"

#include <cstdint>

namespace zuvo {

//===----------------------------------------------------------------------------------------===//
// TypedAttr: an attribute that carries a type (integers, floats, dense elements).
//===----------------------------------------------------------------------------------------===//

namespace detail {
struct TypedAttrInterfaceTraits {
  struct Concept {
    Type (*getType)(const Concept *impl, Attribute attr);
  };
  template <typename ConcreteT> struct Model : public Concept {
    // The return type is spelled out because a lambda converts only to a function pointer with the
    // same return type. `DenseElementsAttr::getType()`, for one, returns a `ShapedType`, which
    // deduction would keep.
    Model() : Concept{[](const Concept *, Attribute a) -> Type { return cast<ConcreteT>(a).getType(); }} {}
  };
  // For a `ConcreteModel` that answers for the attribute from outside, taking it as a parameter.
  // It must derive from this struct, or the downcast of `impl` does not compile.
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute a) -> Type {
            return static_cast<const ConcreteModel *>(impl)->getType(a);
          }} {}
  };
};
} // namespace detail

class TypedAttr : public AttributeInterface<TypedAttr, detail::TypedAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;
  Type getType() const { return getImpl()->getType(getImpl(), *this); }
};

//===----------------------------------------------------------------------------------------===//
// MemRefLayoutAttrInterface: the layout of a memref (identity, strided, affine map).
//===----------------------------------------------------------------------------------------===//

namespace detail {
struct MemRefLayoutAttrInterfaceTraits {
  struct Concept {
    AffineMap (*getAffineMap)(const Concept *impl, Attribute attr);
    bool (*isIdentity)(const Concept *impl, Attribute attr);
    // `strides` and `offset` are outputs. `shape` is an input because row-major strides depend on
    // it: a 2x3 shape has strides 3 and 1.
    LogicalResult (*getStridesAndOffset)(const Concept *impl, Attribute attr, ArrayRef<int64_t> shape,
                                         SmallVectorImpl<int64_t> &strides, int64_t &offset);
  };
  // These lambdas deduce their return types, so `ConcreteT` must return exactly `AffineMap`,
  // `bool` and `LogicalResult`. The initializers fill `Concept` by position and must follow its
  // field order.
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Attribute a) { return cast<ConcreteT>(a).getAffineMap(); },
                  [](const Concept *, Attribute a) { return cast<ConcreteT>(a).isIdentity(); },
                  [](const Concept *, Attribute a, ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides,
                     int64_t &offset) { return cast<ConcreteT>(a).getStridesAndOffset(shape, strides, offset); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute a) {
                    return static_cast<const ConcreteModel *>(impl)->getAffineMap(a);
                  },
                  [](const Concept *impl, Attribute a) {
                    return static_cast<const ConcreteModel *>(impl)->isIdentity(a);
                  },
                  [](const Concept *impl, Attribute a, ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides,
                     int64_t &offset) {
                    // The attribute goes first here, ahead of the arguments that the `Model` form
                    // passes to the attribute's own method.
                    return static_cast<const ConcreteModel *>(impl)->getStridesAndOffset(a, shape, strides, offset);
                  }} {}
  };
};
} // namespace detail

class MemRefLayoutAttrInterface
    : public AttributeInterface<MemRefLayoutAttrInterface, detail::MemRefLayoutAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;

  /// The layout as an affine map from indices to a linear position.
  AffineMap getAffineMap() const { return getImpl()->getAffineMap(getImpl(), *this); }
  /// True for the row-major layout without offset.
  bool isIdentity() const { return getImpl()->isIdentity(getImpl(), *this); }
  /// The strides and offset of the layout for a memref of `shape` (`kDynamic` where not
  /// constant); failure when the layout is not strided.
  LogicalResult getStridesAndOffset(ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides,
                                    int64_t &offset) const {
    // With strides 4 and 1 and offset 2, index (3, 1) lies at 3*4 + 1*1 + 2 = 15.
    return getImpl()->getStridesAndOffset(getImpl(), *this, shape, strides, offset);
  }
};

} // namespace zuvo

#endif // ZUVO_IR_BUILTINATTRIBUTEINTERFACES_H
