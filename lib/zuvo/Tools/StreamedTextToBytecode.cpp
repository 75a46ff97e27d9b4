#include "zuvo/Tools/StreamedTextToBytecode.h"

#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/TopLevelVerification.h"
#include "zuvo/IR/ZUVOContext.h"
#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SourceMgr.h"
#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace zuvo {

namespace {
/// Whether `options` ask for what the streamed path makes: the input's text, verified (or not)
/// and written as bytecode, and nothing else.
bool isStreamable(const OptOptions &options, const BytecodeSupport &bytecode) {
  return options.emitBytecode && options.passes.empty() && !options.splitInputFile && !options.verifyDiagnostics &&
         bytecode.startWindowedWrite && bytecode.isBytecode;
}

/// Releases the regions of the operations of `window` that have any, when `checked`, only those
/// that canReleaseRegions allows: both on the pool, each operation on its own (what an
/// isolated operation holds is its own alone), since the check walks every operation inside.
void releaseWindow(ArrayRef<Operation *> window, bool checked) {
  auto release = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      Operation *op = window[i];
      if (op->getNumRegions() && (!checked || canReleaseRegions(op))) releaseRegions({op});
    }
  };
  wrax::ThreadPool &pool = wrax::ThreadPool::getShared();
  if (window.size() < 2 || !pool.getNumWorkers()) return release(0, window.size());
  pool.parallelForRuns(window.size(), pool.getNumRuns(window.size()),
                       [&](size_t, size_t begin, size_t end) { release(begin, end); });
}
} // namespace

LogicalResult streamTextToBytecode(const wrax::SourceMgr &input, const OptOptions &options,
                                   const DialectRegistry &registry, const BytecodeSupport &bytecode,
                                   raw_ostream &output, const TextStreamingConfig &streaming) {
  StringRef text = input.getMemoryBuffer(input.getMainFileID())->getBuffer();
  if (!isStreamable(options, bytecode) || text.size() < streaming.minInputBytes || bytecode.isBytecode(text))
    return failure();

  size_t windowBytes = streaming.windowBytes;
  if (!windowBytes)
    windowBytes =
        std::clamp(text.size() / TextStreamingConfig::kWindowsPerInput, TextStreamingConfig::kMinWindowBytes,
                   TextStreamingConfig::kMaxWindowBytes);

  ZUVOContext context(registry);
  if (!context.isMultithreadingEnabled()) return failure();
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects(options.allowUnregisteredDialects);
  // Whatever is diagnosed, on any thread, spoils the attempt: the normal path reports it.
  std::atomic<bool> diagnosed{false};
  ScopedDiagnosticHandler swallow(&context, [&](Diagnostic &) {
    diagnosed.store(true, std::memory_order_relaxed);
    return success();
  });
  QuietParallelAttempt attempt(&context);

  ParserConfig config(&context, options.verify);
  config.setAllowUnregisteredDialects(options.allowUnregisteredDialects);
  std::unique_ptr<BytecodeWindowWriter> writer;
  auto consume = [&](ModuleOp module, ArrayRef<Operation *> window, bool last) -> LogicalResult {
    if (!writer && !(writer = bytecode.startWindowedWrite(module.getOperation(), options.bytecodeVersion)))
      return failure();
    for (Operation *op : window)
      if (!isVerifiableApart(op)) return failure();
    if (options.verify && failed(verifyTopLevelOperations(window))) return failure();
    if (failed(writer->append(window))) return failure();
    // What is written and verified is needed no more, but for what the module's own checks read
    // (see canReleaseRegions); unverified IR is not checked at the end at all. The last window
    // goes with the module.
    if (!last) releaseWindow(window, /*checked=*/options.verify);
    return success(!diagnosed.load(std::memory_order_relaxed));
  };
  OwningOpRef<ModuleOp> module = parseSourceFileInWindows(input, config, consume, windowBytes);
  if (!module || !writer || !attempt.succeeded() || diagnosed.load(std::memory_order_relaxed)) return failure();
  if (options.verify && failed(verifyModuleAfterTopLevelOperations(module.get().getOperation()))) return failure();
  if (!attempt.succeeded() || diagnosed.load(std::memory_order_relaxed)) return failure();
  if (failed(writer->finish(output))) return failure();
  if (streaming.leaveIRToProcessExit) (void)module.release();
  return success();
}

} // namespace zuvo
