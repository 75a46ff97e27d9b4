#ifndef ZUVO_TOOLS_STREAMEDTEXTTOBYTECODE_H
#define ZUVO_TOOLS_STREAMEDTEXTTOBYTECODE_H

// The driver's path from a large text input to verified bytecode that holds only a window of
// the module's top-level operations at a time: each window is parsed, verified, written and
// released before the next one is parsed.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Support/WRAX.h"
#include "zuvo/Tools/OptMain.h"

#include <cstddef>

namespace wrax {
class SourceMgr;
} // namespace wrax

namespace zuvo {

class DialectRegistry;

/// When the streamed path is taken, how much it reads at once, and what becomes of the IR.
struct TextStreamingConfig {
  /// Smaller inputs take the normal path: a window at a time costs a little more time, and only
  /// inputs of several windows hold less at once.
  size_t minInputBytes = size_t(1) << 20;
  /// About this many bytes of text make one window; 0: an eighth of the input, within
  /// [kMinWindowBytes, kMaxWindowBytes]. Smaller windows hold less at once, but each costs a
  /// round of the pool in every stage: at 10^6 operations (35 MB), windows of 1 MiB hold a
  /// quarter less than windows of 4 MiB, and take a third more time; at 10^5 (3.5 MB), eight
  /// windows hold a third less than two, for a few milliseconds more.
  size_t windowBytes = 0;
  static constexpr size_t kWindowsPerInput = 8;
  static constexpr size_t kMinWindowBytes = size_t(1) << 18, kMaxWindowBytes = size_t(4) << 20;
  /// Leave what is left of the IR at the end (the last window) for the end of the process to
  /// reclaim, as the driver does with the IR of the normal path.
  bool leaveIRToProcessExit = false;
};

/// Writes the text of `input`'s main buffer (the driver's whole input) as the bytecode that
/// `options` ask for to `output`, a window of top-level operations at a time, in a context of
/// its own made from `registry`, when the options allow it: text written as bytecode of the
/// compact layout, without passes, split input or checked diagnostics, with a context that runs
/// threads. Success once the file is written. Failure, having written and reported nothing,
/// when it was not streamed: not allowed, or anything about the input that the normal path
/// would report or treat otherwise; the caller then runs the normal path, which reports what
/// it always reports.
LogicalResult streamTextToBytecode(const wrax::SourceMgr &input, const OptOptions &options,
                                   const DialectRegistry &registry, const BytecodeSupport &bytecode,
                                   raw_ostream &output, const TextStreamingConfig &streaming = {});

} // namespace zuvo

#endif // ZUVO_TOOLS_STREAMEDTEXTTOBYTECODE_H
