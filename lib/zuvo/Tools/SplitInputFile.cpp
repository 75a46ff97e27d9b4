#include "zuvo/Tools/SplitInputFile.h"

namespace zuvo {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/// True when `line` (without its newline) is the separator, blanks around it allowed.
bool isSeparatorLine(StringRef line) {
  size_t begin = 0, end = line.size();
  while (begin < end && isBlank(line[begin])) ++begin;
  while (end > begin && isBlank(line[end - 1])) --end;
  return line.substr(begin, end - begin) == kSplitMarker;
}
} // namespace

std::vector<InputChunk> splitInputFile(StringRef buffer) {
  std::vector<InputChunk> chunks;
  size_t chunkStart = 0;
  unsigned chunkLine = 0; // lines before the current chunk
  unsigned line = 0;      // lines before the current position
  size_t position = 0;
  while (position < buffer.size()) {
    size_t newline = buffer.find('\n', position);
    size_t lineEnd = newline == StringRef::npos ? buffer.size() : newline;
    size_t next = newline == StringRef::npos ? buffer.size() : newline + 1;
    if (isSeparatorLine(buffer.substr(position, lineEnd - position))) {
      chunks.push_back({buffer.substr(chunkStart, position - chunkStart), chunkLine});
      chunkStart = next;
      chunkLine = line + 1;
    }
    position = next;
    ++line;
  }
  chunks.push_back({buffer.substr(chunkStart), chunkLine});
  return chunks;
}

} // namespace zuvo
