#ifndef ZUVO_TOOLS_STREAMEDBYTECODETOTEXT_H
#define ZUVO_TOOLS_STREAMEDBYTECODETOTEXT_H

// Printing a bytecode file as text while holding the bodies of only a window of its module's
// operations at once.

#include "zuvo/Support/WRAX.h"
#include "zuvo/Tools/OptOptions.h"

#include <cstddef>
#include <optional>

namespace zuvo {

class DialectRegistry;
struct BytecodeSupport;

/// How the streamed path cuts its work; the defaults are the driver's.
struct BytecodeStreamingLimits {
  /// Inputs smaller than this take the ordinary path: it takes them less time, and holds little.
  size_t minInputBytes = size_t(1) << 18;
  /// The operations of the module's block verified at once; 0: as many as hold about
  /// `windowNestedOperations` operations in all.
  size_t windowOperations = 0;
  size_t windowNestedOperations = size_t(1) << 14;
};

/// Prints the bytecode `buffer` (named `bufferName`) as text to `output`, as the driver prints
/// it under `options`, in two passes over the bytecode: the first reads the bodies of the
/// module's operations a window at a time, verifies them and releases them, then verifies the
/// module; the second reads each window again just before it is printed. Every diagnostic of
/// the attempt is swallowed. Returns none, having written and reported nothing, when the input
/// or the options do not allow it (text input, passes, bytecode output, expected diagnostics,
/// split input, no verification, a context without threads, a module whose operations cannot
/// be verified apart) or when anything fails before printing: the caller then processes the
/// input the ordinary way, which reports what it reports.
std::optional<LogicalResult> printBytecodeAsTextStreamed(const BytecodeSupport &bytecode, StringRef buffer,
                                                         StringRef bufferName, raw_ostream &output,
                                                         raw_ostream &errors, const OptOptions &options,
                                                         const DialectRegistry &registry,
                                                         const BytecodeStreamingLimits &limits = {});

} // namespace zuvo

#endif // ZUVO_TOOLS_STREAMEDBYTECODETOTEXT_H
