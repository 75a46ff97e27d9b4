#include "wrax/Support/MemoryBuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace wrax;

std::unique_ptr<MemoryBuffer> MemoryBuffer::getMemBufferCopy(StringRef data, StringRef name) {
  return std::unique_ptr<MemoryBuffer>(new MemoryBuffer(data.str(), name.str()));
}

std::unique_ptr<MemoryBuffer> MemoryBuffer::getMemBufferOwning(std::string data, StringRef name) {
  return std::unique_ptr<MemoryBuffer>(new MemoryBuffer(std::move(data), name.str()));
}

FailureOr<std::unique_ptr<MemoryBuffer>> MemoryBuffer::getFile(StringRef path, std::string *errorMessage) {
  bool isStdin = path == "-";
  std::string name = isStdin ? std::string("<stdin>") : path.str();
  auto fail = [&](int error) -> FailureOr<std::unique_ptr<MemoryBuffer>> {
    if (errorMessage) *errorMessage = "could not open input file '" + name + "': " + std::strerror(error);
    return failure();
  };
  std::FILE *file = isStdin ? stdin : std::fopen(name.c_str(), "rb");
  if (!file) return fail(errno);

  std::string contents;
  char chunk[1 << 16];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) contents.append(chunk, count);
  // Reading a directory, for one, fails here rather than at open.
  int readError = std::ferror(file) ? (errno ? errno : EIO) : 0;
  if (!isStdin) std::fclose(file);
  if (readError) return fail(readError);
  return getMemBufferOwning(std::move(contents), name);
}
