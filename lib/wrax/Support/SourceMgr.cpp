/*
 * Holds source buffers, maps raw text pointers to lines and columns, and prints diagnostics.
 * Buffer ids start at 1 and 0 means no buffer; lines and columns also count from 1, while the
 * ranges in a diagnostic are 0-based and half-open. PrintMessage lets GetMessage find the buffer,
 * copy the line's text and clip the ranges to it, then passes the SMDiagnostic to diagHandler or
 * prints it. Line lookups share a per-buffer list of newline offsets, built on first use.
 */
#include "wrax/Support/SourceMgr.h"

#include "wrax/Support/raw_ostream.h"

#include <algorithm>
#include <cassert>
#include <functional>

using namespace wrax;

// --- SMDiagnostic --------------------------------------------------------------------------------

StringRef SMDiagnostic::kindName(Kind kind) {
  switch (kind) {
  case Kind::Error: return "error";
  case Kind::Warning: return "warning";
  case Kind::Remark: return "remark";
  case Kind::Note: return "note";
  }
  return "error";
}

void SMDiagnostic::print(raw_ostream &os, bool showLine) const {
  if (!filename.empty()) {
    os << filename;
    if (line > 0) os << ':' << line << ':' << column;
    os << ": ";
  }
  os << kindName(kind) << ": " << message << '\n';
  if (!showLine || line <= 0) return;

  os << lineContents << '\n';
  // Keep tabs under tabs so that the caret lines up however the terminal expands them.
  std::string marker;
  // One place past the text leaves room for a caret at the line's end, and column can reach
  // further still: on the \n of "ab\r\n" it is 4, while the text shown is only 2 long.
  size_t width = std::max<size_t>(lineContents.size() + 1, size_t(column));
  marker.assign(width, ' ');
  for (auto [start, end] : ranges)
    for (unsigned i = start; i < end && i < width; ++i) marker[i] = '~';
  // Written after the ranges so that the caret replaces a tilde and not the reverse.
  if (column >= 1) marker[size_t(column) - 1] = '^';
  for (size_t i = 0; i < marker.size() && i < lineContents.size(); ++i)
    if (lineContents[i] == '\t' && marker[i] == ' ') marker[i] = '\t';
  marker.erase(marker.find_last_not_of(' ') + 1);
  os << marker << '\n';
}

// --- SourceMgr -----------------------------------------------------------------------------------

unsigned SourceMgr::AddNewSourceBuffer(std::unique_ptr<MemoryBuffer> buffer, SMLoc includeLoc) {
  SrcBuffer entry;
  entry.buffer = std::move(buffer);
  entry.includeLoc = includeLoc;
  buffers.push_back(std::move(entry));
  return unsigned(buffers.size());
}

unsigned SourceMgr::addBuffer(std::string contents, std::string name) {
  return AddNewSourceBuffer(MemoryBuffer::getMemBufferOwning(std::move(contents), name), SMLoc());
}

const SourceMgr::SrcBuffer &SourceMgr::getBufferInfo(unsigned id) const {
  assert(isValidBufferID(id) && "invalid buffer id");
  return buffers[id - 1];
}

// The buffer's end counts as inside, so that an end-of-file location is found. The lowest matching
// id wins.
unsigned SourceMgr::FindBufferContainingLoc(SMLoc loc) const {
  if (!loc.isValid()) return 0;
  // Pointers into different buffers have no built-in order; std::less gives a total one.
  std::less_equal<const char *> notAfter;
  for (size_t i = 0; i < buffers.size(); ++i) {
    const MemoryBuffer &buffer = *buffers[i].buffer;
    if (notAfter(buffer.getBufferStart(), loc.getPointer()) && notAfter(loc.getPointer(), buffer.getBufferEnd()))
      return unsigned(i + 1);
  }
  return 0;
}

const std::vector<size_t> &SourceMgr::newlines(const SrcBuffer &buffer) const {
  // call_once lets const callers on several threads share the list: one builds it while the others
  // wait. The offsets come out ascending, as lower_bound in getLineAndColumn needs.
  std::call_once(*buffer.newlinesOnce, [&buffer] {
    StringRef text = buffer.buffer->getBuffer();
    for (size_t pos = text.find('\n'); pos != StringRef::npos; pos = text.find('\n', pos + 1))
      buffer.newlineOffsets.push_back(pos);
  });
  return buffer.newlineOffsets;
}

std::pair<unsigned, unsigned> SourceMgr::getLineAndColumn(SMLoc loc, unsigned bufferId) const {
  if (bufferId == 0) bufferId = FindBufferContainingLoc(loc);
  if (!isValidBufferID(bufferId) || FindBufferContainingLoc(loc) != bufferId) return {0, 0};
  const SrcBuffer &buffer = getBufferInfo(bufferId);
  size_t offset = size_t(loc.getPointer() - buffer.buffer->getBufferStart());
  const std::vector<size_t> &breaks = newlines(buffer);
  // The number of line breaks before the position is its 0-based line.
  size_t line = size_t(std::lower_bound(breaks.begin(), breaks.end(), offset) - breaks.begin());
  // In "ab\ncd" the break is at 2. Offset 3 has one break before it, so its line starts at 3 and
  // the result is {2, 1}; offset 2, the break itself, has none before it and gives {1, 3}.
  size_t lineStart = line == 0 ? 0 : breaks[line - 1] + 1;
  return {unsigned(line + 1), unsigned(offset - lineStart + 1)};
}

SMLoc SourceMgr::FindLocForLineAndColumn(unsigned bufferId, unsigned line, unsigned column) const {
  if (!isValidBufferID(bufferId) || line == 0 || column == 0) return SMLoc();
  const SrcBuffer &buffer = getBufferInfo(bufferId);
  const std::vector<size_t> &breaks = newlines(buffer);
  if (line > breaks.size() + 1) return SMLoc();
  size_t lineStart = line == 1 ? 0 : breaks[line - 2] + 1;
  size_t lineEnd = line <= breaks.size() ? breaks[line - 1] : buffer.buffer->getBufferSize();
  // The column may point at the line break (or the buffer end) but not past it.
  if (lineStart + column - 1 > lineEnd) return SMLoc();
  return SMLoc::getFromPointer(buffer.buffer->getBufferStart() + lineStart + column - 1);
}

SMDiagnostic SourceMgr::GetMessage(SMLoc loc, DiagKind kind, StringRef message, ArrayRef<SMRange> ranges) const {
  unsigned bufferId = FindBufferContainingLoc(loc);
  if (bufferId == 0) return SMDiagnostic(std::string(), 0, 0, kind, message.str(), std::string());

  const MemoryBuffer &buffer = *getBufferInfo(bufferId).buffer;
  auto [line, column] = getLineAndColumn(loc, bufferId);
  StringRef text = buffer.getBuffer();
  size_t offset = size_t(loc.getPointer() - buffer.getBufferStart());
  size_t lineStart = offset - (column - 1);
  size_t lineEnd = text.find_first_of("\n\r", lineStart);
  if (lineEnd == StringRef::npos) lineEnd = text.size();
  StringRef lineText = text.slice(lineStart, lineEnd);

  // Ranges clipped to the line, as columns.
  std::vector<std::pair<unsigned, unsigned>> columns;
  for (const SMRange &range : ranges) {
    if (!range.isValid() || FindBufferContainingLoc(range.Start) != bufferId) continue;
    size_t start = size_t(range.Start.getPointer() - buffer.getBufferStart());
    size_t end = range.End.isValid() ? size_t(range.End.getPointer() - buffer.getBufferStart()) : start + 1;
    // For a line spanning offsets 10 to 20, a range of 5 to 13 becomes columns 0 to 3, and one
    // wholly on another line shrinks to nothing and is dropped. start is settled first because it
    // is the lower bound for end, and clamp needs that no higher than lineEnd.
    start = std::clamp(start, lineStart, lineEnd);
    end = std::clamp(end, start, lineEnd);
    if (start < end) columns.push_back({unsigned(start - lineStart), unsigned(end - lineStart)});
  }
  return SMDiagnostic(buffer.getBufferIdentifier().str(), int(line), int(column), kind, message.str(), lineText.str(),
                      std::move(columns));
}

void SourceMgr::PrintMessage(raw_ostream &os, SMLoc loc, DiagKind kind, StringRef message, ArrayRef<SMRange> ranges,
                             bool showLine) const {
  SMDiagnostic diagnostic = GetMessage(loc, kind, message, ranges);
  // An installed handler replaces printing altogether, and showLine does not reach it.
  if (diagHandler) {
    diagHandler(diagnostic);
    return;
  }
  diagnostic.print(os, showLine);
}

void SourceMgr::PrintMessage(SMLoc loc, DiagKind kind, StringRef message, ArrayRef<SMRange> ranges) const {
  PrintMessage(errs(), loc, kind, message, ranges);
}
