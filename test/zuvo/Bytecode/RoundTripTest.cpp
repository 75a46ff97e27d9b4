// Every IR fixture of the project (the files of every `inputs` folder under test/, and the
// examples) goes from text to bytecode and back to the same text, at every version the writer
// offers. New fixtures are picked up when the test runs.

#include "BytecodeTestSupport.h"

#include "zuvo/IR/AsmState.h"
#include "zuvo/Tools/SplitInputFile.h"

#include <filesystem>
#include <iostream>

namespace zuvo::test_bytecode {
namespace {

namespace fs = std::filesystem;

// Parses the chunks of the project's fixtures, prints each parsed module as generic and custom
// text, then writes it as bytecode at each supported version, reads it into a new context and
// prints it again. The text printed before writing is the reference, so the fixture's own layout
// and comments play no part. This helper makes both sides of that comparison, so a pair of texts
// is comparable only when both were printed with the same flags.
std::string printed(Operation *op, OpPrintingFlags flags) {
  std::string text;
  raw_string_ostream os(text);
  op->print(os, flags);
  return text;
}

TEST(BytecodeRoundTrip, EveryFixtureReadsBackToTheSameText) {
  std::vector<fs::path> fixtures = findFixtures();
  ASSERT_FALSE(fixtures.empty()) << "no fixtures found";
  DialectRegistry registry = makeTestRegistry();
  // Both forms print locations, so a location lost or altered in the bytecode shows up as a
  // difference in the text.
  const OpPrintingFlags generic = OpPrintingFlags().printGenericOpForm().enableDebugInfo();
  const OpPrintingFlags custom = OpPrintingFlags().enableDebugInfo();

  for (const fs::path &path : fixtures) {
    std::string contents = readFile(path);
    for (const InputChunk &chunk : splitInputFile(contents)) {
      SCOPED_TRACE(path.string() + " from line " + std::to_string(chunk.lineOffset + 1));
      ZUVOContext source(registry);
      source.allowUnregisteredDialects();
      std::vector<std::string> parseErrors;
      OwningOpRef<ModuleOp> module;
      {
        ScopedDiagnosticCapture capture(&source);
        // Verification is off here and in the read below, so a fixture that parses but does not
        // verify still takes part.
        module = parseSourceString(chunk.text, ParserConfig(&source, /*verifyAfterParse=*/false),
                                   path.filename().string());
        // The messages are copied out because the capture ends with this block, while the error is
        // still needed to sort the failures below.
        parseErrors = capture.getMessages();
      }
      // A chunk without a module is noted as skipped, passed over silently as a negative fixture,
      // or counted as a failure. ADD_FAILURE does not return, so the remaining chunks are still
      // tested.
      if (!module) {
        std::string error = parseErrors.empty() ? "" : parseErrors.front();
        if (needsUnknownDialect(error))
          std::cout << "[ SKIPPED  ] " << path.string() << " from line " << chunk.lineOffset + 1
                    << ": a dialect that the tests of the bytecode do not register (" << error << ")\n";
        else if (!isNegativeFixture(path, chunk.text))
          ADD_FAILURE() << "the fixture does not parse: " << error;
        continue;
      }
      std::string expectedGeneric = printed(module.get(), generic);
      std::string expectedCustom = printed(module.get(), custom);

      for (int64_t version = bytecode::kMinSupportedVersion; version <= int64_t(bytecode::kCurrentVersion);
           ++version) {
        SCOPED_TRACE("bytecode version " + std::to_string(version));
        std::string bytes;
        raw_string_ostream os(bytes);
        {
          ScopedDiagnosticCapture capture(&source);
          // ASSERT returns from the whole test, so a failed write here, or a failed read below,
          // also ends the run for the fixtures that would follow.
          ASSERT_TRUE(succeeded(writeBytecodeToFile(module.get(), os,
                                                    BytecodeWriterConfig().setDesiredBytecodeVersion(version))))
              << (capture.empty() ? "" : capture.getMessages().front());
        }
        // A fresh context: the reader loads what the file names by itself.
        ZUVOContext target(registry);
        target.allowUnregisteredDialects();
        ScopedDiagnosticCapture capture(&target);
        OwningOpRef<ModuleOp> back = readBytecodeFile(bytes, ParserConfig(&target, /*verifyAfterParse=*/false));
        ASSERT_TRUE(back.get()) << (capture.empty() ? "" : capture.getMessages().front());
        EXPECT_EQ(printed(back.get(), generic), expectedGeneric);
        EXPECT_EQ(printed(back.get(), custom), expectedCustom);
        // A message reported during a successful read fails the test too. The streamed part is
        // evaluated only when the check fails, so front() is not called on an empty list.
        EXPECT_TRUE(capture.empty()) << capture.getMessages().front();
      }
    }
  }
}

} // namespace
} // namespace zuvo::test_bytecode
