#ifndef ZUVO_ASMPARSER_SKIMINDEX_H
#define ZUVO_ASMPARSER_SKIMINDEX_H

#include "wrax/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wrax {
class ThreadPool;
} // namespace wrax

namespace zuvo {

/// The bytes of a buffer at which the lexer's skim for a closing brace stops (braces, quotes and
/// slashes), each with the number of line breaks before it, found once for the whole buffer and
/// on the threads of a pool. The skim that cuts a large input into the pieces the pool parses
/// runs on one thread before those pieces exist; with the index it jumps from stop to stop
/// instead of reading every byte between them (deep indentation makes most of them), and takes
/// the line breaks it counts from the stops.
///
/// Text dense in such bytes gains nothing and would make a large index: an index is then not
/// made (`empty`), and the skim reads the bytes.
class SkimIndex {
public:
  SkimIndex() = default;

  /// Indexes `buffer` in pieces of `chunkBytes`, on `pool` when given (else on the calling
  /// thread). A buffer of 4 GiB or more is not indexed.
  void build(wrax::StringRef buffer, wrax::ThreadPool *pool, size_t chunkBytes = kDefaultChunkBytes);

  bool empty() const { return !indexedEnd; }
  /// Whether the index covers [begin, end).
  bool covers(const char *begin, const char *end) const;

  /// The position of the first stop at or after `p`, as an index into the stops (`size()` when
  /// there is none).
  size_t firstAtOrAfter(const char *p) const;
  size_t size() const { return offsets.size(); }
  const char *stop(size_t i) const { return base + offsets[i]; }
  /// The line breaks in the buffer before stop `i`.
  uint32_t lineBreaksBefore(size_t i) const { return lineBreaks[i]; }

  static constexpr size_t kDefaultChunkBytes = size_t(1) << 18;

private:
  const char *base = nullptr;
  /// Past the last byte indexed; null when nothing is.
  const char *indexedEnd = nullptr;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lineBreaks;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_SKIMINDEX_H
