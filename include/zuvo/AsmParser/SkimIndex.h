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

/// The braces of a buffer that stand outside strings and comments, and the strings that a line
/// break cuts off, each with the number of line breaks before it, found once for the whole buffer
/// and on the threads of a pool. The skim that cuts a large input into the pieces the pool parses
/// runs on one thread before those pieces exist; with the index it finds the brace that closes
/// another from the index alone, without reading the bytes between them (deep indentation makes
/// most of them, and strings and comments are stepped over once, while the index is made), and
/// takes the line breaks it counts from the stops.
///
/// Strings and comments end at a line break, so every line starts outside them: the buffer is
/// cut into pieces at line starts, and each piece is scanned on its own.
///
/// Text dense in braces gains nothing and would make a large index: an index is then not made
/// (`empty`), and the skim reads the bytes.
class SkimIndex {
public:
  SkimIndex() = default;

  /// Indexes `buffer` in pieces of about `chunkBytes` (the lines that start within each stretch
  /// of `chunkBytes`), on `pool` when given (else on the calling thread). A buffer of 4 GiB or
  /// more is not indexed.
  void build(wrax::StringRef buffer, wrax::ThreadPool *pool, size_t chunkBytes = kDefaultChunkBytes);

  bool empty() const { return !indexedEnd; }
  /// Whether the index covers [begin, end).
  bool covers(const char *begin, const char *end) const;

  enum class Kind : uint8_t {
    Open,
    Close,
    /// The quote that opens a string cut off by a line break or the end of the buffer: no skim
    /// passes over it.
    BrokenString,
  };

  /// The position of the first stop at or after `p`, as an index into the stops (`size()` when
  /// there is none). A skim moves forward: with `hint`, a position found before for a place
  /// before `p`, the search goes forward from there, in steps that double.
  size_t firstAtOrAfter(const char *p, size_t hint = 0) const;
  size_t size() const { return offsets.size(); }
  const char *stop(size_t i) const { return base + offsets[i]; }
  Kind kind(size_t i) const { return kinds[i]; }
  /// The line breaks in the buffer before stop `i`.
  uint32_t lineBreaksBefore(size_t i) const { return lineBreaks[i]; }
  /// The stop of the brace that closes the `{` of stop `open`, if it lies before `end`; `size()`
  /// when it does not, or when a broken string comes first.
  size_t findClose(size_t open, const char *end) const;

  static constexpr size_t kDefaultChunkBytes = size_t(1) << 18;

private:
  const char *base = nullptr;
  /// Past the last byte indexed; null when nothing is.
  const char *indexedEnd = nullptr;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lineBreaks;
  std::vector<Kind> kinds;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_SKIMINDEX_H
