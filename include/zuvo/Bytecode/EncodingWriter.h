#ifndef ZUVO_BYTECODE_ENCODINGWRITER_H
#define ZUVO_BYTECODE_ENCODINGWRITER_H

#include "zuvo/Bytecode/Encoding.h"

#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/PointerMap.h"
#include "wrax/ADT/StringNumbering.h"
#include "wrax/ADT/StringRef.h"
#include "wrax/ADT/function_ref.h"
#include "wrax/Support/LogicalResult.h"
#include "wrax/Support/ShortCopy.h"
#include "wrax/Support/raw_ostream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zuvo {

/// Appends the primitives of the bytecode format (see Encoding.h) to a byte buffer it owns.
/// A nested payload is built in a writer of its own and then added with `writeSection`, which
/// knows its length by then.
class EncodingWriter {
public:
  EncodingWriter() = default;
  EncodingWriter(EncodingWriter &&other) noexcept
      : storage(std::move(other.storage)), capacity(std::exchange(other.capacity, 0)),
        length(std::exchange(other.length, 0)), requiredAlignment(std::exchange(other.requiredAlignment, 1)) {}
  EncodingWriter(const EncodingWriter &other) { *this = other; }
  EncodingWriter &operator=(const EncodingWriter &other) {
    if (this == &other) return *this;
    clear();
    writeBytes(other.getBytes());
    requiredAlignment = other.requiredAlignment;
    return *this;
  }
  EncodingWriter &operator=(EncodingWriter &&other) noexcept {
    storage = std::move(other.storage);
    capacity = std::exchange(other.capacity, 0);
    length = std::exchange(other.length, 0);
    requiredAlignment = std::exchange(other.requiredAlignment, 1);
    return *this;
  }

  void writeByte(uint8_t value) {
    if (length == capacity) grow(1);
    storage[length++] = value;
  }
  void writeBytes(wrax::ArrayRef<uint8_t> bytes) {
    // Most runs of bytes written are a few bytes long: copied without a call.
    size_t n = bytes.size();
    if (n > 16) return writeLongBytes(bytes);
    copyShort(reserveBytes(n), bytes.data(), n);
    length += n;
  }
  /// Copies `n` bytes, at most 16, from `in` to `out` without a call.
  static void copyShort(uint8_t *out, const uint8_t *in, size_t n) { wrax::copyShort(out, in, n); }

  /// Room for `n` more bytes, for a caller that stores many small pieces at once: it writes them
  /// through the pointer returned, then `commitAppend` with the end of what it stored. Nothing
  /// else may write to this writer in between.
  uint8_t *beginAppend(size_t n) { return reserveBytes(n); }
  void commitAppend(const uint8_t *end) { length = size_t(end - storage.get()); }
  void writeBytes(wrax::StringRef bytes) {
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    writeBytes(wrax::ArrayRef<uint8_t>(data, bytes.size()));
  }

  /// LEB128, one to ten bytes. Most varints (indices, counts) take one byte, written here
  /// without a call.
  void writeVarInt(uint64_t value) {
    if (value < 0x80) {
      writeByte(static_cast<uint8_t>(value));
      return;
    }
    // Most of the rest are indices into a table of fewer than 2^14 entries, and take two.
    if (value < 0x4000) {
      if (capacity - length < 2) grow(2);
      storage[length] = static_cast<uint8_t>(value | 0x80);
      storage[length + 1] = static_cast<uint8_t>(value >> 7);
      length += 2;
      return;
    }
    writeMultiByteVarInt(value);
  }
  /// The varint of the zigzag form.
  void writeSignedVarInt(int64_t value) { writeVarInt(bytecode::zigzagEncode(value)); }

  /// An integer, or the bit pattern of a float or double, little-endian in sizeof(T) bytes.
  template <typename T> void writeFixed(T value) {
    static_assert(std::is_integral_v<T> || std::is_floating_point_v<T>, "integers and floats only");
    using Bits = std::make_unsigned_t<
        std::conditional_t<std::is_integral_v<T>, T,
                           std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(Bits) == sizeof(T), "no fixed form for this floating-point type");
    auto bits = std::bit_cast<Bits>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
      writeByte(static_cast<uint8_t>(static_cast<uint64_t>(bits) >> (8 * i)));
  }

  /// A length-prefixed string; any bytes, NUL included.
  void writeString(wrax::StringRef value);

  /// A copy of `blob`, prefixed by its alignment and size, its data starting at a multiple of
  /// `alignment` (a power of two up to kMaxAlignment) from the start of this writer.
  void writeOwnedBlob(wrax::ArrayRef<uint8_t> blob, uint64_t alignment = 1);

  /// Pads with kPaddingByte up to a multiple of `alignment` from the start of this writer and
  /// records that this writer's bytes must be placed at such an alignment.
  void alignTo(uint64_t alignment);

  /// A section holding `payload`: the id, the length, and, when the payload asked for an
  /// alignment, the alignment and padding, then the payload's bytes.
  void writeSection(bytecode::Section id, const EncodingWriter &payload);
  /// The header alone of a section holding `payload` (its bytes follow elsewhere), where
  /// `base` bytes of the enclosing payload precede this writer's first byte: the padding
  /// aligns the payload counted from the start of the enclosing one.
  void writeSectionHeader(bytecode::Section id, const EncodingWriter &payload, uint64_t base) {
    writeSectionHeader(id, payload.size(), payload.getRequiredAlignment(), base);
  }
  /// The same for a payload of `size` bytes that asks for `alignment`.
  void writeSectionHeader(bytecode::Section id, uint64_t size, uint64_t alignment, uint64_t base);

  /// A fixed-size array of int32 in its dense or sparse form, whichever is smaller.
  void writeSparseArray(wrax::ArrayRef<int32_t> values);

  /// An integer of `bitWidth` bits given as 64-bit words, least significant first (at least
  /// ceil(bitWidth / 64) of them, one when bitWidth is 0): the apint<W> form of Encoding.h.
  /// Bits above the width are ignored.
  void writeIntegerBits(unsigned bitWidth, wrax::ArrayRef<uint64_t> words);

  /// A shape: the rank, then each size, where `dynamicSize` marks a dynamic one. Other sizes
  /// must not be negative.
  void writeShape(wrax::ArrayRef<int64_t> shape, int64_t dynamicSize);

  /// An index that may be absent (the opt-attr form): 0 when absent, otherwise index + 1.
  void writeOptionalIndex(std::optional<uint64_t> index) { writeVarInt(index ? *index + 1 : 0); }

  size_t size() const { return length; }
  /// How many more bytes fit without growing the storage.
  size_t room() const { return capacity - length; }
  /// Makes room for `extra` more bytes, so that writing them does not grow the buffer again.
  void reserve(size_t extra) {
    if (capacity - length < extra) grow(extra);
  }
  /// Forgets what was written, keeping the storage for the next use.
  void clear() {
    length = 0;
    requiredAlignment = 1;
  }
  wrax::ArrayRef<uint8_t> getBytes() const { return wrax::ArrayRef<uint8_t>(storage.get(), length); }
  /// The largest alignment something in this writer asked for (1 when nothing did).
  uint64_t getRequiredAlignment() const { return requiredAlignment; }

  void writeTo(wrax::raw_ostream &os) const {
    os.write(reinterpret_cast<const char *>(storage.get()), length);
  }

private:
  void writeMultiByteVarInt(uint64_t value);
  void writeLongBytes(wrax::ArrayRef<uint8_t> bytes);
  /// Room for `n` more bytes at the end: where they go (`length` is not moved).
  uint8_t *reserveBytes(size_t n) {
    reserve(n);
    return storage.get() + length;
  }
  /// Grows the storage to hold at least `extra` more bytes than are written.
  void grow(size_t extra);

  /// The bytes written are the first `length` of the `capacity` bytes of `storage`; the rest is
  /// room to write into without growing it byte by byte. The room is left uninitialized: the
  /// buffers of a large file's sections grow to megabytes, and filling them first with zeros
  /// that are overwritten at once would cost as much as copying them.
  std::unique_ptr<uint8_t[]> storage;
  size_t capacity = 0;
  size_t length = 0;
  uint64_t requiredAlignment = 1;
};

/// Writes the file header: magic number, `version` and `producer`. Fails, reporting through
/// `emitError`, when `version` is not one this format can write.
wrax::LogicalResult writeHeader(EncodingWriter &writer, uint64_t version, wrax::StringRef producer,
                                wrax::function_ref<void(wrax::StringRef)> emitError);

/// Collects the strings a file refers to, each once, and numbers them in insertion order.
class StringSectionWriter {
public:
  /// The index of `value`, adding it when it is new.
  uint64_t insert(wrax::StringRef value);
  /// The same for the string `value` of the uniqued object `owner` (which outlives the writer):
  /// found again by the object, without hashing the string.
  uint64_t insertUniqued(const void *owner, wrax::StringRef value);
  size_t size() const { return strings.size(); }
  /// The bytes of all the strings together.
  size_t numBytes() const { return strings.numBytes(); }
  /// Makes room for `numStrings` strings in all, and `numBytes` more bytes of them. Those found
  /// by their owner are few but found again and again (the names of every dictionary): a table
  /// of a few hundred slots keeps their probes short.
  void reserve(size_t numStrings, size_t numBytes = 0) {
    strings.reserve(numStrings, numBytes);
    ownerIndices.reserve(std::min<size_t>(numStrings, 256));
  }
  /// Writes the string-section payload: the count, then each string.
  void write(EncodingWriter &payload) const;

private:
  wrax::StringNumbering strings;
  wrax::PointerMap<uint64_t> ownerIndices;
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_ENCODINGWRITER_H
