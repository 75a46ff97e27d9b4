#ifndef ZUVO_BYTECODE_DIALECTBYTECODEREADER_H
#define ZUVO_BYTECODE_DIALECTBYTECODEREADER_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zuvo {

class ZUVOContext;

namespace bytecode_detail {
/// The name of class `T` for messages about a wrong attribute or type class: its registered
/// name when it has one, else the class name as the compiler spells it.
template <typename T> StringRef getClassName() {
  if constexpr (requires { StringRef(T::name); }) {
    return T::name;
  } else {
    StringRef text = __PRETTY_FUNCTION__;
    size_t start = text.find("T = ");
    if (start == StringRef::npos) return "attribute";
    text = text.drop_front(start + 4);
    size_t end = std::min(text.find(';'), text.find(']'));
    return end == StringRef::npos ? text : text.substr(0, end);
  }
}
} // namespace bytecode_detail

/// What operation classes and dialects see of the bytecode reader when they read back their own
/// data. Every read checks what it reads: a failure is reported through `emitError` and returned
/// as a failure, never a crash. The whole-IR reader implements the virtual primitives.
class DialectBytecodeReader {
public:
  virtual ~DialectBytecodeReader() = default;

  /// Starts an error at the position being read.
  virtual InFlightDiagnostic emitError(StringRef message = "") const = 0;
  virtual ZUVOContext *getContext() const = 0;
  /// The version of the bytecode being read (known once the header is read).
  virtual int64_t getBytecodeVersion() const = 0;

  /// Reads a non-null attribute.
  virtual LogicalResult readAttribute(Attribute &result) = 0;
  /// Reads an attribute written with `writeOptionalAttribute`: null when it was absent.
  virtual LogicalResult readOptionalAttribute(Attribute &result) = 0;
  virtual LogicalResult readType(Type &result) = 0;
  virtual LogicalResult readVarInt(uint64_t &result) = 0;
  virtual LogicalResult readString(StringRef &result) = 0;
  virtual LogicalResult readBlob(ArrayRef<char> &result) = 0;

  /// Reads a non-null attribute of class `T`; another class fails with
  /// "expected attribute of type: T, but got: <attribute>".
  template <typename T> LogicalResult readAttribute(T &result) {
    Attribute attr;
    if (failed(readAttribute(attr))) return failure();
    return castAttribute(attr, result);
  }
  /// Reads an optional attribute of class `T` (null when absent).
  template <typename T> LogicalResult readOptionalAttribute(T &result) {
    Attribute attr;
    if (failed(readOptionalAttribute(attr))) return failure();
    if (!attr) {
      result = T();
      return success();
    }
    return castAttribute(attr, result);
  }
  template <typename T> LogicalResult readType(T &result) {
    Type type;
    if (failed(readType(type))) return failure();
    if ((result = dyn_cast_or_null<T>(type))) return success();
    emitError() << "expected type of type: " << bytecode_detail::getClassName<T>() << ", but got: " << type;
    return failure();
  }

  /// Reads a zig-zag encoded signed integer.
  LogicalResult readSignedVarInt(int64_t &result) {
    uint64_t encoded;
    if (failed(readVarInt(encoded))) return failure();
    result = static_cast<int64_t>((encoded >> 1) ^ (~(encoded & 1) + 1));
    return success();
  }

  /// Reads an array written by `writeSparseArray` into `array`, whose length the caller knows.
  /// Entries not written are set to 0; an index or count beyond the array, or a value that does
  /// not fit `T`, fails.
  template <typename T> LogicalResult readSparseArray(MutableArrayRef<T> array) {
    static_assert(std::is_integral_v<T>, "sparse arrays hold integers");
    uint64_t header;
    if (failed(readVarInt(header))) return failure();
    uint64_t count = header >> 1;
    bool sparse = header & 1;
    if (count > array.size()) {
      emitError() << "sparse array holds " << count << " entries, more than the " << uint64_t(array.size())
                  << " expected";
      return failure();
    }
    std::fill(array.begin(), array.end(), T(0));
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t index = i;
      if (sparse) {
        if (failed(readVarInt(index))) return failure();
        if (index >= array.size()) {
          emitError() << "sparse array index " << index << " out of range";
          return failure();
        }
      }
      int64_t value;
      if (failed(readSignedVarInt(value))) return failure();
      if (value < int64_t(std::numeric_limits<T>::min()) ||
          (value > 0 && uint64_t(value) > uint64_t(std::numeric_limits<T>::max()))) {
        emitError() << "sparse array value " << value << " out of range";
        return failure();
      }
      array[index] = static_cast<T>(value);
    }
    return success();
  }

private:
  template <typename T> LogicalResult castAttribute(Attribute attr, T &result) {
    if (auto typed = dyn_cast_or_null<T>(attr)) {
      result = typed;
      return success();
    }
    InFlightDiagnostic diag = emitError();
    diag << "expected attribute of type: " << bytecode_detail::getClassName<T>() << ", but got: ";
    if (attr) diag << attr;
    else diag << "no attribute";
    return failure();
  }
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_DIALECTBYTECODEREADER_H
