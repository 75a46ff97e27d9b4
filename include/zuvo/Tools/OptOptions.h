#ifndef ZUVO_TOOLS_OPTOPTIONS_H
#define ZUVO_TOOLS_OPTOPTIONS_H

#include "zuvo/Support/WRAX.h"

#include <optional>
#include <string>
#include <vector>

namespace zuvo {

/// What one run of the driver does, as its command line says.
struct OptOptions {
  /// The input file; "-" reads standard input.
  std::string inputFile = "-";
  /// The output file; "-" writes standard output.
  std::string outputFile = "-";
  bool splitInputFile = false;
  bool verifyDiagnostics = false;
  bool printGeneric = false;
  bool printDebugInfo = false;
  bool allowUnregisteredDialects = false;
  bool verify = true;
  bool emitBytecode = false;
  std::optional<int64_t> bytecodeVersion;
  /// The passes to run, by registered name, in command-line order.
  std::vector<std::string> passes;
  bool showHelp = false;
  bool showVersion = false;
};

/// What the usage text says about the build: the bytecode versions it writes (0 when unknown).
struct OptUsageFacts {
  int64_t oldestBytecodeVersion = 0;
  int64_t currentBytecodeVersion = 0;
};

/// Reads the driver's arguments (without the program name). Options take one or two dashes;
/// values follow `=` or come as the next argument (`-o FILE`, `-o=FILE`). A registered pass
/// name is a flag (`--strip-debuginfo`); `--pass-pipeline=a,b` adds several. Unknown options,
/// missing values and a second input are reported to `errors` and give failure.
FailureOr<OptOptions> parseOptOptions(ArrayRef<StringRef> args, raw_ostream &errors);

/// The usage text, with the registered passes (the user passes, then the test passes) and the
/// exit status.
void printOptUsage(raw_ostream &os, StringRef programName, const OptUsageFacts &facts = {});

/// The project's version, as its build states it.
StringRef getZuvoVersion();

} // namespace zuvo

#endif // ZUVO_TOOLS_OPTOPTIONS_H
