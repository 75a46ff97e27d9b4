#ifndef ZUVO_ASMPARSER_ASMPARSER_H
#define ZUVO_ASMPARSER_ASMPARSER_H

// The entry points of the textual-IR reader: whole sources into a block or a module, and single
// attributes or types from a string.

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include <cstddef>
#include <string>

namespace wrax {
class SourceMgr;
} // namespace wrax

namespace zuvo {
class Block;
class ZUVOContext;

/// How a source is read.
/// A request for code completion: the parse stops offering at one position of the source, given
/// as an offset into its main buffer, and what the parser could read there is handed to the
/// receiver.
class AsmParserCodeCompleteContext {
public:
  explicit AsmParserCodeCompleteContext(size_t offset) : offset(offset) {}
  virtual ~AsmParserCodeCompleteContext() = default;

  size_t getCodeCompleteOffset() const { return offset; }
  /// The tokens that may stand at the position, in the order offered; `optional` when the
  /// construct may also be left out there.
  virtual void completeExpectedTokens(ArrayRef<StringRef> tokens, bool optional) = 0;

private:
  size_t offset;
};

class ParserConfig {
public:
  explicit ParserConfig(ZUVOContext *context, bool verifyAfterParse = true)
      : context(context), verifyAfterParse(verifyAfterParse) {}

  ZUVOContext *getContext() const { return context; }
  /// Run the verifier over each parsed top-level operation.
  bool shouldVerifyAfterParse() const { return verifyAfterParse; }
  ParserConfig &setVerifyAfterParse(bool verify) {
    verifyAfterParse = verify;
    return *this;
  }
  /// Accept operations of dialects that are not registered (and unregistered operations of
  /// dialects that do not allow them), in addition to what the context itself allows. The
  /// verifier after the parse follows the context's own setting.
  bool allowsUnregisteredDialects() const { return allowUnregistered; }
  ParserConfig &setAllowUnregisteredDialects(bool allow = true) {
    allowUnregistered = allow;
    return *this;
  }
  /// Let every region's arguments shadow names of enclosing regions, whatever the operation's
  /// parser asks.
  bool allowsNameShadowing() const { return allowShadowing; }
  ParserConfig &setAllowNameShadowing(bool allow = true) {
    allowShadowing = allow;
    return *this;
  }
  /// Parse for code completion at the context's position (null: an ordinary parse).
  AsmParserCodeCompleteContext *getCodeCompleteContext() const { return codeComplete; }
  ParserConfig &setCodeCompleteContext(AsmParserCodeCompleteContext *context) {
    codeComplete = context;
    return *this;
  }

private:
  ZUVOContext *context;
  bool verifyAfterParse;
  bool allowUnregistered = false;
  bool allowShadowing = false;
  AsmParserCodeCompleteContext *codeComplete = nullptr;
};

/// Parses `source` (named `sourceName` in diagnostics) and appends its top-level operations to
/// `block`. On failure the diagnostics have been reported and `block` is left as it was.
LogicalResult parseSourceString(StringRef source, Block *block, const ParserConfig &config,
                                StringRef sourceName = "<string>");
/// Reads the file at `path` the same way; an unreadable file is reported at the unknown location.
LogicalResult parseSourceFile(StringRef path, Block *block, const ParserConfig &config);
/// Parses the main buffer of `sourceMgr`; positions are reported through it.
LogicalResult parseSourceFile(const wrax::SourceMgr &sourceMgr, Block *block, const ParserConfig &config);

/// Parses `source` into a module: the source's single top-level `builtin.module`, or a new
/// module wrapping all its top-level operations. Null on failure.
OwningOpRef<ModuleOp> parseSourceString(StringRef source, const ParserConfig &config,
                                        StringRef sourceName = "<string>");
OwningOpRef<ModuleOp> parseSourceFile(StringRef path, const ParserConfig &config);
OwningOpRef<ModuleOp> parseSourceFile(const wrax::SourceMgr &sourceMgr, const ParserConfig &config);

/// How many bytes of text `parseSourceFileInWindows` reads for one window, by default.
inline constexpr size_t kDefaultParseWindowBytes = size_t(4) << 20;

/// What `parseSourceFileInWindows` hands each window to: the module, the window's operations
/// (the next ones of the module's block) and whether it is the last window.
using ParseWindowConsumer = function_ref<LogicalResult(ModuleOp module, ArrayRef<Operation *> window, bool last)>;

/// Parses the main buffer of `sourceMgr` into the module `parseSourceFile` wraps around the
/// top-level operations of a source, a window of consecutive top-level operations at a time,
/// holding only what the consumer keeps: each window of about `windowBytes` of text is read
/// (on the pool when the context has threads), appended to the module's block and handed to
/// `consume`, which may release the operations' contents before the next window is read; the
/// pages of a mapped source that a window read are given back once it is read. Nothing is
/// verified. Null, having reported nothing, when the source cannot be read so, or when reading
/// it so could differ from `parseSourceFile` in any way (anything diagnosed, a single top-level
/// operation, a top-level operation read in place such as one defining names), or when
/// `consume` fails or reports anything: the caller then reads the source the normal way.
OwningOpRef<ModuleOp> parseSourceFileInWindows(const wrax::SourceMgr &sourceMgr, const ParserConfig &config,
                                               ParseWindowConsumer consume,
                                               size_t windowBytes = kDefaultParseWindowBytes);

/// Parses one attribute (one type) filling the whole of `text`; null after reporting an error.
/// `numRead`, when given, receives the number of bytes read, and trailing text is then allowed.
Attribute parseAttribute(StringRef text, ZUVOContext *context, Type type = {}, size_t *numRead = nullptr);
Type parseType(StringRef text, ZUVOContext *context, size_t *numRead = nullptr);

} // namespace zuvo

#endif // ZUVO_ASMPARSER_ASMPARSER_H
