// Malformed, truncated and hostile files: each is rejected with a diagnostic, never a crash, a
// hang, a read out of bounds or an allocation out of proportion to the input.

#include "BytecodeTestSupport.h"

#include "zuvo/Bytecode/EncodingWriter.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/RegionNesting.h"

#include <functional>

namespace zuvo::test_bytecode {
namespace {

using bytecode::BuiltinAttrKind;
using bytecode::BuiltinTypeKind;
using bytecode::Section;
namespace OpMask = bytecode::OpMask;

/// A small file with properties, a region of two blocks, a successor, a forward reference and
/// attributes and types of the builtin and a test dialect.
constexpr StringRef kSmallIR = R"(
  %v:3 = "test.value"() : () -> (index, index, i32)
  %r:3 = "test_bytecode.segmented"(%v#0, %v#1, %v#2) <{callee = @k, tag = "t",
      operandSegmentSizes = array<i32: 1, 1, 1>, resultSegmentSizes = array<i32: 1, 2>}>
      : (index, index, i32) -> (i32, i32, !test_bytecode.box<f32>)
  "u.r"() ({
  ^bb0(%a: i32 loc("a.zuvo":1:2)):
    "u.br"(%a)[^bb1] : (i32) -> ()
  ^bb1:
    %x = "u.f"(%y) : (i32) -> i32
    %y = "u.g"() {l = #test_bytecode.level<3>, d = array<f32: 1.0>} : () -> i32
  }) : () -> () loc(fused["b.zuvo":3:4, "n"])
)";

/// Bytes assembled from primitives.
class Bytes {
public:
  Bytes() = default;
  // Each listed number becomes one varint, not one raw byte. A field that must be exactly one
  // byte, such as an operation mask, goes through `byte` instead.
  Bytes(std::initializer_list<uint64_t> varints) {
    for (uint64_t value : varints) writer.writeVarInt(value);
  }
  Bytes &varint(uint64_t value) {
    writer.writeVarInt(value);
    return *this;
  }
  // For fields the reader takes as signed, such as integer attribute values and column moves.
  // Writing these with `varint` would produce a different number.
  Bytes &svarint(int64_t value) {
    writer.writeSignedVarInt(value);
    return *this;
  }
  Bytes &byte(uint8_t value) {
    writer.writeByte(value);
    return *this;
  }
  Bytes &string(StringRef value) {
    writer.writeString(value);
    return *this;
  }
  // Adds the raw bytes with no length in front, so pieces join seamlessly; `entry` is the variant
  // that writes a size first.
  Bytes &append(const Bytes &other) {
    writer.writeBytes(other.writer.getBytes());
    return *this;
  }
  /// An attribute and type entry: header, payload size, payload.
  Bytes &entry(uint64_t dialect, bool isType, bool custom, const Bytes &payload) {
    // Same packing as in `BytecodeFileView`: `entry(0, true, true, ...)` has header 3, and
    // `entry(1, false, true, ...)` has header 5.
    varint((dialect << 2) | (uint64_t(isType) << 1) | uint64_t(custom));
    varint(payload.writer.size());
    return append(payload);
  }
  const EncodingWriter &get() const { return writer; }

private:
  EncodingWriter writer;
};

/// A file from its sections. The default tables name the dialects "builtin" and "u", the
/// operation "u.op", and hold two entries: 0 the unknown location, 1 the type i32. The IR
/// section is laid out as versions 5 and 6 lay it out, unless `version` is set to 7.
struct FileParts {
  // Each table is optional: resetting one leaves its section out of the file, which differs from a
  // section with an empty payload.
  uint64_t version = bytecode::kSparseSegmentSizesVersion;
  // Three strings, with indices 0, 1 and 2, which the tables below refer to.
  std::optional<Bytes> strings = Bytes().varint(3).string("builtin").string("u").string("u.op");
  // Reads as two dialects, named by strings 0 and 1, then one operation name: dialect 1 with
  // string 2. Dialect 1 is therefore "u", which is not loaded, so "u.op" is an unregistered
  // operation.
  std::optional<Bytes> dialects = Bytes{2, 0, 1, 1, 1, 2};
  // The integer type stores its width above two low bits, so i32 is written as 32 << 2 = 128.
  std::optional<Bytes> attrTypes =
      Bytes()
          .varint(2)
          .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::UnknownLoc)})
          .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::Integer), 32 << 2});
  // Absent by default, so a case that refers to a properties entry without setting this fails on
  // the index.
  std::optional<Bytes> properties;
  // No values, then a top-level block header of 0: no operations and no arguments.
  std::optional<Bytes> ir = Bytes{0, 0};
  /// Sections written after the others, as they are.
  std::vector<std::pair<uint8_t, Bytes>> extra;

  // Writes the parts as given and checks nothing, since most cases need the result to be
  // malformed.
  std::string build() const {
    EncodingWriter file;
    file.writeBytes(ArrayRef<uint8_t>(bytecode::kMagic));
    file.writeVarInt(version);
    file.writeString("test");
    auto add = [&](Section id, const std::optional<Bytes> &payload) {
      if (payload) file.writeSection(id, payload->get());
    };
    add(Section::String, strings);
    add(Section::Dialect, dialects);
    add(Section::AttrType, attrTypes);
    add(Section::Properties, properties);
    add(Section::IR, ir);
    for (const auto &[id, payload] : extra) {
      file.writeByte(id);
      file.writeVarInt(payload.get().size());
      file.writeBytes(payload.get().getBytes());
    }
    ArrayRef<uint8_t> bytes = file.getBytes();
    // The length is passed explicitly because the file contains zero bytes, at which a C string
    // would end.
    return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  }
};

/// The inline location (of the compact layout) that is attribute entry 0, the unknown location.
constexpr uint64_t kUnknownLoc7 = (0 << 2) | uint64_t(bytecode::InlineLocForm::Attribute);
/// The inline location in the file named by string 1 ("u") at `line`:`column`.
Bytes newFileLoc7(uint64_t line, uint64_t column) {
  // The 1 is the string index. Line and column follow as absolute numbers, and later relative
  // locations count from them.
  return Bytes{(1 << 2) | uint64_t(bytecode::InlineLocForm::NewFile), line, column};
}

/// The IR section of values `numValues` holding, in the top-level block, `ops`.
Bytes irSection(uint64_t numValues, uint64_t numOps, const Bytes &ops) {
  // A block header is the operation count shifted left by one, with the low bit saying whether
  // arguments follow. One operation gives 2, and the low bit stays clear here because the
  // top-level block may not have arguments.
  return Bytes{numValues, numOps << 1}.append(ops);
}

/// An operation "u.op" at the unknown location with the fields of `mask` given by `fields`.
Bytes op(uint8_t mask, const Bytes &fields = Bytes()) { return Bytes{0}.byte(mask).varint(0).append(fields); }

/// The IR of operations nested `depth` regions deep, one in each.
Bytes nested(unsigned depth) {
  // Nesting needs no closing marker: the fields 1, 1, 2 mean one region, one block and one
  // operation, so whatever comes next is inside. `nested(2)` is two such operations followed by a
  // leaf, three operations in all for two levels of regions.
  Bytes ops;
  for (unsigned i = 0; i < depth; ++i) ops.append(op(OpMask::kHasRegions, Bytes{1, 1, 1 << 1}));
  ops.append(op(0));
  return irSection(0, 1, ops);
}

/// An operation of the compact layout with a template of its own: "u.op" with the fields of
/// `mask` given by `fields`, then `rest` (its location first, the unknown one by default).
Bytes op7(uint8_t mask, const Bytes &fields = Bytes(), const Bytes &rest = Bytes{kUnknownLoc7}) {
  // The first 0 announces a new template and the second is the operation name index. Mask and
  // `fields` belong to the template; `rest` belongs to this one use of it, so a later use repeats
  // `rest` but not `fields`.
  return Bytes{0, 0}.byte(mask).append(fields).append(rest);
}

/// The compact IR of operations nested `depth` regions deep, one in each, each opening a scope.
Bytes nested7(unsigned depth) {
  // The outermost operation defines template 0 with its region count. The deeper ones are written
  // as 1, meaning template 0 again, followed by their own part: location, 0 scope values, one
  // block, and a header for one operation. The leaf has no regions and so brings a second
  // template.
  Bytes ops;
  uint8_t mask = OpMask::kHasRegions | OpMask::kOpensValueScope;
  for (unsigned i = 0; i < depth; ++i)
    ops.append(i == 0 ? op7(mask, Bytes{1}, Bytes{kUnknownLoc7, 0, 1, 1 << 1}) : Bytes{1, kUnknownLoc7, 0, 1, 1 << 1});
  ops.append(op7(0));
  return irSection(0, 1, ops);
}

// One way to break a valid file. `change` gets the default parts and alters what it needs; `name`
// shows up in the trace when the case fails.
struct CorruptionCase {
  const char *name;
  std::function<void(FileParts &)> change;
  const char *message; // a part of the first error
};

class CorruptionTest : public BytecodeTest {};

TEST_F(CorruptionTest, MalformedFilesAreRejectedWithTheirReason) {
  // Counts of 2^40 come with no data behind them, so they have to be refused from the count
  // itself. In the IR cases, `1000 << 1` is a block header for 1000 operations without arguments,
  // while a header of plain 1 means no operations but some arguments.
  const CorruptionCase cases[] = {
      // Header and framing.
      {"newer version", [](FileParts &f) { f.version = 8; }, "bytecode version 8 is newer than the current version 7"},
      {"older version", [](FileParts &f) { f.version = 4; },
       "bytecode version 4 is older than the oldest supported version 5"},
      {"unknown section", [](FileParts &f) { f.extra.push_back({9, Bytes{0}}); }, "invalid section id 9"},
      {"duplicate section", [](FileParts &f) { f.extra.push_back({uint8_t(Section::String), Bytes{0}}); },
       "duplicate string section"},
      {"missing IR", [](FileParts &f) { f.ir.reset(); }, "missing IR section"},
      // Strings and names.
      {"string count", [](FileParts &f) { f.strings = Bytes{uint64_t(1) << 40}; }, "string count 1099511627776"},
      {"string length", [](FileParts &f) { f.strings = Bytes().varint(1).varint(100).byte('a'); },
       "unexpected end of string section"},
      {"dialect count", [](FileParts &f) { f.dialects = Bytes{uint64_t(1) << 40}; }, "dialect count"},
      {"dialect name index", [](FileParts &f) { f.dialects = Bytes{1, 9, 0}; }, "string index 9"},
      {"operation name count", [](FileParts &f) { f.dialects = Bytes{2, 0, 1, uint64_t(1) << 40}; },
       "operation name count"},
      {"operation name dialect", [](FileParts &f) { f.dialects = Bytes{2, 0, 1, 1, 0, 2}; },
       "operation name 'u.op' at offset"},
      {"operation name dialect index", [](FileParts &f) { f.dialects = Bytes{2, 0, 1, 1, 2, 2}; },
       "dialect index 2"},
      // The attribute and type table.
      {"entry count", [](FileParts &f) { f.attrTypes = Bytes{uint64_t(1) << 40}; },
       "attribute and type entry count"},
      {"entry size", [](FileParts &f) { f.attrTypes = Bytes{1, 1, 50, 0}; }, "unexpected end of attribute and type"},
      {"entry dialect", [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(5, false, true, Bytes{5}); },
       "names dialect 5 of 2"},
      {"entry refers to itself",
       [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Array), 1, 0}); },
       "attribute index 0 at offset"},
      {"unknown attribute kind", [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(0, false, true, Bytes{99}); },
       "unknown builtin attribute kind 99"},
      {"unknown type kind", [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(0, true, true, Bytes{99}); },
       "unknown builtin type kind 99"},
      {"entry not consumed",
       [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Unit), 0}); },
       "unread bytes"},
      {"encoding of a dialect not loaded", [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(1, false, true, Bytes{0}); },
       "needs the dialect, which is not loaded"},
      {"unparsable text",
       [](FileParts &f) {
         // Characters are added one at a time because a textual payload has no length of its own;
         // the entry's size is what bounds it. `string` would put a length in front and change the
         // text.
         Bytes text;
         for (char c : StringRef("#bogus<")) text.byte(uint8_t(c));
         f.attrTypes = Bytes().varint(1).entry(0, false, false, text);
       },
       "cannot parse the attribute of entry 0"},
      {"integer type width",
       [](FileParts &f) {
         // With the two low bits removed this is a width of 2^28, so the type is rejected for its
         // size although its encoding is well formed.
         f.attrTypes = Bytes().varint(1).entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::Integer), uint64_t(1) << 30});
       },
       "invalid integer type"},
      {"integer value beyond its width",
       [](FileParts &f) {
         // Entry 0 is an 8-bit integer type and entry 1 an integer attribute of that type with the
         // value 300. That exceeds 8 bits whether read as signed (at most 127) or unsigned (at
         // most 255).
         f.attrTypes = Bytes()
                           .varint(2)
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::Integer), 8 << 2})
                           .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Integer), 0}.svarint(300));
       },
       "does not fit in 8 bits"},
      {"integer attribute of a float type",
       [](FileParts &f) {
         // The attribute's type index 0 is in range and names a type, but f32 is not one an
         // integer attribute can have.
         f.attrTypes = Bytes()
                           .varint(2)
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::F32)})
                           .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Integer), 0, 0});
       },
       "integer attribute at offset"},
      {"boolean byte", [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Bool), 2}); },
       "invalid boolean byte 2"},
      {"dense array count",
       [](FileParts &f) {
         // The element type i32 is acceptable here, which leaves the count of 2^40 as the reason
         // to fail.
         f.attrTypes = Bytes()
                           .varint(2)
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::Integer), 32 << 2})
                           .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::DenseArray), 0, uint64_t(1) << 40});
       },
       "dense array element count"},
      {"dense array element type",
       [](FileParts &f) {
         // The array is empty, so it is the element type that is refused and not some element's
         // value.
         f.attrTypes = Bytes()
                           .varint(2)
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::Index)})
                           .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::DenseArray), 0, 0});
       },
       "has the element type index"},
      {"unsorted dictionary",
       [](FileParts &f) {
         // Two pairs of name and value: string 1 with entry 0, then string 0 with entry 0. The
         // names come out as "u" and then "builtin", which is the wrong way round.
         f.attrTypes = Bytes()
                           .varint(2)
                           .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Unit)})
                           .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Dictionary), 2, 1, 0, 0, 0});
       },
       "does not follow 'u' in sorted order"},
      {"array count", [](FileParts &f) { f.attrTypes = Bytes().varint(1).entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Array), 1000}); },
       "array element count 1000"},
      {"vector with a dynamic size",
       [](FileParts &f) {
         // One dimension with the size field 0, which the reader takes as a dynamic size. Vectors
         // do not allow that.
         f.attrTypes = Bytes()
                           .varint(2)
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::F32)})
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::Vector), 1, 0, 0});
       },
       "has a dynamic size"},
      {"memref layout that is no layout",
       [](FileParts &f) {
         // Entry 1, a unit attribute, is put where the memref refers to its layout. The reference
         // itself is valid, so the check has to look at the kind of the attribute.
         f.attrTypes = Bytes()
                           .varint(3)
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::F32)})
                           .entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Unit)})
                           .entry(0, true, true, Bytes{uint64_t(BuiltinTypeKind::MemRef), 1, 5, 0, 2, 0});
       },
       "is not a layout attribute"},
      // Properties.
      {"properties count", [](FileParts &f) { f.properties = Bytes{uint64_t(1) << 40}; }, "properties entry count"},
      {"properties entry size", [](FileParts &f) { f.properties = Bytes{1, 9, 0}; }, "unexpected end of properties section"},
      {"properties index", [](FileParts &f) { f.ir = irSection(0, 1, op(OpMask::kHasProperties, Bytes{0})); },
       "properties entry index 0 at offset"},
      {"properties of an unregistered operation",
       [](FileParts &f) {
         // One entry of a single byte, so index 0 exists this time. The failure then comes from
         // "u.op" being unregistered, unlike in the case before, where the index had nothing to
         // refer to.
         f.properties = Bytes{1, 1, 0};
         f.ir = irSection(0, 1, op(OpMask::kHasProperties, Bytes{0}));
       },
       "unregistered operations have no properties"},
      // The IR.
      {"value count", [](FileParts &f) { f.ir = Bytes{uint64_t(1) << 40}; }, "value count 1099511627776"},
      {"operation count", [](FileParts &f) { f.ir = Bytes{0, 1000 << 1}; }, "operation count 1000 at offset"},
      {"top-level block arguments", [](FileParts &f) { f.ir = Bytes{0, 1}; }, "the top-level block at offset"},
      {"operation name index", [](FileParts &f) { f.ir = irSection(0, 1, Bytes{7, 0, 0}); },
       "operation name index 7"},
      {"operation mask", [](FileParts &f) { f.ir = irSection(0, 1, op(0x40)); }, "invalid operation mask 64"},
      {"location that is a type", [](FileParts &f) { f.ir = irSection(0, 1, Bytes{0, 0, 1}); },
       "entry 1 at offset"},
      {"location that is no location",
       [](FileParts &f) {
         // Replaces the whole table, so entry 0, which `op` names as its location, is now a unit
         // attribute.
         f.attrTypes = Bytes().varint(1).entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Unit)});
         f.ir = irSection(0, 1, op(0));
       },
       "expected a location"},
      {"result type that is an attribute",
       [](FileParts &f) { f.ir = irSection(1, 1, op(OpMask::kHasResults, Bytes{1, 0})); },
       "is an attribute where a type is expected"},
      {"results beyond the declared values",
       [](FileParts &f) { f.ir = irSection(0, 1, op(OpMask::kHasResults, Bytes{1, 1})); },
       "defines more values than the IR section declares"},
      {"operand count", [](FileParts &f) { f.ir = irSection(1, 1, op(OpMask::kHasOperands, Bytes{uint64_t(1) << 40})); },
       "operand count"},
      {"operand index", [](FileParts &f) { f.ir = irSection(1, 1, op(OpMask::kHasOperands, Bytes{1, 5})); },
       "value index 5"},
      {"value used but never defined", [](FileParts &f) { f.ir = irSection(1, 1, op(OpMask::kHasOperands, Bytes{1, 0})); },
       "value 0 is used but never defined"},
      {"values declared but not defined", [](FileParts &f) { f.ir = irSection(2, 1, op(OpMask::kHasResults, Bytes{1, 1})); },
       "the IR section declares 2 values but defines 1"},
      {"successors at the top level", [](FileParts &f) { f.ir = irSection(0, 1, op(OpMask::kHasSuccessors, Bytes{1, 0})); },
       "top-level operation at offset"},
      {"region count", [](FileParts &f) { f.ir = irSection(0, 1, op(OpMask::kHasRegions, Bytes{1000})); },
       "region count 1000"},
      {"block count", [](FileParts &f) { f.ir = irSection(0, 1, op(OpMask::kHasRegions, Bytes{1, uint64_t(1) << 40})); },
       "block count"},
      {"block argument count",
       [](FileParts &f) { f.ir = irSection(0, 1, op(OpMask::kHasRegions, Bytes{1, 1, 1, uint64_t(1) << 40})); },
       "block argument count"},
      {"successor index",
       [](FileParts &f) { f.ir = irSection(0, 1, op(OpMask::kHasRegions, Bytes{1, 1, 1 << 1}.append(op(OpMask::kHasSuccessors, Bytes{1, 3})))); },
       "block index 3"},
      {"regions nested too deeply", [](FileParts &f) { f.ir = nested(zuvo::kMaxRegionNestingDepth + 1); },
       "regions nest deeper than 256 levels"},
      {"bytes after the IR", [](FileParts &f) { f.ir = Bytes{0, 0, 0}; }, "IR section has 1 unread bytes"},
  };
  // Every case starts from fresh parts, so changes do not add up. `readError` already fails the
  // test if the file is accepted; the comparison then makes sure it was refused for the intended
  // reason. Only a part of the message is matched, which leaves byte offsets free to change.
  for (const CorruptionCase &c : cases) {
    SCOPED_TRACE(c.name);
    FileParts parts;
    c.change(parts);
    std::string error = readError(parts.build());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(CorruptionTest, MalformedCompactIRIsRejectedWithItsReason) {
  using bytecode::InlineLocForm;
  // Builds an inline location from its form and payload. The meaning of the payload depends on the
  // form: an entry index, a string index, or a line move.
  auto loc = [](InlineLocForm form, uint64_t payload) { return (payload << 2) | uint64_t(form); };
  constexpr uint8_t kResults = OpMask::kHasResults, kOperands = OpMask::kHasOperands;
  constexpr uint8_t kScope = OpMask::kHasRegions | OpMask::kOpensValueScope;
  // A count of nine followed by nine type indices, each 1 for i32. The case that uses it declares
  // 18 values, enough for two uses of the template, so that the reuse is refused and not the
  // number of values.
  Bytes nineResults = Bytes{9};
  for (int i = 0; i < 9; ++i) nineResults.varint(1);
  // An operation starts with 0 for a new template or with n for existing template n - 1, which is
  // why a leading 5 is reported as index 4. Operand references keep a flag in the low bit: 2 is
  // relative, one value back, while `(5 << 1) | 1` is the absolute index 5.
  const CorruptionCase cases[] = {
      {"operation count", [](FileParts &f) { f.ir = Bytes{0, 1000 << 1}; }, "operation count 1000 at offset"},
      {"template index", [](FileParts &f) { f.ir = irSection(0, 1, Bytes{5, kUnknownLoc7}); },
       "operation template index 4 at offset"},
      {"template operation name", [](FileParts &f) { f.ir = irSection(0, 1, Bytes{0, 7, 0, kUnknownLoc7}); },
       "operation name index 7"},
      {"unknown mask bit", [](FileParts &f) { f.ir = irSection(0, 1, op7(0x80)); }, "invalid operation mask 128"},
      {"scope without regions", [](FileParts &f) { f.ir = irSection(0, 1, op7(OpMask::kOpensValueScope)); },
       "invalid operation mask 64"},
      {"properties index", [](FileParts &f) { f.ir = irSection(0, 1, op7(OpMask::kHasProperties, Bytes{0})); },
       "properties entry index 0 at offset"},
      {"result type that is an attribute", [](FileParts &f) { f.ir = irSection(1, 1, op7(kResults, Bytes{1, 0})); },
       "is an attribute where a type is expected"},
      {"results beyond the scope", [](FileParts &f) { f.ir = irSection(0, 1, op7(kResults, Bytes{1, 1})); },
       "defines more values than its scope declares"},
      {"operand count beyond the bytes", [](FileParts &f) { f.ir = irSection(0, 1, op7(kOperands, Bytes{uint64_t(1) << 40})); },
       "has more operands, successors or regions than the remaining"},
      {"template of many results used again",
       [&](FileParts &f) { f.ir = irSection(18, 2, op7(kResults, nineResults).append(Bytes{1, kUnknownLoc7})); },
       "defines 9 results and cannot be used again"},
      // Locations.
      {"location index", [&](FileParts &f) { f.ir = irSection(0, 1, op7(0, Bytes(), Bytes{loc(InlineLocForm::Attribute, 9)})); },
       "location index 9 at offset"},
      {"location that is a type",
       [&](FileParts &f) { f.ir = irSection(0, 1, op7(0, Bytes(), Bytes{loc(InlineLocForm::Attribute, 1)})); },
       "names no location"},
      {"location that is no location",
       [&](FileParts &f) {
         // `kUnknownLoc7` still points at entry 0, but the entry is now a unit attribute.
         f.attrTypes = Bytes().varint(1).entry(0, false, true, Bytes{uint64_t(BuiltinAttrKind::Unit)});
         f.ir = irSection(0, 1, op7(0));
       },
       "names no location"},
      {"file name index", [&](FileParts &f) { f.ir = irSection(0, 1, op7(0, Bytes(), Bytes{loc(InlineLocForm::NewFile, 9), 1, 1})); },
       "string index 9 at offset"},
      {"line beyond 32 bits", [](FileParts &f) { f.ir = irSection(0, 1, op7(0, Bytes(), newFileLoc7(uint64_t(1) << 33, 1))); },
       "has a line or column beyond 32 bits"},
      {"relative location before any file",
       [&](FileParts &f) { f.ir = irSection(0, 1, op7(0, Bytes(), Bytes{loc(InlineLocForm::SameFileSameColumn, 2)})); },
       "continues from a file that no location named yet"},
      {"line moved below zero",
       [&](FileParts &f) {
         f.ir = irSection(0, 2, op7(0, Bytes(), newFileLoc7(0, 5)).append(Bytes{1, loc(InlineLocForm::SameFileSameColumn, 1)}));
       },
       "has a line or column beyond 32 bits"},
      // A one-byte column move is read on a path of its own: what it finds wrong is reported as
      // for any other move.
      {"column moved below zero in one byte",
       [&](FileParts &f) {
         // The line move is 0 and the column goes from 5 to 5 - 6 = -1. The first operation is
         // needed because a move requires an earlier location to start from.
         f.ir = irSection(0, 2,
                          op7(0, Bytes(), newFileLoc7(1, 5)).append(Bytes{1, loc(InlineLocForm::SameFile, 0)}.svarint(-6)));
       },
       "has a line or column beyond 32 bits"},
      {"column move before any file",
       [&](FileParts &f) { f.ir = irSection(0, 1, op7(0, Bytes(), Bytes{loc(InlineLocForm::SameFile, 2)}.svarint(1))); },
       "continues from a file that no location named yet"},
      {"column moved beyond 32 bits",
       [&](FileParts &f) {
         // Column 5 plus 2^40 is past the 32-bit limit, and the move is too large for the one-byte
         // path.
         f.ir = irSection(0, 2,
                          op7(0, Bytes(), newFileLoc7(1, 5))
                              .append(Bytes{1, loc(InlineLocForm::SameFile, 0)}.svarint(int64_t(1) << 40)));
       },
       "has a line or column beyond 32 bits"},
      // Values.
      {"relative reference to nothing", [](FileParts &f) { f.ir = irSection(0, 1, op7(kOperands, Bytes{1}, Bytes{kUnknownLoc7, 2})); },
       "value reference 1 back at offset"},
      {"relative reference of zero",
       [](FileParts &f) {
         // The first operation defines a value, so there is something to refer back to. A distance
         // of 0 would mean the value about to be defined, and distances start at 1.
         f.ir = irSection(1, 2, op7(kResults, Bytes{1, 1}).append(op7(kOperands, Bytes{1}, Bytes{kUnknownLoc7, 0})));
       },
       "value reference 0 back at offset"},
      {"absolute index", [](FileParts &f) { f.ir = irSection(1, 1, op7(kOperands, Bytes{1}, Bytes{kUnknownLoc7, (5 << 1) | 1})); },
       "value index 5 at offset"},
      {"value used but never defined",
       [](FileParts &f) { f.ir = irSection(1, 1, op7(kOperands, Bytes{1}, Bytes{kUnknownLoc7, 1})); },
       "value 0 of the top-level scope ending at offset"},
      {"values declared but not defined", [](FileParts &f) { f.ir = irSection(2, 1, op7(kResults, Bytes{1, 1})); },
       "the top-level scope ending at offset"},
      {"scope values declared but not defined",
       [](FileParts &f) { f.ir = irSection(0, 1, op7(kScope, Bytes{1}, Bytes{kUnknownLoc7, 1, 1, 0})); },
       "the value scope ending at offset"},
      {"a value outside the scope",
       [](FileParts &f) {
         // The first operation defines top-level value 0. The second opens a scope with no values
         // of its own, and the operation inside asks for absolute index 0. Indices are looked up
         // within the scope, so the outer value is out of reach.
         f.ir = irSection(1, 2, op7(kResults, Bytes{1, 1}).append(op7(kScope, Bytes{1}, Bytes{kUnknownLoc7, 0, 1, 1 << 1}))
                                    .append(op7(kOperands, Bytes{1}, Bytes{kUnknownLoc7, 1})));
       },
       "value index 0 at offset"},
      {"regions nested too deeply", [](FileParts &f) { f.ir = nested7(zuvo::kMaxRegionNestingDepth + 1); },
       "regions nest deeper than 256 levels"},
      {"bytes after the IR", [](FileParts &f) { f.ir = Bytes{0, 0, 0}; }, "IR section has 1 unread bytes"},
  };
  for (const CorruptionCase &c : cases) {
    SCOPED_TRACE(c.name);
    FileParts parts;
    // Set before `change` runs, because the IR in these cases is laid out for this version and
    // would be misread under the default one.
    parts.version = bytecode::kCompactIRVersion;
    c.change(parts);
    std::string error = readError(parts.build());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Guards the rejection cases above: if the reader refused these forms altogether, many of those
// would still see an error. It chains relative locations, a forward reference inside a scope and a
// template used at two levels.
TEST_F(CorruptionTest, CompactIRThatUsesEveryFormIsValid) {
  using bytecode::InlineLocForm;
  using bytecode::zigzagEncode;
  auto loc = [](InlineLocForm form, uint64_t payload) { return (payload << 2) | uint64_t(form); };
  // A: template 0, one i32, at "u":3:4; top-level value 0.
  Bytes ops = op7(OpMask::kHasResults, Bytes{1, 1}, newFileLoc7(3, 4));
  // B: template 1, a region that opens a scope of two values, at "u":5:4. Its block has an
  // argument at "u":4:2 and two operations: C uses value 1 before D defines it, at "u":5:2.
  ops.append(Bytes{0, 0}
                 .byte(OpMask::kHasRegions | OpMask::kOpensValueScope)
                 .varint(1)
                 .varint(loc(InlineLocForm::SameFileSameColumn, zigzagEncode(2)))
                 .varint(2)
                 .varint(1)
                 .varint((2 << 1) | 1)
                 .varint(1)
                 .varint(1)
                 .varint(loc(InlineLocForm::SameFile, zigzagEncode(-1)))
                 .svarint(-2));
  // C defines template 2, with one operand. The reference `(1 << 1) | 1` is absolute index 1 of
  // the scope: the block argument is value 0, and D will be value 1.
  ops.append(op7(OpMask::kHasOperands, Bytes{1}, Bytes{kUnknownLoc7, (1 << 1) | 1}));
  // D reuses template 0, the one result of type i32 that A introduced. The moves so far run from
  // 3:4 by +2 lines to 5:4, by -1 line and -2 columns to 4:2, and by +1 line to 5:2. The unknown
  // location of C does not take part in this chain.
  ops.append(Bytes{1, loc(InlineLocForm::SameFileSameColumn, zigzagEncode(1))});
  // E: template 0 again at the top level, value 1.
  ops.append(Bytes{1, kUnknownLoc7});
  FileParts parts;
  parts.version = bytecode::kCompactIRVersion;
  // Two values and three operations count at the top level: A and E define the values, and B is
  // the third operation. The values inside B's scope are declared by B itself and must not be
  // added here.
  parts.ir = irSection(2, 3, ops);
  OwningOpRef<ModuleOp> module = read(parts.build());
  ASSERT_TRUE(module.get()) << takeErrors();
  // Printing includes locations, so the text shows whether each relative move was resolved to the
  // right line and column.
  std::string text = print(module.get());
  for (const char *piece : {"loc(\"u\":3:4)", "loc(\"u\":5:4)", "loc(\"u\":4:2)", "loc(\"u\":5:2)"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << " in\n" << text;
  // The module made around the operations is a level of its own.
  FileParts deepest;
  deepest.version = bytecode::kCompactIRVersion;
  // 255 regions and the module make 256 levels, the highest number the reader accepts.
  deepest.ir = nested7(zuvo::kMaxRegionNestingDepth - 1);
  EXPECT_TRUE(read(deepest.build()).get()) << takeErrors();
}

TEST_F(CorruptionTest, TheDefaultTablesAndTheDeepestNestingAreValid) {
  // The cases above change one piece of a valid file.
  EXPECT_TRUE(read(FileParts().build()).get()) << takeErrors();
  // The module made around the operations is a level of its own.
  FileParts deepest;
  // Exercises the same limit in the older layout, so that both the accepted and the refused side
  // of the boundary are covered.
  deepest.ir = nested(zuvo::kMaxRegionNestingDepth - 1);
  EXPECT_TRUE(read(deepest.build()).get()) << takeErrors();
}

TEST_F(CorruptionTest, ErrorsAreLocatedAtTheirByteInTheNamedFile) {
  FileParts parts;
  // The mask 0x40 is invalid in the default layout, which gives an error at a known byte.
  parts.ir = irSection(0, 1, op(0x40));
  std::string bytes = parts.build();
  diagnostics.clear();
  EXPECT_FALSE(read(bytes, "broken.zvb").get());
  // Fatal, because `front()` below needs at least one diagnostic.
  ASSERT_FALSE(diagnostics.empty());
  auto loc = dyn_cast<FileLineColLoc>(LocationAttr(diagnostics.getDiagnostics().front().location));
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc.getFilename().getValue(), "broken.zvb");
  // Binary input has no lines, so the line stays 0 and the column carries the byte offset. For a
  // file of 100 bytes the mask is at offset 98, with one byte of location after it.
  EXPECT_EQ(loc.getLine(), 0u);
  // The operation ends the file: its name, its mask, its location.
  EXPECT_EQ(loc.getColumn(), bytes.size() - 2);
}

TEST_F(CorruptionTest, DialectEncodingsAreReadWithTheSameChecks) {
  // The level goes through the dialect's own `writeAttribute`, so its entry is custom-encoded and
  // its payload is what `readAttribute` will see.
  OwningOpRef<ModuleOp> module = parse(R"("u.a"() {l = #test_bytecode.level<300>} : () -> ())");
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(write(module.get()));
  ASSERT_TRUE(view);
  // The size serves as "not found"; the assertion after the loop catches the case where no entry
  // matched.
  size_t level = view->entries.size();
  for (size_t i = 0; i < view->entries.size(); ++i)
    if (view->entries[i].custom && view->getDialectName(view->entries[i].dialect) == "test_bytecode") level = i;
  ASSERT_LT(level, view->entries.size());

  // Each variant starts from its own copy of the valid view, so that it carries a single change.
  BytecodeFileView truncated = *view;
  // `serialize` writes the shorter size as well, so the framing stays valid and the shortage is
  // met while the level's varint is being read.
  truncated.entries[level].payload.pop_back();
  EXPECT_NE(readError(truncated.serialize()).find("unexpected end of attribute and type entry"), std::string::npos);
  BytecodeFileView longer = *view;
  // The level decodes as before but leaves a byte behind. `readAttribute` does not check for that,
  // so the check has to happen around the dialect's code.
  longer.entries[level].payload.push_back(0);
  EXPECT_NE(readError(longer.serialize()).find("attribute and type entry has 1 unread bytes"), std::string::npos);
  // A type entry of a dialect that encodes only levels as attributes.
  BytecodeFileView asType = *view;
  // The same bytes now go to `readType`, which takes them for a reference to a box's inner type.
  asType.entries[level].isType = true;
  EXPECT_NE(readError(asType.serialize()).find("type index"), std::string::npos);
}

// Takes every prefix from the empty input up to one byte short of the file, in each of the three
// versions.
TEST_F(CorruptionTest, EveryTruncationIsRejected) {
  OwningOpRef<ModuleOp> module = parse(kSmallIR);
  for (int64_t version : {5, 6, 7}) {
    std::string bytes = write(module.get(), version);
    // The complete file has to be readable first; otherwise the prefixes could fail for a reason
    // unrelated to their length.
    ASSERT_TRUE(read(bytes).get()) << takeErrors();
    for (size_t size = 0; size < bytes.size(); ++size) {
      SCOPED_TRACE("the first " + std::to_string(size) + " bytes");
      // An exact copy, so that a read past the end leaves the allocation.
      std::vector<char> prefix(bytes.begin(), bytes.begin() + size);
      // The result is not needed: `readError` itself fails the test when a prefix is accepted or
      // is refused without a diagnostic.
      readError(StringRef(prefix.data(), prefix.size()));
    }
  }
}

// Does not use `readError`, since a changed byte may well leave a valid file, for example when it
// is a character of a string. Both outcomes are allowed, each with its own condition.
TEST_F(CorruptionTest, FlippedBytesAreReadOrRejectedCleanly) {
  OwningOpRef<ModuleOp> module = parse(kSmallIR);
  std::string bytes = write(module.get());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The masks flip a low, a middle and the two high bits one at a time, and 0xFF inverts the
    // whole byte. A byte of 0x02 becomes 0x03, 0x0A, 0x42, 0x82 and 0xFD in turn.
    for (uint8_t mask : {0x01, 0x08, 0x40, 0x80, 0xFF}) {
      SCOPED_TRACE("byte " + std::to_string(i) + " xor " + std::to_string(mask));
      // Copied anew from the original, so that exactly one byte differs in each round.
      std::vector<char> changed(bytes.begin(), bytes.end());
      changed[i] = static_cast<char>(changed[i] ^ mask);
      // Without this, an error left by an earlier round would satisfy the check for a rejected
      // file.
      diagnostics.clear();
      OwningOpRef<ModuleOp> back = read(StringRef(changed.data(), changed.size()));
      if (back.get()) {
        // Whatever was read is well-formed IR that prints.
        EXPECT_FALSE(print(back.get()).empty());
      } else {
        // A null module without an error would leave the user with no explanation, so silence
        // counts as a failure too.
        EXPECT_FALSE(diagnostics.getErrors().empty());
      }
    }
  }
}

} // namespace
} // namespace zuvo::test_bytecode
