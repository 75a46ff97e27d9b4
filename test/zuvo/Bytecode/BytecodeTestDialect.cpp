/*
 * Registers a dialect whose attributes and types exist in three forms: storage held by the
 * context, text, and for boxes and levels a binary payload. Each `get` passes a key to
 * `Base::get`, and the accessors read it back from the storage through `getImpl`. The parse and
 * print hooks mirror each other, as do the read and write hooks of the encoding interface, so a
 * change to one side of a pair must be made to the other. The constructor ties this together by
 * registering the types, attributes, operations and encoding interface with the dialect.
 */
#include "BytecodeTestDialect.h"

#include "zuvo/Bytecode/BytecodeImplementation.h"
#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpImplementation.h"

#include "BytecodeTestOps.cpp.inc"

namespace zuvo::test_bytecode {

namespace detail {
// The key is the inner type itself, so two boxes are equal exactly when their inner types are.
struct BoxTypeStorage : public TypeStorage {
  using KeyTy = Type;
  explicit BoxTypeStorage(Type inner) : inner(inner) {}
  bool operator==(const KeyTy &key) const { return key == inner; }
  static BoxTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<BoxTypeStorage>()) BoxTypeStorage(key);
  }
  Type inner;
};

struct LevelAttrStorage : public AttributeStorage {
  using KeyTy = int64_t;
  explicit LevelAttrStorage(int64_t level) : level(level) {}
  bool operator==(const KeyTy &key) const { return key == level; }
  // Must agree with `operator==`: equal levels have to give equal hashes.
  static hash_code hashKey(const KeyTy &key) { return hash_value(key); }
  static LevelAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<LevelAttrStorage>()) LevelAttrStorage(key);
  }
  int64_t level;
};

struct NoteAttrStorage : public AttributeStorage {
  using KeyTy = StringRef;
  explicit NoteAttrStorage(StringRef text) : text(text) {}
  bool operator==(const KeyTy &key) const { return key == text; }
  static NoteAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    // A StringRef does not own its characters. They are copied into the allocator so that the
    // stored text outlives the caller's buffer, such as the local string in `parseAttribute`.
    return new (allocator.allocate<NoteAttrStorage>()) NoteAttrStorage(allocator.copyInto(key));
  }
  StringRef text;
};
} // namespace detail

BoxType BoxType::get(Type inner) { return Base::get(inner.getContext(), inner); }
Type BoxType::getInner() const { return getImpl()->inner; }

LevelAttr LevelAttr::get(ZUVOContext *context, int64_t level) { return Base::get(context, level); }
int64_t LevelAttr::getLevel() const { return getImpl()->level; }

NoteAttr NoteAttr::get(ZUVOContext *context, StringRef text) { return Base::get(context, text); }
StringRef NoteAttr::getText() const { return getImpl()->text; }

namespace {
/// The dialect's own encodings: boxes by their inner type, levels as signed integers. Handles
/// and notes are left to their text.
class BytecodeTestEncoding : public BytecodeDialectInterface {
public:
  using BytecodeDialectInterface::BytecodeDialectInterface;

  // The payload is one signed varint with no kind tag, which works because levels are the only
  // attributes written here. A second encoded attribute would need a tag to tell them apart. A
  // null result reports failure.
  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    int64_t level;
    if (failed(reader.readSignedVarInt(level))) return Attribute();
    return LevelAttr::get(reader.getContext(), level);
  }
  // Mirrors `writeType`: one reference to the inner type, again untagged because boxes are the
  // only encoded types.
  Type readType(DialectBytecodeReader &reader) const override {
    Type inner;
    if (failed(reader.readType(inner))) return Type();
    return BoxType::get(inner);
  }
  LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const override {
    auto level = dyn_cast<LevelAttr>(attr);
    // Notes end here: the failure says that this interface has no encoding for them.
    if (!level) return failure();
    writer.writeSignedVarInt(level.getLevel());
    return success();
  }
  LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const override {
    auto box = dyn_cast<BoxType>(type);
    if (!box) return failure();
    writer.writeType(box.getInner());
    return success();
  }
};
} // namespace

BytecodeTestDialect::BytecodeTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<BytecodeTestDialect>()) {
  addTypes<HandleType, BoxType>();
  addAttributes<LevelAttr, NoteAttr>();
  opgen::registerOperations(*this, BytecodeTestOpsList{});
  addInterfaces<BytecodeTestEncoding>();
}

Type BytecodeTestDialect::parseType(DialectAsmParser &parser) const {
  // Taken before the keyword is consumed, so that the error for an unknown mnemonic points at its
  // start.
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic)) return Type();
  if (mnemonic == "handle") return HandleType::get(getContext());
  if (mnemonic == "box") {
    Type inner;
    // Parser calls convert to true on failure, so the chain stops at the first piece that does not
    // match.
    if (parser.parseLess() || parser.parseType(inner) || parser.parseGreater()) return Type();
    return BoxType::get(inner);
  }
  return parser.emitError(loc, "unknown test_bytecode type: ") << mnemonic;
}

// Writes just the part that `parseType` reads, without the dialect prefix: a box around f32 gives
// `box<f32>`.
void BytecodeTestDialect::printType(Type type, DialectAsmPrinter &printer) const {
  if (isa<HandleType>(type)) printer << "handle";
  else if (auto box = dyn_cast<BoxType>(type)) printer << "box<" << box.getInner() << ">";
}

Attribute BytecodeTestDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic)) return Attribute();
  if (mnemonic == "level") {
    int64_t level;
    if (parser.parseLess() || parser.parseInteger(level) || parser.parseGreater()) return Attribute();
    return LevelAttr::get(getContext(), level);
  }
  if (mnemonic == "note") {
    std::string text;
    if (parser.parseLess() || parser.parseString(&text) || parser.parseGreater()) return Attribute();
    return NoteAttr::get(getContext(), text);
  }
  return parser.emitError(loc, "unknown test_bytecode attribute: ") << mnemonic;
}

void BytecodeTestDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  if (auto level = dyn_cast<LevelAttr>(attr)) {
    printer << "level<" << level.getLevel() << ">";
  } else if (auto note = dyn_cast<NoteAttr>(attr)) {
    printer << "note<";
    // Goes through `printString`, the counterpart of the `parseString` call in `parseAttribute`,
    // rather than printing the raw characters.
    printer.printString(note.getText());
    printer << ">";
  }
}

void registerBytecodeTestDialect(DialectRegistry &registry) { registry.insert<BytecodeTestDialect>(); }

} // namespace zuvo::test_bytecode
