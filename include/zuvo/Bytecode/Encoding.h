#ifndef ZUVO_BYTECODE_ENCODING_H
#define ZUVO_BYTECODE_ENCODING_H

// The constants of the ZUVO bytecode format, and the format itself.
//
// ## Primitives
//
// Every structure below is built from these (names as used in the layouts):
//   byte          one byte.
//   varint        an unsigned 64-bit integer in LEB128: seven bits per byte, least significant
//                 group first, the high bit set on every byte but the last. At most ten bytes; the
//                 tenth may only hold the value bit 63 (0 or 1). The encoding is canonical: a last
//                 byte of zero after a continuation byte is rejected, so each value has exactly one
//                 form.
//   svarint       a signed 64-bit integer as the varint of its zigzag form ((v << 1) ^ (v >> 63)),
//                 so small magnitudes of either sign stay short.
//   fixedN        an N-bit integer (or the bit pattern of a float of N bits) in N/8 bytes,
//                 little-endian.
//   inline-string varint length, then that many bytes. Any byte may appear, NUL included.
//   blob          varint alignment (a power of two, at most kMaxAlignment), varint size, padding
//                 bytes (kPaddingByte) until the data starts at a multiple of the alignment counted
//                 from the start of the enclosing payload (the file, a section payload, or a
//                 length-prefixed entry handed to its own reader), then size bytes of data.
//   sparse-array  a fixed-size array of int32 whose size both sides know. varint header =
//                 (count << 1) | isSparse.
//                   dense  (isSparse = 0): count svarints, entries 0 .. count-1; count is at most
//                          the array's size and the entries after them are zero. The writer
//                          stops after the last non-zero entry (all zero: the single byte 0).
//                   sparse (isSparse = 1): count pairs (varint index, svarint value) with strictly
//                          increasing indices below the array's size; every other entry is zero.
//                 The writer picks whichever form is smaller (the dense form on a tie). Values
//                 must fit in 32 bits.
//
// Counts and lengths taken from the input are checked against the bytes that remain before
// anything is allocated for them, so a hostile count cannot make the reader allocate more than
// a small multiple of the input's size.
//
// ## File
//
//   magic      4 bytes: kMagic ('Z' 'V' 'B' 0x00). No text IR file starts with them: a text file
//              holds no NUL byte.
//   varint     format version, kMinSupportedVersion .. kCurrentVersion.
//   inline-string  producer (free text naming the program that wrote the file).
//   section*   until the end of the file.
//
// Section:
//   byte       section id (a Section value) in the low seven bits; bit 7 (kSectionAlignedFlag)
//              says that the payload is aligned.
//   varint     payload length in bytes (the padding below is not counted).
//   [aligned]  varint alignment (a power of two, at most kMaxAlignment), then padding bytes
//              (kPaddingByte) until the payload starts at a multiple of the alignment counted from
//              the start of the enclosing payload (the file for the top-level sections).
//   payload    length bytes.
// The writer aligns a payload when something in it (a blob) asked for an alignment above one,
// so data aligned within the payload is aligned in the file. Sections nest: a payload may itself
// hold sections in the same form.
//
// The top-level sections appear at most once each. The writer emits them in the order String,
// Dialect, AttrType, Properties, IR; the reader first reads every section header and so takes
// them in any order. A section whose table would be empty may be left out (it reads as empty);
// the IR section is required.
//
// Versions 5 and 6 share every layout below. They differ only in what operations write into
// their properties: from kSparseSegmentSizesVersion on, an operation's operand and result
// segment sizes are written with the sparse-array primitive after its attribute fields; below
// it, as a dense 32-bit array attribute at the place where the segment-size name sorts among the
// attribute names. Version 7 (kCompactIRVersion) writes properties as version 6 does and keeps
// every section but the IR section, which it lays out as "IR section, compact layout" below.
//
// Notation for references inside the sections:
//   string-ref  varint index into the string table.
//   attr, type  varint index into the attribute and type table; the entry must be an attribute
//               (for attr) or a type (for type).
//   opt-attr    varint: 0 for no attribute, otherwise the attribute's index plus one.
//   location    an attr that must be a location attribute.
//
// ## String section (Section::String)
//   varint             number of strings
//   inline-string*     the strings, each once; index i names the i-th.
//
// ## Dialect section (Section::Dialect)
//   varint             number of dialects
//   string-ref*        each dialect's namespace ("builtin", "gpu", ...).
//   varint             number of operation names
//   (varint dialect index, string-ref full operation name)*
//                      The name's namespace (its text before the first '.', or the empty string
//                      when it has none) must be that dialect's.
// The reader loads the listed dialects before it reads attributes, types or operations.
//
// ## Attribute and type section (Section::AttrType)
//   varint             number of entries
//   entry*             index i names the i-th entry, attribute or type.
// Entry:
//   varint             (dialect index << 2) | (isType << 1) | hasCustomEncoding
//   varint             payload size
//   payload            size bytes, read by a reader limited to them; it must consume them all.
// hasCustomEncoding = 0: the payload is the entry's full textual form, exactly as the printer
// writes the attribute or type (e.g. "#gpu.address_space<workgroup>", "!gpu.async.token"), read
// back with the textual parser. Dialects without a bytecode encoding of their own take this
// road, and so does any builtin attribute or type without a compact form below.
// hasCustomEncoding = 1: the payload is the dialect's own encoding. The builtin dialect's starts
// with the varint kind (BuiltinAttrKind or BuiltinTypeKind) followed by the fields listed there.
// An entry refers only to entries with a smaller index. The writer numbers an entry once all
// entries it refers to are numbered (it encodes those first), so the reader builds the table
// front to back, with no recursion and no possible cycle.
//
// Integers and floats inside builtin encodings use apint<W>, W being the bit width of the
// value's type (index counts as 64 bits, a float type as its storage width):
//   W <= 64: svarint of the value sign-extended from W bits (so it must lie in the signed range
//            of W bits; for W = 0 it is 0).
//   W >  64: varint number of 64-bit words (must be ceil(W / 64)), then the words as fixed64,
//            least significant first, the bits above W zero.
// (EncodingWriter::writeIntegerBits and EncodingReader::readIntegerBits.)
// A float's value is written as the apint<W> of its bit pattern.
//
// Shapes (`shape` below): varint rank, then rank varints, each 0 for a dynamic size and n + 1
// for a static size n (EncodingWriter::writeShape and EncodingReader::readShape).
//
// ## Properties section (Section::Properties)
//   varint             number of entries
//   (varint size, size bytes)*
// Operations whose registered name offers the bytecode operation interface store what their
// `writeProperties` writes; every other operation with properties stores `attr`, its properties
// as an attribute (a dictionary for a registered operation). An operation whose entry would be
// empty (its encoding writes nothing, or its dictionary is empty) has no properties field: the
// reader then gives it the default record, with its default-valued properties filled, as it
// does for any operation created without properties. Identical entries may be shared between
// operations. Each entry is read by a reader limited to it and must be consumed whole.
// The operation's primitives write as follows: attribute = attr, optional attribute = opt-attr,
// type = type, string = string-ref, varint, svarint, sparse-array, blob, APInt = apint<W> and
// float = apint<W> of its bit pattern, with the width known from the context.
//
// ## IR section (Section::IR)
//   varint             number of values the section defines (operation results and block
//                      arguments); every value index is below it.
//   block              the top-level block; it must have no arguments.
// Block:
//   varint             (number of operations << 1) | hasArguments
//   [hasArguments]     varint number of arguments, then per argument: type, location
//   op*
// Op:
//   varint             operation name index (into the dialect section's operation names)
//   byte               mask: OpMask bits saying which fields follow; other bits must be zero
//   location
//   [kHasAttrs]        attr: a non-empty dictionary of the discardable attributes
//   [kHasProperties]   varint index into the properties section
//   [kHasResults]      varint number of results, then one type per result
//   [kHasOperands]     varint number of operands, then one varint value index per operand
//   [kHasSuccessors]   varint number of successors, then one varint block index per successor,
//                      counted among the blocks of the region that holds this operation
//   [kHasRegions]      varint number of regions, then the regions
// Region:
//   varint             number of blocks (0 for an empty region), then the blocks
//
// Values are numbered in the order they are defined while the section is read front to back:
// an operation's results take the next numbers when the operation is read (before its
// regions), a block's arguments when the block is read. An operand may name a value that is
// defined later (a forward reference, as graph regions and blocks listed out of dominance order
// need); the reader resolves it when the value is defined and rejects the file if some value is
// used but never defined. A successor may name a block later in its region: the reader creates
// all of a region's blocks when it starts reading the region. The top-level block has no region,
// so operations in it have no successors. The reader rejects regions nested deeper than
// kMaxRegionNestingDepth (zuvo/IR/RegionNesting.h, the limit of every reader) rather than
// recursing without bound.
//
// ## IR section, compact layout (from kCompactIRVersion on)
//   varint             number of values of the top-level scope (the results of the top-level
//                      operations and of the operations in their regions that are not in a
//                      scope of their own)
//   block              the top-level block; it must have no arguments.
// Block: as above, but each argument's location is an inline-location.
// Op:
//   varint             template reference: 0 for a new template, which follows and takes the
//                      next template index (counted from 0 in the order of the section), or
//                      the index of an earlier template plus one
//   [0]   template     everything the operation takes from its template:
//           varint     operation name index
//           byte       mask: OpMask bits, kOpensValueScope included (only with kHasRegions)
//           [kHasAttrs]       attr: the discardable attribute dictionary
//           [kHasProperties]  varint properties index
//           [kHasResults]     varint number of results, then one type per result
//           [kHasOperands]    varint number of operands
//           [kHasSuccessors]  varint number of successors
//           [kHasRegions]     varint number of regions
//   inline-location    the operation's location
//   value-ref*         one per operand
//   varint*            one block index per successor, as above
//   [kOpensValueScope] varint number of values of the scope the regions hold
//   region*            one per region, as above (blocks in the compact layout)
// A template with more than kMaxSharedTemplateResults results serves only the operation that
// defines it: referring to it again is an error (the writer writes such a template anew each
// time). Sharing costs no bytes per result, so this bounds how many values a few bytes can make.
//
// Value scopes. Every value belongs to the innermost scope around its definition: the top-level
// scope, or that of the regions of an operation whose mask has kOpensValueScope (the writer sets
// it for operations isolated from above). Each scope numbers its values from 0 in the order the
// reader defines them (results when their operation is read, before its regions; arguments when
// their block is read) and declares their count; the reader checks it at the end of the scope.
// An operand may only name a value of its own innermost scope. The writer gives scopes to
// isolated operations only when no operand inside refers to a value outside them (IR that does
// not verify); otherwise it writes the whole tree as one scope.
//   value-ref   varint r. r odd: the absolute index r >> 1 in the scope (it may be a value
//               defined later, a forward reference). r even: the value defined d = r >> 1
//               definitions ago (1 for the last one; d must be 1 .. the values defined so far
//               in the scope). The writer takes the shorter form, the relative one on a tie.
//
// inline-location: varint h, its low two bits an InlineLocForm, p = h >> 2.
//   SameFileSameColumn  file and column of the previous inline location, line moved by the
//                       zigzag-decoded p.
//   SameFile            the previous file, the line moved as above, then svarint column delta.
//   NewFile             the file name is string p; then varint line, varint column.
//   Attribute           location attribute p of the attribute and type table (any kind); it
//                       does not change what the next location is relative to.
// "Previous" is the last location of the first three forms before it in the section; the first
// of them must be a NewFile. Lines and columns must fit in 32 bits.

#include "wrax/ADT/StringRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zuvo::bytecode {

/// The first four bytes of every bytecode file.
inline constexpr std::array<uint8_t, 4> kMagic = {'Z', 'V', 'B', 0x00};

/// The version the writer emits unless asked otherwise, and the newest the reader accepts.
inline constexpr uint64_t kCurrentVersion = 7;
/// The oldest version the writer can emit and the reader accepts.
inline constexpr uint64_t kMinSupportedVersion = 5;
/// From this version on, operations write their segment sizes as a sparse array.
inline constexpr uint64_t kSparseSegmentSizesVersion = 6;
/// From this version on, the IR section has the compact layout: operation templates, locations
/// inline in the operation stream, and values numbered per isolated scope.
inline constexpr uint64_t kCompactIRVersion = 7;

/// The value of the bytes that pad a payload or a blob up to its alignment.
inline constexpr uint8_t kPaddingByte = 0xCB;
/// The largest alignment a payload or blob may ask for.
inline constexpr uint64_t kMaxAlignment = 4096;
/// The most bytes a varint may take.
inline constexpr size_t kMaxVarIntSize = 10;
/// Section-id bit saying that the section's payload is aligned.
inline constexpr uint8_t kSectionAlignedFlag = 0x80;

/// The top-level sections of a file.
enum class Section : uint8_t {
  String = 0,
  Dialect = 1,
  AttrType = 2,
  Properties = 3,
  IR = 4,
};
inline constexpr unsigned kNumSections = 5;

/// A readable name of a section, for diagnostics.
constexpr wrax::StringRef toString(Section section) {
  switch (section) {
  case Section::String: return "string";
  case Section::Dialect: return "dialect";
  case Section::AttrType: return "attribute and type";
  case Section::Properties: return "properties";
  case Section::IR: return "IR";
  }
  return "unknown";
}

/// Bits of the operation mask in the IR section.
namespace OpMask {
inline constexpr uint8_t kHasAttrs = 1 << 0;
inline constexpr uint8_t kHasProperties = 1 << 1;
inline constexpr uint8_t kHasResults = 1 << 2;
inline constexpr uint8_t kHasOperands = 1 << 3;
inline constexpr uint8_t kHasSuccessors = 1 << 4;
inline constexpr uint8_t kHasRegions = 1 << 5;
inline constexpr uint8_t kKnownBits = (1 << 6) - 1;
/// From kCompactIRVersion on: the operation's regions hold a value scope of their own.
inline constexpr uint8_t kOpensValueScope = 1 << 6;
inline constexpr uint8_t kKnownCompactBits = (1 << 7) - 1;
} // namespace OpMask

/// The forms of a location written inline in the operation stream (from kCompactIRVersion on):
/// the low two bits of its varint.
enum class InlineLocForm : uint8_t {
  SameFileSameColumn = 0, // the previous file and column, the line moved by the zigzag payload
  SameFile = 1,           // the previous file, the line moved as above, then an svarint column delta
  NewFile = 2,            // the payload is the file name's string index; varint line, varint column
  Attribute = 3,          // the payload is the index of a location in the attribute table
};

/// From kCompactIRVersion on, a template that defines more results than this is used only by
/// the operation that defines it: sharing a template costs no bytes per result, so this bounds
/// the values a few bytes of hostile input can make.
inline constexpr uint64_t kMaxSharedTemplateResults = 8;

/// The compact encodings of builtin attributes (locations included): the varint that starts a
/// custom-encoded builtin attribute entry, and the fields that follow it.
enum class BuiltinAttrKind : uint64_t {
  UnknownLoc = 0,     // (nothing)
  FileLineColLoc = 1, // string-ref filename, varint line, varint column
  NameLoc = 2,        // string-ref name, location child
  CallSiteLoc = 3,    // location callee, location caller
  FusedLoc = 4,       // varint count, count locations, opt-attr metadata
  Unit = 5,           // (nothing)
  Bool = 6,           // byte 0 or 1: an i1 integer attribute, without its type reference
  Integer = 7,        // type, apint<width of the type>
  Float = 8,          // type, apint<width of the type> of the bit pattern
  String = 9,         // string-ref value (an untyped string)
  TypedString = 10,   // string-ref value, type
  Type = 11,          // type
  Array = 12,         // varint count, count attrs
  Dictionary = 13,    // varint count, count (string-ref name, attr value), names sorted
  SymbolRef = 14,     // string-ref root, varint count, count string-ref nested names
                      // (a flat symbol reference has count 0)
  DenseArray = 15,    // type element, varint count, count elements: i1 as a byte 0 or 1,
                      // other integers as svarint, f32 as fixed32, f64 as fixed64
  StridedLayout = 16, // svarint offset, varint count, count svarint strides (dynamic values as
                      // the in-memory sentinel)
  DenseElements = 17, // from kCompactIRVersion on: type (a statically shaped vector or tensor),
                      // blob of the packed elements, one (a splat) or one per element, each in
                      // its storage width (1, 2, 4 or 8 bytes up to 64 bits, whole 64-bit words
                      // beyond) little-endian with the bits above the element's width clear.
                      // Before it, dense elements are written as their text.
};

/// The compact encodings of builtin types: the varint that starts a custom-encoded builtin type
/// entry, and the fields that follow it.
enum class BuiltinTypeKind : uint64_t {
  Integer = 0,        // varint (width << 2) | signedness (0 signless, 1 signed, 2 unsigned)
  Index = 1,          // (nothing)
  BF16 = 2,           // (nothing), likewise for the other float types
  F16 = 3,
  TF32 = 4,
  F32 = 5,
  F64 = 6,
  F80 = 7,
  F128 = 8,
  None = 9,           // (nothing)
  Token = 10,         // (nothing)
  Function = 11,      // varint count, count input types, varint count, count result types
  MemRef = 12,        // shape, type element, opt-attr layout (none: the identity layout),
                      // opt-attr memory space
  UnrankedMemRef = 13, // type element, opt-attr memory space
  Vector = 14,        // shape (static sizes only), type element; vectors with scalable
                      // dimensions use the textual form
  RankedTensor = 15,  // shape, type element, opt-attr encoding
  UnrankedTensor = 16, // type element
  Complex = 17,       // type element
  Tuple = 18,         // varint count, count types
};

/// Whether `buffer` starts with the bytecode magic number (and so is not text IR).
constexpr bool isBytecode(wrax::StringRef buffer) {
  if (buffer.size() < kMagic.size()) return false;
  for (size_t i = 0; i < kMagic.size(); ++i)
    if (static_cast<uint8_t>(buffer.data()[i]) != kMagic[i]) return false;
  return true;
}

/// Why `version` can be neither written nor read, or nothing when it is supported.
inline std::optional<std::string> getUnsupportedVersionMessage(uint64_t version) {
  if (version > kCurrentVersion)
    return "bytecode version " + std::to_string(version) + " is newer than the current version " +
           std::to_string(kCurrentVersion);
  if (version < kMinSupportedVersion)
    return "bytecode version " + std::to_string(version) +
           " is older than the oldest supported version " + std::to_string(kMinSupportedVersion);
  return std::nullopt;
}

/// The zigzag form of a signed integer: 0, -1, 1, -2, ... map to 0, 1, 2, 3, ...
constexpr uint64_t zigzagEncode(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
constexpr int64_t zigzagDecode(uint64_t value) {
  return static_cast<int64_t>((value >> 1) ^ (~(value & 1) + 1));
}

/// The number of bytes the varint of `value` takes.
constexpr size_t getVarIntSize(uint64_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

/// Stores the varint of `value` at `out`, which has room for kMaxVarIntSize bytes; returns the
/// end of it.
inline uint8_t *storeVarInt(uint8_t *out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}

/// Whether `alignment` is one the format allows: a power of two no larger than kMaxAlignment.
constexpr bool isValidAlignment(uint64_t alignment) {
  return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment <= kMaxAlignment;
}

} // namespace zuvo::bytecode

#endif // ZUVO_BYTECODE_ENCODING_H
