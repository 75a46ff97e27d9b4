#ifndef ZUVO_BYTECODE_ENCODINGREADER_H
#define ZUVO_BYTECODE_ENCODINGREADER_H

#include "zuvo/Bytecode/Encoding.h"

#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/SmallVector.h"
#include "wrax/ADT/StringRef.h"
#include "wrax/ADT/function_ref.h"
#include "wrax/Support/LogicalResult.h"
#include "wrax/Support/raw_ostream.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zuvo {

/// Reads the primitives of the bytecode format (see Encoding.h) from a byte range it does not
/// own. Every read first checks what remains, and on bad input reports one diagnostic through
/// the error callback and returns failure; nothing is ever read outside the range.
///
/// Readers of nested payloads (`readSection`, `getSubReader`) share the callback and report
/// offsets counted from the start of the outermost buffer, so every message points into the
/// file. The callback is held by reference: it must outlive every reader made from it (name the
/// callable; do not pass a temporary lambda).
class EncodingReader {
public:
  /// Receives a complete message (offset included where it helps) and the offset of the bad
  /// bytes from the start of the outermost buffer.
  using ErrorCallback = wrax::function_ref<void(wrax::StringRef message, size_t offset)>;

  /// An empty reader that reports nothing.
  EncodingReader() = default;
  /// A reader of `buffer`; `name` says what it holds in messages about running out of bytes.
  EncodingReader(wrax::ArrayRef<uint8_t> buffer, ErrorCallback onError,
                 wrax::StringRef name = "bytecode")
      : fileStart(buffer.data()), start(buffer.data()), pos(buffer.data()),
        end(buffer.data() + buffer.size()), onError(onError), name(name) {}
  EncodingReader(wrax::StringRef buffer, ErrorCallback onError, wrax::StringRef name = "bytecode")
      : EncodingReader(wrax::ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(buffer.data()),
                                               buffer.size()),
                       onError, name) {}

  bool empty() const { return pos == end; }
  /// The number of bytes left.
  size_t size() const { return static_cast<size_t>(end - pos); }
  /// The position of the next byte, from the start of the outermost buffer.
  size_t getOffset() const { return static_cast<size_t>(pos - fileStart); }
  /// The bytes left, without consuming them.
  wrax::ArrayRef<uint8_t> getRemaining() const { return wrax::ArrayRef<uint8_t>(pos, end); }

  // The reads below that the walks over the IR make for every operation keep their common case
  // here, without a call; what is left out of line is the error and the long forms.
  wrax::LogicalResult readByte(uint8_t &value) {
    if (empty()) [[unlikely]] {
      (void)emitTruncated(getOffset(), 1);
      return wrax::failure();
    }
    value = *pos++;
    return wrax::success();
  }
  /// A view of the next `count` bytes.
  wrax::LogicalResult readBytes(size_t count, wrax::ArrayRef<uint8_t> &bytes) {
    // Compare against what remains rather than computing pos + count, which could wrap.
    if (count > size()) [[unlikely]] {
      (void)emitTruncated(getOffset(), count);
      return wrax::failure();
    }
    bytes = wrax::ArrayRef<uint8_t>(pos, count);
    pos += count;
    return wrax::success();
  }
  wrax::LogicalResult skipBytes(size_t count) {
    wrax::ArrayRef<uint8_t> skipped;
    return readBytes(count, skipped);
  }

  /// A canonical LEB128 varint of at most 64 bits. Most varints (indices, counts, small
  /// sizes) are one byte, read here without a call.
  [[gnu::always_inline]] wrax::LogicalResult readVarInt(uint64_t &value) {
    if (pos != end && *pos < 0x80) [[likely]] {
      value = *pos++;
      return wrax::success();
    }
    return readMultiByteVarInt(value);
  }
  /// A zigzag-encoded varint.
  wrax::LogicalResult readSignedVarInt(int64_t &value);

  /// An integer, or the bit pattern of a float or double, little-endian in sizeof(T) bytes.
  template <typename T> wrax::LogicalResult readFixed(T &value) {
    static_assert(std::is_integral_v<T> || std::is_floating_point_v<T>, "integers and floats only");
    using Bits = std::make_unsigned_t<
        std::conditional_t<std::is_integral_v<T>, T,
                           std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(Bits) == sizeof(T), "no fixed form for this floating-point type");
    wrax::ArrayRef<uint8_t> bytes;
    if (failed(readBytes(sizeof(T), bytes))) return wrax::failure();
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    value = std::bit_cast<T>(static_cast<Bits>(bits));
    return wrax::success();
  }

  /// A length-prefixed string, as a view into the buffer.
  wrax::LogicalResult readString(wrax::StringRef &value);
  /// A blob written by `EncodingWriter::writeOwnedBlob`, as a view into the buffer. Its data is
  /// aligned in memory when the buffer and every enclosing payload are.
  wrax::LogicalResult readBlob(wrax::ArrayRef<uint8_t> &data);

  /// A section header and its payload: `id` receives the section id, `payload` a reader limited
  /// to the payload. Rejects ids that name no section and lengths beyond the remaining bytes.
  wrax::LogicalResult readSection(bytecode::Section &id, EncodingReader &payload);

  /// A varint count of entries that each take at least `minEntrySize` bytes; rejects counts that
  /// the remaining bytes cannot hold, before anything is allocated for them. `what` names the
  /// entries in the message.
  wrax::LogicalResult readCount(uint64_t &count, size_t minEntrySize, wrax::StringRef what) {
    size_t countOffset = getOffset();
    if (failed(readVarInt(count))) return wrax::failure();
    if (minEntrySize == 0 || count <= size() / minEntrySize) [[likely]]
      return wrax::success();
    return checkCount(count, minEntrySize, what, countOffset);
  }
  /// A varint index into a table of `numEntries` entries; rejects indices outside it. `what`
  /// names the table's entries in the message ("string", "attribute", ...).
  wrax::LogicalResult readIndex(uint64_t numEntries, uint64_t &index, wrax::StringRef what) {
    size_t indexOffset = getOffset();
    if (failed(readVarInt(index))) return wrax::failure();
    if (index < numEntries) return wrax::success();
    return checkIndex(index, numEntries, what, indexOffset);
  }

  /// A fixed-size int32 array written by `EncodingWriter::writeSparseArray`. Entries the
  /// encoding does not give are set to zero. On failure the array is partly filled.
  wrax::LogicalResult readSparseArray(wrax::MutableArrayRef<int32_t> values);

  /// An integer of `bitWidth` bits written by `EncodingWriter::writeIntegerBits`, as
  /// ceil(bitWidth / 64) words (one when bitWidth is 0), least significant first, the bits above
  /// the width zero. Rejects values that do not fit the width.
  wrax::LogicalResult readIntegerBits(unsigned bitWidth, wrax::SmallVectorImpl<uint64_t> &words);

  /// A shape written by `EncodingWriter::writeShape`; dynamic sizes read as `dynamicSize`.
  wrax::LogicalResult readShape(wrax::SmallVectorImpl<int64_t> &shape, int64_t dynamicSize);

  /// An index written by `EncodingWriter::writeOptionalIndex` into a table of `numEntries`
  /// entries: nothing when absent, otherwise checked like `readIndex`.
  wrax::LogicalResult readOptionalIndex(uint64_t numEntries, std::optional<uint64_t> &index,
                                        wrax::StringRef what);

  /// Fails unless every byte has been read: payloads must be consumed whole.
  wrax::LogicalResult expectEnd();

  /// A reader of `bytes`, which must lie within this reader's buffer (such as a view that
  /// `readBytes` returned); it shares this reader's callback and offsets.
  EncodingReader getSubReader(wrax::ArrayRef<uint8_t> bytes, wrax::StringRef subName) const;

  /// Reports the concatenation of `parts` as an error at the current offset; returns failure.
  template <typename... Parts> wrax::LogicalResult emitError(const Parts &...parts) const {
    return emitErrorAt(getOffset(), parts...);
  }
  /// Reports the concatenation of `parts` as an error at `offset`; returns failure.
  template <typename... Parts>
  wrax::LogicalResult emitErrorAt(size_t offset, const Parts &...parts) const {
    std::string message;
    wrax::raw_string_ostream os(message);
    (os << ... << parts);
    report(message, offset);
    return wrax::failure();
  }

private:
  wrax::LogicalResult readMultiByteVarInt(uint64_t &value);
  void report(wrax::StringRef message, size_t offset) const {
    if (onError) onError(message, offset);
  }
  wrax::LogicalResult emitTruncated(size_t itemOffset, size_t needed) const;
  wrax::LogicalResult checkIndex(uint64_t index, uint64_t numEntries, wrax::StringRef what,
                                 size_t indexOffset) const;
  wrax::LogicalResult checkCount(uint64_t count, size_t minEntrySize, wrax::StringRef what,
                                 size_t countOffset) const;
  /// Skips the padding that brings the position to a multiple of `alignment` from this
  /// reader's start, checking its bytes.
  wrax::LogicalResult skipPadding(uint64_t alignment);
  wrax::LogicalResult readAlignment(uint64_t &alignment, wrax::StringRef what);

  const uint8_t *fileStart = nullptr;
  const uint8_t *start = nullptr;
  const uint8_t *pos = nullptr;
  const uint8_t *end = nullptr;
  ErrorCallback onError;
  wrax::StringRef name = "bytecode";
};

/// What the file header holds.
struct BytecodeHeader {
  uint64_t version = 0;
  wrax::StringRef producer;
};

/// Reads the file header: the magic number, the version (rejecting versions this format cannot
/// read) and the producer.
wrax::LogicalResult readHeader(EncodingReader &reader, BytecodeHeader &header);

/// The top-level sections of a file, by id, read after the header.
class SectionTable {
public:
  /// Reads sections until `reader` is empty; rejects invalid ids and sections given twice.
  wrax::LogicalResult read(EncodingReader &reader);

  bool contains(bytecode::Section id) const { return sections[index(id)].has_value(); }
  /// The payload of section `id`; an empty reader when the file left the section out.
  EncodingReader get(bytecode::Section id) const;
  /// The payload of section `id`; fails with a diagnostic when the file left it out.
  wrax::LogicalResult getRequired(bytecode::Section id, EncodingReader &payload) const;

private:
  static size_t index(bytecode::Section id) { return static_cast<size_t>(id); }

  std::array<std::optional<EncodingReader>, bytecode::kNumSections> sections;
  // Positioned at the end of the file, for empty payloads and for diagnostics.
  EncodingReader atEnd;
};

/// The string table of a file: reads the string section once and answers string indices.
class StringSectionReader {
public:
  /// Reads the whole string-section payload.
  wrax::LogicalResult initialize(EncodingReader &payload);

  size_t size() const { return strings.size(); }
  /// The string at `index`, or nothing when the index is out of range.
  std::optional<wrax::StringRef> lookup(uint64_t index) const {
    if (index >= strings.size()) return std::nullopt;
    return strings[index];
  }
  /// Reads a string index from `reader` and resolves it, rejecting indices out of range.
  wrax::LogicalResult readString(EncodingReader &reader, wrax::StringRef &value) const;

private:
  std::vector<wrax::StringRef> strings;
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_ENCODINGREADER_H
