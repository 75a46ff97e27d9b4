#include "zuvo/Tools/StreamedBytecodeToText.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/PrintingWindowSource.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/TopLevelVerification.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/OptMain.h"
#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <vector>

namespace zuvo {

namespace {

/// Whether `options` print `buffer` as the streamed path can: bytecode in, text out, nothing
/// done in between and everything verified.
bool isStreamable(const BytecodeSupport &bytecode, StringRef buffer, const OptOptions &options,
                  const BytecodeStreamingLimits &limits) {
  return bytecode.readLazily && bytecode.isBytecode && buffer.size() >= limits.minInputBytes &&
         bytecode.isBytecode(buffer) && !options.emitBytecode && options.passes.empty() &&
         !options.verifyDiagnostics && !options.splitInputFile && options.verify;
}

/// The number of operations in `ops`, their own included.
size_t countOperations(ArrayRef<Operation *> ops) {
  size_t count = 0;
  for (Operation *op : ops) op->walk([&](Operation *) { ++count; });
  return count;
}

/// Verifies the module's operations `ops` a window at a time, each window's bodies read just
/// before and released after where nothing needs them any more, then the module itself.
LogicalResult verifyInWindows(const LazilyReadModule &lazy, ArrayRef<Operation *> ops,
                              const BytecodeStreamingLimits &limits) {
  size_t threads = wrax::ThreadPool::getShared().getNumWorkers() + 1;
  size_t window = limits.windowOperations ? limits.windowOperations : threads;
  for (size_t begin = 0; begin < ops.size();) {
    ArrayRef<Operation *> part = ops.slice(begin, std::min(window, ops.size() - begin));
    if (failed(lazy.readBodies(part)) || failed(verifyTopLevelOperations(part))) return failure();
    if (!limits.windowOperations) {
      // The next window holds about as many operations as the budget, as this one's say.
      size_t nested = std::max<size_t>(countOperations(part), 1);
      window = std::max(threads, size_t(double(part.size()) * double(limits.windowNestedOperations) / double(nested)));
    }
    releaseRegions(part, /*onlyReleasable=*/true);
    begin += part.size();
  }
  return verifyModuleAfterTopLevelOperations(lazy.module);
}

/// The bodies of the printer's windows, read again from the bytecode and released once
/// printed.
class BodiesReadAgain final : public PrintingWindowSource {
public:
  explicit BodiesReadAgain(const LazilyReadModule &lazy) : lazy(lazy) {}

  void acquire(ArrayRef<Operation *> ops) override {
    if (failed(lazy.readBodies(ops))) readFailed = true;
  }
  // The whole module was verified: every body may go once it is printed.
  void release(ArrayRef<Operation *> ops) override { releaseRegions(ops); }
  bool failedToRead() const { return readFailed; }

private:
  const LazilyReadModule &lazy;
  bool readFailed = false;
};

} // namespace

std::optional<LogicalResult> printBytecodeAsTextStreamed(const BytecodeSupport &bytecode, StringRef buffer,
                                                         StringRef bufferName, raw_ostream &output,
                                                         raw_ostream &errors, const OptOptions &options,
                                                         const DialectRegistry &registry,
                                                         const BytecodeStreamingLimits &limits) {
  if (!isStreamable(bytecode, buffer, options, limits)) return std::nullopt;
  ZUVOContext context(registry);
  if (!context.isMultithreadingEnabled()) return std::nullopt;
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects(options.allowUnregisteredDialects);
  // Everything is diagnosed by the ordinary path, should this one not go through.
  QuietParallelAttempt quiet(&context);
  ParserConfig config(&context, options.verify);
  config.setAllowUnregisteredDialects(options.allowUnregisteredDialects);
  LazilyReadModule lazy = bytecode.readLazily(buffer, config, bufferName);
  if (!lazy.module) return std::nullopt;
  Region &body = lazy.module->getRegion(0);
  if (body.empty() || &body.front() != &body.back()) return std::nullopt;
  std::vector<Operation *> ops;
  for (Operation &op : body.front()) {
    if (!isVerifiableApart(&op)) return std::nullopt;
    ops.push_back(&op);
  }
  if (failed(verifyInWindows(lazy, ops, limits)) || !quiet.succeeded()) return std::nullopt;

  BodiesReadAgain bodies(lazy);
  OpPrintingFlags flags;
  flags.printGenericOpForm(options.printGeneric).enableDebugInfo(options.printDebugInfo);
  flags.assumeVerified().printWindowsFrom(&bodies);
  lazy.module->print(output, flags);
  output << "\n";
  // The bytes that were read once read the same again: this is a fault of the reader.
  if (bodies.failedToRead() || !quiet.succeeded()) {
    errors << bufferName << ": error: the bytecode read differently while it was printed\n";
    return failure();
  }
  return success();
}

} // namespace zuvo
