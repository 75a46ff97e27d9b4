#ifndef ZUVO_IR_BUILTINATTRIBUTES_H
#define ZUVO_IR_BUILTINATTRIBUTES_H

#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributeInterfaces.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace zuvo {
class FlatSymbolRefAttr;

namespace detail {
struct StringAttrStorage;
struct TypeAttrStorage;
struct ArrayAttrStorage;
struct DictionaryAttrStorage;
struct SymbolRefAttrStorage;
struct IntegerAttrStorage;
struct FloatAttrStorage;
struct DenseArrayAttrStorage;
struct DenseElementsAttrStorage;
struct AffineMapAttrStorage;
struct StridedLayoutAttrStorage;
} // namespace detail

/// The attribute that carries no value: its presence is the information. Prints as `unit` (and
/// as the bare key inside a dictionary).
class UnitAttr : public Attribute::AttrBase<UnitAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.unit";
  static UnitAttr get(ZUVOContext *context);
};

/// A byte string (any bytes), optionally typed (NoneType when not). Uniqued, so names compare by
/// identity. Prints as a quoted literal with `\"`, `\\` and non-printable bytes as `\XX`.
class StringAttr : public Attribute::AttrBase<StringAttr, Attribute, detail::StringAttrStorage, TypedAttr::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.string";

  static StringAttr get(ZUVOContext *context, StringRef bytes = "");
  static StringAttr get(StringRef bytes, Type type);

  StringRef getValue() const;
  StringRef strref() const { return getValue(); }
  std::string str() const { return getValue().str(); }
  const char *data() const { return getValue().data(); }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  const char *begin() const { return getValue().begin(); }
  const char *end() const { return getValue().end(); }
  Type getType() const;

  /// Compares the texts.
  bool operator<(StringAttr other) const { return getValue() < other.getValue(); }
  friend bool operator==(StringAttr a, StringRef b) { return a.getValue() == b; }
};

/// A type used as an attribute value. Prints as the type.
class TypeAttr : public Attribute::AttrBase<TypeAttr, Attribute, detail::TypeAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.type";
  static TypeAttr get(Type type);
  Type getValue() const;
};

/// A sequence of attributes. Prints as `[a, b]`.
class ArrayAttr : public Attribute::AttrBase<ArrayAttr, Attribute, detail::ArrayAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.array";
  static ArrayAttr get(ZUVOContext *context, ArrayRef<Attribute> elements);

  ArrayRef<Attribute> getValue() const;
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  Attribute operator[](size_t index) const { return getValue()[index]; }
  const Attribute *begin() const { return getValue().begin(); }
  const Attribute *end() const { return getValue().end(); }
};

/// A set of named attributes kept sorted by name, with at most one entry per name. When `get`
/// is given several entries with the same name, the last of them is kept.
class DictionaryAttr : public Attribute::AttrBase<DictionaryAttr, Attribute, detail::DictionaryAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.dictionary";

  static DictionaryAttr get(ZUVOContext *context, ArrayRef<NamedAttribute> entries = {});
  /// Like `get` for entries already sorted by name and free of duplicates (not checked in
  /// release builds).
  static DictionaryAttr getWithSorted(ZUVOContext *context, ArrayRef<NamedAttribute> entries);

  /// Sorts `entries` by name and drops all but the last of equal names; true when duplicates
  /// were found.
  static bool sortInPlace(SmallVectorImpl<NamedAttribute> &entries);
  static bool isSorted(ArrayRef<NamedAttribute> entries);

  ArrayRef<NamedAttribute> getValue() const;
  /// The value of entry `name`, or null.
  Attribute get(StringRef entryName) const;
  Attribute get(StringAttr entryName) const;
  std::optional<NamedAttribute> getNamed(StringRef entryName) const;
  bool contains(StringRef entryName) const { return static_cast<bool>(get(entryName)); }
  template <typename AttrT> AttrT getAs(StringRef entryName) const { return dyn_cast_or_null<AttrT>(get(entryName)); }

  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  const NamedAttribute *begin() const { return getValue().begin(); }
  const NamedAttribute *end() const { return getValue().end(); }
};

/// The entry `name` of entries sorted by name (a binary search), or nothing.
std::optional<NamedAttribute> findAttrSorted(ArrayRef<NamedAttribute> entries, StringRef name);
namespace impl {
using zuvo::findAttrSorted;
} // namespace impl

/// A reference to a symbol, possibly nested: `@root::@nested1::@nested2`.
class SymbolRefAttr : public Attribute::AttrBase<SymbolRefAttr, Attribute, detail::SymbolRefAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.symbol_ref";

  static SymbolRefAttr get(StringAttr rootReference, ArrayRef<FlatSymbolRefAttr> nestedReferences);
  static SymbolRefAttr get(ZUVOContext *context, StringRef rootReference,
                           ArrayRef<FlatSymbolRefAttr> nestedReferences);
  static FlatSymbolRefAttr get(StringAttr symbol);
  static FlatSymbolRefAttr get(ZUVOContext *context, StringRef symbol);

  StringAttr getRootReference() const;
  /// The last nested reference, or the root when there is none.
  StringAttr getLeafReference() const;
  ArrayRef<FlatSymbolRefAttr> getNestedReferences() const;
};

/// A symbol reference without nested references: `@name`.
class FlatSymbolRefAttr : public SymbolRefAttr {
public:
  using SymbolRefAttr::SymbolRefAttr;
  static FlatSymbolRefAttr get(StringAttr symbol);
  static FlatSymbolRefAttr get(ZUVOContext *context, StringRef symbol);

  StringAttr getAttr() const { return getRootReference(); }
  StringRef getValue() const;

  static bool classof(Attribute attr);
};

/// An integer (or index) value of a given type. Prints as `3 : i64`, `-1 : i32`, `true`/`false`
/// for i1. The value is kept at the type's width (64 for index): a wider APInt is truncated, a
/// narrower one extended (zero-extended for unsigned types, sign-extended otherwise).
class IntegerAttr : public Attribute::AttrBase<IntegerAttr, Attribute, detail::IntegerAttrStorage, TypedAttr::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.integer";

  static IntegerAttr get(Type type, int64_t value);
  static IntegerAttr get(Type type, const APInt &value);
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, Type type, const APInt &value);

  Type getType() const;
  APInt getValue() const;
  /// The value sign-extended to 64 bits (for signless, signed and index types).
  int64_t getInt() const;
  int64_t getSInt() const;
  uint64_t getUInt() const;
};

/// A view of the i1 IntegerAttr values: `true` and `false`.
class BoolAttr : public IntegerAttr {
public:
  using IntegerAttr::IntegerAttr;
  static BoolAttr get(ZUVOContext *context, bool value);
  bool getValue() const;
  static bool classof(Attribute attr);
};

/// A floating-point value of a float type. Prints as `1.5 : f32` with the shortest decimal that
/// reads back to the same bits (hexadecimal `0x...` bits when no decimal does, e.g. for NaNs).
class FloatAttr : public Attribute::AttrBase<FloatAttr, Attribute, detail::FloatAttrStorage, TypedAttr::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.float";

  /// `value` rounded to `type`'s semantics.
  static FloatAttr get(Type type, double value);
  static FloatAttr get(Type type, const APFloat &value);

  Type getType() const;
  APFloat getValue() const;
  double getValueAsDouble() const;
};

/// A dense array of integers or floats of one element type (i1, i8, i16, i32, i64, f32, f64):
/// `array<i32: 1, 2, 3>`. The typed views are DenseI32ArrayAttr and friends.
class DenseArrayAttr : public Attribute::AttrBase<DenseArrayAttr, Attribute, detail::DenseArrayAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.dense_array";

  /// `rawData` holds `size` elements of `elementType`, each in the byte width of its C++ type
  /// (1 byte for i1 and i8, 2, 4, 8; 4 for f32, 8 for f64), in host order.
  static DenseArrayAttr get(ZUVOContext *context, Type elementType, int64_t size, ArrayRef<char> rawData);
  /// Success when `elementType` is one of the seven element types and `rawData` holds exactly
  /// `size` elements of it.
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, Type elementType, int64_t size,
                              ArrayRef<char> rawData);
  static DenseArrayAttr getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                   Type elementType, int64_t size, ArrayRef<char> rawData);
  /// The byte width of one element of `elementType` in the raw data, or 0 for an unsupported type.
  static unsigned getElementByteWidth(Type elementType);

  Type getElementType() const;
  int64_t getSize() const;
  int64_t size() const { return getSize(); }
  bool empty() const { return getSize() == 0; }
  ArrayRef<char> getRawData() const;
};

namespace detail {
/// The element type of a dense array of C++ type T.
template <typename T> Type getDenseArrayElementType(ZUVOContext *context);
template <> Type getDenseArrayElementType<bool>(ZUVOContext *context);
template <> Type getDenseArrayElementType<int8_t>(ZUVOContext *context);
template <> Type getDenseArrayElementType<int16_t>(ZUVOContext *context);
template <> Type getDenseArrayElementType<int32_t>(ZUVOContext *context);
template <> Type getDenseArrayElementType<int64_t>(ZUVOContext *context);
template <> Type getDenseArrayElementType<float>(ZUVOContext *context);
template <> Type getDenseArrayElementType<double>(ZUVOContext *context);
/// True when `elementType` is the element type of dense arrays of C++ type T.
template <typename T> bool isDenseArrayElementType(Type elementType);
} // namespace detail

/// A dense array of C++ element type T: a view of DenseArrayAttr with that element type.
template <typename T> class DenseArrayAttrImpl : public DenseArrayAttr {
public:
  using DenseArrayAttr::DenseArrayAttr;

  static DenseArrayAttrImpl get(ZUVOContext *context, ArrayRef<T> content) {
    ArrayRef<char> raw(reinterpret_cast<const char *>(content.data()), content.size() * sizeof(T));
    return cast<DenseArrayAttrImpl>(DenseArrayAttr::get(context, detail::getDenseArrayElementType<T>(context),
                                                        static_cast<int64_t>(content.size()), raw));
  }

  ArrayRef<T> asArrayRef() const {
    ArrayRef<char> raw = getRawData();
    return ArrayRef<T>(reinterpret_cast<const T *>(raw.data()), raw.size() / sizeof(T));
  }
  operator ArrayRef<T>() const { return asArrayRef(); }
  T operator[](size_t index) const { return asArrayRef()[index]; }
  const T *begin() const { return asArrayRef().begin(); }
  const T *end() const { return asArrayRef().end(); }

  static bool classof(Attribute attr) {
    auto array = dyn_cast<DenseArrayAttr>(attr);
    return array && detail::isDenseArrayElementType<T>(array.getElementType());
  }
};

using DenseBoolArrayAttr = DenseArrayAttrImpl<bool>;
using DenseI8ArrayAttr = DenseArrayAttrImpl<int8_t>;
using DenseI16ArrayAttr = DenseArrayAttrImpl<int16_t>;
using DenseI32ArrayAttr = DenseArrayAttrImpl<int32_t>;
using DenseI64ArrayAttr = DenseArrayAttrImpl<int64_t>;
using DenseF32ArrayAttr = DenseArrayAttrImpl<float>;
using DenseF64ArrayAttr = DenseArrayAttrImpl<double>;

/// The elements of a statically shaped vector or tensor type, each an integer or float value of
/// the element type: `dense<[1, 2]> : tensor<2xi32>`, or a splat `dense<1> : tensor<4xi32>` when
/// all elements are equal.
///
/// The values are stored packed, as raw bits: each element takes getElementStorageBytes() bytes,
/// in host byte order, with the bits above the element's width clear (an i1 is one byte, 0 or
/// 1). A splat stores its one element, whatever the number of elements of the type; any other
/// attribute stores one element per element of the type. Attributes of the same type and the
/// same values are the same attribute.
class DenseElementsAttr
    : public Attribute::AttrBase<DenseElementsAttr, Attribute, detail::DenseElementsAttrStorage, TypedAttr::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.dense_elements";

  /// `values` holds one value per element, or one value for a splat; each an IntegerAttr or
  /// FloatAttr of the element type.
  static DenseElementsAttr get(ShapedType type, ArrayRef<Attribute> values);
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, ShapedType type,
                              ArrayRef<Attribute> values);
  static DenseElementsAttr getChecked(function_ref<InFlightDiagnostic()> emitError, ShapedType type,
                                      ArrayRef<Attribute> values);

  /// The attribute of the packed elements `rawData`: one element (a splat) or one per element,
  /// laid out as described above. A list of equal elements is stored as a splat.
  static DenseElementsAttr getFromRawBuffer(ShapedType type, ArrayRef<char> rawData);
  static LogicalResult verifyRawBuffer(function_ref<InFlightDiagnostic()> emitError, ShapedType type,
                                       ArrayRef<char> rawData);
  static DenseElementsAttr getCheckedFromRawBuffer(function_ref<InFlightDiagnostic()> emitError, ShapedType type,
                                                   ArrayRef<char> rawData);

  /// The width in bits of an element value of `elementType`: the integer width (64 for index) or
  /// the size of the float format; 0 for a type whose values dense elements cannot hold.
  static unsigned getElementBitWidth(Type elementType);
  /// The bytes one element of `elementType` takes in the packed data: 1, 2, 4 or 8 up to 64 bits,
  /// whole 64-bit words beyond; 0 for a type whose values dense elements cannot hold.
  static size_t getElementStorageBytes(Type elementType);
  /// Stores `bits` (at the element width) as a packed element of `bytes` bytes at `data`.
  static void writeElementBits(char *data, size_t bytes, const APInt &bits);
  /// The low 64 bits of the packed element of `bytes` bytes at `data`, zero-extended.
  static uint64_t readElementWord(const char *data, size_t bytes) {
    switch (bytes) {
    case 1: return static_cast<uint8_t>(*data);
    case 2: return load<uint16_t>(data);
    case 4: return load<uint32_t>(data);
    default: return load<uint64_t>(data);
    }
  }
  /// Stores the low bits of `bits` as a packed element of `bytes` bytes (1, 2, 4 or 8) at `data`.
  static void writeElementWord(char *data, size_t bytes, uint64_t bits) {
    switch (bytes) {
    case 1: *data = static_cast<char>(static_cast<uint8_t>(bits)); break;
    case 2: store(data, static_cast<uint16_t>(bits)); break;
    case 4: store(data, static_cast<uint32_t>(bits)); break;
    default: store(data, bits); break;
    }
  }

  ShapedType getType() const;
  Type getElementType() const { return getType().getElementType(); }
  int64_t getNumElements() const { return getType().getNumElements(); }
  bool isSplat() const;

  /// The packed elements: one for a splat, else one per element.
  ArrayRef<char> getRawData() const;
  /// The number of elements the packed data holds: 1 for a splat, else getNumElements().
  size_t getNumStoredElements() const;
  /// The bits of stored element `index` (< getNumStoredElements()) at the element width.
  APInt getStoredBits(size_t index) const;

  /// Element `index` (< getNumElements(); a splat gives its value for every index) as an
  /// Attribute (an IntegerAttr or FloatAttr), IntegerAttr, FloatAttr, APInt or APFloat.
  template <typename T> T getValue(int64_t index) const {
    size_t stored = isSplat() ? 0 : static_cast<size_t>(index);
    if constexpr (std::is_same_v<T, APInt>) return getStoredBits(stored);
    else if constexpr (std::is_same_v<T, APFloat>) return getStoredFloat(stored);
    else if constexpr (std::is_same_v<T, Attribute>) return getStoredAttribute(stored);
    else return cast<T>(getStoredAttribute(stored));
  }
  /// The splat value (for a non-splat attribute, the first element; null for no elements) as an
  /// Attribute, APInt or APFloat.
  template <typename T> T getSplatValue() const {
    if constexpr (std::is_same_v<T, Attribute>) return getSplatAttribute();
    else if constexpr (std::is_same_v<T, APInt>) return cast<IntegerAttr>(getSplatAttribute()).getValue();
    else if constexpr (std::is_same_v<T, APFloat>) return cast<FloatAttr>(getSplatAttribute()).getValue();
    else return cast<T>(getSplatAttribute());
  }
  /// The value of each element (a splat repeated) as an Attribute, APInt or APFloat.
  template <typename T = Attribute> SmallVector<T> getValues() const {
    SmallVector<T> result;
    int64_t count = isSplat() ? getNumElements() : static_cast<int64_t>(getNumStoredElements());
    result.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) result.push_back(getValue<T>(i));
    return result;
  }

private:
  template <typename T> static T load(const char *data) {
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
  }
  template <typename T> static void store(char *data, T value) { std::memcpy(data, &value, sizeof(T)); }

  Attribute getSplatAttribute() const;
  Attribute getStoredAttribute(size_t index) const;
  APFloat getStoredFloat(size_t index) const;
};

/// An affine map used as an attribute (and as a memref layout): `affine_map<(d0) -> (d0)>`.
class AffineMapAttr : public Attribute::AttrBase<AffineMapAttr, Attribute, detail::AffineMapAttrStorage,
                                                 MemRefLayoutAttrInterface::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.affine_map";

  static AffineMapAttr get(AffineMap map);
  AffineMap getValue() const;
  AffineMap getAffineMap() const { return getValue(); }
  bool isIdentity() const { return getValue().isIdentity(); }
  LogicalResult getStridesAndOffset(ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides,
                                    int64_t &offset) const;
};

/// A strided memref layout: `strided<[4, 1], offset: 2>`, with `?` (`ShapedType::kDynamic`) for
/// unknown strides or offset. The offset is omitted when 0.
class StridedLayoutAttr : public Attribute::AttrBase<StridedLayoutAttr, Attribute, detail::StridedLayoutAttrStorage,
                                                     MemRefLayoutAttrInterface::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.strided_layout";

  static StridedLayoutAttr get(ZUVOContext *context, int64_t offset, ArrayRef<int64_t> strides);
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, int64_t offset, ArrayRef<int64_t> strides);

  int64_t getOffset() const;
  ArrayRef<int64_t> getStrides() const;
  AffineMap getAffineMap() const;
  /// True for no offset and unit stride on a one-dimensional layout; in general the layout's map
  /// is not the identity.
  bool isIdentity() const { return getAffineMap().isIdentity(); }
  LogicalResult getStridesAndOffset(ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides,
                                    int64_t &offset) const;
};

} // namespace zuvo

#endif // ZUVO_IR_BUILTINATTRIBUTES_H
