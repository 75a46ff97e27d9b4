/*
 * Builds, checks and queries the built-in types: index, float, integer, function, tuple, complex,
 * vector, tensor and memref. The get methods pass their arguments to Base::get, in several cases
 * after reducing equivalent spellings to one stored form, and accessors read the fields back
 * through getImpl(). For vectors, ranked tensors and memrefs, getChecked runs verify first and
 * returns a null type when it fails; their element counts go through one shared overflow test.
 * cloneWith goes back through get, so a clone gets the same stored form as a type built directly.
 */
#include "zuvo/IR/BuiltinTypes.h"

#include "TypeDetail.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/ADT/APFloat.h"

namespace zuvo {

//===----------------------------------------------------------------------------------------===//
// Parameterless types
//===----------------------------------------------------------------------------------------===//

IndexType IndexType::get(ZUVOContext *context) { return Base::get(context); }
NoneType NoneType::get(ZUVOContext *context) { return Base::get(context); }
TokenType TokenType::get(ZUVOContext *context) { return Base::get(context); }

// MANTISSA is the precision with the leading bit counted: 24 for Float32Type is 23 stored fraction
// bits plus the implicit one, while the 64 of Float80Type has its leading bit stored.
#define ZUVO_DEFINE_FLOAT_TYPE(CLASS, WIDTH, MANTISSA)                                                       \
  CLASS CLASS::get(ZUVOContext *context) { return Base::get(context); }                                      \
  unsigned CLASS::getWidth() const { return WIDTH; }                                                         \
  unsigned CLASS::getFPMantissaWidth() const { return MANTISSA; }
ZUVO_DEFINE_FLOAT_TYPE(BFloat16Type, 16, 8)
ZUVO_DEFINE_FLOAT_TYPE(Float16Type, 16, 11)
ZUVO_DEFINE_FLOAT_TYPE(FloatTF32Type, 19, 11)
ZUVO_DEFINE_FLOAT_TYPE(Float32Type, 32, 24)
ZUVO_DEFINE_FLOAT_TYPE(Float64Type, 64, 53)
ZUVO_DEFINE_FLOAT_TYPE(Float80Type, 80, 64)
ZUVO_DEFINE_FLOAT_TYPE(Float128Type, 128, 113)
#undef ZUVO_DEFINE_FLOAT_TYPE

const wrax::fltSemantics &getFloatSemantics(Type type) {
  if (type.isF16()) return APFloat::IEEEhalf();
  if (type.isBF16()) return APFloat::BFloat();
  if (type.isTF32()) return APFloat::FloatTF32();
  if (type.isF32()) return APFloat::IEEEsingle();
  return APFloat::IEEEdouble();
}
// The zuvo:: qualifier reaches the free function; unqualified, the name would find this member,
// which takes no argument.
const wrax::fltSemantics &FloatType::getFloatSemantics() const { return zuvo::getFloatSemantics(*this); }

//===----------------------------------------------------------------------------------------===//
// IntegerType
//===----------------------------------------------------------------------------------------===//

IntegerType IntegerType::get(ZUVOContext *context, unsigned width, SignednessSemantics signedness) {
  // Signless widths the context keeps ready skip the general lookup. A null answer means the width
  // is not among them, and Base::get handles it like the signed and unsigned types.
  if (signedness == Signless)
    if (IntegerType common = context->getCommonSignlessIntegerType(width)) return common;
  return Base::get(context, width, signedness);
}
IntegerType IntegerType::getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                    unsigned width, SignednessSemantics signedness) {
  return Base::getChecked(emitError, context, width, signedness);
}
LogicalResult IntegerType::verify(function_ref<InFlightDiagnostic()> emitError, unsigned width,
                                  SignednessSemantics signedness) {
  if (width == 0 || width > kMaxWidth)
    return emitError() << "integer bitwidth is limited to " << kMaxWidth << " bits and must be positive";
  // Relies on Unsigned being the last enumerator; a kind added after it would be refused here.
  if (signedness > Unsigned) return emitError() << "invalid integer signedness";
  return success();
}
unsigned IntegerType::getWidth() const { return getImpl()->width; }
IntegerType::SignednessSemantics IntegerType::getSignedness() const { return getImpl()->signedness; }

//===----------------------------------------------------------------------------------------===//
// FunctionType, TupleType, ComplexType
//===----------------------------------------------------------------------------------------===//

FunctionType FunctionType::get(ZUVOContext *context, ArrayRef<Type> inputs, ArrayRef<Type> results) {
  return Base::get(context, inputs, results);
}
ArrayRef<Type> FunctionType::getInputs() const { return getImpl()->getInputs(); }
ArrayRef<Type> FunctionType::getResults() const { return getImpl()->getResults(); }
FunctionType FunctionType::clone(ArrayRef<Type> inputs, ArrayRef<Type> results) const {
  return get(getContext(), inputs, results);
}

TupleType TupleType::get(ZUVOContext *context, ArrayRef<Type> elementTypes) { return Base::get(context, elementTypes); }
ArrayRef<Type> TupleType::getTypes() const { return getImpl()->types; }

// The element type supplies the context, so it must not be null.
ComplexType ComplexType::get(Type elementType) { return Base::get(elementType.getContext(), elementType, Attribute()); }
Type ComplexType::getElementType() const { return getImpl()->elementType; }

//===----------------------------------------------------------------------------------------===//
// VectorType
//===----------------------------------------------------------------------------------------===//

namespace {
/// Fails unless the static sizes of `shape` multiply to a count that fits an int64_t.
LogicalResult verifyNumElements(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape) {
  // Dynamic sizes are left out of the product, so 4294967296x?x4294967296 fails here already: the
  // static part alone is 2^64.
  if (detail::ShapeQueries::getNumStaticElements(shape)) return success();
  InFlightDiagnostic diag = emitError();
  diag << "the number of elements of shape ";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i != 0) diag << "x";
    if (ShapedType::isDynamic(shape[i])) diag << "?";
    else diag << shape[i];
  }
  return diag << " does not fit in a 64-bit integer";
}

/// Scalable flags are stored only when one of them is set.
ArrayRef<bool> canonicalScalableDims(ArrayRef<bool> scalableDims) {
  // Makes {false, false} the same as no flags, so both spellings give one vector type, and lets
  // isScalable() test for emptiness alone. With {false, true} the whole list stays, one flag per
  // dimension.
  return std::any_of(scalableDims.begin(), scalableDims.end(), [](bool b) { return b; }) ? scalableDims
                                                                                          : ArrayRef<bool>();
}
} // namespace

// The null test comes first so that the queries after it run on a real type.
bool VectorType::isValidElementType(Type type) { return type && (type.isIntOrIndex() || isa<FloatType>(type)); }

LogicalResult VectorType::verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                 Type elementType, ArrayRef<bool> scalableDims) {
  // The element type is checked first since get asks it for the context; getChecked relies on this
  // to turn a null element type into a diagnostic.
  if (!isValidElementType(elementType))
    return emitError() << "vector elements must be int/index/float type but got " << elementType;
  // Unlike tensors and memrefs, a vector may not have a size of 0. A rank of 0 passes, as the loop
  // then has nothing to refuse.
  for (int64_t size : shape)
    if (size <= 0) return emitError() << "vector types must have positive constant sizes but got " << size;
  if (!scalableDims.empty() && scalableDims.size() != shape.size())
    return emitError() << "number of scalable flags must match the number of dimensions";
  return verifyNumElements(emitError, shape);
}
VectorType VectorType::get(ArrayRef<int64_t> shape, Type elementType, ArrayRef<bool> scalableDims) {
  return Base::get(elementType.getContext(), shape, elementType, Attribute(), Attribute(),
                   canonicalScalableDims(scalableDims));
}
VectorType VectorType::getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                  Type elementType, ArrayRef<bool> scalableDims) {
  if (failed(verify(emitError, shape, elementType, scalableDims))) return VectorType();
  return get(shape, elementType, scalableDims);
}
ArrayRef<int64_t> VectorType::getShape() const { return getImpl()->shape; }
Type VectorType::getElementType() const { return getImpl()->elementType; }
ArrayRef<bool> VectorType::getScalableDims() const { return getImpl()->scalableDims; }
// Relies on get storing a flag list only when a flag is set.
bool VectorType::isScalable() const { return !getScalableDims().empty(); }
ShapedType VectorType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  ArrayRef<int64_t> newShape = shape ? *shape : getShape();
  // The flags follow only a shape of the same rank. Flags {false, true} survive a clone to shape
  // 2x16, but a clone to shape 32 is a fixed-size vector.
  ArrayRef<bool> scalable = newShape.size() == getScalableDims().size() ? getScalableDims() : ArrayRef<bool>();
  return get(newShape, elementType, scalable);
}

//===----------------------------------------------------------------------------------------===//
// Tensors
//===----------------------------------------------------------------------------------------===//

RankedTensorType RankedTensorType::get(ArrayRef<int64_t> shape, Type elementType, Attribute encoding) {
  // The encoding takes the first attribute slot, where a memref keeps its layout; the second slot
  // and the scalable flags stay empty.
  return Base::get(elementType.getContext(), shape, elementType, encoding, Attribute(), ArrayRef<bool>());
}
LogicalResult RankedTensorType::verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                       Type elementType, Attribute) {
  if (!elementType) return emitError() << "invalid tensor element type";
  // Only negative sizes other than the dynamic marker are refused, so 0 is a legal size.
  for (int64_t size : shape)
    if (size < 0 && !ShapedType::isDynamic(size)) return emitError() << "invalid tensor dimension size " << size;
  return verifyNumElements(emitError, shape);
}
RankedTensorType RankedTensorType::getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                              Type elementType, Attribute encoding) {
  if (failed(verify(emitError, shape, elementType, encoding))) return RankedTensorType();
  return get(shape, elementType, encoding);
}
ArrayRef<int64_t> RankedTensorType::getShape() const { return getImpl()->shape; }
Type RankedTensorType::getElementType() const { return getImpl()->elementType; }
Attribute RankedTensorType::getEncoding() const { return getImpl()->first; }
// The encoding is carried over even when the new shape has another rank.
ShapedType RankedTensorType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  return get(shape ? *shape : getShape(), elementType, getEncoding());
}

UnrankedTensorType UnrankedTensorType::get(Type elementType) {
  return Base::get(elementType.getContext(), elementType, Attribute());
}
Type UnrankedTensorType::getElementType() const { return getImpl()->elementType; }
ShapedType UnrankedTensorType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  // A given shape makes the result ranked; without one it stays unranked and only the element type
  // changes.
  if (shape) return RankedTensorType::get(*shape, elementType);
  return get(elementType);
}

//===----------------------------------------------------------------------------------------===//
// Memrefs
//===----------------------------------------------------------------------------------------===//

namespace {
/// The stored form of a memory space: null for none and for the integer 0.
Attribute canonicalMemorySpace(Attribute memorySpace) {
  // Memory space 0 and no memory space must give the same memref type. dyn_cast_or_null is needed
  // because null is an ordinary input.
  if (auto intAttr = dyn_cast_or_null<IntegerAttr>(memorySpace))
    if (intAttr.getInt() == 0) return Attribute();
  return memorySpace;
}
} // namespace

LogicalResult MemRefType::verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                 Type elementType, MemRefLayoutAttrInterface layout, Attribute) {
  if (!elementType) return emitError() << "invalid memref element type";
  for (int64_t size : shape)
    if (size < 0 && !ShapedType::isDynamic(size)) return emitError() << "invalid memref size " << size;
  if (failed(verifyNumElements(emitError, shape))) return failure();
  // No layout is valid for any rank, since get then builds the identity map of the right rank. A
  // given map must take one dimension per size: shape 4x8 with a map of one dimension is refused
  // with 2 != 1.
  if (layout) {
    AffineMap map = layout.getAffineMap();
    if (map && map.getNumDims() != shape.size())
      return emitError() << "memref layout mismatch between rank and affine map: " << shape.size()
                         << " != " << map.getNumDims();
  }
  return success();
}

MemRefType MemRefType::get(ArrayRef<int64_t> shape, Type elementType, MemRefLayoutAttrInterface layout,
                           Attribute memorySpace) {
  ZUVOContext *context = elementType.getContext();
  // Leaving the layout out and passing the identity map thus give the same type, and getLayout()
  // has a value to cast. For shape 4x8 the map is (d0, d1) -> (d0, d1).
  if (!layout)
    layout = cast<MemRefLayoutAttrInterface>(
        Attribute(AffineMapAttr::get(AffineMap::getMultiDimIdentityMap(static_cast<unsigned>(shape.size()), context))));
  return Base::get(context, shape, elementType, Attribute(layout), canonicalMemorySpace(memorySpace), ArrayRef<bool>());
}

MemRefType MemRefType::get(ArrayRef<int64_t> shape, Type elementType, AffineMap map, unsigned memorySpace) {
  ZUVOContext *context = elementType.getContext();
  MemRefLayoutAttrInterface layout;
  if (map) layout = cast<MemRefLayoutAttrInterface>(Attribute(AffineMapAttr::get(map)));
  Attribute space;
  // Space 0 stays null, which matches the stored form; space 3 becomes a 64-bit IntegerAttr that
  // getMemorySpaceAsInt() reads back as 3.
  if (memorySpace != 0) space = IntegerAttr::get(IntegerType::get(context, 64), static_cast<int64_t>(memorySpace));
  return get(shape, elementType, layout, space);
}

MemRefType MemRefType::getChecked(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                                  Type elementType, MemRefLayoutAttrInterface layout, Attribute memorySpace) {
  if (failed(verify(emitError, shape, elementType, layout, memorySpace))) return MemRefType();
  return get(shape, elementType, layout, memorySpace);
}

ArrayRef<int64_t> MemRefType::getShape() const { return getImpl()->shape; }
Type MemRefType::getElementType() const { return getImpl()->elementType; }
MemRefLayoutAttrInterface MemRefType::getLayout() const { return cast<MemRefLayoutAttrInterface>(getImpl()->first); }
Attribute MemRefType::getMemorySpace() const { return getImpl()->second; }
// Returns 0 both for no memory space and for one that is not an integer, so a caller that must
// tell these apart needs getMemorySpace().
unsigned MemRefType::getMemorySpaceAsInt() const {
  auto intAttr = dyn_cast_or_null<IntegerAttr>(getMemorySpace());
  return intAttr ? static_cast<unsigned>(intAttr.getInt()) : 0;
}
LogicalResult MemRefType::getStridesAndOffset(SmallVectorImpl<int64_t> &strides, int64_t &offset) const {
  return getLayout().getStridesAndOffset(getShape(), strides, offset);
}
bool MemRefType::isLastDimUnitStride() const {
  SmallVector<int64_t, 4> strides;
  int64_t offset;
  if (failed(getStridesAndOffset(strides, offset))) return false;
  // A rank-0 memref has no strides and counts as unit-stride. Strides {8, 1} give true and {1, 4}
  // give false; the offset has no influence.
  return strides.empty() || strides.back() == 1;
}
ShapedType MemRefType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  if (!shape) return get(getShape(), elementType, getLayout(), getMemorySpace());
  // A new shape keeps the layout only when its rank still fits.
  MemRefLayoutAttrInterface layout = shape->size() == getShape().size() ? getLayout() : MemRefLayoutAttrInterface();
  // After a change of rank the null layout becomes the identity map in get, while the memory space
  // is kept in every case.
  return get(*shape, elementType, layout, getMemorySpace());
}

UnrankedMemRefType UnrankedMemRefType::get(Type elementType, Attribute memorySpace) {
  // Uses the same stored form as ranked memrefs, so cloneWith can pass the space between the two
  // kinds unchanged.
  return Base::get(elementType.getContext(), elementType, canonicalMemorySpace(memorySpace));
}
Type UnrankedMemRefType::getElementType() const { return getImpl()->elementType; }
Attribute UnrankedMemRefType::getMemorySpace() const { return getImpl()->attr; }
ShapedType UnrankedMemRefType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  if (shape) return MemRefType::get(*shape, elementType, MemRefLayoutAttrInterface(), getMemorySpace());
  return get(elementType, getMemorySpace());
}

Type BaseMemRefType::getElementType() const { return cast<ShapedType>(*this).getElementType(); }
Attribute BaseMemRefType::getMemorySpace() const {
  if (auto ranked = dyn_cast<MemRefType>(*this)) return ranked.getMemorySpace();
  // classof admits only the ranked and the unranked memref, so what is not a MemRefType can be
  // cast to the other without a test.
  return cast<UnrankedMemRefType>(*this).getMemorySpace();
}
bool BaseMemRefType::hasRank() const { return isa<MemRefType>(*this); }
bool BaseMemRefType::classof(Type type) { return isa<MemRefType, UnrankedMemRefType>(type); }

//===----------------------------------------------------------------------------------------===//
// Helpers and Type queries
//===----------------------------------------------------------------------------------------===//

Type getElementTypeOrSelf(Type type) {
  if (auto shaped = dyn_cast_or_null<ShapedType>(type)) return shaped.getElementType();
  return type;
}

LogicalResult verifyCompatibleShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2) {
  if (shape1.size() != shape2.size()) return failure();
  // Two sizes clash only when both are static and differ: {4, ?} fits {?, 8}, but {4} does not fit
  // {5}. The relation does not chain, as {4} and {5} both fit {?}.
  for (size_t i = 0; i < shape1.size(); ++i)
    if (!ShapedType::isDynamic(shape1[i]) && !ShapedType::isDynamic(shape2[i]) && shape1[i] != shape2[i])
      return failure();
  return success();
}

LogicalResult verifyCompatibleShape(Type type1, Type type2) {
  auto shaped1 = dyn_cast<ShapedType>(type1);
  auto shaped2 = dyn_cast<ShapedType>(type2);
  // Two types without a shape are compatible whatever they are, while one with and one without are
  // not.
  if (!shaped1 || !shaped2) return success(!shaped1 && !shaped2);
  // An unranked type leaves everything open, so it fits any shaped type.
  if (!shaped1.hasRank() || !shaped2.hasRank()) return success();
  return verifyCompatibleShape(shaped1.getShape(), shaped2.getShape());
}

int64_t detail::ShapeQueries::getNumDynamicDims(ArrayRef<int64_t> shape) {
  return static_cast<int64_t>(std::count_if(shape.begin(), shape.end(), isDynamic));
}
// Multiplies the static sizes and skips dynamic ones: {2, ?, 3} gives 6, and an empty shape gives
// 1. A negative size that is not dynamic, or a product beyond int64_t, gives nullopt. The zero
// test runs before the multiplication, so {4294967296, 4294967296, 0} is 0 and not an overflow.
std::optional<int64_t> detail::ShapeQueries::getNumStaticElements(ArrayRef<int64_t> shape) {
  // A size 0 makes the count 0 whatever the other sizes are.
  if (std::find(shape.begin(), shape.end(), 0) != shape.end()) return 0;
  int64_t count = 1;
  for (int64_t size : shape)
    if (!isDynamic(size) && (size < 0 || __builtin_mul_overflow(count, size, &count))) return std::nullopt;
  return count;
}
// Saturates where there is no count, so the largest int64_t may stand for a failed count. Dynamic
// sizes are left out here too.
int64_t detail::ShapeQueries::getNumElements(ArrayRef<int64_t> shape) {
  return getNumStaticElements(shape).value_or(std::numeric_limits<int64_t>::max());
}


bool Type::isIndex() const { return isa<IndexType>(*this); }
bool Type::isBF16() const { return isa<BFloat16Type>(*this); }
bool Type::isF16() const { return isa<Float16Type>(*this); }
bool Type::isTF32() const { return isa<FloatTF32Type>(*this); }
bool Type::isF32() const { return isa<Float32Type>(*this); }
bool Type::isF64() const { return isa<Float64Type>(*this); }
bool Type::isF80() const { return isa<Float80Type>(*this); }
bool Type::isF128() const { return isa<Float128Type>(*this); }
bool Type::isInteger() const { return isa<IntegerType>(*this); }
// Looks at the width only; signed, unsigned and signless integers all match.
bool Type::isInteger(unsigned width) const {
  auto intType = dyn_cast<IntegerType>(*this);
  return intType && intType.getWidth() == width;
}
bool Type::isSignlessInteger() const {
  auto intType = dyn_cast<IntegerType>(*this);
  return intType && intType.isSignless();
}
// Both halves are needed, since isInteger(width) accepts any signedness: a signed 32-bit integer
// passes that test and fails this one.
bool Type::isSignlessInteger(unsigned width) const { return isSignlessInteger() && isInteger(width); }
bool Type::isSignedInteger() const {
  auto intType = dyn_cast<IntegerType>(*this);
  return intType && intType.isSigned();
}
bool Type::isSignedInteger(unsigned width) const { return isSignedInteger() && isInteger(width); }
bool Type::isUnsignedInteger() const {
  auto intType = dyn_cast<IntegerType>(*this);
  return intType && intType.isUnsigned();
}
bool Type::isUnsignedInteger(unsigned width) const { return isUnsignedInteger() && isInteger(width); }
bool Type::isSignlessIntOrIndex() const { return isSignlessInteger() || isIndex(); }
bool Type::isSignlessIntOrIndexOrFloat() const { return isSignlessIntOrIndex() || isa<FloatType>(*this); }
bool Type::isSignlessIntOrFloat() const { return isSignlessInteger() || isa<FloatType>(*this); }
bool Type::isIntOrIndex() const { return isInteger() || isIndex(); }
bool Type::isIntOrFloat() const { return isInteger() || isa<FloatType>(*this); }
bool Type::isIntOrIndexOrFloat() const { return isIntOrIndex() || isa<FloatType>(*this); }
// Gives 0 for a type that is neither integer nor float, index included. IntegerType::verify
// refuses width 0, so the two cases do not mix. FloatTF32Type gives 19, so a result need not be a
// multiple of 8.
unsigned Type::getIntOrFloatBitWidth() const {
  if (auto intType = dyn_cast<IntegerType>(*this)) return intType.getWidth();
  if (auto floatType = dyn_cast<FloatType>(*this)) return floatType.getWidth();
  return 0;
}

} // namespace zuvo
