#ifndef ZUVO_BYTECODE_BYTECODEWRITER_H
#define ZUVO_BYTECODE_BYTECODEWRITER_H

// Writing whole IR as bytecode (the format is described in Encoding.h).

#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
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

} // namespace zuvo

#endif // ZUVO_BYTECODE_BYTECODEWRITER_H
