#ifndef WRAX_SUPPORT_SOURCEMGR_H
#define WRAX_SUPPORT_SOURCEMGR_H

#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/StringRef.h"
#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SMLoc.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace wrax {

class raw_ostream;
class SourceMgr;

/// One formatted message about a source position: where, how severe, what, and the line it
/// points into.
class SMDiagnostic {
public:
  enum class Kind { Error, Warning, Remark, Note };

  SMDiagnostic() = default;
  SMDiagnostic(std::string filename, int line, int column, Kind kind, std::string message, std::string lineContents,
               std::vector<std::pair<unsigned, unsigned>> ranges = {})
      : filename(std::move(filename)), line(line), column(column), kind(kind), message(std::move(message)),
        lineContents(std::move(lineContents)), ranges(std::move(ranges)) {}

  StringRef getFilename() const { return filename; }
  /// 1-based; 0 when the message has no position.
  int getLineNo() const { return line; }
  int getColumnNo() const { return column; }
  Kind getKind() const { return kind; }
  StringRef getMessage() const { return message; }
  StringRef getLineContents() const { return lineContents; }
  /// Column ranges [start, end) (0-based) on the line to underline.
  ArrayRef<std::pair<unsigned, unsigned>> getRanges() const { return ranges; }

  /// Writes `file:line:col: error: message`, then, for a position in a buffer, the source line
  /// and a caret under the column (with '~' under the ranges).
  void print(raw_ostream &os, bool showLine = true) const;

  static StringRef kindName(Kind kind);

private:
  std::string filename;
  int line = 0, column = 0;
  Kind kind = Kind::Error;
  std::string message;
  std::string lineContents;
  std::vector<std::pair<unsigned, unsigned>> ranges;
};

/// The source buffers of a compilation and the map from positions (pointers into them) to
/// buffer, line and column. Buffer ids start at 1; 0 means "no buffer". Line starts are computed
/// once per buffer on first use, so each position lookup is a binary search.
class SourceMgr {
public:
  using DiagKind = SMDiagnostic::Kind;
  static constexpr DiagKind DK_Error = DiagKind::Error;
  static constexpr DiagKind DK_Warning = DiagKind::Warning;
  static constexpr DiagKind DK_Remark = DiagKind::Remark;
  static constexpr DiagKind DK_Note = DiagKind::Note;
  using DiagHandler = std::function<void(const SMDiagnostic &)>;

  struct SrcBuffer {
    std::unique_ptr<MemoryBuffer> buffer;
    /// Where the buffer was included from; invalid for a top-level buffer.
    SMLoc includeLoc;
    /// Offsets of the '\n' bytes, computed on first use (by one thread, when several ask).
    mutable std::vector<size_t> newlineOffsets;
    std::unique_ptr<std::once_flag> newlinesOnce = std::make_unique<std::once_flag>();
  };

  SourceMgr() = default;
  SourceMgr(const SourceMgr &) = delete;
  SourceMgr &operator=(const SourceMgr &) = delete;
  SourceMgr(SourceMgr &&) = default;
  SourceMgr &operator=(SourceMgr &&) = default;

  /// Takes the buffer over and returns its id.
  unsigned AddNewSourceBuffer(std::unique_ptr<MemoryBuffer> buffer, SMLoc includeLoc);
  /// Copies `contents` into a new buffer named `name`.
  unsigned addBuffer(std::string contents, std::string name);

  unsigned getNumBuffers() const { return unsigned(buffers.size()); }
  unsigned getMainFileID() const { return 1; }
  bool isValidBufferID(unsigned id) const { return id >= 1 && id <= buffers.size(); }
  const SrcBuffer &getBufferInfo(unsigned id) const;
  const MemoryBuffer *getMemoryBuffer(unsigned id) const { return getBufferInfo(id).buffer.get(); }
  SMLoc getParentIncludeLoc(unsigned id) const { return getBufferInfo(id).includeLoc; }

  /// The buffer holding `loc` (its end position included), or 0.
  unsigned FindBufferContainingLoc(SMLoc loc) const;
  /// The 1-based line and column (in bytes) of `loc` in buffer `bufferId` (0: find the buffer).
  /// {0, 0} for a position in no buffer.
  std::pair<unsigned, unsigned> getLineAndColumn(SMLoc loc, unsigned bufferId = 0) const;
  unsigned FindLineNumber(SMLoc loc, unsigned bufferId = 0) const { return getLineAndColumn(loc, bufferId).first; }
  /// The position of a 1-based line and column; invalid when out of range.
  SMLoc FindLocForLineAndColumn(unsigned bufferId, unsigned line, unsigned column) const;

  /// The message for `loc`, formatted as `print` would show it.
  SMDiagnostic GetMessage(SMLoc loc, DiagKind kind, StringRef message, ArrayRef<SMRange> ranges = {}) const;
  /// Prints the message to `os` (or hands it to the handler, when one is set).
  void PrintMessage(raw_ostream &os, SMLoc loc, DiagKind kind, StringRef message, ArrayRef<SMRange> ranges = {},
                    bool showLine = true) const;
  /// Prints to stderr (or the handler).
  void PrintMessage(SMLoc loc, DiagKind kind, StringRef message, ArrayRef<SMRange> ranges = {}) const;

  void setDiagHandler(DiagHandler handler) { diagHandler = std::move(handler); }

private:
  const std::vector<size_t> &newlines(const SrcBuffer &buffer) const;

  std::vector<SrcBuffer> buffers;
  DiagHandler diagHandler;
};

} // namespace wrax

#endif // WRAX_SUPPORT_SOURCEMGR_H
