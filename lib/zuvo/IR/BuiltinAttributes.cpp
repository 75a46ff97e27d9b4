/*
 * Builds the builtin attributes and reads them back out of their storage. The factories bring
 * their input to one form before calling Base::get: dictionary entries sorted, integers at the
 * width of their type, repeated dense elements reduced to one. The accessors read through
 * getImpl() and use the type kept beside the words or bytes to decode them, since the data alone
 * does not tell its width or format. Dense elements built from attributes are first packed into
 * bytes and then take the same path as a raw buffer; the checked factories verify before they
 * build.
 */
#include "zuvo/IR/BuiltinAttributes.h"

#include "AttributeDetail.h"
#include "IntegerWords.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/ADT/APFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zuvo {

//===----------------------------------------------------------------------------------------===//
// UnitAttr, StringAttr, TypeAttr, ArrayAttr
//===----------------------------------------------------------------------------------------===//

UnitAttr UnitAttr::get(ZUVOContext *context) { return Base::get(context); }

StringAttr StringAttr::get(ZUVOContext *context, StringRef bytes) {
  // A string given without a type carries NoneType, so getType() has a type to return for it too.
  return Base::get(context, bytes, Type(NoneType::get(context)));
}
StringAttr StringAttr::get(StringRef bytes, Type type) { return Base::get(type.getContext(), bytes, type); }
StringRef StringAttr::getValue() const { return getImpl()->value; }
Type StringAttr::getType() const { return getImpl()->type; }

TypeAttr TypeAttr::get(Type type) { return Base::get(type.getContext(), type); }
Type TypeAttr::getValue() const { return getImpl()->value; }

ArrayAttr ArrayAttr::get(ZUVOContext *context, ArrayRef<Attribute> elements) { return Base::get(context, elements); }
ArrayRef<Attribute> ArrayAttr::getValue() const { return getImpl()->elements; }

//===----------------------------------------------------------------------------------------===//
// DictionaryAttr
//===----------------------------------------------------------------------------------------===//

bool DictionaryAttr::isSorted(ArrayRef<NamedAttribute> entries) {
  // The order is strict: two neighbours that compare equal also make the list unsorted, which is
  // how get() sends duplicates on to sortInPlace(). A list of zero or one entries passes without a
  // comparison.
  for (size_t i = 1; i < entries.size(); ++i)
    if (!(entries[i - 1] < entries[i])) return false;
  return true;
}

bool DictionaryAttr::sortInPlace(SmallVectorImpl<NamedAttribute> &entries) {
  // The sort has to be stable: entries of equal name stay in input order, so the last of a run is
  // the one given last. For example a=1, b=2, a=3 sorts to a=1, a=3, b=2 and ends as a=3, b=2.
  std::stable_sort(entries.begin(), entries.end());
  // Keep the last of each run of equal names.
  bool duplicates = false;
  // The write position never passes the read position, so compacting in place does not overwrite
  // an entry still to be read. What lies beyond it at the end is left over and gets popped.
  size_t out = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i].getName() == entries[i + 1].getName()) {
      duplicates = true;
      continue;
    }
    entries[out++] = entries[i];
  }
  while (entries.size() > out) entries.pop_back();
  // True when at least one entry was dropped. get() ignores this and lets the later entry win.
  return duplicates;
}

DictionaryAttr DictionaryAttr::get(ZUVOContext *context, ArrayRef<NamedAttribute> entries) {
  // The context's shared empty dictionary may itself still be null; the empty list then counts as
  // sorted and is built below like another dictionary.
  if (entries.empty())
    if (DictionaryAttr empty = context->getEmptyDictionary()) return empty;
  if (isSorted(entries)) return Base::get(context, entries);
  // The entries are a read-only view of the caller's data, so sorting needs a copy. Input that is
  // already sorted avoids it above.
  SmallVector<NamedAttribute, 8> sorted(entries.begin(), entries.end());
  sortInPlace(sorted);
  return Base::get(context, ArrayRef<NamedAttribute>(sorted));
}

DictionaryAttr DictionaryAttr::getWithSorted(ZUVOContext *context, ArrayRef<NamedAttribute> entries) {
  // The caller vouches for the order. In a build without assertions nothing checks it, and an
  // unsorted list would make the binary search of findAttrSorted() miss names.
  assert(isSorted(entries) && "entries must be sorted and unique");
  return Base::get(context, entries);
}

ArrayRef<NamedAttribute> DictionaryAttr::getValue() const { return getImpl()->elements; }

std::optional<NamedAttribute> findAttrSorted(ArrayRef<NamedAttribute> entries, StringRef name) {
  // An operation holds a few discardable attributes, and symbol and kernel checks look names up
  // in them for most operations: over a few entries, a scan that compares the lengths before the
  // text costs less than a binary search that compares the text at every step. The names are
  // unique, so the scan finds the entry the search would.
  constexpr size_t kScanLimit = 8;
  if (entries.size() <= kScanLimit) {
    for (const NamedAttribute &entry : entries) {
      StringRef entryName = entry.getName().getValue();
      if (entryName.size() == name.size() && entryName == name) return entry;
    }
    return std::nullopt;
  }
  // The search yields the first entry not less than the name. That may be the end or an entry with
  // a greater name, so both are ruled out before the entry is returned.
  auto it = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const NamedAttribute &entry, StringRef key) { return entry < key; });
  if (it != entries.end() && it->getName().getValue() == name) return *it;
  return std::nullopt;
}

std::optional<NamedAttribute> DictionaryAttr::getNamed(StringRef entryName) const {
  return findAttrSorted(getValue(), entryName);
}
Attribute DictionaryAttr::get(StringRef entryName) const {
  std::optional<NamedAttribute> entry = getNamed(entryName);
  // A null attribute means that the name is absent, so callers test the result before using it.
  return entry ? entry->getValue() : Attribute();
}
// The comparison is between attributes, not texts: a StringAttr with equal text but another type
// is a different attribute and does not match here, while the StringRef overload would find the
// entry by its text.
Attribute DictionaryAttr::get(StringAttr entryName) const {
  // Names are uniqued: a linear identity scan is cheap for the small dictionaries of operations.
  for (const NamedAttribute &entry : getValue())
    if (entry.getName() == entryName) return entry.getValue();
  return Attribute();
}

//===----------------------------------------------------------------------------------------===//
// SymbolRefAttr
//===----------------------------------------------------------------------------------------===//

SymbolRefAttr SymbolRefAttr::get(StringAttr rootReference, ArrayRef<FlatSymbolRefAttr> nestedReferences) {
  // The context is taken from the root reference, which therefore must not be null.
  return Base::get(rootReference.getContext(), rootReference, nestedReferences);
}
SymbolRefAttr SymbolRefAttr::get(ZUVOContext *context, StringRef rootReference,
                                 ArrayRef<FlatSymbolRefAttr> nestedReferences) {
  return get(StringAttr::get(context, rootReference), nestedReferences);
}
FlatSymbolRefAttr SymbolRefAttr::get(StringAttr symbol) { return FlatSymbolRefAttr::get(symbol); }
FlatSymbolRefAttr SymbolRefAttr::get(ZUVOContext *context, StringRef symbol) {
  return FlatSymbolRefAttr::get(context, symbol);
}
StringAttr SymbolRefAttr::getRootReference() const { return getImpl()->root; }
// The leaf is the innermost name: c for a reference @a::@b::@c, and the root itself when nothing
// is nested.
StringAttr SymbolRefAttr::getLeafReference() const {
  ArrayRef<FlatSymbolRefAttr> nested = getNestedReferences();
  return nested.empty() ? getRootReference() : nested.back().getAttr();
}
ArrayRef<FlatSymbolRefAttr> SymbolRefAttr::getNestedReferences() const { return getImpl()->nested; }

FlatSymbolRefAttr FlatSymbolRefAttr::get(StringAttr symbol) {
  // The cast holds because the nested list is empty, which is the condition that classof() tests.
  return cast<FlatSymbolRefAttr>(SymbolRefAttr::get(symbol, ArrayRef<FlatSymbolRefAttr>()));
}
FlatSymbolRefAttr FlatSymbolRefAttr::get(ZUVOContext *context, StringRef symbol) {
  return get(StringAttr::get(context, symbol));
}
StringRef FlatSymbolRefAttr::getValue() const { return getAttr().getValue(); }
// Being flat is a property of the value, not a separate kind of storage: a SymbolRefAttr without
// nested references qualifies however it was created.
bool FlatSymbolRefAttr::classof(Attribute attr) {
  auto ref = dyn_cast<SymbolRefAttr>(attr);
  return ref && ref.getNestedReferences().empty();
}

//===----------------------------------------------------------------------------------------===//
// IntegerAttr, BoolAttr
//===----------------------------------------------------------------------------------------===//

namespace {
/// The width of the values of an integer attribute of `type` (64 for index and, defensively, for
/// a type that is not an integer type).
unsigned getIntegerAttrWidth(Type type) {
  if (auto intType = dyn_cast<IntegerType>(type)) return intType.getWidth();
  return IndexType::kInternalStorageBitWidth;
}
} // namespace

IntegerAttr IntegerAttr::get(Type type, int64_t value) {
  // The words are laid out for the width of the type, and getInt() passes the same width to read
  // them back.
  SmallVector<uint64_t, 2> words = detail::wordsFromInt64(value, getIntegerAttrWidth(type));
  return Base::get(type.getContext(), type, ArrayRef<uint64_t>(words));
}

// Only the type is examined; the value parameter is unnamed because no value is rejected.
LogicalResult IntegerAttr::verify(function_ref<InFlightDiagnostic()> emitError, Type type, const APInt &) {
  if (!isa<IntegerType, IndexType>(type)) {
    emitError() << "integer attribute of non-integer type " << type;
    return failure();
  }
  return success();
}

IntegerAttr IntegerAttr::get(Type type, const APInt &value) {
  // Bring the value to the type's width: unsigned types zero-extend, the others sign-extend.
  unsigned width = getIntegerAttrWidth(type);
  auto intType = dyn_cast<IntegerType>(type);
  // The 8-bit value 0xFF becomes 0x00FF for an unsigned 16-bit type but 0xFFFF for a signless or
  // signed one. Index has no IntegerType, so it takes the sign-extending branch. Narrowing
  // silently drops the high bits.
  APInt adjusted = intType && intType.isUnsigned() ? value.zextOrTrunc(width) : value.sextOrTrunc(width);
  // The view points into `adjusted`, which must stay alive until the call below has returned.
  ArrayRef<uint64_t> words(adjusted.getRawData(), adjusted.getNumWords());
  return Base::get(type.getContext(), type, words);
}

// The width comes from the type because the words do not carry it: a lone word of 255 is -1 when
// read as a signed i8 but 255 as an i16.
APInt IntegerAttr::getValue() const { return APInt(getIntegerAttrWidth(getType()), getImpl()->words); }

Type IntegerAttr::getType() const { return getImpl()->type; }
int64_t IntegerAttr::getInt() const { return detail::wordsToInt64(getImpl()->words, getIntegerAttrWidth(getType())); }
int64_t IntegerAttr::getSInt() const { return getInt(); }
// Returns the lowest word as it stands, without sign extension. Higher words are ignored, so an
// i128 holding 2^64 + 5 reads as 5.
uint64_t IntegerAttr::getUInt() const { return getImpl()->words.empty() ? 0 : getImpl()->words[0]; }

BoolAttr BoolAttr::get(ZUVOContext *context, bool value) {
  return cast<BoolAttr>(IntegerAttr::get(IntegerType::get(context, 1), value ? 1 : 0));
}
// Reads the word as unsigned because the single bit of an i1 is also its sign bit: a signed
// reading of true would give -1, not 1.
bool BoolAttr::getValue() const { return getUInt() != 0; }
// A BoolAttr is an IntegerAttr of signless i1 type, so an integer attribute made directly with
// that type is one too. Signed and unsigned one-bit types do not qualify.
bool BoolAttr::classof(Attribute attr) {
  auto intAttr = dyn_cast<IntegerAttr>(attr);
  return intAttr && intAttr.getType().isSignlessInteger(1);
}

//===----------------------------------------------------------------------------------------===//
// DenseArrayAttr
//===----------------------------------------------------------------------------------------===//

DenseArrayAttr DenseArrayAttr::get(ZUVOContext *context, Type elementType, int64_t size, ArrayRef<char> rawData) {
  return Base::get(context, elementType, size, rawData);
}
// Zero marks an unsupported element type, and verify() relies on that. An i1 takes a whole byte.
// Signed and unsigned integers match none of the signless tests and end at zero.
unsigned DenseArrayAttr::getElementByteWidth(Type elementType) {
  if (elementType.isSignlessInteger(1) || elementType.isSignlessInteger(8)) return 1;
  if (elementType.isSignlessInteger(16)) return 2;
  if (elementType.isSignlessInteger(32) || elementType.isF32()) return 4;
  if (elementType.isSignlessInteger(64) || elementType.isF64()) return 8;
  return 0;
}
LogicalResult DenseArrayAttr::verify(function_ref<InFlightDiagnostic()> emitError, Type elementType, int64_t size,
                                     ArrayRef<char> rawData) {
  // A null element type is treated as unsupported, so it is not queried for its width.
  unsigned width = elementType ? getElementByteWidth(elementType) : 0;
  if (width == 0) return emitError() << "dense array elements must be i1, i8, i16, i32, i64, f32 or f64";
  // The sign is tested first so that the conversion to unsigned sees no negative size. Three i32
  // elements need exactly 12 bytes.
  if (size < 0 || rawData.size() != static_cast<uint64_t>(size) * width)
    return emitError() << "dense array of " << size << " elements of " << elementType << " needs "
                       << static_cast<uint64_t>(size < 0 ? 0 : size) * width << " bytes, got " << rawData.size();
  return success();
}
DenseArrayAttr DenseArrayAttr::getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                          Type elementType, int64_t size, ArrayRef<char> rawData) {
  return Base::getChecked(emitError, context, elementType, size, rawData);
}
Type DenseArrayAttr::getElementType() const { return getImpl()->elementType; }
int64_t DenseArrayAttr::getSize() const { return getImpl()->size; }
ArrayRef<char> DenseArrayAttr::getRawData() const { return getImpl()->rawData; }

namespace detail {
// These specializations map a C++ element type to the type recorded in the attribute. They have to
// agree with the tests in isDenseArrayElementType() below and with the widths in
// getElementByteWidth(), or a typed array would be stored with one layout and read with another.
template <> Type getDenseArrayElementType<bool>(ZUVOContext *context) { return IntegerType::get(context, 1); }
template <> Type getDenseArrayElementType<int8_t>(ZUVOContext *context) { return IntegerType::get(context, 8); }
template <> Type getDenseArrayElementType<int16_t>(ZUVOContext *context) { return IntegerType::get(context, 16); }
template <> Type getDenseArrayElementType<int32_t>(ZUVOContext *context) { return IntegerType::get(context, 32); }
template <> Type getDenseArrayElementType<int64_t>(ZUVOContext *context) { return IntegerType::get(context, 64); }
template <> Type getDenseArrayElementType<float>(ZUVOContext *context) { return Float32Type::get(context); }
template <> Type getDenseArrayElementType<double>(ZUVOContext *context) { return Float64Type::get(context); }

// The inverse question, answered without building a type. The signless tests keep a signed or
// unsigned array type from passing for the plain C++ integer of its width.
template <> bool isDenseArrayElementType<bool>(Type type) { return type.isSignlessInteger(1); }
template <> bool isDenseArrayElementType<int8_t>(Type type) { return type.isSignlessInteger(8); }
template <> bool isDenseArrayElementType<int16_t>(Type type) { return type.isSignlessInteger(16); }
template <> bool isDenseArrayElementType<int32_t>(Type type) { return type.isSignlessInteger(32); }
template <> bool isDenseArrayElementType<int64_t>(Type type) { return type.isSignlessInteger(64); }
template <> bool isDenseArrayElementType<float>(Type type) { return type.isF32(); }
template <> bool isDenseArrayElementType<double>(Type type) { return type.isF64(); }
} // namespace detail

//===----------------------------------------------------------------------------------------===//
// DenseElementsAttr
//===----------------------------------------------------------------------------------------===//

namespace {
/// The static-shape requirement of dense elements, reported through `emitError`.
LogicalResult verifyDenseElementsType(function_ref<InFlightDiagnostic()> emitError, ShapedType type) {
  // The null test comes first because the others query the type. A shaped type that is neither a
  // vector nor a ranked tensor is refused even when its shape is static.
  if (!type || !type.hasStaticShape() || !isa<VectorType, RankedTensorType>(type))
    return emitError() << "dense elements need a statically shaped vector or tensor type";
  return success();
}

/// The number of stored values `count` against the type's elements: none for a type without
/// elements, else one (a splat) or one per element.
LogicalResult verifyDenseValueCount(function_ref<InFlightDiagnostic()> emitError, ShapedType type, size_t count) {
  // The element count is meaningful only for a static shape, so callers run
  // verifyDenseElementsType() first.
  int64_t elements = type.getNumElements();
  if (elements == 0 && count != 0)
    return emitError() << "dense elements of " << Type(type) << " take no values, got " << count;
  // A type of four elements accepts 1 or 4 values and refuses 0, 2, 3 or 5.
  if (elements != 0 && (count == 0 || (static_cast<uint64_t>(elements) != count && count != 1)))
    return emitError() << "dense elements of " << Type(type) << " need 1 or " << elements << " values, got "
                       << count;
  return success();
}

/// A mask of the low `width` bits of a word (all bits from 64 on).
uint64_t getLowBitsMask(unsigned width) { return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1; }

/// Packs `words` (least significant first) as an element of `width` bits and `bytes` bytes at
/// `data`: cut or zero-extended to the width. Nothing for an element type without values.
void packElementWords(ArrayRef<uint64_t> words, unsigned width, size_t bytes, char *data) {
  if (bytes == 0) return;
  if (bytes <= 8) {
    uint64_t low = words.empty() ? 0 : words[0];
    // Clearing the bits above the width gives equal values equal bytes. The splat comparison in
    // getFromRawBuffer() depends on that, and verifyRawBuffer() demands it of data packed
    // elsewhere.
    DenseElementsAttr::writeElementWord(data, bytes, low & getLowBitsMask(width));
    return;
  }
  // Storage beyond 8 bytes is expected in whole words, as getElementStorageBytes() sizes it.
  size_t numWords = bytes / 8;
  for (size_t i = 0; i < numWords; ++i) {
    // A value with fewer words than the storage is extended with zero words.
    uint64_t word = i < words.size() ? words[i] : 0;
    unsigned wordStart = static_cast<unsigned>(i * 64);
    // The comparison guards the unsigned subtraction against wrapping. With a width of 80 in 16
    // bytes, word 0 keeps its 64 bits and word 1 keeps 80 - 64 = 16.
    word &= width <= wordStart ? 0 : getLowBitsMask(width - wordStart);
    std::memcpy(data + i * 8, &word, 8);
  }
}
} // namespace

LogicalResult DenseElementsAttr::verify(function_ref<InFlightDiagnostic()> emitError, ShapedType type,
                                        ArrayRef<Attribute> values) {
  // The order matters: the count check asks for the number of elements, which needs the static
  // shape that the first check establishes.
  if (failed(verifyDenseElementsType(emitError, type)) || failed(verifyDenseValueCount(emitError, type, values.size())))
    return failure();
  Type elementType = type.getElementType();
  for (Attribute value : values) {
    // A null value in the list yields a null TypedAttr and is reported instead of being
    // dereferenced.
    auto typed = dyn_cast_or_null<TypedAttr>(value);
    // Having the right type is not enough: packing in get() reads the words of integer and float
    // attributes and of no others.
    if (!typed || !isa<IntegerAttr, FloatAttr>(value) || typed.getType() != elementType)
      return emitError() << "dense element values must be integer or float attributes of type " << elementType;
  }
  return success();
}

DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<Attribute> values) {
  // Each value's bits, packed. A value that is not an integer or float attribute (which only an
  // unchecked call passes) is stored as zero.
  Type elementType = type.getElementType();
  unsigned width = getElementBitWidth(elementType);
  size_t bytes = getElementStorageBytes(elementType);
  // The vector starts out as zeros. For an element type without a width, `bytes` is 0, the buffer
  // stays empty and the packing below writes nothing.
  std::vector<char> raw(bytes * values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    // Left empty when the value is neither kind, which packElementWords() turns into zero bits.
    ArrayRef<uint64_t> words;
    if (auto integer = dyn_cast_or_null<IntegerAttr>(values[i])) words = integer.getImpl()->words;
    else if (auto real = dyn_cast_or_null<FloatAttr>(values[i])) words = real.getImpl()->bits;
    packElementWords(words, width, bytes, raw.data() + i * bytes);
  }
  return getFromRawBuffer(type, raw);
}

DenseElementsAttr DenseElementsAttr::getChecked(function_ref<InFlightDiagnostic()> emitError, ShapedType type,
                                                ArrayRef<Attribute> values) {
  // Verification comes first because get() has no means of reporting an error. A null attribute
  // tells the caller that a diagnostic was emitted.
  if (failed(verify(emitError, type, values))) return DenseElementsAttr();
  return get(type, values);
}

DenseElementsAttr DenseElementsAttr::getFromRawBuffer(ShapedType type, ArrayRef<char> rawData) {
  // A list of equal elements is stored as a splat: the data repeats with the period of one
  // element exactly when it equals itself shifted by one element.
  size_t bytes = getElementStorageBytes(type.getElementType());
  // For four i16 values, bytes 2 to 7 are compared with bytes 0 to 5, so each element is matched
  // with the one before it. The size test keeps the subtraction from wrapping and leaves a single
  // element as it is. The comparison is of bits: 0.0 and -0.0 count as different, while NaNs with
  // the same bits count as equal.
  if (bytes != 0 && rawData.size() > bytes && rawData.size() % bytes == 0 &&
      std::memcmp(rawData.data() + bytes, rawData.data(), rawData.size() - bytes) == 0)
    rawData = rawData.take_front(bytes);
  return Base::get(type.getContext(), static_cast<Type>(type), rawData);
}

LogicalResult DenseElementsAttr::verifyRawBuffer(function_ref<InFlightDiagnostic()> emitError, ShapedType type,
                                                 ArrayRef<char> rawData) {
  // Everything below queries the type, so it has to be known to be non-null and statically shaped
  // first.
  if (failed(verifyDenseElementsType(emitError, type))) return failure();
  Type elementType = type.getElementType();
  size_t bytes = getElementStorageBytes(elementType);
  if (bytes == 0) {
    // An empty buffer is still an error when the type has elements: the count check then finds 0
    // values where at least one is needed.
    if (rawData.empty()) return verifyDenseValueCount(emitError, type, 0);
    return emitError() << "dense element values must be integer or float attributes of type " << elementType;
  }
  // A remainder would make the division below round down and hide a truncated last element.
  if (rawData.size() % bytes != 0)
    return emitError() << "dense elements of " << elementType << " take " << uint64_t(bytes)
                       << " bytes each, got " << uint64_t(rawData.size()) << " bytes";
  size_t count = rawData.size() / bytes;
  if (failed(verifyDenseValueCount(emitError, type, count))) return failure();
  // The bits above the width, all in the element's top word, must be clear so that equal values
  // have equal data.
  unsigned width = getElementBitWidth(elementType);
  // When the width fills the storage, as for i8, i32 or f64, there are no unused bits to look at.
  if (width == bytes * 8) return success();
  // Offset of the word that holds the highest bits. An i100 takes 16 bytes, so the offset is 8,
  // the top word uses 100 - 64 = 36 bits and its upper 28 must be clear.
  size_t topOffset = bytes <= 8 ? 0 : bytes - 8;
  uint64_t unused = ~getLowBitsMask(width - static_cast<unsigned>(topOffset * 8));
  for (size_t i = 0; i < count; ++i) {
    // For an i5 the mask of used bits is 0x1F: the byte 0x1F passes, while 0x3F has bit 5 set and
    // is rejected.
    if ((readElementWord(rawData.data() + i * bytes + topOffset, bytes <= 8 ? bytes : 8) & unused) != 0)
      return emitError() << "dense element " << uint64_t(i) << " has bits set above the " << width << "-bit width of "
                         << elementType;
  }
  return success();
}

DenseElementsAttr DenseElementsAttr::getCheckedFromRawBuffer(function_ref<InFlightDiagnostic()> emitError,
                                                             ShapedType type, ArrayRef<char> rawData) {
  if (failed(verifyRawBuffer(emitError, type, rawData))) return DenseElementsAttr();
  return getFromRawBuffer(type, rawData);
}

void DenseElementsAttr::writeElementBits(char *data, size_t bytes, const APInt &bits) {
  // The mask uses the width of `bits` itself, so the caller passes a value already at the
  // element's width, with `bytes` taken from getElementStorageBytes() for that element type.
  packElementWords(ArrayRef<uint64_t>(bits.getRawData(), bits.getNumWords()), bits.getBitWidth(), bytes, data);
}

// Zero means that the type has no packed form. getElementStorageBytes() passes that on, and the
// packing and verifying code tests for it.
unsigned DenseElementsAttr::getElementBitWidth(Type elementType) {
  if (auto integer = dyn_cast<IntegerType>(elementType)) return integer.getWidth();
  if (isa<IndexType>(elementType)) return IndexType::kInternalStorageBitWidth;
  if (isa<FloatType>(elementType)) return APFloat::getSizeInBits(getFloatSemantics(elementType));
  return 0;
}

size_t DenseElementsAttr::getElementStorageBytes(Type elementType) {
  unsigned width = getElementBitWidth(elementType);
  if (width == 0) return 0;
  if (width <= 8) return 1;
  if (width <= 16) return 2;
  if (width <= 32) return 4;
  // From 33 bits on the size is rounded up to whole 64-bit words: i33 takes 8 bytes, i65 and an
  // 80-bit float take 16.
  return 8 * ((static_cast<size_t>(width) + 63) / 64);
}

ShapedType DenseElementsAttr::getType() const { return cast<ShapedType>(getImpl()->type); }
ArrayRef<char> DenseElementsAttr::getRawData() const { return getImpl()->rawData; }
size_t DenseElementsAttr::getNumStoredElements() const {
  // The element size is kept in the storage; zero stands for an element type without values and
  // must not be divided by.
  size_t bytes = getImpl()->elementBytes;
  return bytes == 0 ? 0 : getImpl()->rawData.size() / bytes;
}
// Counts the stored values, not the elements of the type, so a type with exactly one element is a
// splat as well.
bool DenseElementsAttr::isSplat() const { return getNumStoredElements() == 1; }

// The index counts stored elements and is not range-checked. A splat stores just one, so index 0
// is the valid one there, whatever the shape.
APInt DenseElementsAttr::getStoredBits(size_t index) const {
  unsigned width = getElementBitWidth(getElementType());
  size_t bytes = getImpl()->elementBytes;
  const char *element = getImpl()->rawData.data() + index * bytes;
  if (bytes <= 8) return APInt(width, readElementWord(element, bytes));
  SmallVector<uint64_t, 4> words(bytes / 8);
  // Copied rather than read in place because character data need not be aligned for 64-bit words.
  std::memcpy(words.data(), element, bytes);
  return APInt(width, ArrayRef<uint64_t>(words));
}

APFloat DenseElementsAttr::getStoredFloat(size_t index) const {
  // The stored bits are reinterpreted in the element's format, so no rounding takes place.
  return APFloat(getFloatSemantics(getElementType()), getStoredBits(index));
}

// Wraps the stored bits in the attribute kind that get() accepts for this element type; a type
// that is neither integer, index nor float gives null.
Attribute DenseElementsAttr::getStoredAttribute(size_t index) const {
  Type elementType = getElementType();
  if (elementType.isIntOrIndex()) return IntegerAttr::get(elementType, getStoredBits(index));
  if (isa<FloatType>(elementType)) return FloatAttr::get(elementType, getStoredFloat(index));
  return Attribute();
}

Attribute DenseElementsAttr::getSplatAttribute() const {
  // With nothing stored, element 0 would lie outside the data, so the answer is null.
  return getNumStoredElements() == 0 ? Attribute() : getStoredAttribute(0);
}

//===----------------------------------------------------------------------------------------===//
// Layouts
//===----------------------------------------------------------------------------------------===//

namespace {
/// The row-major strides of `shape`: each the product of the sizes after it, dynamic once a
/// dynamic size is met.
void getIdentityStrides(ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides) {
  strides.assign(shape.size(), 1);
  int64_t running = 1;
  // Walks from the innermost dimension outwards, storing the product before multiplying in the
  // current size. Shape [2, 3, 4] gives [12, 4, 1]; [2, ?, 4] gives [dynamic, 4, 1].
  for (size_t i = shape.size(); i-- > 0;) {
    strides[i] = running;
    // The dynamic marker is a special value, not a number, so it is tested before the
    // multiplication. A product that overflows is also recorded as dynamic instead of as a wrapped
    // number, and all strides further out stay dynamic.
    if (running == ShapedType::kDynamic || ShapedType::isDynamic(shape[i])) running = ShapedType::kDynamic;
    else if (__builtin_mul_overflow(running, shape[i], &running)) running = ShapedType::kDynamic;
  }
}
} // namespace

AffineMapAttr AffineMapAttr::get(AffineMap map) { return Base::get(map.getContext(), map); }
AffineMap AffineMapAttr::getValue() const { return getImpl()->value; }
LogicalResult AffineMapAttr::getStridesAndOffset(ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides,
                                                 int64_t &offset) const {
  AffineMap map = getValue();
  // An identity map carries no sizes, so its strides have to come from the shape. The general path
  // below receives just the map.
  if (map.isIdentity() && map.getNumDims() == shape.size()) {
    getIdentityStrides(shape, strides);
    offset = 0;
    return success();
  }
  // A map over another number of dimensions does not describe this shape; the outputs are left
  // untouched.
  if (map.getNumDims() != shape.size()) return failure();
  // The qualification is needed: inside the class the unqualified name finds this member and hides
  // the free function.
  return zuvo::getStridesAndOffset(map, strides, offset);
}

// Zero strides are the one thing refused. The offset is left unnamed because no offset is
// rejected, and negative strides pass.
LogicalResult StridedLayoutAttr::verify(function_ref<InFlightDiagnostic()> emitError, int64_t,
                                        ArrayRef<int64_t> strides) {
  for (int64_t stride : strides)
    if (stride == 0) return emitError() << "strides must not be zero";
  return success();
}
StridedLayoutAttr StridedLayoutAttr::get(ZUVOContext *context, int64_t offset, ArrayRef<int64_t> strides) {
  return Base::get(context, offset, strides);
}
int64_t StridedLayoutAttr::getOffset() const { return getImpl()->offset; }
ArrayRef<int64_t> StridedLayoutAttr::getStrides() const { return getImpl()->strides; }
AffineMap StridedLayoutAttr::getAffineMap() const {
  // The map is computed from the strides and offset on every call; the attribute stores just those
  // numbers.
  return makeStridedLinearLayoutMap(getStrides(), getOffset(), getContext());
}
LogicalResult StridedLayoutAttr::getStridesAndOffset(ArrayRef<int64_t> shape, SmallVectorImpl<int64_t> &strides,
                                                     int64_t &offset) const {
  // Only the rank of the shape matters here, since the strides are explicit and do not depend on
  // its sizes. On failure the outputs keep their old contents.
  if (shape.size() != getStrides().size()) return failure();
  strides.assign(getStrides().begin(), getStrides().end());
  offset = getOffset();
  return success();
}

} // namespace zuvo

//===----------------------------------------------------------------------------------------===//
// FloatAttr
//===----------------------------------------------------------------------------------------===//

namespace zuvo {

FloatAttr FloatAttr::get(Type type, const APFloat &value) {
  APFloat converted = value;
  const wrax::fltSemantics &semantics = getFloatSemantics(type);
  // Formats are compared by address, because APFloat represents each one by a single shared
  // object. A value already in the right format skips the conversion.
  if (&converted.getSemantics() != &semantics) {
    // The conversion requires this flag, but the loss is accepted: the double 0.1 stored as f32
    // becomes the nearest 32-bit value without a diagnostic.
    bool losesInfo = false;
    (void)converted.convert(semantics, APFloat::rmNearestTiesToEven, &losesInfo);
  }
  // Storing the bit pattern keeps the sign of zero and the payload of a NaN. The integer is a
  // named local because the word view passed below points into it.
  APInt bits = converted.bitcastToAPInt();
  return Base::get(type.getContext(), type, ArrayRef<uint64_t>(bits.getRawData(), bits.getNumWords()));
}

// The value starts in double format and is rounded by the other overload when the type uses
// another one.
FloatAttr FloatAttr::get(Type type, double value) { return get(type, APFloat(value)); }

Type FloatAttr::getType() const { return getImpl()->type; }

APFloat FloatAttr::getValue() const {
  const wrax::fltSemantics &semantics = getFloatSemantics(getType());
  // The width is derived from the format again, since the stored words do not say how many of
  // their bits count.
  return APFloat(semantics, APInt(APFloat::getSizeInBits(semantics), getImpl()->bits));
}

double FloatAttr::getValueAsDouble() const { return getValue().convertToDouble(); }

} // namespace zuvo
