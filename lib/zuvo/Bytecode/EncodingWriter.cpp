/*
 * Builds bytecode in a growing byte buffer, in the layouts that EncodingReader decodes; the two
 * must change together. Payloads are written to writers of their own and then copied behind a
 * section header. Alignment is padded relative to a writer's start, and requiredAlignment
 * remembers the largest one requested. StringSectionWriter hands out indices while other data is
 * encoded and emits its strings at the end.
 */
#include "zuvo/Bytecode/EncodingWriter.h"

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace zuvo;
using namespace zuvo::bytecode;

// Makes room for at least `extra` more bytes. With length 60, capacity 64 and extra 10 the new
// capacity is max(70, 128, 64) = 128.
void EncodingWriter::grow(size_t extra) {
  // Doubling: each byte is moved a bounded number of times however the writer is used.
  size_t size = std::max({length + extra, capacity * 2, size_t(64)});
  // Default-initialized: the new room is not zeroed.
  std::unique_ptr<uint8_t[]> grown(new uint8_t[size]);
  // Before the first growth there is no old storage, and memcpy must not be given a null pointer.
  if (length) std::memcpy(grown.get(), storage.get(), length);
  // Frees the old buffer, so pointers into it taken earlier are no longer valid.
  storage = std::move(grown);
  capacity = size;
}

void EncodingWriter::writeLongBytes(wrax::ArrayRef<uint8_t> bytes) {
  std::memcpy(reserveBytes(bytes.size()), bytes.data(), bytes.size());
  length += bytes.size();
}

// Reserves space for the longest varint but advances length only by the bytes stored.
void EncodingWriter::writeMultiByteVarInt(uint64_t value) {
  // Room once, then store the bytes.
  uint8_t *begin = reserveBytes(kMaxVarIntSize);
  length += size_t(storeVarInt(begin, value) - begin);
}

void EncodingWriter::writeString(wrax::StringRef value) {
  writeVarInt(value.size());
  writeBytes(value);
}

// The alignment and size go before the padding because the amount of padding depends on where they
// end; readBlob relies on this order.
void EncodingWriter::writeOwnedBlob(wrax::ArrayRef<uint8_t> blob, uint64_t alignment) {
  writeVarInt(alignment);
  writeVarInt(blob.size());
  alignTo(alignment);
  writeBytes(blob);
}

void EncodingWriter::alignTo(uint64_t alignment) {
  assert(isValidAlignment(alignment) && "alignment must be a power of two up to kMaxAlignment");
  // For powers of two, a start that suits the largest alignment suits the smaller ones too, so the
  // maximum is enough.
  requiredAlignment = std::max(requiredAlignment, alignment);
  // From length 13 with alignment 8, three bytes are added to reach 16.
  while (length % alignment != 0)
    writeByte(kPaddingByte);
}

void EncodingWriter::writeSection(Section id, const EncodingWriter &payload) {
  writeSectionHeader(id, payload, 0);
  writeBytes(payload.getBytes());
}

// The size excludes the padding, and an alignment of 0 or 1 writes neither flag nor alignment
// field. `base` is added to this writer's length when padding: with base 100, length 20 and
// alignment 16, position 120 needs 8 bytes to reach 128.
void EncodingWriter::writeSectionHeader(Section id, uint64_t size, uint64_t alignment, uint64_t base) {
  bool aligned = alignment > 1;
  writeByte(static_cast<uint8_t>(id) | (aligned ? kSectionAlignedFlag : 0));
  writeVarInt(size);
  if (aligned) {
    writeVarInt(alignment);
    requiredAlignment = std::max(requiredAlignment, alignment);
    while ((base + length) % alignment != 0)
      writeByte(kPaddingByte);
  }
}

// Computes the encoded size of both forms and writes the smaller. For {0, 0, 5} dense takes 4
// bytes (count and three values) and sparse 3 (count, index, value), so sparse is chosen.
void EncodingWriter::writeSparseArray(wrax::ArrayRef<int32_t> values) {
  // The dense form stops after the last non-zero entry; the sparse form lists the non-zero
  // entries with their indices.
  size_t denseCount = 0, denseSize = 0, sparseCount = 0, sparseSize = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == 0) continue;
    denseCount = i + 1;
    ++sparseCount;
    sparseSize += getVarIntSize(i) + getVarIntSize(zigzagEncode(values[i]));
  }
  for (size_t i = 0; i < denseCount; ++i)
    denseSize += getVarIntSize(zigzagEncode(values[i]));
  denseSize += getVarIntSize(uint64_t(denseCount) << 1);
  sparseSize += getVarIntSize((uint64_t(sparseCount) << 1) | 1);

  // A tie goes to the dense form; an array of zeros thus becomes the single header byte 0.
  if (sparseSize < denseSize) {
    writeVarInt((uint64_t(sparseCount) << 1) | 1);
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] == 0) continue;
      writeVarInt(i);
      writeSignedVarInt(values[i]);
    }
    return;
  }
  writeVarInt(uint64_t(denseCount) << 1);
  for (size_t i = 0; i < denseCount; ++i)
    writeSignedVarInt(values[i]);
}

void EncodingWriter::writeIntegerBits(unsigned bitWidth, wrax::ArrayRef<uint64_t> words) {
  assert(!words.empty() && words.size() >= (bitWidth + 63) / 64 && "too few words for the width");
  if (bitWidth <= 64) {
    // Sign-extend from the width so that small negative values stay short.
    uint64_t value = words[0];
    if (bitWidth == 0) value = 0;
    else if (bitWidth < 64) {
      // Flipping the sign bit and subtracting it extends the sign. For 8 bits, 255 ^ 128 = 127 and
      // 127 - 128 wraps to -1, while 100 comes back as 100.
      uint64_t signBit = uint64_t(1) << (bitWidth - 1);
      value &= (signBit << 1) - 1;
      value = (value ^ signBit) - signBit;
    }
    writeSignedVarInt(static_cast<int64_t>(value));
    return;
  }
  size_t numWords = (bitWidth + 63) / 64;
  writeVarInt(numWords);
  for (size_t i = 0; i + 1 < numWords; ++i)
    writeFixed<uint64_t>(words[i]);
  unsigned topBits = bitWidth % 64;
  // Bits above the width are cleared because readIntegerBits rejects them. With topBits 0 the mask
  // would be 0 and erase the whole word, so that case writes the word as it is.
  writeFixed<uint64_t>(topBits == 0 ? words[numWords - 1]
                                    : words[numWords - 1] & ((uint64_t(1) << topBits) - 1));
}

void EncodingWriter::writeShape(wrax::ArrayRef<int64_t> shape, int64_t dynamicSize) {
  writeVarInt(shape.size());
  for (int64_t size : shape) {
    assert((size == dynamicSize || size >= 0) && "negative static size");
    // Converted to unsigned before adding 1, so the largest int64_t does not overflow. A dynamic
    // dimension followed by 4 is written as 0, 5.
    writeVarInt(size == dynamicSize ? 0 : static_cast<uint64_t>(size) + 1);
  }
}

wrax::LogicalResult zuvo::writeHeader(EncodingWriter &writer, uint64_t version,
                                      wrax::StringRef producer,
                                      wrax::function_ref<void(wrax::StringRef)> emitError) {
  // Checked before the first write, so a refused version leaves the writer untouched.
  if (std::optional<std::string> message = getUnsupportedVersionMessage(version)) {
    emitError(*message);
    return wrax::failure();
  }
  writer.writeBytes(wrax::ArrayRef<uint8_t>(kMagic));
  writer.writeVarInt(version);
  writer.writeString(producer);
  return wrax::success();
}

uint64_t StringSectionWriter::insert(wrax::StringRef value) {
  // (Strings met many times in a row, the file names of locations and the names of
  // dictionaries, are found by their owner; most strings that come here are new.)
  return strings.insert(value.view()).first;
}

// Remembers the index by owner address, which saves looking the string up again. For a known owner
// the value is ignored, so an owner must keep the same string, and its address must not be reused
// for another, while this writer is in use.
uint64_t StringSectionWriter::insertUniqued(const void *owner, wrax::StringRef value) {
  if (const uint64_t *index = ownerIndices.find(owner)) return *index;
  uint64_t index = insert(value);
  ownerIndices.insert(owner, index);
  return index;
}

// Writes the strings in index order, as StringSectionReader::initialize expects. It must follow
// the last insert: an index handed out later has no entry in this payload.
void StringSectionWriter::write(EncodingWriter &payload) const {
  // Sized first: the payload is a copy of every string.
  size_t size = getVarIntSize(strings.size()) + strings.numBytes();
  for (uint64_t i = 0; i < strings.size(); ++i) size += getVarIntSize(strings[i].size());
  payload.reserve(size);
  payload.writeVarInt(strings.size());
  for (uint64_t i = 0; i < strings.size(); ++i) payload.writeString(wrax::StringRef(strings[i]));
}
