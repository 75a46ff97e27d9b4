#include "wrax/Support/MemoryBuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if __has_include(<sys/mman.h>)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define WRAX_HAS_MMAP 1
#endif

using namespace wrax;

namespace {
/// Files below this size are read: mapping one costs more than copying it.
constexpr size_t kMinMappedFileSize = size_t(1) << 20;
} // namespace

MemoryBuffer::~MemoryBuffer() {
#ifdef WRAX_HAS_MMAP
  if (mapped) ::munmap(const_cast<char *>(start), size);
#endif
}

void MemoryBuffer::releasePages(size_t begin, size_t end) const {
#ifdef WRAX_HAS_MMAP
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (!mapped || pageSize <= 0 || end > size) return;
  // The mapping starts on a page; only whole pages inside the range go.
  size_t page = size_t(pageSize);
  size_t first = (begin + page - 1) / page * page, last = end / page * page;
  if (first < last) (void)::madvise(const_cast<char *>(start) + first, last - first, MADV_DONTNEED);
#else
  (void)begin;
  (void)end;
#endif
}

std::unique_ptr<MemoryBuffer> MemoryBuffer::mapFile(StringRef path) {
#ifdef WRAX_HAS_MMAP
  std::string name = path.str();
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  void *mapping = MAP_FAILED;
  size_t size = 0;
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && pageSize > 0) {
    size = size_t(status.st_size);
    // The rest of the last page reads as zeroes: a size that fills it whole leaves no NUL.
    if (size >= kMinMappedFileSize && size % size_t(pageSize) != 0)
      mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
#ifdef MADV_NOHUGEPAGE
  // A file still in the page cache from being written can sit in huge pages, and one touch would
  // map a huge page of it at once: the reader touches the text a window at a time and gives each
  // window's pages back, so small pages keep only what is being read mapped.
  if (mapping != MAP_FAILED) (void)::madvise(mapping, size, MADV_NOHUGEPAGE);
#endif
  ::close(fd);
  if (mapping == MAP_FAILED) return nullptr;
  return std::unique_ptr<MemoryBuffer>(new MemoryBuffer(static_cast<const char *>(mapping), size, std::move(name)));
#else
  (void)path;
  return nullptr;
#endif
}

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
  if (!isStdin)
    if (std::unique_ptr<MemoryBuffer> mapping = mapFile(path)) return mapping;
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
