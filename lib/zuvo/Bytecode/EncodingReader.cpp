/*
 * Decodes the building blocks of zuvo bytecode (varints, strings, blobs, sections, arrays,
 * integers, shapes) from a byte range and reports malformed input with the offset where the bad
 * item begins. readHeader checks the front of the input, SectionTable::read then splits the rest
 * into one sub-reader per section, and StringSectionReader loads the strings that other data names
 * by index. Sub-readers are views into the parent's bytes, so the buffer must outlive them. A read
 * of several steps that fails can leave the position and its outputs partly updated, so callers
 * stop at the first failure.
 */
#include "zuvo/Bytecode/EncodingReader.h"

#include <algorithm>
#include <cassert>
#include <limits>

using namespace zuvo;
using namespace zuvo::bytecode;
using wrax::failure;
using wrax::LogicalResult;
using wrax::success;

/// What a reader limited to a section's payload calls itself in messages.
static wrax::StringRef getSectionReaderName(Section id) {
  switch (id) {
  case Section::String: return "string section";
  case Section::Dialect: return "dialect section";
  case Section::AttrType: return "attribute and type section";
  case Section::Properties: return "properties section";
  case Section::IR: return "IR section";
  }
  return "section";
}

LogicalResult EncodingReader::emitTruncated(size_t itemOffset, size_t needed) const {
  return emitErrorAt(itemOffset, "unexpected end of ", name, " at offset ", itemOffset, " (",
                     needed, " bytes needed, ", size(), " left)");
}

// Each byte carries seven bits, lowest group first, and its high bit says that another byte
// follows. The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 44 + 256 = 300. On failure neither pos nor
// value has changed.
LogicalResult EncodingReader::readMultiByteVarInt(uint64_t &value) {
  // With room for the longest varint ahead, a well-formed one of up to nine bytes is read
  // without bounds checks; a ten-byte one and every malformed one take the checked loop below,
  // which reports them.
  if (static_cast<size_t>(end - pos) >= kMaxVarIntSize) {
    uint64_t result = 0;
    for (size_t i = 0; i + 1 < kMaxVarIntSize; ++i) {
      uint8_t byte = pos[i];
      result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
      if ((byte & 0x80) == 0) {
        // A final zero byte is either the value 0 itself or a needlessly long encoding; the
        // checked loop tells the two apart.
        if (byte == 0) break;
        pos += i + 1;
        value = result;
        return success();
      }
    }
  }
  size_t itemOffset = getOffset();
  // Works on a copy of pos, so that a rejected varint leaves the reader where it was.
  const uint8_t *next = pos;
  uint64_t result = 0;
  for (size_t i = 0; i < kMaxVarIntSize; ++i) {
    if (next == end)
      return emitErrorAt(itemOffset, "unexpected end of ", name, " at offset ", itemOffset,
                         " (truncated varint)");
    uint8_t byte = *next++;
    // The tenth byte holds bit 63 only; anything more, continuation included, overflows.
    if (i == kMaxVarIntSize - 1 && byte > 1)
      return emitErrorAt(itemOffset, "varint at offset ", itemOffset, " does not fit in 64 bits");
    result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      // 0x80 0x00 would be a second spelling of 0. Refusing it leaves each value a single
      // encoding.
      if (byte == 0 && i > 0)
        return emitErrorAt(itemOffset, "varint at offset ", itemOffset,
                           " is not in its shortest form");
      pos = next;
      value = result;
      return success();
    }
  }
  // Not reached: the tenth byte either ends the varint or is rejected above.
  return emitErrorAt(itemOffset, "varint at offset ", itemOffset, " does not fit in 64 bits");
}

// Zigzag maps 0, 1, 2, 3 to 0, -1, 1, -2, so values near zero stay short whatever their sign.
LogicalResult EncodingReader::readSignedVarInt(int64_t &value) {
  uint64_t encoded;
  if (failed(readVarInt(encoded))) return failure();
  value = zigzagDecode(encoded);
  return success();
}

LogicalResult EncodingReader::readString(wrax::StringRef &value) {
  uint64_t length;
  wrax::ArrayRef<uint8_t> bytes;
  if (failed(readVarInt(length)) || failed(readBytes(length, bytes))) return failure();
  value = wrax::StringRef(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  return success();
}

// Checks the alignment before skipPadding divides by it; `what` only names the item in the
// message.
LogicalResult EncodingReader::readAlignment(uint64_t &alignment, wrax::StringRef what) {
  size_t itemOffset = getOffset();
  if (failed(readVarInt(alignment))) return failure();
  if (!isValidAlignment(alignment))
    return emitErrorAt(itemOffset, "invalid ", what, " alignment ", alignment, " at offset ",
                       itemOffset, " (a power of two up to ", kMaxAlignment, " is expected)");
  return success();
}

// Alignment counts from the start of this reader, not from getOffset(). At 13 bytes in with
// alignment 8 the misalignment is 5, so 3 padding bytes follow. The alignment must not be zero.
LogicalResult EncodingReader::skipPadding(uint64_t alignment) {
  size_t misalignment = static_cast<size_t>(pos - start) % alignment;
  size_t padding = misalignment == 0 ? 0 : static_cast<size_t>(alignment) - misalignment;
  size_t paddingOffset = getOffset();
  wrax::ArrayRef<uint8_t> bytes;
  if (failed(readBytes(padding, bytes))) return failure();
  // Padding has one permitted value, so stray data cannot hide between items.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != kPaddingByte)
      return emitErrorAt(paddingOffset + i, "invalid padding byte ", unsigned(bytes[i]),
                         " at offset ", paddingOffset + i);
  return success();
}

// The order is alignment, size, padding, data, as writeOwnedBlob lays it out. The padding depends
// on where the size field ends, so it can only be skipped after both numbers are read.
LogicalResult EncodingReader::readBlob(wrax::ArrayRef<uint8_t> &data) {
  uint64_t alignment, blobSize;
  if (failed(readAlignment(alignment, "blob")) || failed(readVarInt(blobSize)) ||
      failed(skipPadding(alignment)))
    return failure();
  return readBytes(blobSize, data);
}

// Reads one section header, hands its bytes out as a sub-reader and moves past them without
// looking inside. The id is already set when a later step fails, but the payload is assigned only
// once its length has been checked.
LogicalResult EncodingReader::readSection(Section &id, EncodingReader &payload) {
  size_t headerOffset = getOffset();
  uint8_t idByte = 0;
  if (failed(readByte(idByte))) return failure();
  // One bit of the id byte tells whether an alignment field follows the length; the remaining bits
  // are the id and are range-checked before the cast to Section.
  unsigned rawId = idByte & ~kSectionAlignedFlag;
  if (rawId >= kNumSections)
    return emitErrorAt(headerOffset, "invalid section id ", rawId, " at offset ", headerOffset);
  id = static_cast<Section>(rawId);

  uint64_t length;
  if (failed(readVarInt(length))) return failure();
  if (idByte & kSectionAlignedFlag) {
    uint64_t alignment;
    if (failed(readAlignment(alignment, "section")) || failed(skipPadding(alignment)))
      return failure();
  }
  // Tested after the padding is skipped, since the length counts payload bytes only. It also keeps
  // the cast below from losing bits and pos from passing end.
  if (length > size())
    return emitErrorAt(headerOffset, toString(id), " section at offset ", headerOffset,
                       " has length ", length, " but only ", size(), " bytes remain");
  payload = getSubReader(wrax::ArrayRef<uint8_t>(pos, static_cast<size_t>(length)),
                         getSectionReaderName(id));
  pos += length;
  return success();
}

// Refuses counts that the remaining bytes cannot hold, so callers can check before they allocate
// or loop. With 10 bytes left and entries of at least 4 bytes, 2 is the highest count accepted.
// Dividing avoids the overflow that count * minEntrySize could hit; a minimum of 0 turns the check
// off.
LogicalResult EncodingReader::checkCount(uint64_t count, size_t minEntrySize, wrax::StringRef what,
                                         size_t countOffset) const {
  if (minEntrySize != 0 && count > size() / minEntrySize)
    return emitErrorAt(countOffset, what, " count ", count, " at offset ", countOffset,
                       " exceeds what the remaining ", size(), " bytes can hold");
  return success();
}

LogicalResult EncodingReader::checkIndex(uint64_t index, uint64_t numEntries, wrax::StringRef what,
                                         size_t indexOffset) const {
  if (index >= numEntries)
    return emitErrorAt(indexOffset, what, " index ", index, " at offset ", indexOffset,
                       " is out of range (", numEntries, " entries)");
  return success();
}

// The low bit of the header selects the sparse form and the other bits hold the count: 7 means 3
// sparse entries, 6 means 3 dense ones. Dense values fill the array from the front, while sparse
// ones come as index and value pairs.
LogicalResult EncodingReader::readSparseArray(wrax::MutableArrayRef<int32_t> values) {
  size_t headerOffset = getOffset();
  uint64_t header;
  if (failed(readVarInt(header))) return failure();
  uint64_t count = header >> 1;
  bool sparse = header & 1;
  // Neither form stores every zero, so entries that the input does not mention must already be
  // zero.
  std::fill(values.begin(), values.end(), 0);
  if (count > values.size())
    return emitErrorAt(headerOffset, sparse ? "sparse" : "dense", " array of ", count,
                       " entries at offset ", headerOffset, " does not fit its destination of ",
                       values.size(), " entries");
  // A sparse entry takes at least one byte for its index and one for its value, a dense one a
  // single byte.
  if (failed(checkCount(count, sparse ? 2 : 1, "array entry", headerOffset))) return failure();

  auto readValue = [&](int32_t &value) -> LogicalResult {
    size_t valueOffset = getOffset();
    int64_t wide;
    if (failed(readSignedVarInt(wide))) return failure();
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
      return emitErrorAt(valueOffset, "array value ", wide, " at offset ", valueOffset,
                         " does not fit in 32 bits");
    value = static_cast<int32_t>(wide);
    return success();
  };

  if (!sparse) {
    for (uint64_t i = 0; i < count; ++i)
      if (failed(readValue(values[i]))) return failure();
    return success();
  }
  uint64_t previous = 0;
  for (uint64_t i = 0; i < count; ++i) {
    size_t indexOffset = getOffset();
    uint64_t index;
    if (failed(readIndex(values.size(), index, "sparse array"))) return failure();
    // Indices must strictly rise, which rules out setting one entry twice. The test on i lets the
    // first index be 0.
    if (i > 0 && index <= previous)
      return emitErrorAt(indexOffset, "sparse array index ", index, " at offset ", indexOffset,
                         " does not follow the previous index ", previous);
    previous = index;
    if (failed(readValue(values[index]))) return failure();
  }
  return success();
}

// Widths up to 64 are one signed varint, wider ones a word count followed by fixed 64-bit words.
// The result holds the plain bits of the width: for 8 bits, a stored -1 becomes 255.
LogicalResult EncodingReader::readIntegerBits(unsigned bitWidth,
                                              wrax::SmallVectorImpl<uint64_t> &words) {
  size_t valueOffset = getOffset();
  words.clear();
  if (bitWidth <= 64) {
    int64_t value;
    if (failed(readSignedVarInt(value))) return failure();
    // The value was sign-extended from the width: it must lie in the width's signed range.
    if (bitWidth < 64) {
      // For 8 bits max is 127 and the accepted range is -128 to 127; for width 0 only the value 0
      // passes.
      int64_t max = bitWidth == 0 ? 0 : (int64_t(1) << (bitWidth - 1)) - 1;
      if (value < -max - (bitWidth == 0 ? 0 : 1) || value > max)
        return emitErrorAt(valueOffset, "integer value ", value, " at offset ", valueOffset,
                           " does not fit in ", bitWidth, " bits");
    }
    uint64_t bits = static_cast<uint64_t>(value);
    // Width 64 is left out because shifting a 64-bit value by 64 is undefined.
    if (bitWidth < 64) bits &= (uint64_t(1) << bitWidth) - 1;
    words.push_back(bits);
    return success();
  }
  uint64_t numWords, expectedWords = (uint64_t(bitWidth) + 63) / 64;
  if (failed(readVarInt(numWords))) return failure();
  if (numWords != expectedWords)
    return emitErrorAt(valueOffset, "integer of ", bitWidth, " bits at offset ", valueOffset,
                       " has ", numWords, " words instead of ", expectedWords);
  // Comes before the resize, so a huge width cannot cause an allocation that the input does not
  // back with bytes.
  if (failed(checkCount(numWords, 8, "integer word", valueOffset))) return failure();
  words.resize(static_cast<size_t>(numWords));
  for (uint64_t &word : words)
    if (failed(readFixed(word))) return failure();
  // At 100 bits the last word uses 36 bits, so whatever remains after shifting right by 36 must be
  // zero.
  unsigned topBits = bitWidth % 64;
  if (topBits != 0 && (words.back() >> topBits) != 0)
    return emitErrorAt(valueOffset, "integer of ", bitWidth, " bits at offset ", valueOffset,
                       " has bits set above its width");
  return success();
}

// Stores the rank, then one varint per dimension: 0 stands for a dynamic size and n for the static
// size n - 1, so 5 reads as 4. The caller chooses the value that marks a dynamic size in the
// result.
LogicalResult EncodingReader::readShape(wrax::SmallVectorImpl<int64_t> &shape,
                                        int64_t dynamicSize) {
  shape.clear();
  uint64_t rank;
  if (failed(readCount(rank, 1, "shape dimension"))) return failure();
  shape.reserve(static_cast<size_t>(rank));
  for (uint64_t i = 0; i < rank; ++i) {
    size_t sizeOffset = getOffset();
    uint64_t encoded;
    if (failed(readVarInt(encoded))) return failure();
    if (encoded == 0) {
      shape.push_back(dynamicSize);
      continue;
    }
    if (encoded - 1 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return emitErrorAt(sizeOffset, "dimension size ", encoded - 1, " at offset ", sizeOffset,
                         " is too large");
    shape.push_back(static_cast<int64_t>(encoded - 1));
  }
  return success();
}

// Shifts indices by one to make room for "none": 0 gives nullopt, and 1 gives index 0. The range
// check applies to the index after the shift is undone.
LogicalResult EncodingReader::readOptionalIndex(uint64_t numEntries,
                                                std::optional<uint64_t> &index,
                                                wrax::StringRef what) {
  size_t indexOffset = getOffset();
  uint64_t encoded;
  if (failed(readVarInt(encoded))) return failure();
  if (encoded == 0) {
    index = std::nullopt;
    return success();
  }
  if (failed(checkIndex(encoded - 1, numEntries, what, indexOffset))) return failure();
  index = encoded - 1;
  return success();
}

// Called once a payload is decoded, to turn leftover bytes into an error instead of ignoring them.
LogicalResult EncodingReader::expectEnd() {
  if (empty()) return success();
  return emitError(name, " has ", size(), " unread bytes at offset ", getOffset());
}

EncodingReader EncodingReader::getSubReader(wrax::ArrayRef<uint8_t> bytes,
                                            wrax::StringRef subName) const {
  assert((bytes.empty() || (bytes.data() >= start && bytes.data() + bytes.size() <= end)) &&
         "a sub-reader must lie within its parent's buffer");
  // Copying the parent carries over the rest of its state; only the range, position and name are
  // replaced. The name is a StringRef, so its characters must outlive the sub-reader.
  EncodingReader sub = *this;
  if (bytes.empty()) {
    // An empty view may carry any pointer; keep the position so offsets stay meaningful.
    sub.start = sub.end = pos;
  } else {
    sub.start = sub.pos = bytes.data();
    sub.end = bytes.data() + bytes.size();
  }
  sub.pos = sub.start;
  sub.name = subName;
  return sub;
}

LogicalResult zuvo::readHeader(EncodingReader &reader, BytecodeHeader &header) {
  wrax::ArrayRef<uint8_t> rest = reader.getRemaining();
  if (!isBytecode(wrax::StringRef(reinterpret_cast<const char *>(rest.data()), rest.size())))
    return reader.emitError("input is not bytecode: it does not start with the magic number");
  if (failed(reader.skipBytes(kMagic.size()))) return failure();

  // The version is judged before the producer is read, so nothing after it is interpreted under an
  // unsupported version.
  size_t versionOffset = reader.getOffset();
  if (failed(reader.readVarInt(header.version))) return failure();
  if (std::optional<std::string> message = getUnsupportedVersionMessage(header.version))
    return reader.emitErrorAt(versionOffset, *message);
  return reader.readString(header.producer);
}

// Consumes the reader to its end. Sections may come in any order, but each id at most once.
LogicalResult SectionTable::read(EncodingReader &reader) {
  while (!reader.empty()) {
    size_t headerOffset = reader.getOffset();
    Section id;
    EncodingReader payload;
    if (failed(reader.readSection(id, payload))) return failure();
    if (contains(id))
      return reader.emitErrorAt(headerOffset, "duplicate ", toString(id), " section at offset ",
                                headerOffset);
    sections[index(id)] = payload;
  }
  // Kept so that get and getRequired have a reader, and a position, to use for a section that is
  // absent.
  atEnd = reader;
  return success();
}

// An absent section reads as an empty one, so callers that treat it as optional need no separate
// case.
EncodingReader SectionTable::get(Section id) const {
  if (contains(id)) return *sections[index(id)];
  return atEnd.getSubReader({}, getSectionReaderName(id));
}

LogicalResult SectionTable::getRequired(Section id, EncodingReader &payload) const {
  if (!contains(id)) return atEnd.emitError("missing ", toString(id), " section");
  payload = *sections[index(id)];
  return success();
}

// A string's position in the section is the index by which readString finds it, so the order must
// be kept. Even an empty string takes a length byte, hence the minimum entry size of 1.
LogicalResult StringSectionReader::initialize(EncodingReader &payload) {
  strings.clear();
  uint64_t count;
  if (failed(payload.readCount(count, 1, "string"))) return failure();
  strings.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    wrax::StringRef value;
    if (failed(payload.readString(value))) return failure();
    strings.push_back(value);
  }
  return payload.expectEnd();
}

LogicalResult StringSectionReader::readString(EncodingReader &reader,
                                              wrax::StringRef &value) const {
  uint64_t index;
  if (failed(reader.readIndex(strings.size(), index, "string"))) return failure();
  value = strings[index];
  return success();
}
