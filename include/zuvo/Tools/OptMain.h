#ifndef ZUVO_TOOLS_OPTMAIN_H
#define ZUVO_TOOLS_OPTMAIN_H

#include "zuvo/Support/WRAX.h"
#include "zuvo/Tools/OptOptions.h"

#include <functional>
#include <memory>
#include <optional>

namespace zuvo {

class Block;
class DialectRegistry;
class Operation;
class ParserConfig;

/// A module read with the bodies of the operations of its block left unread, and what reads
/// them: `readBodies(ops)` reads the bodies of those of `ops` that have none, and may be called
/// again for bodies released in between (by erasing their blocks). It reports nothing. The
/// function owns the module and what it reads from; a null module: the input cannot be read so.
struct LazilyReadModule {
  /// The `builtin.module`.
  Operation *module = nullptr;
  std::function<LogicalResult(ArrayRef<Operation *> ops)> readBodies;
};

/// Writes one bytecode file of a module whose top-level operations come a window at a time.
class BytecodeWindowWriter {
public:
  virtual ~BytecodeWindowWriter() = default;
  /// Writes `ops`, the next operations of the module's block; a failure spoils the file.
  virtual LogicalResult append(ArrayRef<Operation *> ops) = 0;
  /// Writes the whole file to `os`, once every operation was appended.
  virtual LogicalResult finish(raw_ostream &os) = 0;
};

/// How the driver reads and writes bytecode. The bytecode library installs it; without it,
/// bytecode input and `--emit-bytecode` are reported as unavailable.
struct BytecodeSupport {
  /// True when `buffer` is bytecode (it starts with the magic number).
  std::function<bool(StringRef buffer)> isBytecode;
  /// Reads the operations of `buffer` (named `bufferName` in diagnostics) into `block`; failures
  /// are reported as diagnostics. The driver verifies what was read itself.
  std::function<LogicalResult(StringRef buffer, Block *block, const ParserConfig &config, StringRef bufferName)> read;
  /// Reads `buffer` into the module `read` makes of it, its operations' bodies left unread;
  /// reports nothing (the driver then reads it with `read`). Optional.
  std::function<LazilyReadModule(StringRef buffer, const ParserConfig &config, StringRef bufferName)> readLazily;
  /// Writes `root` as bytecode of `version` (the current one when absent).
  std::function<LogicalResult(Operation *root, raw_ostream &os, std::optional<int64_t> version)> write;
  /// Starts writing a module as `write` writes it as bytecode of `version`, its top-level
  /// operations handed over a window at a time (see StreamedTextToBytecode.h). Null, or a
  /// writer that fails, when it cannot be written so.
  std::function<std::unique_ptr<BytecodeWindowWriter>(Operation *module, std::optional<int64_t> version)>
      startWindowedWrite;
  /// The versions `write` can write, for the usage text (0 when unknown).
  int64_t oldestVersion = 0;
  int64_t currentVersion = 0;
};
void setBytecodeSupport(BytecodeSupport support);

/// Processes `buffer` (named `bufferName` in diagnostics) as `options` say and writes the result
/// to `output`; diagnostics and the verifier's reports go to `errors`. With `splitInputFile` each
/// chunk is processed on its own context and the outputs are joined by separator lines.
LogicalResult processBuffer(StringRef buffer, StringRef bufferName, raw_ostream &output, raw_ostream &errors,
                            const OptOptions &options, const DialectRegistry &registry);

/// The whole driver: reads the arguments, the input and writes the output. Returns the exit
/// status: 0 on success, 1 on failure.
int optMain(int argc, char **argv, const DialectRegistry &registry);

} // namespace zuvo

#endif // ZUVO_TOOLS_OPTMAIN_H
