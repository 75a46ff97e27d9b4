#ifndef ZUVO_BYTECODE_DIALECTBYTECODEWRITER_H
#define ZUVO_BYTECODE_DIALECTBYTECODEWRITER_H

#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <type_traits>

namespace zuvo {

/// What operation classes and dialects see of the bytecode writer when they write their own
/// data (operation properties, dialect attributes). The whole-IR writer implements the virtual
/// primitives; the helpers below are built on them, so every writer encodes them alike.
class DialectBytecodeWriter {
public:
  virtual ~DialectBytecodeWriter() = default;

  /// Writes a non-null attribute.
  virtual void writeAttribute(Attribute attr) = 0;
  /// Writes an attribute that may be null; the absence is recorded and read back as null.
  virtual void writeOptionalAttribute(Attribute attr) = 0;
  virtual void writeType(Type type) = 0;
  virtual void writeVarInt(uint64_t value) = 0;
  /// Writes a string that the reader returns by reference into the bytecode's storage.
  virtual void writeOwnedString(StringRef str) = 0;
  virtual void writeOwnedBlob(ArrayRef<char> blob) = 0;
  /// The version of the bytecode being written. Encodings of operation properties depend on it
  /// (segment sizes are written as sparse arrays from version 6 on).
  virtual int64_t getBytecodeVersion() const = 0;

  /// A signed integer, zig-zag encoded so that small magnitudes stay short.
  void writeSignedVarInt(int64_t value) {
    writeVarInt(bytecode::zigzagEncode(value));
  }

  /// An array of integers, most of which are often 0. The header is (count << 1) | sparse: a
  /// dense array writes `count` signed values; a sparse one writes `count` (index, value) pairs
  /// for its non-zero entries. The reader knows the array's length.
  template <typename T> void writeSparseArray(ArrayRef<T> array) {
    static_assert(std::is_integral_v<T>, "sparse arrays hold integers");
    if constexpr (std::is_same_v<T, int32_t>) writeSparseInt32Array(array);
    else encodeSparseArray(array, [this](uint64_t value) { writeVarInt(value); });
  }

protected:
  /// writeSparseArray of int32 values, the operand segment sizes that operations of several
  /// operand groups write: a writer that holds its buffer writes the varints into it directly
  /// rather than through a call each.
  virtual void writeSparseInt32Array(ArrayRef<int32_t> array) {
    encodeSparseArray(array, [this](uint64_t value) { writeVarInt(value); });
  }

  /// The varints of the sparse array `array`, in order, each given to `put`. Each form has a
  /// loop of its own, so that neither tests the form per value.
  template <typename T, typename Put> static void encodeSparseArray(ArrayRef<T> array, Put &&put) {
    size_t nonZero = 0;
    for (T value : array) nonZero += value != 0;
    if (2 * nonZero < array.size()) {
      put((uint64_t(nonZero) << 1) | 1);
      for (size_t i = 0; i < array.size(); ++i) {
        if (array[i] == 0) continue;
        put(uint64_t(i));
        put(bytecode::zigzagEncode(static_cast<int64_t>(array[i])));
      }
      return;
    }
    put(uint64_t(array.size()) << 1);
    for (T value : array) put(bytecode::zigzagEncode(static_cast<int64_t>(value)));
  }
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_DIALECTBYTECODEWRITER_H
