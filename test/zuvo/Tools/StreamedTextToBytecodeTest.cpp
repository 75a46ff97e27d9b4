// The driver's streamed road from text to bytecode: what it writes is what the normal road
// writes, and whatever the normal road would report or treat otherwise makes it give up having
// written and reported nothing, so that the normal road runs and reports as it always does.

#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/Tools/InitAllDialects.h"
#include "zuvo/Tools/OptMain.h"
#include "zuvo/Tools/StreamedTextToBytecode.h"
#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SourceMgr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zuvo {
namespace {

/// The driver's bytecode support, as the driver installs it.
class WindowWriter final : public BytecodeWindowWriter {
public:
  WindowWriter(Operation *module, std::optional<int64_t> version)
      : writer(module, BytecodeWriterConfig("test").setDesiredBytecodeVersion(
                           version.value_or(int64_t(bytecode::kCurrentVersion)))) {}
  LogicalResult append(ArrayRef<Operation *> ops) override { return writer.append(ops); }
  LogicalResult finish(raw_ostream &os) override { return writer.finish(os); }

private:
  BytecodeStreamWriter writer;
};

BytecodeSupport makeSupport() {
  BytecodeSupport support;
  support.isBytecode = [](StringRef buffer) { return isBytecode(buffer); };
  support.write = [](Operation *root, raw_ostream &os, std::optional<int64_t> version) {
    BytecodeWriterConfig config("test");
    if (version) config.setDesiredBytecodeVersion(*version);
    return writeBytecodeToFile(root, os, config);
  };
  support.startWindowedWrite = [](Operation *module, std::optional<int64_t> version) {
    return std::unique_ptr<BytecodeWindowWriter>(std::make_unique<WindowWriter>(module, version));
  };
  return support;
}

/// One function per window, whatever the size of the input.
constexpr TextStreamingLimits kTinyWindows{/*minInputBytes=*/0, /*windowBytes=*/1};

class StreamedTextToBytecodeTest : public ::testing::Test {
protected:
  StreamedTextToBytecodeTest() : support(makeSupport()) {
    registerAllDialects(registry);
    setBytecodeSupport(support);
    options.emitBytecode = true;
  }
  ~StreamedTextToBytecodeTest() override { setBytecodeSupport(BytecodeSupport()); }

  struct Run {
    bool succeeded;
    std::string output, errors;
  };
  /// The normal road of the driver.
  Run runNormally(const std::string &text) {
    Run run;
    raw_string_ostream output(run.output), errors(run.errors);
    run.succeeded = zuvo::succeeded(processBuffer(text, "input.zuvo", output, errors, options, registry));
    return run;
  }
  /// The streamed road: whether it streamed, and what it wrote.
  Run runStreamed(const std::string &text, const TextStreamingLimits &limits = kTinyWindows) {
    wrax::SourceMgr input;
    input.AddNewSourceBuffer(wrax::MemoryBuffer::getMemBuffer(text, "input.zuvo"), wrax::SMLoc());
    Run run;
    raw_string_ostream output(run.output);
    run.succeeded = zuvo::succeeded(streamTextToBytecode(input, options, registry, support, output, limits));
    return run;
  }
  /// Streams `text` and expects the bytes of the normal road.
  void expectStreamedAsNormally(const std::string &text) {
    Run normal = runNormally(text);
    ASSERT_TRUE(normal.succeeded) << normal.errors;
    Run streamed = runStreamed(text);
    EXPECT_TRUE(streamed.succeeded);
    EXPECT_TRUE(streamed.output == normal.output);
  }

  BytecodeSupport support;
  DialectRegistry registry;
  OptOptions options;
};

/// `count` functions of a few additions each.
std::string functions(int count, int first = 0) {
  std::string text;
  for (int f = first; f < first + count; ++f) {
    text += "func.func @f" + std::to_string(f) + "(%a: i32, %b: i32) -> i32 {\n";
    text += "  %0 = arith.addi %a, %b : i32\n  %1 = arith.muli %0, %b : i32\n";
    text += "  func.return %1 : i32\n}\n";
  }
  return text;
}

TEST_F(StreamedTextToBytecodeTest, WritesTheBytesOfTheNormalRoad) {
  const std::string calls = "func.func @caller() {\n  func.call @callee() : () -> ()\n  func.return\n}\n" +
                            functions(5) + "func.func @callee() {\n  func.return\n}\n";
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "--no-verify");
    options.verify = verify;
    expectStreamedAsNormally(functions(20));
    // A call to a function that a later window defines verifies once the module is complete.
    expectStreamedAsNormally(calls);
    // Aliases defined before the operations are the serial parse's.
    expectStreamedAsNormally("!int = i32\n#one = 1 : i32\n" + functions(3) +
                             "func.func @g() -> !int {\n  %c = arith.constant #one\n  func.return %c : !int\n}\n");
  }
}

TEST_F(StreamedTextToBytecodeTest, GivesUpOnWhatTheNormalRoadReportsOrTreatsOtherwise) {
  struct Case {
    const char *name;
    std::string text;
    /// A piece of what the normal road reports; null when it succeeds.
    const char *error;
  };
  const Case cases[] = {
      {"a parse error in a late window", functions(10) + "func.func @bad() {\n  %x = arith.addi\n}\n", "error:"},
      {"a verification error in a late window",
       functions(10) + "func.func @bad() -> i32 {\n  func.return\n}\n" + functions(2, 10), "error:"},
      {"a symbol defined twice, in windows far apart", functions(1) + functions(10, 1) + functions(1),
       "redefinition of symbol"},
      {"a top-level operation with results", functions(3) + "%c = arith.constant 1 : i32\n" + functions(3, 3),
       nullptr},
      {"a call to a function that no window defines",
       functions(4) + "func.func @caller() {\n  func.call @nowhere() : () -> ()\n  func.return\n}\n", "error:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Run streamed = runStreamed(c.text);
    EXPECT_FALSE(streamed.succeeded);
    EXPECT_TRUE(streamed.output.empty());
    Run normal = runNormally(c.text);
    EXPECT_EQ(normal.succeeded, c.error == nullptr);
    if (c.error) {
      EXPECT_NE(normal.errors.find(c.error), std::string::npos) << normal.errors;
    }
  }
}

TEST_F(StreamedTextToBytecodeTest, StreamsOnlyWhatItIsFor) {
  const std::string text = functions(10);
  EXPECT_TRUE(runStreamed(text).succeeded);
  // Small inputs take the normal road.
  EXPECT_FALSE(runStreamed(text, TextStreamingLimits{}).succeeded);
  struct Case {
    const char *name;
    void (*change)(OptOptions &);
  };
  const Case cases[] = {
      {"text output", [](OptOptions &o) { o.emitBytecode = false; }},
      {"a version before the compact layout",
       [](OptOptions &o) { o.bytecodeVersion = int64_t(bytecode::kCompactIRVersion) - 1; }},
      {"passes", [](OptOptions &o) { o.passes = {"canonicalize"}; }},
      {"checked diagnostics", [](OptOptions &o) { o.verifyDiagnostics = true; }},
      {"split input", [](OptOptions &o) { o.splitInputFile = true; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OptOptions saved = options;
    c.change(options);
    Run streamed = runStreamed(text);
    EXPECT_FALSE(streamed.succeeded);
    EXPECT_TRUE(streamed.output.empty());
    options = saved;
  }
  // Bytecode input is not text.
  Run bytes = runNormally(text);
  ASSERT_TRUE(bytes.succeeded);
  EXPECT_FALSE(runStreamed(bytes.output).succeeded);
}

TEST_F(StreamedTextToBytecodeTest, TheDriverStreamsALargeFileAsItWritesItNormally) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("zuvo-streamed-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string input = (dir / "large.zuvo").string(), output = (dir / "large.zvb").string();
  // Large enough for the driver to stream it, in several windows.
  std::string text = functions(20000);
  ASSERT_GT(text.size(), 2 * TextStreamingLimits().minInputBytes);
  {
    std::ofstream file(input, std::ios::binary);
    file << text;
  }
  std::string programName = "zuvo-opt", emit = "--emit-bytecode", dashO = "-o";
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "--no-verify");
    std::string noVerify = "--no-verify";
    std::vector<char *> argv = {programName.data(), input.data(), emit.data(), dashO.data(), output.data()};
    if (!verify) argv.push_back(noVerify.data());
    ASSERT_EQ(optMain(int(argv.size()), argv.data(), registry), 0);
    std::ifstream written(output, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    options.verify = verify;
    std::string expected;
    raw_string_ostream os(expected), errors(expected);
    ASSERT_TRUE(succeeded(processBuffer(text, input, os, errors, options, registry)));
    EXPECT_TRUE(bytes == expected);
    // (What the driver did: the streamed road takes the input with the driver's limits.)
    EXPECT_TRUE(runStreamed(text, TextStreamingLimits()).succeeded);
  }
  fs::remove_all(dir);
}

} // namespace
} // namespace zuvo
