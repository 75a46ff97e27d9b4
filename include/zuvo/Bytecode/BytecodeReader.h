#ifndef ZUVO_BYTECODE_BYTECODEREADER_H
#define ZUVO_BYTECODE_BYTECODEREADER_H

// Reading bytecode files (the format is described in Encoding.h) back into IR.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/Support/WRAX.h"

#include <memory>

namespace wrax {
class MemoryBuffer;
} // namespace wrax

namespace zuvo {

class Block;

/// True when `buffer` starts with the bytecode magic number (text IR never does).
bool isBytecode(StringRef buffer);

/// Reads the bytecode file `buffer` and appends its top-level operations to `block`. Dialects
/// the file names are loaded; operations and dialects that are not registered are accepted as
/// `config` and the context allow, like the text parser does. Every malformed, truncated or
/// hostile input is reported as an error at `sourceName:0:<byte offset>` and gives failure,
/// leaving `block` as it was. Verifies the operations when `config` asks for it.
LogicalResult readBytecodeFile(StringRef buffer, Block *block, const ParserConfig &config,
                               StringRef sourceName = "<bytecode>");
/// The same for a memory buffer, named by its identifier.
LogicalResult readBytecodeFile(const wrax::MemoryBuffer &buffer, Block *block, const ParserConfig &config);

/// Reads `buffer` into a module: the file's single top-level `builtin.module`, or a new module
/// holding all its top-level operations. Null on failure.
OwningOpRef<ModuleOp> readBytecodeFile(StringRef buffer, const ParserConfig &config,
                                       StringRef sourceName = "<bytecode>");

/// A module read from bytecode with the bodies of the operations of its block left unread,
/// which it reads a window at a time, as often as they are needed: so a caller can hold the
/// bodies of only a window of a large module at once. It keeps the file's tables; the file's
/// bytes must outlive it.
class LazyBytecodeModule {
public:
  /// Reads `buffer` (named `sourceName`) into a module: the file's single top-level
  /// `builtin.module`, or a new one at `moduleLoc` around its top-level operations, as
  /// readBytecodeFile makes it. Each operation of the module's block that has regions is left
  /// with them empty. Null when the file cannot be read so (a layout older than the compact
  /// one, an operation of the module's block whose regions do not hold a value scope of their
  /// own) and when it is malformed. Nothing is verified and nothing is reported: a caller that
  /// gets null reads the file with readBytecodeFile, which reports what is wrong.
  static std::unique_ptr<LazyBytecodeModule> read(StringRef buffer, const ParserConfig &config,
                                                  StringRef sourceName, Location moduleLoc);
  LazyBytecodeModule(const LazyBytecodeModule &) = delete;
  LazyBytecodeModule &operator=(const LazyBytecodeModule &) = delete;
  ~LazyBytecodeModule();

  /// The module, which this owns.
  ModuleOp getModule() const;

  /// Reads the bodies of `ops`, operations of the module's block, into their regions: on the
  /// thread pool when the context has threads and there is enough to read. Operations without
  /// regions, and those whose regions hold blocks, are left as they are, so that a body may be
  /// read, released (by erasing its blocks) and read again. Reports nothing; on failure the
  /// regions that were empty are empty again. The regions of a module made around the file's
  /// operations count in the limit on nesting, as they do for readBytecodeFile.
  LogicalResult readBodies(ArrayRef<Operation *> ops);

private:
  struct Impl;
  explicit LazyBytecodeModule(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_BYTECODEREADER_H
