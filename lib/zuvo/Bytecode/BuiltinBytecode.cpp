/*
 * Encodes builtin attributes and types as binary entries and decodes them again. An entry is a
 * kind number followed by the fields of that kind, and nothing in it names the fields, so the
 * order in which a writer branch emits them has to match the order in which the reader case
 * consumes them. The write functions return failure for values without a binary form here, before
 * they have written anything. On the read side a short-lived BuiltinEntryReader works on one
 * decoder position that each field read moves forward, checks what it reads, and returns a null
 * attribute or type after an error. Nested types and attributes go through the EntryWriter and
 * EntryReader instead of direct recursion.
 */
#include "BuiltinBytecode.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Location.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace zuvo::bytecode_detail {

using bytecode::BuiltinAttrKind;
using bytecode::BuiltinTypeKind;

namespace {

//===----------------------------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------------------------===//

/// The width of the values of an integer attribute of `type`: index counts as 64 bits.
unsigned getIntegerStorageWidth(Type type) {
  if (auto intType = dyn_cast<IntegerType>(type)) return intType.getWidth();
  // Any type that is not an IntegerType ends here, so callers have to rule out other types first;
  // readInteger does so with isIntOrIndex. The writer and the reader both take the bit count from
  // this function, because the entry itself doesn't carry it.
  return IndexType::kInternalStorageBitWidth;
}

/// True when the sizes of `shape` can be written: each dynamic or not negative.
bool isWritableShape(ArrayRef<int64_t> shape) {
  // The marker for a dynamic size is let through even if it is negative; any other negative size
  // makes the whole shape unwritable. An empty shape passes.
  for (int64_t size : shape)
    if (size < 0 && !ShapedType::isDynamic(size)) return false;
  return true;
}

/// How a dense array of `elementType` stores one element.
enum class DenseElementForm { Bool, Integer, F32, F64, Unsupported };
// The writer and the reader both choose the element encoding here, so a change alters both sides
// at once. Signedness plays no part: only the width counts. An i4 or index element is Unsupported,
// and such an array has no binary form.
DenseElementForm getDenseElementForm(Type elementType) {
  if (elementType.isF32()) return DenseElementForm::F32;
  if (elementType.isF64()) return DenseElementForm::F64;
  if (auto intType = dyn_cast<IntegerType>(elementType)) {
    switch (intType.getWidth()) {
    case 1: return DenseElementForm::Bool;
    case 8:
    case 16:
    case 32:
    case 64: return DenseElementForm::Integer;
    default: break;
    }
  }
  return DenseElementForm::Unsupported;
}

/// An integer element of `byteWidth` bytes at `data`, in host order, sign-extended.
int64_t loadSigned(const char *data, unsigned byteWidth) {
  // The bytes are copied with memcpy because `data` points into a char buffer with no promise of
  // alignment. The signed return type does the extension: the byte 0xFF comes back as -1.
  switch (byteWidth) {
  case 1: {
    int8_t value;
    std::memcpy(&value, data, 1);
    return value;
  }
  case 2: {
    int16_t value;
    std::memcpy(&value, data, 2);
    return value;
  }
  case 4: {
    int32_t value;
    std::memcpy(&value, data, 4);
    return value;
  }
  // Any width other than 1, 2 or 4 reads eight bytes, so callers may pass only 1, 2, 4 or 8.
  default: {
    int64_t value;
    std::memcpy(&value, data, 8);
    return value;
  }
  }
}

/// Stores `value` as an element of `byteWidth` bytes; false when it does not fit.
bool storeSigned(int64_t value, unsigned byteWidth, SmallVectorImpl<char> &raw) {
  // The range is checked before the narrowing cast, which would otherwise drop high bits without
  // notice. With a byteWidth of 1, -128 and 127 are stored but 200 is refused.
  char bytes[8];
  switch (byteWidth) {
  case 1: {
    if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max()) return false;
    int8_t narrow = static_cast<int8_t>(value);
    std::memcpy(bytes, &narrow, 1);
    break;
  }
  case 2: {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) return false;
    int16_t narrow = static_cast<int16_t>(value);
    std::memcpy(bytes, &narrow, 2);
    break;
  }
  case 4: {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    int32_t narrow = static_cast<int32_t>(value);
    std::memcpy(bytes, &narrow, 4);
    break;
  }
  // An eight-byte element holds any int64_t, so there is no range to check.
  default: std::memcpy(bytes, &value, 8); break;
  }
  // Reached only once the value has passed its check, so a refused value leaves `raw` unchanged.
  raw.append(bytes, bytes + byteWidth);
  return true;
}

/// The builtin types without parameters: their kind, class and instance.
struct SingletonType {
  // The writer searches the table by typeID and the reader by kind, so both have to be unique
  // among the rows.
  BuiltinTypeKind kind;
  TypeID typeID;
  Type (*get)(ZUVOContext *context);
};
template <typename T> SingletonType singleton(BuiltinTypeKind kind) {
  // The lambda captures nothing, which is what lets it convert to the plain function pointer in
  // `get`. Its declared return type turns the concrete class into a Type, so that all rows share
  // one signature.
  return {kind, TypeID::get<T>(), [](ZUVOContext *context) -> Type { return T::get(context); }};
}
ArrayRef<SingletonType> getSingletonTypes() {
  // Built on the first call and kept for the life of the program, so the returned ArrayRef stays
  // valid. A type added here also needs a case label in readType, since that switch decides which
  // kinds reach the table.
  static const SingletonType types[] = {
      singleton<IndexType>(BuiltinTypeKind::Index),     singleton<BFloat16Type>(BuiltinTypeKind::BF16),
      singleton<Float16Type>(BuiltinTypeKind::F16),     singleton<FloatTF32Type>(BuiltinTypeKind::TF32),
      singleton<Float32Type>(BuiltinTypeKind::F32),     singleton<Float64Type>(BuiltinTypeKind::F64),
      singleton<Float80Type>(BuiltinTypeKind::F80),     singleton<Float128Type>(BuiltinTypeKind::F128),
      singleton<NoneType>(BuiltinTypeKind::None),       singleton<TokenType>(BuiltinTypeKind::Token),
  };
  return types;
}

//===----------------------------------------------------------------------------------------===//
// Attribute writers
//===----------------------------------------------------------------------------------------===//

void writeKind(EntryWriter &writer, BuiltinAttrKind kind) { writer.writeVarInt(static_cast<uint64_t>(kind)); }
// Attribute and type kinds are numbered by separate enums. The reader knows from the context which
// of the two it expects, so the same number may occur in both.
void writeKind(EntryWriter &writer, BuiltinTypeKind kind) { writer.writeVarInt(static_cast<uint64_t>(kind)); }

// `form` has to be the form of the array's own element type and not Unsupported. The caller checks
// this first, because the kind, type and count go out before the first element is looked at.
void writeDenseArray(DenseArrayAttr array, DenseElementForm form, EntryWriter &writer) {
  EncodingWriter &out = writer.getEncoder();
  writeKind(writer, BuiltinAttrKind::DenseArray);
  writer.writeType(array.getElementType());
  uint64_t count = static_cast<uint64_t>(array.getSize());
  writer.writeVarInt(count);
  ArrayRef<char> raw = array.getRawData();
  unsigned byteWidth = DenseArrayAttr::getElementByteWidth(array.getElementType());
  for (uint64_t i = 0; i < count; ++i) {
    // Elements are packed without gaps: element 3 of an i16 array starts at byte 6.
    const char *element = raw.data() + i * byteWidth;
    switch (form) {
    // Any nonzero byte is written as 1, since readDenseArray rejects boolean bytes above 1.
    case DenseElementForm::Bool: out.writeByte(*element != 0 ? 1 : 0); break;
    // Elements are treated as signed whatever their type says, which keeps the bit pattern: the
    // byte 0xC8 goes out as -56, and storeSigned turns -56 back into 0xC8.
    case DenseElementForm::Integer: out.writeSignedVarInt(loadSigned(element, byteWidth)); break;
    case DenseElementForm::F32: {
      uint32_t bits;
      // The bits are moved as an integer and not as a float value, so NaN payloads and the sign of
      // zero survive.
      std::memcpy(&bits, element, 4);
      out.writeFixed(bits);
      break;
    }
    case DenseElementForm::F64: {
      uint64_t bits;
      std::memcpy(&bits, element, 8);
      out.writeFixed(bits);
      break;
    }
    // The caller has already turned this form away; the case only completes the switch.
    case DenseElementForm::Unsupported: break;
    }
  }
}

/// Reverses the bytes of each `wordBytes`-byte word of `data` in place: packed dense elements
/// are in host order, the bytecode's are little-endian.
void swapWordBytes(MutableArrayRef<char> data, size_t wordBytes) {
  // Only whole words are swapped: with 10 bytes and a word of 4, the words at 0 and 4 are reversed
  // and the last two bytes stay as they are. `wordBytes` must not be zero, since the loop advances
  // by it.
  for (size_t i = 0; i + wordBytes <= data.size(); i += wordBytes)
    std::reverse(data.begin() + i, data.begin() + i + wordBytes);
}

/// Packed dense elements in the bytecode's byte order (the same bytes on a little-endian host).
std::vector<char> getLittleEndianElements(ArrayRef<char> raw, size_t elementBytes) {
  // Works on a copy, because the argument is a read-only view of an attribute's data or of the
  // bytecode input.
  std::vector<char> bytes(raw.begin(), raw.end());
  // Elements wider than eight bytes are swapped one 8-byte word at a time and the words keep their
  // order, so a 16-byte element becomes two reversed words. Swapping twice restores the input,
  // which is why the reader can call the same function.
  if (std::endian::native != std::endian::little) swapWordBytes(bytes, std::min<size_t>(elementBytes, 8));
  return bytes;
}

// The type goes before the blob because the reader needs the shape and element type to check the
// blob's size and, on a big-endian host, to know how wide the elements are.
void writeDenseElements(DenseElementsAttr dense, EntryWriter &writer) {
  writeKind(writer, BuiltinAttrKind::DenseElements);
  writer.writeType(dense.getType());
  ArrayRef<char> raw = dense.getRawData();
  if (std::endian::native == std::endian::little) {
    // The host's bytes already have the bytecode's order, so the swapped copy of the other branch
    // isn't needed.
    writer.writeOwnedBlob(raw);
  } else {
    size_t elementBytes = DenseElementsAttr::getElementStorageBytes(dense.getElementType());
    writer.writeOwnedBlob(getLittleEndianElements(raw, elementBytes));
  }
}

} // namespace

// Every failure return comes before the kind is written, so a refused attribute leaves no partial
// entry behind and can still be written in another form. Keep that order when adding a kind: test
// first, then call writeKind.
LogicalResult writeBuiltinAttribute(Attribute attr, EntryWriter &writer) {
  EncodingWriter &out = writer.getEncoder();
  // (The kinds are tried most common first among new entries: the properties of operations,
  // and the names they hold. Locations are most often written in line.)
  if (auto dict = dyn_cast<DictionaryAttr>(attr)) {
    writeKind(writer, BuiltinAttrKind::Dictionary);
    writer.writeVarInt(dict.size());
    // The entries go out in the dictionary's own order. readDictionary accepts only strictly
    // ascending names, so that order has to be the sorted one.
    for (const NamedAttribute &entry : dict) {
      // Names written here and texts written with writeOwnedString are both read back with
      // readStringAttr, so the two calls have to produce the same encoding.
      writer.writeUniquedString(entry.getName());
      writer.writeAttribute(entry.getValue());
    }
  } else if (auto str = dyn_cast<StringAttr>(attr)) {
    // A string whose type is NoneType is written without it, which saves a field for plain
    // strings. Any other type gets the TypedString kind, so that it isn't lost on reading.
    if (isa<NoneType>(str.getType())) {
      writeKind(writer, BuiltinAttrKind::String);
      writer.writeOwnedString(str.getValue());
    } else {
      writeKind(writer, BuiltinAttrKind::TypedString);
      writer.writeOwnedString(str.getValue());
      writer.writeType(str.getType());
    }
  } else if (isa<UnknownLoc>(attr)) {
    writeKind(writer, BuiltinAttrKind::UnknownLoc);
  } else if (auto loc = dyn_cast<FileLineColLoc>(attr)) {
    writeKind(writer, BuiltinAttrKind::FileLineColLoc);
    writer.writeUniquedString(loc.getFilename());
    writer.writeVarInt(loc.getLine());
    writer.writeVarInt(loc.getColumn());
  } else if (auto loc = dyn_cast<NameLoc>(attr)) {
    writeKind(writer, BuiltinAttrKind::NameLoc);
    // Only the text of the name is written; the reader builds the StringAttr from it again.
    writer.writeOwnedString(loc.getName().getValue());
    writer.writeAttribute(LocationAttr(loc.getChildLoc()));
  } else if (auto loc = dyn_cast<CallSiteLoc>(attr)) {
    writeKind(writer, BuiltinAttrKind::CallSiteLoc);
    writer.writeAttribute(LocationAttr(loc.getCallee()));
    writer.writeAttribute(LocationAttr(loc.getCaller()));
  } else if (auto loc = dyn_cast<FusedLoc>(attr)) {
    writeKind(writer, BuiltinAttrKind::FusedLoc);
    writer.writeVarInt(loc.getLocations().size());
    for (Location child : loc.getLocations()) writer.writeAttribute(LocationAttr(child));
    // The metadata may be null, so it goes out as an optional field.
    writer.writeOptionalAttribute(loc.getMetadata());
  } else if (isa<UnitAttr>(attr)) {
    writeKind(writer, BuiltinAttrKind::Unit);
  } else if (auto boolAttr = dyn_cast<BoolAttr>(attr)) {
    // Bool is tested ahead of IntegerAttr, so a value that both classes accept takes this one-byte
    // form and not a type plus bits.
    writeKind(writer, BuiltinAttrKind::Bool);
    out.writeByte(boolAttr.getValue() ? 1 : 0);
  } else if (auto intAttr = dyn_cast<IntegerAttr>(attr)) {
    writeKind(writer, BuiltinAttrKind::Integer);
    // The type has to come before the value: the reader works out from it how many bits follow.
    writer.writeType(intAttr.getType());
    APInt value = intAttr.getValue();
    // The value is passed as 64-bit words, so an i128 hands over two of them and an i32 one.
    out.writeIntegerBits(getIntegerStorageWidth(intAttr.getType()),
                         ArrayRef<uint64_t>(value.getRawData(), value.getNumWords()));
  } else if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    // The reader finds the number of bits through the float semantics of the type, so an attribute
    // with any other type can't be written in this form.
    if (!isa<FloatType>(floatAttr.getType())) return failure();
    // Writes the exact bit pattern, not a decimal value, so reading it back doesn't round. An f32
    // gives 32 bits and an f80 gives 80.
    APInt bits = floatAttr.getValue().bitcastToAPInt();
    writeKind(writer, BuiltinAttrKind::Float);
    writer.writeType(floatAttr.getType());
    out.writeIntegerBits(bits.getBitWidth(), ArrayRef<uint64_t>(bits.getRawData(), bits.getNumWords()));
  } else if (auto typeAttr = dyn_cast<TypeAttr>(attr)) {
    writeKind(writer, BuiltinAttrKind::Type);
    writer.writeType(typeAttr.getValue());
  } else if (auto array = dyn_cast<ArrayAttr>(attr)) {
    writeKind(writer, BuiltinAttrKind::Array);
    writer.writeVarInt(array.size());
    for (Attribute element : array) writer.writeAttribute(element);
  } else if (auto symbol = dyn_cast<SymbolRefAttr>(attr)) {
    writeKind(writer, BuiltinAttrKind::SymbolRef);
    // The root is written apart from the nested names and isn't counted: @a::@b becomes "a", 1,
    // "b", and a plain @a becomes "a", 0.
    writer.writeOwnedString(symbol.getRootReference().getValue());
    writer.writeVarInt(symbol.getNestedReferences().size());
    for (FlatSymbolRefAttr nested : symbol.getNestedReferences()) writer.writeOwnedString(nested.getValue());
  } else if (auto array = dyn_cast<DenseArrayAttr>(attr)) {
    DenseElementForm form = getDenseElementForm(array.getElementType());
    // Has to be tested here, as writeDenseArray starts writing at once and can't report a failure.
    if (form == DenseElementForm::Unsupported) return failure();
    writeDenseArray(array, form, writer);
  } else if (auto layout = dyn_cast<StridedLayoutAttr>(attr)) {
    writeKind(writer, BuiltinAttrKind::StridedLayout);
    // The offset and strides are signed values, so they use the signed encoding, while the stride
    // count is a plain varint.
    out.writeSignedVarInt(layout.getOffset());
    writer.writeVarInt(layout.getStrides().size());
    for (int64_t stride : layout.getStrides()) out.writeSignedVarInt(stride);
  } else if (auto dense = dyn_cast<DenseElementsAttr>(attr);
             dense && writer.getBytecodeVersion() >= static_cast<int64_t>(bytecode::kCompactIRVersion)) {
    // The version test above has to agree with the one in readAttribute, which treats this kind as
    // unknown below kCompactIRVersion.
    writeDenseElements(dense, writer);
  } else {
    // Dense elements before kCompactIRVersion, affine maps and anything new go by their text.
    return failure();
  }
  return success();
}

// As with attributes, unsupported shapes and types are refused before the kind is written. Types
// without parameters consist of the kind alone, so they are looked up first and need no further
// fields.
LogicalResult writeBuiltinType(Type type, EntryWriter &writer) {
  for (const SingletonType &singleton : getSingletonTypes()) {
    if (singleton.typeID == type.getTypeID()) {
      writeKind(writer, singleton.kind);
      return success();
    }
  }
  EncodingWriter &out = writer.getEncoder();
  // Writes a count and then the types, the layout that readTypes expects. A function uses it
  // twice, so its inputs and results each have their own count.
  auto writeTypes = [&](ArrayRef<Type> types) {
    writer.writeVarInt(types.size());
    for (Type element : types) writer.writeType(element);
  };
  if (auto intType = dyn_cast<IntegerType>(type)) {
    writeKind(writer, BuiltinTypeKind::Integer);
    // The signedness takes the low two bits and the width the rest: width 32 with signedness 1
    // gives 32 * 4 + 1 = 129. The reader splits the number again with a shift by 2 and a mask of
    // 3.
    writer.writeVarInt((uint64_t(intType.getWidth()) << 2) | uint64_t(intType.getSignedness()));
  } else if (auto function = dyn_cast<FunctionType>(type)) {
    writeKind(writer, BuiltinTypeKind::Function);
    writeTypes(function.getInputs());
    writeTypes(function.getResults());
  } else if (auto memref = dyn_cast<MemRefType>(type)) {
    if (!isWritableShape(memref.getShape())) return failure();
    writeKind(writer, BuiltinTypeKind::MemRef);
    out.writeShape(memref.getShape(), ShapedType::kDynamic);
    writer.writeType(memref.getElementType());
    // The identity layout is what an absent layout reads back as.
    Attribute layout = memref.getLayout();
    // A memref may have no layout at all, hence the null-tolerant cast. A layout that isn't an
    // affine map leaves `map` null too, and is then written as it is.
    auto map = dyn_cast_or_null<AffineMapAttr>(layout);
    writer.writeOptionalAttribute(map && map.isIdentity() ? Attribute() : layout);
    writer.writeOptionalAttribute(memref.getMemorySpace());
  } else if (auto memref = dyn_cast<UnrankedMemRefType>(type)) {
    writeKind(writer, BuiltinTypeKind::UnrankedMemRef);
    writer.writeType(memref.getElementType());
    writer.writeOptionalAttribute(memref.getMemorySpace());
  } else if (auto vector = dyn_cast<VectorType>(type)) {
    // The entry holds only the sizes, with no field for which of them are scalable, so a scalable
    // vector would read back as a fixed one.
    if (vector.isScalable()) return failure();
    // Stricter than isWritableShape, which lets dynamic sizes through: readVector rejects them.
    for (int64_t size : vector.getShape())
      if (size < 0) return failure();
    writeKind(writer, BuiltinTypeKind::Vector);
    out.writeShape(vector.getShape(), ShapedType::kDynamic);
    writer.writeType(vector.getElementType());
  } else if (auto tensor = dyn_cast<RankedTensorType>(type)) {
    if (!isWritableShape(tensor.getShape())) return failure();
    writeKind(writer, BuiltinTypeKind::RankedTensor);
    out.writeShape(tensor.getShape(), ShapedType::kDynamic);
    writer.writeType(tensor.getElementType());
    writer.writeOptionalAttribute(tensor.getEncoding());
  } else if (auto tensor = dyn_cast<UnrankedTensorType>(type)) {
    writeKind(writer, BuiltinTypeKind::UnrankedTensor);
    writer.writeType(tensor.getElementType());
  } else if (auto complex = dyn_cast<ComplexType>(type)) {
    writeKind(writer, BuiltinTypeKind::Complex);
    writer.writeType(complex.getElementType());
  } else if (auto tuple = dyn_cast<TupleType>(type)) {
    writeKind(writer, BuiltinTypeKind::Tuple);
    writeTypes(tuple.getTypes());
  } else {
    return failure();
  }
  return success();
}

//===----------------------------------------------------------------------------------------===//
// Readers
//===----------------------------------------------------------------------------------------===//

namespace {

/// Reads the builtin entries' fields with one reader, reporting at the entry's position.
class BuiltinEntryReader {
public:
  // Holds references only, so the EntryReader has to outlive this object.
  explicit BuiltinEntryReader(EntryReader &reader) : reader(reader), in(reader.getDecoder()) {}

  Attribute readAttribute();
  Type readType();

private:
  ZUVOContext *getContext() const { return reader.getContext(); }
  /// An error emitter for the framework's `verify` functions.
  std::function<InFlightDiagnostic()> getEmitter() const {
    // The callback captures `this`, so it may be used only while this object is alive. The verify
    // calls below take it as a temporary argument.
    return [this] { return reader.emitError(); };
  }

  LogicalResult readLocation(Location &result) {
    // The entry reader yields a LocationAttr, which is wrapped as a Location only after the read
    // has succeeded. On failure `result` keeps its old value.
    LocationAttr loc;
    if (failed(reader.readLocation(loc))) return failure();
    result = Location(loc);
    return success();
  }
  LogicalResult readLocations(SmallVectorImpl<Location> &result) {
    uint64_t count;
    // The second argument follows the smallest size one item can have in the input: 1 for a
    // location, 2 for a dictionary entry with its name and value, 4 or 8 for a fixed-width float.
    if (failed(in.readCount(count, 1, "location"))) return failure();
    for (uint64_t i = 0; i < count; ++i) {
      LocationAttr loc;
      if (failed(reader.readLocation(loc))) return failure();
      result.push_back(Location(loc));
    }
    return success();
  }
  LogicalResult readTypes(SmallVectorImpl<Type> &result) {
    uint64_t count;
    if (failed(in.readCount(count, 1, "type"))) return failure();
    result.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      Type type;
      if (failed(reader.readType(type))) return failure();
      result.push_back(type);
    }
    return success();
  }
  /// An unsigned 32-bit field.
  LogicalResult readUnsigned(unsigned &result, StringRef what) {
    // Taken before the read, which moves the position, so that the message points at the start of
    // the field.
    size_t offset = in.getOffset();
    uint64_t value;
    if (failed(in.readVarInt(value))) return failure();
    // Compared at 64 bits, before the cast: 4294967295 passes, while 4294967296 would otherwise
    // turn into 0.
    if (value > std::numeric_limits<unsigned>::max())
      return in.emitErrorAt(offset, what, " ", value, " at offset ", offset, " does not fit in 32 bits");
    result = static_cast<unsigned>(value);
    return success();
  }
  /// An integer of `width` bits as an APInt.
  LogicalResult readAPInt(unsigned width, APInt &result) {
    // The width isn't stored next to the bits. The caller derives it from the type it has just
    // read, and it has to equal the width the writer used.
    SmallVector<uint64_t, 2> words;
    if (failed(in.readIntegerBits(width, words))) return failure();
    result = APInt(width, ArrayRef<uint64_t>(words));
    return success();
  }
  /// A memory space, layout or encoding that may be absent.
  LogicalResult readOptional(Attribute &result) { return reader.readOptionalAttribute(result); }

  Attribute readInteger();
  Attribute readFloat();
  Attribute readDictionary();
  Attribute readSymbolRef();
  Attribute readDenseArray();
  Attribute readDenseElements();
  Attribute readStridedLayout();
  Type readMemRef();
  Type readVector();

  // `reader` handles strings, nested types and attributes, and `in` the raw numbers and bytes.
  // `in` is the decoder of `reader`, so calls to the two can be mixed freely in field order.
  EntryReader &reader;
  EncodingReader &in;
};

Attribute BuiltinEntryReader::readAttribute() {
  // Remembered for the unknown-kind error at the end, by which time the decoder has moved past the
  // kind.
  size_t kindOffset = in.getOffset();
  uint64_t kind;
  if (failed(in.readVarInt(kind))) return Attribute();
  ZUVOContext *context = getContext();
  // There is no default case: a kind that matches none of the cases leaves the switch and reaches
  // the error below it.
  switch (static_cast<BuiltinAttrKind>(kind)) {
  case BuiltinAttrKind::UnknownLoc: return UnknownLoc::get(context);
  case BuiltinAttrKind::FileLineColLoc: {
    StringAttr filename;
    unsigned line, column;
    // The || chain reads the fields from left to right and stops at the first failure, so its
    // order is the order of the fields in the entry. The same pattern is used throughout the
    // readers.
    if (failed(reader.readStringAttr(filename)) || failed(readUnsigned(line, "line")) ||
        failed(readUnsigned(column, "column")))
      return Attribute();
    return FileLineColLoc::get(filename, line, column);
  }
  case BuiltinAttrKind::NameLoc: {
    StringAttr name;
    // Only a starting value, which readLocation replaces when it succeeds.
    Location child = UnknownLoc::get(context);
    if (failed(reader.readStringAttr(name)) || failed(readLocation(child))) return Attribute();
    return NameLoc::get(name, child);
  }
  case BuiltinAttrKind::CallSiteLoc: {
    Location callee = UnknownLoc::get(context), caller = UnknownLoc::get(context);
    if (failed(readLocation(callee)) || failed(readLocation(caller))) return Attribute();
    return CallSiteLoc::get(callee, caller);
  }
  case BuiltinAttrKind::FusedLoc: {
    SmallVector<Location, 4> locations;
    Attribute metadata;
    if (failed(readLocations(locations)) || failed(reader.readOptionalAttribute(metadata))) return Attribute();
    return FusedLoc::get(context, locations, metadata);
  }
  case BuiltinAttrKind::Unit: return UnitAttr::get(context);
  case BuiltinAttrKind::Bool: {
    size_t offset = in.getOffset();
    uint8_t value;
    if (failed(in.readByte(value))) return Attribute();
    // Only 0 and 1 are accepted, the two values the writer emits. The comma expression reports the
    // error, drops its result and returns a null attribute.
    if (value > 1) return (void)in.emitErrorAt(offset, "invalid boolean byte ", unsigned(value), " at offset ", offset), Attribute();
    return BoolAttr::get(context, value == 1);
  }
  case BuiltinAttrKind::Integer: return readInteger();
  case BuiltinAttrKind::Float: return readFloat();
  case BuiltinAttrKind::String: {
    StringAttr value;
    if (failed(reader.readStringAttr(value))) return Attribute();
    return value;
  }
  case BuiltinAttrKind::TypedString: {
    StringRef value;
    Type type;
    // The text is taken as a plain view, because the attribute can be created only once the type
    // that follows it is known.
    if (failed(reader.readString(value)) || failed(reader.readType(type))) return Attribute();
    return StringAttr::get(value, type);
  }
  case BuiltinAttrKind::Type: {
    Type type;
    if (failed(reader.readType(type))) return Attribute();
    return TypeAttr::get(type);
  }
  case BuiltinAttrKind::Array: {
    uint64_t count;
    if (failed(in.readCount(count, 1, "array element"))) return Attribute();
    SmallVector<Attribute, 8> elements;
    elements.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      Attribute element;
      if (failed(reader.readAttribute(element))) return Attribute();
      elements.push_back(element);
    }
    return ArrayAttr::get(context, elements);
  }
  case BuiltinAttrKind::Dictionary: return readDictionary();
  case BuiltinAttrKind::SymbolRef: return readSymbolRef();
  case BuiltinAttrKind::DenseArray: return readDenseArray();
  case BuiltinAttrKind::StridedLayout: return readStridedLayout();
  case BuiltinAttrKind::DenseElements:
    // Earlier versions write dense elements as text: there the kind is unknown.
    if (reader.getBytecodeVersion() < static_cast<int64_t>(bytecode::kCompactIRVersion)) break;
    return readDenseElements();
  }
  (void)in.emitErrorAt(kindOffset, "unknown builtin attribute kind ", kind, " at offset ", kindOffset);
  return Attribute();
}

Attribute BuiltinEntryReader::readInteger() {
  size_t typeOffset = in.getOffset();
  Type type;
  if (failed(reader.readType(type))) return Attribute();
  // Has to come before getIntegerStorageWidth, which would treat any other type as index and read
  // 64 bits for it.
  if (!type.isIntOrIndex()) {
    reader.emitError() << "integer attribute at offset " << uint64_t(typeOffset) << " has the type " << type;
    return Attribute();
  }
  APInt value;
  if (failed(readAPInt(getIntegerStorageWidth(type), value))) return Attribute();
  // A value that breaks the attribute's rules is reported through the emitter and ends as a null
  // attribute.
  if (failed(IntegerAttr::verify(getEmitter(), type, value))) return Attribute();
  return IntegerAttr::get(type, value);
}

Attribute BuiltinEntryReader::readFloat() {
  size_t typeOffset = in.getOffset();
  Type type;
  if (failed(reader.readType(type))) return Attribute();
  // Checked first because getFloatSemantics below needs a float type, and the number of bits to
  // read depends on its answer.
  if (!isa<FloatType>(type)) {
    reader.emitError() << "float attribute at offset " << uint64_t(typeOffset) << " has the type " << type;
    return Attribute();
  }
  const wrax::fltSemantics &semantics = getFloatSemantics(type);
  APInt bits;
  if (failed(readAPInt(APFloat::getSizeInBits(semantics), bits))) return Attribute();
  return FloatAttr::get(type, APFloat(semantics, bits));
}

// Rebuilds the dictionary without sorting, relying on the order in the input and checking it entry
// by entry.
Attribute BuiltinEntryReader::readDictionary() {
  uint64_t count;
  if (failed(in.readCount(count, 2, "dictionary entry"))) return Attribute();
  SmallVector<NamedAttribute, 8> entries;
  entries.reserve(static_cast<size_t>(count));
  StringRef previous;
  for (uint64_t i = 0; i < count; ++i) {
    size_t nameOffset = in.getOffset();
    StringAttr name;
    Attribute value;
    if (failed(reader.readStringAttr(name)) || failed(reader.readAttribute(value))) return Attribute();
    // The strict comparison also catches duplicates: with the names a, b, b the second b fails.
    // The first entry is exempt because `previous` is still empty then, and an empty first name
    // would not compare as greater.
    if (i > 0 && !(previous < name.getValue())) {
      (void)in.emitErrorAt(nameOffset, "dictionary entry '", name.getValue(), "' at offset ", nameOffset,
                           " does not follow '", previous, "' in sorted order");
      return Attribute();
    }
    previous = name.getValue();
    entries.emplace_back(name, value);
  }
  // The loop has established the sorted order that this call takes for granted.
  return DictionaryAttr::getWithSorted(getContext(), entries);
}

// The count covers only the names after the root, so 0 yields a reference to the root alone.
Attribute BuiltinEntryReader::readSymbolRef() {
  StringAttr root;
  uint64_t count;
  if (failed(reader.readStringAttr(root)) || failed(in.readCount(count, 1, "nested symbol reference")))
    return Attribute();
  SmallVector<FlatSymbolRefAttr, 4> nested;
  nested.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    StringAttr name;
    if (failed(reader.readStringAttr(name))) return Attribute();
    nested.push_back(FlatSymbolRefAttr::get(name));
  }
  return SymbolRefAttr::get(root, nested);
}

Attribute BuiltinEntryReader::readDenseArray() {
  size_t typeOffset = in.getOffset();
  Type elementType;
  if (failed(reader.readType(elementType))) return Attribute();
  DenseElementForm form = getDenseElementForm(elementType);
  unsigned byteWidth = DenseArrayAttr::getElementByteWidth(elementType);
  // The form decides how elements are decoded and the width how much room they take in `raw`, so
  // both must be usable before the count is read.
  if (form == DenseElementForm::Unsupported || byteWidth == 0) {
    reader.emitError() << "dense array at offset " << uint64_t(typeOffset) << " has the element type " << elementType;
    return Attribute();
  }
  uint64_t count;
  // Fixed-width floats take exactly 4 or 8 bytes each, while a boolean or a varint takes at least
  // 1, even for an i64 element.
  if (failed(in.readCount(count, form == DenseElementForm::F32 ? 4 : form == DenseElementForm::F64 ? 8 : 1,
                          "dense array element")))
    return Attribute();
  SmallVector<char, 64> raw;
  raw.reserve(static_cast<size_t>(count) * byteWidth);
  for (uint64_t i = 0; i < count; ++i) {
    size_t elementOffset = in.getOffset();
    switch (form) {
    case DenseElementForm::Bool: {
      uint8_t value;
      if (failed(in.readByte(value))) return Attribute();
      if (value > 1)
        return (void)in.emitErrorAt(elementOffset, "invalid boolean byte ", unsigned(value), " at offset ",
                                    elementOffset),
               Attribute();
      raw.push_back(static_cast<char>(value));
      break;
    }
    case DenseElementForm::Integer: {
      int64_t value;
      if (failed(in.readSignedVarInt(value))) return Attribute();
      // A varint can hold more than the element type: 300 in an i8 array is reported as an error
      // and not cut down to 44.
      if (!storeSigned(value, byteWidth, raw))
        return (void)in.emitErrorAt(elementOffset, "dense array element ", value, " at offset ", elementOffset,
                                    " does not fit in ", byteWidth * 8, " bits"),
               Attribute();
      break;
    }
    case DenseElementForm::F32: {
      uint32_t bits;
      if (failed(in.readFixed(bits))) return Attribute();
      // `bits` is already in host order, the order packed array data uses in memory, so its bytes
      // are appended unchanged.
      const char *bytes = reinterpret_cast<const char *>(&bits);
      raw.append(bytes, bytes + 4);
      break;
    }
    case DenseElementForm::F64: {
      uint64_t bits;
      if (failed(in.readFixed(bits))) return Attribute();
      const char *bytes = reinterpret_cast<const char *>(&bits);
      raw.append(bytes, bytes + 8);
      break;
    }
    case DenseElementForm::Unsupported: return Attribute();
    }
  }
  auto size = static_cast<int64_t>(count);
  // By now `raw` holds the elements back to back, in the layout that writeDenseArray walks
  // through.
  if (failed(DenseArrayAttr::verify(getEmitter(), elementType, size, raw))) return Attribute();
  return DenseArrayAttr::get(getContext(), elementType, size, raw);
}

Attribute BuiltinEntryReader::readDenseElements() {
  size_t typeOffset = in.getOffset();
  Type type;
  if (failed(reader.readType(type))) return Attribute();
  // The blob can be checked only against a type with a shape, so any other type is refused before
  // the blob is read.
  auto shaped = dyn_cast<ShapedType>(type);
  if (!shaped) {
    reader.emitError() << "dense elements at offset " << uint64_t(typeOffset) << " have the type " << type;
    return Attribute();
  }
  // The blob is a view of the input, so a size beyond the input fails before anything is
  // allocated; the checks of the attribute then hold it against the type.
  ArrayRef<char> blob;
  if (failed(reader.readBlob(blob))) return Attribute();
  if (std::endian::native == std::endian::little) {
    return DenseElementsAttr::getCheckedFromRawBuffer(getEmitter(), shaped, blob);
  } else {
    size_t elementBytes = DenseElementsAttr::getElementStorageBytes(shaped.getElementType());
    // Turns the little-endian words back into host order with the writer's own function. The
    // result is a local buffer, so it lives only until this function returns.
    std::vector<char> raw = getLittleEndianElements(blob, elementBytes);
    return DenseElementsAttr::getCheckedFromRawBuffer(getEmitter(), shaped, raw);
  }
}

// Reads the offset, the stride count and the strides, then lets verify judge them as a whole,
// since a single value can't be checked alone.
Attribute BuiltinEntryReader::readStridedLayout() {
  int64_t offset;
  uint64_t count;
  if (failed(in.readSignedVarInt(offset)) || failed(in.readCount(count, 1, "stride"))) return Attribute();
  SmallVector<int64_t, 4> strides;
  strides.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    int64_t stride;
    if (failed(in.readSignedVarInt(stride))) return Attribute();
    strides.push_back(stride);
  }
  if (failed(StridedLayoutAttr::verify(getEmitter(), offset, strides))) return Attribute();
  return StridedLayoutAttr::get(getContext(), offset, strides);
}

Type BuiltinEntryReader::readType() {
  size_t kindOffset = in.getOffset();
  uint64_t kind;
  if (failed(in.readVarInt(kind))) return Type();
  ZUVOContext *context = getContext();
  switch (static_cast<BuiltinTypeKind>(kind)) {
  case BuiltinTypeKind::Integer: {
    size_t offset = in.getOffset();
    uint64_t encoded;
    if (failed(in.readVarInt(encoded))) return Type();
    // Undoes the packing of writeBuiltinType: 129 gives 129 >> 2 = 32 as the width and 129 & 3 = 1
    // as the signedness.
    uint64_t width = encoded >> 2, signedness = encoded & 3;
    // Two bits can hold 3, but only 0 to 2 are valid. The width is compared while it still has 64
    // bits, because the cast to unsigned below would turn 2^32 + 8 into 8.
    if (signedness > 2 || width > IntegerType::kMaxWidth)
      return (void)in.emitErrorAt(offset, "invalid integer type (width ", width, ", signedness ", signedness,
                                  ") at offset ", offset),
             Type();
    auto semantics = static_cast<IntegerType::SignednessSemantics>(signedness);
    if (failed(IntegerType::verify(getEmitter(), unsigned(width), semantics))) return Type();
    return IntegerType::get(context, unsigned(width), semantics);
  }
  case BuiltinTypeKind::Index:
  case BuiltinTypeKind::BF16:
  case BuiltinTypeKind::F16:
  case BuiltinTypeKind::TF32:
  case BuiltinTypeKind::F32:
  case BuiltinTypeKind::F64:
  case BuiltinTypeKind::F80:
  case BuiltinTypeKind::F128:
  case BuiltinTypeKind::None:
  case BuiltinTypeKind::Token:
    for (const SingletonType &singleton : getSingletonTypes())
      if (singleton.kind == static_cast<BuiltinTypeKind>(kind)) return singleton.get(context);
    // Reached if the table has no row for the kind, which is then reported as unknown.
    break;
  case BuiltinTypeKind::Function: {
    SmallVector<Type, 4> inputs, results;
    if (failed(readTypes(inputs)) || failed(readTypes(results))) return Type();
    return FunctionType::get(context, inputs, results);
  }
  case BuiltinTypeKind::MemRef: return readMemRef();
  case BuiltinTypeKind::UnrankedMemRef: {
    Type elementType;
    Attribute memorySpace;
    if (failed(reader.readType(elementType)) || failed(readOptional(memorySpace))) return Type();
    // An unranked memref is checked with the ranked verifier, given an empty shape and no layout,
    // so that only the element type and memory space matter.
    if (failed(MemRefType::verify(getEmitter(), {}, elementType, MemRefLayoutAttrInterface(), memorySpace)))
      return Type();
    return UnrankedMemRefType::get(elementType, memorySpace);
  }
  case BuiltinTypeKind::Vector: return readVector();
  case BuiltinTypeKind::RankedTensor: {
    SmallVector<int64_t, 4> shape;
    Type elementType;
    Attribute encoding;
    // The verify call stands last in the chain, so it runs only after the shape, element type and
    // encoding have been read.
    if (failed(in.readShape(shape, ShapedType::kDynamic)) || failed(reader.readType(elementType)) ||
        failed(readOptional(encoding)) ||
        failed(RankedTensorType::verify(getEmitter(), shape, elementType, encoding)))
      return Type();
    return RankedTensorType::get(shape, elementType, encoding);
  }
  case BuiltinTypeKind::UnrankedTensor: {
    Type elementType;
    if (failed(reader.readType(elementType))) return Type();
    return UnrankedTensorType::get(elementType);
  }
  case BuiltinTypeKind::Complex: {
    Type elementType;
    if (failed(reader.readType(elementType))) return Type();
    // The element type is checked by hand here, ahead of the get call, and the error is reported
    // at the entry's position.
    if (!elementType.isIntOrFloat()) {
      reader.emitError() << "invalid element type for complex: " << elementType;
      return Type();
    }
    return ComplexType::get(elementType);
  }
  case BuiltinTypeKind::Tuple: {
    SmallVector<Type, 4> types;
    if (failed(readTypes(types))) return Type();
    return TupleType::get(context, types);
  }
  }
  (void)in.emitErrorAt(kindOffset, "unknown builtin type kind ", kind, " at offset ", kindOffset);
  return Type();
}

Type BuiltinEntryReader::readMemRef() {
  SmallVector<int64_t, 4> shape;
  Type elementType;
  size_t layoutOffset = 0;
  Attribute layout, memorySpace;
  if (failed(in.readShape(shape, ShapedType::kDynamic)) || failed(reader.readType(elementType))) return Type();
  // Can be taken only now, since the layout starts where the element type ends.
  layoutOffset = in.getOffset();
  if (failed(readOptional(layout)) || failed(readOptional(memorySpace))) return Type();
  auto layoutInterface = dyn_cast_or_null<MemRefLayoutAttrInterface>(layout);
  // The cast gives null both for an absent layout and for an attribute of the wrong class. Testing
  // `layout` as well tells them apart, so that only the second is an error.
  if (layout && !layoutInterface) {
    (void)in.emitErrorAt(layoutOffset, "memref layout at offset ", layoutOffset, " is not a layout attribute");
    return Type();
  }
  if (failed(MemRefType::verify(getEmitter(), shape, elementType, layoutInterface, memorySpace))) return Type();
  return MemRefType::get(shape, elementType, layoutInterface, memorySpace);
}

Type BuiltinEntryReader::readVector() {
  size_t shapeOffset = in.getOffset();
  SmallVector<int64_t, 4> shape;
  Type elementType;
  if (failed(in.readShape(shape, ShapedType::kDynamic))) return Type();
  // The general shape encoding can express dynamic sizes but a vector can't have them, so they are
  // rejected before the element type is read.
  for (int64_t size : shape)
    if (ShapedType::isDynamic(size))
      return (void)in.emitErrorAt(shapeOffset, "vector shape at offset ", shapeOffset, " has a dynamic size"), Type();
  if (failed(reader.readType(elementType))) return Type();
  // The empty list of scalable dimensions matches the writer, which refuses scalable vectors.
  if (failed(VectorType::verify(getEmitter(), shape, elementType, {}))) return Type();
  return VectorType::get(shape, elementType);
}

} // namespace

// Both entry points start at the decoder's current position, which must be at the kind number, and
// build a new BuiltinEntryReader for the call. A null result means that reading failed.
Attribute readBuiltinAttribute(EntryReader &reader) { return BuiltinEntryReader(reader).readAttribute(); }
Type readBuiltinType(EntryReader &reader) { return BuiltinEntryReader(reader).readType(); }

} // namespace zuvo::bytecode_detail
