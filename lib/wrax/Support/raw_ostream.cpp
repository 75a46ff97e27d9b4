#include "wrax/Support/raw_ostream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

using namespace wrax;

namespace {
/// The number of decimal digits of `value`: up to four are told by comparisons alone, and each
/// division takes four at once (the numbers printed are mostly short).
size_t countDecimalDigits(unsigned long long value) {
  for (size_t size = 1;; size += 4, value /= 10000) {
    if (value < 10) return size;
    if (value < 100) return size + 1;
    if (value < 1000) return size + 2;
    if (value < 10000) return size + 3;
  }
}

/// Writes the decimal digits of `value` at `out` (room for 20), two at a time from the right;
/// returns how many.
size_t writeDecimal(char *out, unsigned long long value) {
  static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                  "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                  "8081828384858687888990919293949596979899";
  size_t size = countDecimalDigits(value);
  char *end = out + size;
  while (value >= 100) {
    unsigned pair = unsigned(value % 100) * 2;
    value /= 100;
    *--end = pairs[pair + 1];
    *--end = pairs[pair];
  }
  if (value >= 10) {
    *--end = pairs[value * 2 + 1];
    *--end = pairs[value * 2];
  } else {
    *--end = char('0' + value);
  }
  return size;
}
} // namespace

void raw_ostream::writeSlow(const char *data, size_t size) {
  written += size;
  if (!bufferStart) {
    write_impl(data, size);
    return;
  }
  flushBuffer();
  // A write as large as the buffer gains nothing from a copy into it.
  if (size >= size_t(bufferEnd - bufferStart)) {
    write_impl(data, size);
    return;
  }
  std::memcpy(bufferCur, data, size);
  bufferCur += size;
}

raw_ostream &raw_ostream::writeSigned(long long value) {
  // As an unsigned magnitude after the sign: the digits then go straight into the buffer as
  // `writeUnsigned` writes them (constants print through here). The magnitude is taken in
  // unsigned arithmetic, where that of the least value does not overflow.
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (value < 0) {
    *this << '-';
    magnitude = 0 - magnitude;
  }
  return writeUnsigned(magnitude);
}

raw_ostream &raw_ostream::writeUnsigned(unsigned long long value) {
  // Numbers are frequent pieces of printed IR: with room in the buffer, their digits go
  // straight into it.
  if (size_t(bufferEnd - bufferCur) >= 20) {
    // Most are of one digit (value numbers within small functions, indices, widths).
    if (value < 10) {
      *bufferCur++ = char('0' + value);
      ++written;
      return *this;
    }
    size_t size = writeDecimal(bufferCur, value);
    bufferCur += size;
    written += size;
    return *this;
  }
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)ec;
  return write(buffer, size_t(end - buffer));
}

raw_ostream &raw_ostream::write_hex(unsigned long long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
  (void)ec;
  return write(buffer, size_t(end - buffer));
}

raw_ostream &raw_ostream::operator<<(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)ec;
  return write(buffer, size_t(end - buffer));
}

raw_ostream &raw_ostream::operator<<(const void *ptr) {
  *this << "0x";
  return write_hex(reinterpret_cast<uintptr_t>(ptr));
}

raw_ostream &raw_ostream::write_escaped(StringRef str) {
  static const char hexDigits[] = "0123456789ABCDEF";
  // Most texts need no escape at all (operation names): the bytes up to the first that does go
  // in one piece.
  auto needsEscape = [](char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return c == '"' || c == '\\' || byte < 0x20 || byte >= 0x7f;
  };
  const char *clean = std::find_if(str.begin(), str.end(), needsEscape);
  write(str.data(), size_t(clean - str.begin()));
  str = str.drop_front(size_t(clean - str.begin()));
  for (char c : str) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *this << '\\' << c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      *this << c;
    } else {
      char escaped[3] = {'\\', hexDigits[byte >> 4], hexDigits[byte & 15]};
      write(escaped, 3);
    }
  }
  return *this;
}

raw_ostream &raw_ostream::indent(unsigned count) {
  static constexpr unsigned kShort = 32;
  static constexpr char kSpaces[kShort + 1] = "                                ";
  size_t room = size_t(bufferEnd - bufferCur);
  // The usual indentation is a few levels deep: a fixed run of spaces goes in as one copy the
  // compiler makes without a call, and the stream keeps `count` of it.
  if (count <= kShort && room >= kShort) {
    std::memcpy(bufferCur, kSpaces, kShort);
    bufferCur += count;
    written += count;
    return *this;
  }
  // Deep nesting indents by hundreds: in one piece when the buffer has room. An unbuffered
  // stream has no buffer at all, and nothing may be written through its null cursor.
  if (count == 0) return *this;
  if (count <= room) {
    std::memset(bufferCur, ' ', count);
    bufferCur += count;
    written += count;
    return *this;
  }
  while (count > 0) {
    unsigned chunk = count < kShort ? count : kShort;
    write(kSpaces, chunk);
    count -= chunk;
  }
  return *this;
}

raw_fd_ostream::raw_fd_ostream(StringRef path, std::string &errorMessage, bool binary)
    : file(nullptr), owns(true) {
  if (path == "-") {
    file = stdout;
    owns = false;
    return;
  }
  std::string name = path.str();
  file = std::fopen(name.c_str(), binary ? "wb" : "w");
  if (!file) errorMessage = "cannot open '" + name + "' for writing: " + std::strerror(errno);
}

raw_fd_ostream::~raw_fd_ostream() { close(); }

void raw_fd_ostream::recordFailure() {
  if (!failedWrite) writeError = std::strerror(errno);
  failedWrite = true;
}

void raw_fd_ostream::flush() {
  if (file && !closed && std::fflush(file) != 0) recordFailure();
}

void raw_fd_ostream::close() {
  if (!file || closed) return;
  flush();
  closed = true;
  if (owns && std::fclose(file) != 0) recordFailure();
}

void raw_fd_ostream::write_impl(const char *data, size_t size) {
  if (!file || closed) {
    failedWrite = true;
    return;
  }
  if (std::fwrite(data, 1, size, file) != size) recordFailure();
}

namespace {
/// The least room a text stream's buffer has after its text: small pieces then go in without a
/// call.
constexpr size_t kTextRoom = 4096;
} // namespace

raw_text_ostream::raw_text_ostream() {
  grow(kTextRoom);
  setBuffer(storage.get(), storage.get() + capacity);
}

void raw_text_ostream::grow(size_t needed) {
  if (needed <= capacity) return;
  size_t newCapacity = std::max(needed, capacity * 2);
  // Uninitialised: every byte up to `size` is written before it is read.
  std::unique_ptr<char[]> grown(new char[newCapacity]);
  if (size) std::memcpy(grown.get(), storage.get(), size);
  storage = std::move(grown);
  capacity = newCapacity;
}

void raw_text_ostream::write_impl(const char *data, size_t length) {
  if (data == storage.get() + size) {
    // The buffered bytes: they are in place already.
    size += length;
  } else {
    // A piece too large for the room left.
    grow(size + length);
    std::memcpy(storage.get() + size, data, length);
    size += length;
  }
  grow(size + kTextRoom);
  setBuffer(storage.get() + size, storage.get() + capacity);
}

raw_ostream &wrax::outs() {
  static raw_fd_ostream stream(stdout);
  return stream;
}

raw_ostream &wrax::errs() {
  static raw_fd_ostream stream(stderr);
  return stream;
}

raw_ostream &wrax::nulls() {
  static raw_null_ostream stream;
  return stream;
}
