// A module read a window of top-level operations at a time and written as it comes, each window
// released once written, makes the file that parsing it whole and writing it makes, byte for
// byte; what cannot be written so is refused rather than written otherwise.

#include "BytecodeTestSupport.h"
#include "ModuleShapes.h"

#include "zuvo/Concurrency/StressSupport.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/RegionNesting.h"
#include "zuvo/IR/TopLevelVerification.h"
#include "zuvo/Tools/SplitInputFile.h"
#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SourceMgr.h"

#include <iostream>
#include <memory>
#include <optional>

namespace zuvo::test_bytecode {
namespace {

BytecodeWriterConfig compact() {
  return BytecodeWriterConfig().setDesiredBytecodeVersion(int64_t(bytecode::kCurrentVersion));
}

/// What parsing `text` whole and writing it gives, or nothing when it does not parse or write.
std::optional<std::string> writeWhole(const DialectRegistry &registry, StringRef text, StringRef name) {
  ZUVOContext context(registry);
  // As the driver does.
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects();
  ScopedDiagnosticCapture capture(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(text, ParserConfig(&context, /*verifyAfterParse=*/false), name);
  if (!module) return std::nullopt;
  std::string bytes;
  raw_string_ostream os(bytes);
  if (failed(writeBytecodeToFile(module.get(), os, compact()))) return std::nullopt;
  return bytes;
}

/// How a streamed write went.
struct Streamed {
  /// Whether the parse read the text a window at a time to the end, or stopped where the
  /// writer refused a window.
  bool parsed = false;
  size_t windows = 0;
  /// The file, when the writer took every window.
  std::optional<std::string> bytes;
  /// What was reported through the context (nothing must be: the parse and the writer swallow).
  std::vector<std::string> diagnostics;
};

/// Parses `text` a window of about `windowBytes` at a time, writing each window and releasing
/// the regions of its operations before the next one is parsed.
Streamed writeStreamed(const DialectRegistry &registry, StringRef text, StringRef name, size_t windowBytes,
                       ZUVOContext::Threading threading = ZUVOContext::Threading::ENABLED) {
  ZUVOContext context(registry, threading);
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects();
  ScopedDiagnosticCapture capture(&context);
  wrax::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(wrax::MemoryBuffer::getMemBuffer(text, name), wrax::SMLoc());
  Streamed result;
  std::unique_ptr<BytecodeStreamWriter> writer;
  bool writerFailed = false, sawLast = false;
  auto consume = [&](ModuleOp module, ArrayRef<Operation *> window, bool last) -> LogicalResult {
    EXPECT_FALSE(sawLast);
    sawLast = last;
    if (!writer) writer = std::make_unique<BytecodeStreamWriter>(module.getOperation(), compact());
    ++result.windows;
    for (Operation *op : window)
      if (!isVerifiableApart(op)) return failure();
    if (failed(writer->append(window))) {
      writerFailed = true;
      return failure();
    }
    std::vector<Operation *> released;
    for (Operation *op : window)
      if (op->getNumRegions()) released.push_back(op);
    releaseRegions(released);
    return success();
  };
  OwningOpRef<ModuleOp> module =
      parseSourceFileInWindows(sourceMgr, ParserConfig(&context, /*verifyAfterParse=*/false), consume, windowBytes);
  result.parsed = module.get() != nullptr || writerFailed;
  EXPECT_TRUE(!module.get() || sawLast);
  if (result.parsed && !writerFailed) {
    std::string bytes;
    raw_string_ostream os(bytes);
    if (succeeded(writer->finish(os))) result.bytes = bytes;
  }
  result.diagnostics = capture.getMessages();
  return result;
}

TEST(StreamedWrite, EveryFixtureThatStreamsWritesTheBytesOfTheWholeModule) {
  DialectRegistry registry = makeTestRegistry();
  size_t streamed = 0, inSeveralWindows = 0;
  for (const std::filesystem::path &path : findFixtures(/*everyTestFile=*/true)) {
    std::string contents = readFile(path);
    for (const InputChunk &chunk : splitInputFile(contents)) {
      SCOPED_TRACE(path.string() + " from line " + std::to_string(chunk.lineOffset + 1));
      std::string name = path.filename().string();
      std::optional<std::string> expected = writeWhole(registry, chunk.text, name);
      if (!expected) continue;
      // One operation per window.
      Streamed result = writeStreamed(registry, chunk.text, name, 1);
      EXPECT_TRUE(result.diagnostics.empty()) << result.diagnostics.front();
      if (!result.bytes) continue;
      ++streamed;
      // (The first window reaches the first operation of each kind.)
      if (result.windows > 1) ++inSeveralWindows;
      EXPECT_TRUE(*result.bytes == *expected);
    }
  }
  std::cout << "[   INFO   ] " << streamed << " fixture chunks streamed, " << inSeveralWindows
            << " in several windows\n";
  EXPECT_GT(inSeveralWindows, 0u);
}

TEST(StreamedWrite, LargeModulesWriteTheBytesOfTheWholeModule) {
  DialectRegistry registry = makeTestRegistry();
  struct Case {
    const char *name;
    std::string text;
  };
  // Kernel modules and the functions launching them, without a module around them.
  std::string kernels = stress::manyKernelModules(80);
  kernels = kernels.substr(kernels.find('\n') + 1);
  kernels.resize(kernels.size() - 2);
  const Case cases[] = {
      {"many functions", manyFunctions(60, 120)},
      {"many small functions", manyFunctions(900, 3)},
      {"nested isolated operations", isolatedInIsolated(40)},
      {"gpu modules and functions", kernels},
      {"mixed locations", mixedLocations(80)},
  };
  for (const Case &c : cases) {
    std::optional<std::string> expected = writeWhole(registry, c.text, "input.zuvo");
    ASSERT_TRUE(expected) << c.name;
    // Windows of one operation, of a few, and of enough for the bodies to be written ahead on
    // the pool; and without threads.
    for (size_t windowBytes : {size_t(1), size_t(3000), size_t(1) << 16}) {
      for (ZUVOContext::Threading threading : {ZUVOContext::Threading::ENABLED, ZUVOContext::Threading::DISABLED}) {
        SCOPED_TRACE(std::string(c.name) + ", windows of " + std::to_string(windowBytes) + " bytes" +
                     (threading == ZUVOContext::Threading::ENABLED ? "" : ", without threads"));
        Streamed result = writeStreamed(registry, c.text, "input.zuvo", windowBytes, threading);
        ASSERT_TRUE(result.bytes);
        EXPECT_GE(result.windows, 2u);
        EXPECT_TRUE(*result.bytes == *expected);
        EXPECT_TRUE(result.diagnostics.empty());
      }
    }
  }
}

TEST(StreamedWrite, WhatWouldReadOtherwiseIsNotStreamed) {
  DialectRegistry registry = makeTestRegistry();
  std::string few = manyFunctions(4, 3);
  struct Case {
    const char *name;
    std::string text;
  };
  const Case cases[] = {
      {"a parse error in the last window", few + "func.func @bad() {\n  %x = arith.addi\n}\n"},
      {"a single top-level module", "module {\n" + few + "}\n"},
      {"a single operation", "func.func @only() {\n  func.return\n}\n"},
      {"a top-level operation defining a name", few + "%v = \"u.def\"() : () -> i32\n"},
      {"a top-level operation too large to set aside", few + manyFunctions(1, 3000)},
      {"an alias defined after operations", few + "#a = 1 : i32\n" + few},
      {"regions too deep for the module around them",
       few + [] {
         std::string deep, close;
         for (unsigned i = 0; i + 1 < kMaxRegionNestingDepth; ++i) {
           deep += "\"u.nest\"() ({\n";
           close += "}) : () -> ()\n";
         }
         return "\"u.nest\"() ({\n" + deep + close + "}) : () -> ()\n";
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Streamed result = writeStreamed(registry, c.text, "input.zuvo", 1);
    EXPECT_FALSE(result.bytes);
    EXPECT_FALSE(result.parsed);
    EXPECT_TRUE(result.diagnostics.empty()) << result.diagnostics.front();
  }
}

TEST(StreamedWrite, TheFirstWindowHoldsEveryKindOfTopLevelOperation) {
  // Named first near the end, a kind of operation with regions makes the first window reach it:
  // the writer numbers the names of such operations ahead of everything inside them.
  DialectRegistry registry = makeTestRegistry();
  std::string text = manyFunctions(30, 20) + "gpu.module @late {\n}\n" + manyFunctions(3, 20);
  std::optional<std::string> expected = writeWhole(registry, text, "input.zuvo");
  ASSERT_TRUE(expected);
  Streamed result = writeStreamed(registry, text, "input.zuvo", 1);
  ASSERT_TRUE(result.bytes);
  EXPECT_TRUE(*result.bytes == *expected);
  // The first window ends after the gpu module; each function after it is a window.
  EXPECT_EQ(result.windows, 4u);
}

TEST(StreamedWrite, ANameOfOperationsWithRegionsNumberedInsideAWindowIsRefusedLater) {
  // The module numbers "gpu.module" ahead of everything inside the functions; written a window
  // at a time, it would be numbered where the nested one is met.
  DialectRegistry registry = makeTestRegistry();
  ZUVOContext context(registry);
  context.loadAllAvailableDialects();
  ScopedDiagnosticCapture capture(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(
      "module @outer {\n  gpu.module @inner {\n  }\n}\nfunc.func @f() {\n  func.return\n}\ngpu.module @g {\n}\n",
      ParserConfig(&context, false));
  ASSERT_TRUE(module.get());
  std::vector<Operation *> ops;
  for (Operation &op : *module.get().getBody()) ops.push_back(&op);
  BytecodeStreamWriter writer(module.get().getOperation(), compact());
  EXPECT_TRUE(succeeded(writer.append({ops[0], ops[1]})));
  EXPECT_TRUE(failed(writer.append({ops[2]})));
  // In one window, it is written as the whole module is.
  BytecodeStreamWriter whole(module.get().getOperation(), compact());
  ASSERT_TRUE(succeeded(whole.append(ops)));
  std::string bytes, expected;
  raw_string_ostream os(bytes), expectedOs(expected);
  ASSERT_TRUE(succeeded(whole.finish(os)));
  ASSERT_TRUE(succeeded(writeBytecodeToFile(module.get(), expectedOs, compact())));
  EXPECT_TRUE(bytes == expected);
  EXPECT_TRUE(capture.empty());
}

TEST(StreamedWrite, AWindowWithResultsOrAnUnwritableVersionIsRefused) {
  DialectRegistry registry = makeTestRegistry();
  ZUVOContext context(registry);
  context.allowUnregisteredDialects();
  ScopedDiagnosticCapture capture(&context);
  OwningOpRef<ModuleOp> module =
      parseSourceString("\"u.a\"() : () -> ()\n\"u.b\"() : () -> i32\n", ParserConfig(&context, false));
  ASSERT_TRUE(module.get());
  std::vector<Operation *> ops;
  for (Operation &op : *module.get().getBody()) ops.push_back(&op);
  {
    BytecodeStreamWriter writer(module.get().getOperation(), compact());
    EXPECT_TRUE(succeeded(writer.append({ops[0]})));
    EXPECT_TRUE(failed(writer.append({ops[1]})));
    std::string bytes;
    raw_string_ostream os(bytes);
    EXPECT_TRUE(failed(writer.finish(os)));
    EXPECT_TRUE(bytes.empty());
  }
  for (int64_t version : {int64_t(bytecode::kCompactIRVersion) - 1, int64_t(-1)}) {
    BytecodeStreamWriter writer(module.get().getOperation(), BytecodeWriterConfig().setDesiredBytecodeVersion(version));
    EXPECT_TRUE(failed(writer.append({ops[0]})));
  }
}

} // namespace
} // namespace zuvo::test_bytecode
