#include "zuvo/Tools/StreamedTextToBytecode.h"

#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/TopLevelVerification.h"
#include "zuvo/IR/ZUVOContext.h"
#include "wrax/Support/HeapPageReleaser.h"
#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SourceMgr.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace zuvo {

namespace {
/// Whether `options` ask for what the streamed path makes: the input's text, verified (or not)
/// and written as bytecode, and nothing else.
bool isStreamable(const OptOptions &options, const BytecodeSupport &bytecode) {
  return options.emitBytecode && options.passes.empty() && !options.splitInputFile && !options.verifyDiagnostics &&
         bytecode.startWindowedWrite && bytecode.isBytecode;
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

  // The pool's threads parse each window into heaps of their own, and memory freed in one heap
  // serves only that heap again: the heaps' slack adds up to about a window. Below the largest
  // window size, that slack is a large share of the peak, so the pages of each released window
  // go back to the system. The largest windows hold far more than the process's fixed memory,
  // and giving their pages back would cost a page fault for every page of the next window.
  // The heaps are walked on a thread of their own while the pool parses the next window.
  bool returnFreedPages = windowBytes < TextStreamingConfig::kMaxWindowBytes;
  wrax::HeapPageReleaser pageReleaser;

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
    if (!last) {
      releaseRegions(window, /*onlyReleasable=*/options.verify);
      if (returnFreedPages) pageReleaser.request();
    }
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
