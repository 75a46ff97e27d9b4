#ifndef WRAX_SUPPORT_MEMORYBUFFER_H
#define WRAX_SUPPORT_MEMORYBUFFER_H

#include "wrax/ADT/StringRef.h"
#include "wrax/Support/LogicalResult.h"

#include <memory>
#include <string>

namespace wrax {

/// A named, read-only block of bytes, such as a source file. The bytes may contain NULs; one
/// more NUL always follows the last byte (`getBufferEnd()[0] == '\0'`), so a lexer can stop at it
/// without checking the length at every step.
class MemoryBuffer {
public:
  MemoryBuffer(const MemoryBuffer &) = delete;
  MemoryBuffer &operator=(const MemoryBuffer &) = delete;

  /// A buffer holding a copy of `data`, named `name`.
  static std::unique_ptr<MemoryBuffer> getMemBufferCopy(StringRef data, StringRef name = "");
  /// The same as `getMemBufferCopy`: a buffer always owns its bytes, so that the NUL after them
  /// is guaranteed.
  static std::unique_ptr<MemoryBuffer> getMemBuffer(StringRef data, StringRef name = "") {
    return getMemBufferCopy(data, name);
  }
  /// A buffer that takes `data` over without copying.
  static std::unique_ptr<MemoryBuffer> getMemBufferOwning(std::string data, StringRef name = "");
  /// The contents of the file at `path` (standard input for "-"), named by the path. On failure
  /// sets `errorMessage` (when given) to a line saying why, and returns failure.
  static FailureOr<std::unique_ptr<MemoryBuffer>> getFile(StringRef path, std::string *errorMessage = nullptr);
  static FailureOr<std::unique_ptr<MemoryBuffer>> getFileOrSTDIN(StringRef path, std::string *errorMessage = nullptr) {
    return getFile(path, errorMessage);
  }
  /// The regular file at `path` mapped read-only into memory, named by the path, when it is
  /// large enough for mapping to beat reading (reading copies every byte into fresh pages) and
  /// the zeroes the system puts after a file's last byte supply the NUL; null otherwise, and
  /// whenever it cannot be mapped: then it is to be read.
  static std::unique_ptr<MemoryBuffer> mapFile(StringRef path);

  ~MemoryBuffer();

  StringRef getBuffer() const { return StringRef(start, size); }
  const char *getBufferStart() const { return start; }
  const char *getBufferEnd() const { return start + size; }
  size_t getBufferSize() const { return size; }
  StringRef getBufferIdentifier() const { return identifier; }

  /// Tells that bytes [begin, end) will not be read again soon: the memory pages of a mapped
  /// file that they fill whole are given back to the system, which reads them from the file
  /// again if they are read. The bytes stay readable and the same. Does nothing for a buffer
  /// that holds its bytes itself.
  void releasePages(size_t begin, size_t end) const;

private:
  MemoryBuffer(std::string data, std::string identifier)
      : data(std::move(data)), start(this->data.data()), size(this->data.size()), identifier(std::move(identifier)) {}
  MemoryBuffer(const char *mapping, size_t size, std::string identifier)
      : start(mapping), size(size), mapped(true), identifier(std::move(identifier)) {}

  std::string data; // the bytes when owned; std::string keeps a NUL after its last byte
  const char *start;
  size_t size;
  bool mapped = false;
  std::string identifier;
};

} // namespace wrax

#endif // WRAX_SUPPORT_MEMORYBUFFER_H
