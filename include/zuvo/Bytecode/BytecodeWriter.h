#ifndef ZUVO_BYTECODE_BYTECODEWRITER_H
#define ZUVO_BYTECODE_BYTECODEWRITER_H

// Writing whole IR as bytecode (the format is described in Encoding.h).

#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zuvo {

class Operation;

/// How `writeBytecodeToFile` writes: the format version and the producer string of the header.
class BytecodeWriterConfig {
public:
  /// The current version, produced by "zuvo".
  BytecodeWriterConfig() = default;
  explicit BytecodeWriterConfig(StringRef producer) : producer(producer.str()) {}

  /// The version to write, kMinSupportedVersion .. kCurrentVersion. Operations write their
  /// properties for that version (segment sizes as sparse arrays only from version 6 on); from
  /// version 7 on the IR section has the compact layout (see Encoding.h).
  BytecodeWriterConfig &setDesiredBytecodeVersion(int64_t newVersion) {
    version = newVersion;
    return *this;
  }
  int64_t getDesiredBytecodeVersion() const { return version; }

  /// Free text naming the program that writes the file.
  BytecodeWriterConfig &setProducer(StringRef newProducer) {
    producer = newProducer.str();
    return *this;
  }
  StringRef getProducer() const { return producer; }

private:
  int64_t version = static_cast<int64_t>(bytecode::kCurrentVersion);
  std::string producer = "zuvo";
};

/// Writes `op` and everything nested in it to `os` as one bytecode file; reading it back gives
/// `op` as the single top-level operation. Fails, with an error at `op`'s location and nothing
/// written, when the version is not one the format can write, when an operand refers to a value
/// defined outside `op`, or when regions nest deeper than a reader accepts.
LogicalResult writeBytecodeToFile(Operation *op, raw_ostream &os,
                                  const BytecodeWriterConfig &config = BytecodeWriterConfig());

/// Writes the file `writeBytecodeToFile` writes for `module` (a module operation: one region
/// of one block) in the compact layout, with the module's operations coming a window at a time,
/// so that the caller may release each window once it is written: the module itself is
/// numbered first, then each window, then the file is written at the end. Every window must be
/// appended, in the order of the block, each operation without results and opening a value
/// scope of its own when it has regions. Fails, with nothing written, when the module or an
/// operation cannot be written so (a version before the compact layout, an operand that
/// refers outside its scope) or writing it reports anything; what a failed attempt reports
/// may differ from what `writeBytecodeToFile` reports, which the caller then runs instead.
class BytecodeStreamWriter {
public:
  BytecodeStreamWriter(Operation *module, const BytecodeWriterConfig &config = BytecodeWriterConfig());
  ~BytecodeStreamWriter();
  BytecodeStreamWriter(const BytecodeStreamWriter &) = delete;
  BytecodeStreamWriter &operator=(const BytecodeStreamWriter &) = delete;

  /// Writes `ops`, the next operations of the module's block.
  LogicalResult append(ArrayRef<Operation *> ops);
  /// Writes the whole file to `os`.
  LogicalResult finish(raw_ostream &os);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_BYTECODEWRITER_H
