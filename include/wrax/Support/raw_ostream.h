#ifndef WRAX_SUPPORT_RAW_OSTREAM_H
#define WRAX_SUPPORT_RAW_OSTREAM_H

#include "wrax/ADT/SmallVector.h"
#include "wrax/ADT/StringRef.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace wrax {

/// An output byte stream. Subclasses say where the bytes go; `tell` reports how many bytes the
/// stream has taken so far. A stream hands every write on at once unless its subclass gives it a
/// buffer (see `setBuffer`), in which case small writes are only copied there, without a virtual
/// call, and handed on together when it fills or is flushed.
class raw_ostream {
public:
  raw_ostream() = default;
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  virtual ~raw_ostream() = default;

  raw_ostream &write(const char *data, size_t size) {
    if (size <= size_t(bufferEnd - bufferCur)) {
      // Also the path of an empty write to a stream without a buffer.
      if (size) std::memcpy(bufferCur, data, size);
      bufferCur += size;
      written += size;
      return *this;
    }
    writeSlow(data, size);
    return *this;
  }
  raw_ostream &write(unsigned char c) {
    if (bufferCur != bufferEnd) {
      *bufferCur++ = static_cast<char>(c);
      ++written;
      return *this;
    }
    char ch = static_cast<char>(c);
    writeSlow(&ch, 1);
    return *this;
  }

  raw_ostream &operator<<(StringRef str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(const char *str) { return *this << StringRef(str); }
  raw_ostream &operator<<(const std::string &str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(std::string_view str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(char c) { return write(static_cast<unsigned char>(c)); }
  raw_ostream &operator<<(unsigned char c) { return write(c); }
  raw_ostream &operator<<(signed char c) { return write(static_cast<unsigned char>(c)); }
  raw_ostream &operator<<(bool value) = delete; // print booleans explicitly
  raw_ostream &operator<<(int value) { return writeSigned(value); }
  raw_ostream &operator<<(long value) { return writeSigned(value); }
  raw_ostream &operator<<(long long value) { return writeSigned(value); }
  raw_ostream &operator<<(short value) { return writeSigned(value); }
  raw_ostream &operator<<(unsigned value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long long value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned short value) { return writeUnsigned(value); }
  raw_ostream &operator<<(double value);
  raw_ostream &operator<<(const void *ptr);

  /// Writes `value` in lower-case hexadecimal without a prefix.
  raw_ostream &write_hex(unsigned long long value);
  /// Writes `str` with `"` and `\` escaped and every non-printable byte as `\XX` (two hex digits).
  raw_ostream &write_escaped(StringRef str);
  /// Writes `count` spaces.
  raw_ostream &indent(unsigned count);

  /// The number of bytes written to this stream so far.
  uint64_t tell() const { return written; }

  virtual void flush() {}
  /// Says that about `size` more bytes are to be written, so that a stream into memory can make
  /// room for them at once rather than grow by doubling (and copying) on the way. Writes nothing.
  virtual void reserveExtraSpace(uint64_t size) { (void)size; }

protected:
  virtual void write_impl(const char *data, size_t size) = 0;

  /// Makes [begin, end) the stream's buffer (a null range: none). Any bytes still in the old
  /// buffer are handed on first. The subclass owns the memory and must call `flushBuffer` before
  /// it goes away.
  void setBuffer(char *begin, char *end) {
    flushBuffer();
    bufferStart = bufferCur = begin;
    bufferEnd = end;
  }
  /// Hands the buffered bytes to `write_impl`.
  void flushBuffer() {
    if (bufferCur == bufferStart) return;
    size_t size = size_t(bufferCur - bufferStart);
    bufferCur = bufferStart;
    write_impl(bufferStart, size);
  }

private:
  /// A write that does not fit the buffer (or a stream without one).
  void writeSlow(const char *data, size_t size);
  raw_ostream &writeSigned(long long value);
  raw_ostream &writeUnsigned(unsigned long long value);

  uint64_t written = 0;
  char *bufferStart = nullptr;
  char *bufferCur = nullptr;
  char *bufferEnd = nullptr;
};

/// Appends to a `std::string` owned by the caller.
class raw_string_ostream : public raw_ostream {
public:
  explicit raw_string_ostream(std::string &target) : target(target) {}
  std::string &str() { return target; }
  void reserveExtraSpace(uint64_t size) override { target.reserve(target.size() + size); }

private:
  void write_impl(const char *data, size_t size) override { target.append(data, size); }
  std::string &target;
};

/// Appends to a `SmallVectorImpl<char>` owned by the caller.
class raw_svector_ostream : public raw_ostream {
public:
  explicit raw_svector_ostream(SmallVectorImpl<char> &target) : target(target) {}
  StringRef str() const { return StringRef(target.data(), target.size()); }
  void reserveExtraSpace(uint64_t size) override { target.reserve(target.size() + size); }

private:
  void write_impl(const char *data, size_t size) override { target.append(data, data + size); }
  SmallVectorImpl<char> &target;
};

/// Writes to a C stream (stdout, stderr, or a file it opens and owns).
class raw_fd_ostream : public raw_ostream {
public:
  explicit raw_fd_ostream(std::FILE *file, bool owns = false) : file(file), owns(owns) {}
  /// Opens `path` for writing ("-" is stdout). On failure `hasError()` is true and `errorMessage`
  /// says why.
  raw_fd_ostream(StringRef path, std::string &errorMessage, bool binary = false);
  ~raw_fd_ostream() override;

  /// True when the file could not be opened, or a write, flush or close failed.
  bool hasError() const { return file == nullptr || failedWrite; }
  /// Why the last write, flush or close failed; empty when none did.
  const std::string &getWriteError() const { return writeError; }
  void flush() override;
  /// Flushes and, for a file the stream opened, closes it; a failure is recorded as for a
  /// write. Later writes fail.
  void close();

private:
  void write_impl(const char *data, size_t size) override;
  void recordFailure();

  std::FILE *file;
  bool owns;
  bool failedWrite = false;
  bool closed = false;
  std::string writeError;
};

/// Collects the many small writes of a long output (printing a module) in a buffer of its own
/// and hands them to `target` in large pieces: on `flush` (which also flushes `target`), when the
/// buffer is full, and on destruction. Until then `target` has not seen them.
class raw_buffered_ostream : public raw_ostream {
public:
  explicit raw_buffered_ostream(raw_ostream &target) : target(target) { setBuffer(storage, storage + sizeof(storage)); }
  ~raw_buffered_ostream() override { flushBuffer(); }

  void flush() override {
    flushBuffer();
    target.flush();
  }
  void reserveExtraSpace(uint64_t size) override { target.reserveExtraSpace(size); }

private:
  void write_impl(const char *data, size_t size) override { target.write(data, size); }

  raw_ostream &target;
  char storage[8192];
};

/// Collects what is written in memory of its own that is the stream's buffer as well, so that
/// every byte is copied once rather than into a buffer and then on. The memory grows as needed
/// and is kept by `clear`, for texts written one after another into the same place.
class raw_text_ostream : public raw_ostream {
public:
  raw_text_ostream();
  ~raw_text_ostream() override { flushBuffer(); }

  /// The text written since the last `clear`.
  StringRef str() {
    flushBuffer();
    return StringRef(storage.get(), size);
  }
  /// Forgets the text; `tell` goes on counting.
  void clear() {
    flushBuffer();
    size = 0;
    setBuffer(storage.get(), storage.get() + capacity);
  }

private:
  void write_impl(const char *data, size_t length) override;
  void grow(size_t needed);

  std::unique_ptr<char[]> storage;
  size_t size = 0, capacity = 0;
};

/// Discards everything it is given.
class raw_null_ostream : public raw_ostream {
  void write_impl(const char *, size_t) override {}
};

raw_ostream &outs();
raw_ostream &errs();
raw_ostream &nulls();

} // namespace wrax

#endif // WRAX_SUPPORT_RAW_OSTREAM_H
