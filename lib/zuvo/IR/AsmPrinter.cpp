/*
 * Turns types, attributes, locations and affine maps into their textual form on a stream.
 * AsmPrinter is a thin front that forwards to AsmPrinter::Impl, where printType() and
 * printAttribute() pick the syntax by kind and call each other for nested parts. Composite types
 * are rendered once into a text cache owned by the Impl and copied from there afterwards. Dialect
 * types and attributes are handed to their dialect through a DialectAsmPrinter. Numbers go through
 * shared helpers that aim for text which reads back to the same value, and large dense integer
 * data is batched by ChunkedWriter.
 */
#include "zuvo/IR/AsmPrinter.h"

#include "AttributeDetail.h"
#include "IntegerWords.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/Location.h"

#include "wrax/ADT/APFloat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zuvo {

// Decides between bare and quoted spelling for dictionary keys, keywords and symbol names. Digits,
// `$` and `.` are accepted only after the first character, so `a.b$1` is bare while `1a`, `$a` and
// the empty name are not.
bool isBareIdentifier(StringRef name) {
  // ASCII letters and digits, as the lexer reads them (not the locale's classification).
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty()) return false;
  char first = name.front();
  if (!isLetter(first) && first != '_') return false;
  for (char c : name)
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '.') return false;
  return true;
}

namespace {

/// True when a dialect attribute's body can follow `#ns.` directly: a bare identifier, optionally
/// followed by one balanced `<...>` that closes at the very end.
bool isPrettyDialectBody(StringRef body) {
  size_t identifierEnd = 0;
  while (identifierEnd < body.size() && body[identifierEnd] != '<') ++identifierEnd;
  if (!isBareIdentifier(body.take_front(identifierEnd))) return false;
  if (identifierEnd == body.size()) return true;
  // Only angle brackets are counted, and those inside string literals are ignored. `foo<a -> b>`
  // and `foo<">">` pass; `foo<a>b` fails because the bracket closes before the end, and `foo<a`
  // fails because it never closes.
  int depth = 0;
  bool inString = false;
  for (size_t i = identifierEnd; i < body.size(); ++i) {
    char c = body[i];
    if (inString) {
      // Skips the escaped character, so that `\"` does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '<') ++depth;
    else if (c == '>') {
      // A `->` inside the body is an arrow, not a closing bracket.
      if (i > 0 && body[i - 1] == '-') continue;
      if (--depth == 0) return i + 1 == body.size();
    }
  }
  return false;
}

/// Writes the low `digits` hexadecimal digits of the words (least significant word first), upper
/// case, zero-padded.
void printHexDigits(raw_ostream &os, ArrayRef<uint64_t> words, unsigned digits) {
  static const char hexDigits[] = "0123456789ABCDEF";
  // Runs from the most significant digit down. With digits = 20 the first is i = 19, taken from
  // word 1 at shift 12; digits beyond the words given come out as 0.
  for (unsigned i = digits; i-- > 0;) {
    unsigned word = i / 16, shift = (i % 16) * 4;
    uint64_t value = word < words.size() ? (words[word] >> shift) & 0xF : 0;
    os << hexDigits[value];
  }
}

/// Writes a finite float's decimal text so that it reads as a float literal: with a `.` before
/// any exponent (`1e+300` becomes `1.0e+300`, `2` becomes `2.0`).
void printFloatLiteral(raw_ostream &os, StringRef text) {
  // The `.0` has to go before the exponent, not at the end, so the text is split there. Without an
  // exponent the position is npos and the first substr takes the whole text.
  size_t exponent = text.find_first_of("eE");
  if (text.find('.') == StringRef::npos) {
    os << text.substr(0, exponent) << ".0" << (exponent == StringRef::npos ? StringRef() : text.substr(exponent));
    return;
  }
  os << text;
}

/// The shortest decimal text of `value` that reads back to the same bits, with a `.` or an
/// exponent so that it reads as a float; non-finite values as the hexadecimal bit pattern.
template <typename FloatT, typename BitsT> void printExactFloat(raw_ostream &os, FloatT value) {
  // The bit pattern keeps the sign and payload of a NaN, which a decimal spelling would lose.
  // BitsT must be as wide as FloatT; two digits per byte give a float infinity as 0x7F800000.
  if (!std::isfinite(value)) {
    BitsT bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint64_t word = bits;
    os << "0x";
    printHexDigits(os, ArrayRef<uint64_t>(word), sizeof(BitsT) * 2);
    return;
  }
  char buffer[64];
  // to_chars without a precision yields the shortest text that round-trips, at most 24 characters
  // for a double, so the buffer cannot run out and ec needs no check.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)ec;
  printFloatLiteral(os, StringRef(buffer, static_cast<size_t>(end - buffer)));
}

void printDenseArrayElements(raw_ostream &os, DenseArrayAttr array) {
  Type elementType = array.getElementType();
  ArrayRef<char> raw = array.getRawData();
  // The type of the data pointer sets both the stride and the way the bytes are read, so each
  // branch below must pair an element type with a C++ type of the same size. The int8_t branch
  // widens to int because the stream would otherwise write a character.
  auto each = [&](auto *data, auto printOne) {
    // The element count comes from the bytes held, so a size that disagrees cannot overrun them.
    size_t count = raw.size() / sizeof(*data);
    for (size_t i = 0; i < count; ++i) {
      if (i) os << ", ";
      printOne(data[i]);
    }
  };
  if (elementType.isSignlessInteger(1))
    each(reinterpret_cast<const bool *>(raw.data()), [&](bool v) { os << (v ? "true" : "false"); });
  else if (elementType.isSignlessInteger(8))
    each(reinterpret_cast<const int8_t *>(raw.data()), [&](int8_t v) { os << static_cast<int>(v); });
  else if (elementType.isSignlessInteger(16))
    each(reinterpret_cast<const int16_t *>(raw.data()), [&](int16_t v) { os << static_cast<int>(v); });
  else if (elementType.isSignlessInteger(32))
    each(reinterpret_cast<const int32_t *>(raw.data()), [&](int32_t v) { os << v; });
  else if (elementType.isSignlessInteger(64))
    each(reinterpret_cast<const int64_t *>(raw.data()), [&](int64_t v) { os << static_cast<long long>(v); });
  else if (elementType.isF32())
    each(reinterpret_cast<const float *>(raw.data()), [&](float v) { printExactFloat<float, uint32_t>(os, v); });
  else if (elementType.isF64())
    each(reinterpret_cast<const double *>(raw.data()), [&](double v) { printExactFloat<double, uint64_t>(os, v); });
}

void printIntegerValue(raw_ostream &os, IntegerAttr attr) {
  Type type = attr.getType();
  // Index has no width of its own in the type, so the width of its internal storage is used.
  unsigned width = type.isIndex() ? IndexType::kInternalStorageBitWidth : type.getIntOrFloatBitWidth();
  // Must come before the signed path, where a set single bit would be the sign bit and read as -1.
  if (type.isSignlessInteger(1)) {
    os << (attr.getUInt() ? "true" : "false");
    return;
  }
  ArrayRef<uint64_t> words = attr.getImpl()->words;
  // Signless and index values print as signed; only explicitly unsigned types print as unsigned.
  bool isSigned = !type.isUnsignedInteger();
  // A value in one word (the bits above the width are clear) prints without the general
  // conversion, which works on a copy of the words.
  if (width <= 64 && words.size() == 1) {
    if (isSigned) os << static_cast<long long>(detail::wordsToInt64(words, width));
    else os << static_cast<unsigned long long>(words[0]);
    return;
  }
  os << detail::wordsToDecimal(words, width, isSigned);
}

} // namespace

//===----------------------------------------------------------------------------------------===//
// AsmPrinter::Impl: types
//===----------------------------------------------------------------------------------------===//

void AsmPrinter::Impl::printType(Type type) {
  if (!type) {
    os << "<<NULL TYPE>>";
    return;
  }
  if (auto intType = dyn_cast<IntegerType>(type)) {
    // The signedness is asked once (it is out of line): nearly every operation prints an integer type.
    IntegerType::SignednessSemantics signedness = intType.getSignedness();
    if (signedness == IntegerType::Signed) os << 's';
    else if (signedness == IntegerType::Unsigned) os << 'u';
    os << 'i' << intType.getWidth();
  } else if (isa<IndexType>(type)) {
    os << "index";
  } else if (isa<BFloat16Type>(type)) {
    os << "bf16";
  } else if (isa<Float16Type>(type)) {
    os << "f16";
  } else if (isa<FloatTF32Type>(type)) {
    os << "tf32";
  } else if (isa<Float32Type>(type)) {
    os << "f32";
  } else if (isa<Float64Type>(type)) {
    os << "f64";
  } else if (isa<Float80Type>(type)) {
    os << "f80";
  } else if (isa<Float128Type>(type)) {
    os << "f128";
  } else if (isa<NoneType>(type)) {
    os << "none";
  } else if (isa<TokenType>(type)) {
    os << "token";
  } else if (isa<MemRefType, VectorType, RankedTensorType, UnrankedTensorType, UnrankedMemRefType, FunctionType,
                 ComplexType, TupleType>(type)) {
    // The key is the type's storage pointer, so a repeated type costs one lookup and one copy.
    // Ranges hold offsets instead of pointers because typeText may reallocate as it grows.
    if (const TypeTextRange *known = typeTextRanges.find(type.getAsOpaquePointer())) {
      os.write(typeText.data() + known->offset, known->size);
      return;
    }
    // Written into the cache by a printer of its own, then copied to the output.
    size_t offset = typeText.size();
    {
      // The inner scope ends the string stream before typeText is measured below. Nested composite
      // types go through the inner printer's own cache, so their text does not land in this
      // typeText as separate entries.
      raw_string_ostream text(typeText);
      Impl printer(text);
      printer.printCompositeType(type);
    }
    TypeTextRange range{uint32_t(offset), uint32_t(typeText.size() - offset)};
    if (typeText.size() <= UINT32_MAX) typeTextRanges.insert(type.getAsOpaquePointer(), range);
    os.write(typeText.data() + range.offset, range.size);
  } else {
    // A dialect type: the prefix, then whatever the dialect writes.
    Dialect &dialect = type.getDialect();
    os << '!' << dialect.getNamespace() << '.';
    // Wraps this same Impl, so the dialect's text goes straight to the output stream. Unlike
    // composite types, dialect types are not cached and the dialect is called each time.
    DialectAsmPrinter printer(*this);
    dialect.printType(type, printer);
  }
}

void AsmPrinter::Impl::printCompositeType(Type type) {
  // Each dimension carries its own trailing `x`, so the element type can follow directly: shape
  // [4, ?] of f32 becomes `4x?xf32`, and rank 0 writes nothing. A scalable dimension is bracketed,
  // as in `[4]xf32`; dimensions past the end of `scalable` count as fixed.
  auto printShape = [&](ArrayRef<int64_t> shape, ArrayRef<bool> scalable = {}) {
    for (size_t i = 0; i < shape.size(); ++i) {
      bool isScalable = i < scalable.size() && scalable[i];
      if (isScalable) os << '[';
      if (ShapedType::isDynamic(shape[i])) os << '?';
      else os << static_cast<long long>(shape[i]);
      if (isScalable) os << ']';
      os << 'x';
    }
  };
  auto printMemorySpace = [&](Attribute memorySpace) {
    if (!memorySpace) return;
    os << ", ";
    auto intAttr = dyn_cast<IntegerAttr>(memorySpace);
    // A signless 64-bit integer is written bare, as in `, 1`; other integer types keep their
    // suffix, as in `, 1 : i32`, so that the two stay distinct.
    printAttribute(memorySpace, /*elideType=*/intAttr && intAttr.getType().isSignlessInteger(64));
  };

  if (auto function = dyn_cast<FunctionType>(type)) {
    os << '(';
    interleave(function.getInputs(), [&](Type t) { printType(t); }, [&] { os << ", "; });
    os << ") -> ";
    ArrayRef<Type> results = function.getResults();
    // A single result that is itself a function type needs parentheses, otherwise its arrow would
    // run on from this one. No results print as `()`.
    if (results.size() == 1 && !isa<FunctionType>(results[0])) {
      printType(results[0]);
    } else {
      os << '(';
      interleave(results, [&](Type t) { printType(t); }, [&] { os << ", "; });
      os << ')';
    }
  } else if (auto vector = dyn_cast<VectorType>(type)) {
    os << "vector<";
    printShape(vector.getShape(), vector.getScalableDims());
    printType(vector.getElementType());
    os << '>';
  } else if (auto tensor = dyn_cast<RankedTensorType>(type)) {
    os << "tensor<";
    printShape(tensor.getShape());
    printType(tensor.getElementType());
    if (Attribute encoding = tensor.getEncoding()) {
      os << ", ";
      printAttribute(encoding);
    }
    os << '>';
  } else if (auto unrankedTensor = dyn_cast<UnrankedTensorType>(type)) {
    os << "tensor<*x";
    printType(unrankedTensor.getElementType());
    os << '>';
  } else if (auto memref = dyn_cast<MemRefType>(type)) {
    os << "memref<";
    printShape(memref.getShape());
    printType(memref.getElementType());
    MemRefLayoutAttrInterface layout = memref.getLayout();
    // Only an identity affine map is left out. Another kind of layout is written even when it
    // reports itself as an identity, so the text still shows which layout attribute the type
    // holds.
    if (layout && !(isa<AffineMapAttr>(layout) && layout.isIdentity())) {
      os << ", ";
      printAttribute(layout);
    }
    printMemorySpace(memref.getMemorySpace());
    os << '>';
  } else if (auto unrankedMemref = dyn_cast<UnrankedMemRefType>(type)) {
    os << "memref<*x";
    printType(unrankedMemref.getElementType());
    printMemorySpace(unrankedMemref.getMemorySpace());
    os << '>';
  } else if (auto complex = dyn_cast<ComplexType>(type)) {
    os << "complex<";
    printType(complex.getElementType());
    os << '>';
  } else if (auto tuple = dyn_cast<TupleType>(type)) {
    os << "tuple<";
    interleave(tuple.getTypes(), [&](Type t) { printType(t); }, [&] { os << ", "; });
    os << '>';
  }
}

//===----------------------------------------------------------------------------------------===//
// AsmPrinter::Impl: attributes
//===----------------------------------------------------------------------------------------===//

void AsmPrinter::Impl::printAttribute(Attribute attr, bool elideType) {
  if (!attr) {
    os << "<<NULL ATTRIBUTE>>";
    return;
  }
  // elideType affects only the outermost attribute: the array and dictionary cases below call
  // printAttribute() without passing it on, so their elements keep their types.
  auto printTypeSuffix = [&](Type type) {
    if (elideType) return;
    os << " : ";
    printType(type);
  };

  if (isa<UnitAttr>(attr)) {
    os << "unit";
  } else if (auto boolAttr = dyn_cast<BoolAttr>(attr)) {
    os << (boolAttr.getValue() ? "true" : "false");
  } else if (auto intAttr = dyn_cast<IntegerAttr>(attr)) {
    printIntegerValue(os, intAttr);
    printTypeSuffix(intAttr.getType());
  } else if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    printFloatAttrValue(floatAttr);
    printTypeSuffix(floatAttr.getType());
  } else if (auto string = dyn_cast<StringAttr>(attr)) {
    os << '"';
    os.write_escaped(string.getValue());
    os << '"';
    // NoneType marks a string without a type of its own; any other type is written after the text.
    if (!isa<NoneType>(string.getType())) printTypeSuffix(string.getType());
  } else if (auto typeAttr = dyn_cast<TypeAttr>(attr)) {
    printType(typeAttr.getValue());
  } else if (auto array = dyn_cast<ArrayAttr>(attr)) {
    os << '[';
    interleave(array.getValue(), [&](Attribute a) { printAttribute(a); }, [&] { os << ", "; });
    os << ']';
  } else if (auto dictionary = dyn_cast<DictionaryAttr>(attr)) {
    os << '{';
    interleave(
        dictionary.getValue(),
        [&](const NamedAttribute &entry) {
          StringRef name = entry.getName().getValue();
          if (isBareIdentifier(name)) os << name;
          else {
            os << '"';
            os.write_escaped(name);
            os << '"';
          }
          // A unit value is implied by the name alone, so {a = unit, b = true} prints as `{a, b =
          // true}`.
          if (isa<UnitAttr>(entry.getValue())) return;
          os << " = ";
          printAttribute(entry.getValue());
        },
        [&] { os << ", "; });
    os << '}';
  } else if (auto symbolRef = dyn_cast<SymbolRefAttr>(attr)) {
    // A front over this same Impl, borrowed for its quoting of symbol names. A nested reference
    // comes out as `@root::@inner`.
    AsmPrinter printer(*this);
    printer.printSymbolName(symbolRef.getRootReference().getValue());
    for (FlatSymbolRefAttr nested : symbolRef.getNestedReferences()) {
      os << "::";
      printer.printSymbolName(nested.getValue());
    }
  } else if (auto denseArray = dyn_cast<DenseArrayAttr>(attr)) {
    os << "array<";
    printType(denseArray.getElementType());
    // The colon belongs to the elements, so an empty array prints as `array<i32>`, without a
    // colon.
    if (!denseArray.empty()) {
      os << ": ";
      printDenseArrayElements(os, denseArray);
    }
    os << '>';
  } else if (auto dense = dyn_cast<DenseElementsAttr>(attr)) {
    printDenseElements(dense);
    printTypeSuffix(dense.getType());
  } else if (auto affineMap = dyn_cast<AffineMapAttr>(attr)) {
    os << "affine_map<";
    printAffineMap(affineMap.getValue());
    os << '>';
  } else if (auto strided = dyn_cast<StridedLayoutAttr>(attr)) {
    auto printValue = [&](int64_t v) {
      if (ShapedType::isDynamic(v)) os << '?';
      else os << static_cast<long long>(v);
    };
    os << "strided<[";
    interleave(strided.getStrides(), printValue, [&] { os << ", "; });
    os << ']';
    // A zero offset is the implied default: strides [4, ?] print as `strided<[4, ?]>`, and with
    // offset 2 as `strided<[4, ?], offset: 2>`.
    if (strided.getOffset() != 0) {
      os << ", offset: ";
      printValue(strided.getOffset());
    }
    os << '>';
  } else if (isa<LocationAttr>(attr)) {
    printLocation(Location(cast<LocationAttr>(attr)));
  } else {
    // A dialect attribute: `#ns.body` when the body is pretty, else `#ns<body>`.
    Dialect &dialect = attr.getDialect();
    std::string body;
    {
      raw_string_ostream bodyStream(body);
      // The body is written into a string through a separate Impl, because the choice between the
      // two spellings depends on the whole text and must be made before the first character
      // reaches the output.
      Impl bodyImpl(bodyStream);
      DialectAsmPrinter printer(bodyImpl);
      dialect.printAttribute(attr, printer);
    }
    os << '#' << dialect.getNamespace();
    if (isPrettyDialectBody(body)) os << '.' << body;
    else os << '<' << body << '>';
  }
}

namespace {
/// Writes the `count` stored elements of a dense attribute of `shape` through `text` (for the
/// punctuation) and `element` (given an element's index): one value for a splat, a rank-0 type
/// or a single element; else nested brackets, one level per dimension, written iteratively
/// over the flat index.
template <typename Text, typename Element>
void writeDenseElementList(ArrayRef<int64_t> shape, size_t count, bool isSplat, Text text, Element element) {
  if (count == 0) return;
  if (isSplat || shape.empty()) return element(0);
  // Holds the current position in each dimension. For shape [2, 3], `[[` is opened first; after
  // index 2 the inner counter wraps, giving `]`, then `, [`; after index 5 both wrap and give
  // `]]`. The brackets balance only if count equals the product of the shape.
  SmallVector<int64_t, 4> counters(shape.size(), 0);
  for (size_t d = 0; d < shape.size(); ++d) text("[");
  for (size_t index = 0; index < count; ++index) {
    element(index);
    // Advance the innermost counter and close/open brackets as dimensions wrap.
    size_t dim = shape.size();
    unsigned closed = 0;
    while (dim-- > 0) {
      // Stops at the first dimension that still has room; the ones inside it have wrapped and were
      // reset to 0.
      if (++counters[dim] < shape[dim]) break;
      counters[dim] = 0;
      text("]");
      ++closed;
    }
    // Reopens exactly as many brackets as were just closed. After the last element nothing is
    // reopened, which leaves the list closed.
    if (index + 1 < count) {
      text(", ");
      for (unsigned i = 0; i < closed; ++i) text("[");
    }
  }
}

/// Gathers short pieces of text in a local buffer and hands them to the stream in large writes,
/// for the millions of numbers a dense attribute may hold.
class ChunkedWriter {
public:
  /// The most one piece may take.
  static constexpr size_t kMaxPiece = 32;

  explicit ChunkedWriter(raw_ostream &os) : os(os) {}
  // A copy would hold the same pending bytes and write them a second time when destroyed.
  ChunkedWriter(const ChunkedWriter &) = delete;
  ChunkedWriter &operator=(const ChunkedWriter &) = delete;
  // Pending text reaches the stream only here or in flush(), so nothing else may write to the
  // stream while a writer is alive, or the output would be out of order.
  ~ChunkedWriter() { flush(); }

  /// Room for a piece of at most kMaxPiece bytes; commit() says where it ended.
  char *reserve() {
    // Flushing early guarantees kMaxPiece free bytes at the returned pointer. The pointer is good
    // until the next reserve() or flush(), and commit() must be given an end within that room.
    if (sizeof(buffer) - used < kMaxPiece) flush();
    return buffer + used;
  }
  void commit(const char *pieceEnd) { used = static_cast<size_t>(pieceEnd - buffer); }
  /// A piece of at most kMaxPiece bytes. Pieces are a few bytes long: a loop copies them
  /// faster than a call.
  void append(StringRef piece) {
    // The length is not checked against kMaxPiece; callers pass only punctuation and short words.
    char *out = reserve();
    for (char c : piece) *out++ = c;
    commit(out);
  }
  void flush() {
    os.write(buffer, used);
    used = 0;
  }

private:
  raw_ostream &os;
  char buffer[8192];
  size_t used = 0;
};
} // namespace

void AsmPrinter::Impl::printDenseElements(DenseElementsAttr dense) {
  os << "dense<";
  // Each element prints as its integer or float attribute does, without its type. Values
  // without elements print as `dense<>`, which reads back for any such shape.
  const char *raw = dense.getRawData().data();
  size_t count = dense.getNumStoredElements();
  ArrayRef<int64_t> shape = dense.getType().getShape();
  Type elementType = dense.getElementType();
  size_t bytes = DenseElementsAttr::getElementStorageBytes(elementType);
  unsigned width = DenseElementsAttr::getElementBitWidth(elementType);
  // Joins the shape walk to a way of writing punctuation and a way of writing one element. Both
  // callbacks must end up in the same sink, since they take turns.
  auto write = [&](auto text, auto element) { writeDenseElementList(shape, count, dense.isSplat(), text, element); };
  auto writeToStream = [&](auto element) { write([&](StringRef text) { os << text; }, element); };
  if (elementType.isIntOrIndex() && width <= 64) {
    // Lives only in this branch, so its destructor flushes the numbers before the closing `>` is
    // written directly to the stream.
    ChunkedWriter out(os);
    auto writeChunked = [&](auto toText) {
      write([&](StringRef text) { out.append(text); },
            [&](size_t index) {
              char *piece = out.reserve();
              out.commit(toText(piece, DenseElementsAttr::readElementWord(raw + index * bytes, bytes)));
            });
    };
    // Moves an element's top bit to bit 63, so that the arithmetic shift back extends the sign.
    // For i8 the shift is 56, and the bits 0xFF become -1.
    unsigned shift = 64 - width;
    if (elementType.isSignlessInteger(1))
      writeChunked([](char *piece, uint64_t bits) {
        for (char c : StringRef(bits ? "true" : "false")) *piece++ = c;
        return piece;
      });
    else if (elementType.isUnsignedInteger())
      writeChunked([](char *piece, uint64_t bits) {
        return std::to_chars(piece, piece + ChunkedWriter::kMaxPiece, bits).ptr;
      });
    else
      writeChunked([shift](char *piece, uint64_t bits) {
        // The left shift is done on the unsigned value and only the right shift on the signed one.
        // A 64-bit decimal takes at most 20 characters, well within kMaxPiece.
        int64_t value = static_cast<int64_t>(bits << shift) >> shift;
        return std::to_chars(piece, piece + ChunkedWriter::kMaxPiece, value).ptr;
      });
  } else if (elementType.isIntOrIndex()) {
    bool isSigned = !elementType.isUnsignedInteger();
    writeToStream([&](size_t index) {
      // The copy writes `bytes` bytes into bytes / 8 words, so elements wider than 64 bits must be
      // stored in whole 8-byte words.
      SmallVector<uint64_t, 4> words(bytes / 8);
      std::memcpy(words.data(), raw + index * bytes, bytes);
      os << detail::wordsToDecimal(words, width, isSigned);
    });
  } else if (isa<FloatType>(elementType)) {
    const wrax::fltSemantics &semantics = getFloatSemantics(elementType);
    // Semantics are compared by address, as each format is represented by a single shared object.
    if (&semantics == &APFloat::IEEEdouble())
      writeToStream([&](size_t index) {
        double value;
        // Copied instead of read through a cast pointer, since the raw bytes need not be aligned
        // for a double.
        std::memcpy(&value, raw + index * bytes, sizeof(value));
        printExactFloat<double, uint64_t>(os, value);
      });
    else if (&semantics == &APFloat::IEEEsingle())
      writeToStream([&](size_t index) {
        float value;
        std::memcpy(&value, raw + index * bytes, sizeof(value));
        printExactFloat<float, uint32_t>(os, value);
      });
    else
      writeToStream([&](size_t index) {
        printFloat(APFloat(semantics, APInt(width, DenseElementsAttr::readElementWord(raw + index * bytes, bytes))));
      });
  }
  os << '>';
}

void AsmPrinter::Impl::printFloatAttrValue(FloatAttr attr) { printFloat(attr.getValue()); }

//===----------------------------------------------------------------------------------------===//
// AsmPrinter::Impl: locations and affine maps
//===----------------------------------------------------------------------------------------===//

void AsmPrinter::Impl::printLocation(Location loc) {
  os << "loc(";
  printLocationBody(loc);
  os << ')';
}

// Nested locations recurse here and not through printLocation(), so that `loc(...)` appears only
// once, around the whole.
void AsmPrinter::Impl::printLocationBody(Location loc) {
  auto printQuoted = [&](StringRef text) {
    os << '"';
    os.write_escaped(text);
    os << '"';
  };
  if (isa<UnknownLoc>(loc)) {
    os << "unknown";
  } else if (auto file = dyn_cast<FileLineColLoc>(loc)) {
    printQuoted(file.getFilename().getValue());
    os << ':' << file.getLine() << ':' << file.getColumn();
  } else if (auto name = dyn_cast<NameLoc>(loc)) {
    printQuoted(name.getName().getValue());
    // An unknown child adds no information and is left out: `"x"` alone, against `"x"("f":1:2)`
    // when the child is a file position.
    if (!isa<UnknownLoc>(name.getChildLoc())) {
      os << '(';
      printLocationBody(name.getChildLoc());
      os << ')';
    }
  } else if (auto callSite = dyn_cast<CallSiteLoc>(loc)) {
    os << "callsite(";
    printLocationBody(callSite.getCallee());
    os << " at ";
    printLocationBody(callSite.getCaller());
    os << ')';
  } else if (auto fused = dyn_cast<FusedLoc>(loc)) {
    os << "fused";
    if (Attribute metadata = fused.getMetadata()) {
      os << '<';
      printAttribute(metadata);
      os << '>';
    }
    os << '[';
    interleave(fused.getLocations(), [&](Location l) { printLocationBody(l); }, [&] { os << ", "; });
    os << ']';
  } else {
    // A location of any other kind is also written as unknown, so its details do not survive in
    // the text.
    os << "unknown";
  }
}

namespace {
// The numeric order matters: printAffineExpr() compares these with `<` to decide on parentheses.
// Leaves such as constants, dimensions and symbols bind tightest.
enum class Precedence { Additive = 1, Multiplicative = 2, Atom = 3 };
Precedence getPrecedence(AffineExpr e) {
  switch (e.getKind()) {
  case AffineExprKind::Add: return Precedence::Additive;
  case AffineExprKind::Mul:
  case AffineExprKind::Mod:
  case AffineExprKind::FloorDiv:
  case AffineExprKind::CeilDiv: return Precedence::Multiplicative;
  default: return Precedence::Atom;
  }
}
} // namespace

void AsmPrinter::Impl::printAffineExpr(AffineExpr expr) {
  // Writes `e`, in parentheses when it binds looser than `minimum`. Binary operators associate to
  // the left, so a right operand of the same precedence is parenthesised too: the text then reads
  // back to the same expression.
  auto printOperand = [&](auto &self, AffineExpr e, Precedence minimum) -> void {
    // In (d0 + d1) * 2 the sum is printed with minimum Multiplicative; Additive is lower, so it
    // gets parentheses. The outermost call passes Additive, which never adds any.
    bool parens = getPrecedence(e) < minimum;
    if (parens) os << '(';
    switch (e.getKind()) {
    case AffineExprKind::Constant:
      os << static_cast<long long>(cast<AffineConstantExpr>(e).getValue());
      break;
    case AffineExprKind::DimId:
      os << 'd' << cast<AffineDimExpr>(e).getPosition();
      break;
    case AffineExprKind::SymbolId:
      os << 's' << cast<AffineSymbolExpr>(e).getPosition();
      break;
    default: {
      auto binary = cast<AffineBinaryOpExpr>(e);
      AffineExpr lhs = binary.getLHS(), rhs = binary.getRHS();
      if (e.getKind() == AffineExprKind::Add) {
        self(self, lhs, Precedence::Additive);
        // `x + y * -1` as `x - y`, `x + -c` as `x - c`.
        if (auto mul = dyn_cast<AffineBinaryOpExpr>(rhs); mul && mul.getKind() == AffineExprKind::Mul) {
          // Only a -1 on the right of the product is recognised. The other factor is printed as a
          // right operand, so subtracting a sum gives `d0 - (d1 + d2)`.
          if (auto factor = dyn_cast<AffineConstantExpr>(mul.getRHS()); factor && factor.getValue() == -1) {
            os << " - ";
            self(self, mul.getLHS(), Precedence::Multiplicative);
            // Leaves the switch and does not return, so that the closing parenthesis is still
            // written.
            break;
          }
        }
        // The smallest int64_t is excluded because negating it overflows; it is printed after ` +
        // ` with its own sign.
        if (auto constant = dyn_cast<AffineConstantExpr>(rhs);
            constant && constant.getValue() < 0 && constant.getValue() != std::numeric_limits<int64_t>::min()) {
          os << " - " << static_cast<long long>(-constant.getValue());
          break;
        }
        os << " + ";
        self(self, rhs, Precedence::Multiplicative);
        break;
      }
      StringRef op = e.getKind() == AffineExprKind::Mul        ? " * "
                     : e.getKind() == AffineExprKind::Mod      ? " mod "
                     : e.getKind() == AffineExprKind::FloorDiv ? " floordiv "
                                                               : " ceildiv ";
      self(self, lhs, Precedence::Multiplicative);
      os << op;
      // Requiring an atom here keeps the grouping of d0 floordiv (d1 * 2), which would otherwise
      // read as (d0 floordiv d1) * 2.
      self(self, rhs, Precedence::Atom);
      break;
    }
    }
    if (parens) os << ')';
  };
  if (!expr) {
    os << "<<NULL AFFINE EXPR>>";
    return;
  }
  printOperand(printOperand, expr, Precedence::Additive);
}

void AsmPrinter::Impl::printAffineMap(AffineMap map) {
  if (!map) {
    os << "<<NULL AFFINE MAP>>";
    return;
  }
  os << '(';
  for (unsigned i = 0; i < map.getNumDims(); ++i) os << (i ? ", " : "") << 'd' << i;
  os << ')';
  // The symbol list is dropped when empty, but the dimension list is not: a constant map prints as
  // `() -> (5)`, and one with a symbol as `(d0)[s0] -> (d0 + s0)`.
  if (map.getNumSymbols()) {
    os << '[';
    for (unsigned i = 0; i < map.getNumSymbols(); ++i) os << (i ? ", " : "") << 's' << i;
    os << ']';
  }
  os << " -> (";
  interleave(map.getResults(), [&](AffineExpr e) { printAffineExpr(e); }, [&] { os << ", "; });
  os << ')';
}

//===----------------------------------------------------------------------------------------===//
// AsmPrinter
//===----------------------------------------------------------------------------------------===//

AsmPrinter::~AsmPrinter() = default;
DialectAsmPrinter::~DialectAsmPrinter() = default;

raw_ostream &AsmPrinter::getStream() const { return impl->getStream(); }
void AsmPrinter::printType(Type type) { impl->printType(type); }
void AsmPrinter::printAttribute(Attribute attr) { impl->printAttribute(attr); }
void AsmPrinter::printAttributeWithoutType(Attribute attr) { impl->printAttribute(attr, /*elideType=*/true); }
// Failure tells the caller that no alias was written, so the attribute or type still has to be
// printed in full.
LogicalResult AsmPrinter::printAlias(Attribute) { return failure(); }
LogicalResult AsmPrinter::printAlias(Type) { return failure(); }
void AsmPrinter::printAffineMap(AffineMap map) { impl->printAffineMap(map); }

void AsmPrinter::printKeywordOrString(StringRef keyword) {
  if (isBareIdentifier(keyword)) getStream() << keyword;
  else printString(keyword);
}

void AsmPrinter::printString(StringRef string) {
  raw_ostream &os = getStream();
  os << '"';
  os.write_escaped(string);
  os << '"';
}

// The `@` stays outside the quotes: `@main`, but `@"my func"`.
void AsmPrinter::printSymbolName(StringRef symbolRef) {
  getStream() << '@';
  printKeywordOrString(symbolRef);
}

void AsmPrinter::printFloat(const APFloat &value) { impl->printFloat(value); }

void AsmPrinter::Impl::printFloat(const APFloat &value) {
  const wrax::fltSemantics &semantics = value.getSemantics();
  // These two formats take the shortest round-trip path also used for dense data, so a scalar
  // attribute and a dense element of the same value are spelled alike.
  if (&semantics == &APFloat::IEEEdouble()) return printExactFloat<double, uint64_t>(os, value.convertToDouble());
  if (&semantics == &APFloat::IEEEsingle()) return printExactFloat<float, uint32_t>(os, value.convertToFloat());
  APInt bits = value.bitcastToAPInt();
  if (!value.isFinite()) {
    // Infinities and NaNs as their bit pattern, which reads back exactly.
    os << "0x";
    // Rounds the width up to whole digits: 16 bits give 4 digits, and 80 bits give 20, spread over
    // two words. `bits` is a named local because the ArrayRef only points into it.
    printHexDigits(os, ArrayRef<uint64_t>(bits.getRawData(), bits.getNumWords()),
                   (APFloat::getSizeInBits(semantics) + 3) / 4);
    return;
  }
  printFloatLiteral(os, value.toString());
}
// The `x` goes between dimensions here, with none after the last, unlike the shape inside a type:
// [4, ?, 8] prints as `4x?x8`.
void AsmPrinter::printDimensionList(ArrayRef<int64_t> shape) {
  raw_ostream &os = getStream();
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i) os << 'x';
    if (ShapedType::isDynamic(shape[i])) os << '?';
    else os << static_cast<long long>(shape[i]);
  }
}

void AsmPrinter::printFunctionalType(ArrayRef<Type> inputs, ArrayRef<Type> results) {
  raw_ostream &os = getStream();
  os << '(';
  interleave(inputs, [&](Type t) { printType(t); }, [&] { os << ", "; });
  os << ") -> ";
  // Same rule as for function types in printCompositeType(); the two must agree for a signature to
  // be spelled the same way in both places.
  if (results.size() == 1 && !isa<FunctionType>(results[0])) {
    printType(results[0]);
    return;
  }
  os << '(';
  interleave(results, [&](Type t) { printType(t); }, [&] { os << ", "; });
  os << ')';
}

void AsmPrinter::printArrowTypeList(ArrayRef<Type> types) {
  raw_ostream &os = getStream();
  os << " -> ";
  // The size test comes first, so types[0] is not read for an empty list, which prints as ` ->
  // ()`.
  bool parens = types.size() != 1 || isa<FunctionType>(types[0]);
  if (parens) os << '(';
  interleave(types, [&](Type t) { printType(t); }, [&] { os << ", "; });
  if (parens) os << ')';
}

// For syntax where no results means no arrow at all.
void AsmPrinter::printOptionalArrowTypeList(ArrayRef<Type> types) {
  if (!types.empty()) printArrowTypeList(types);
}

} // namespace zuvo
