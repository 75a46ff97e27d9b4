#ifndef ZUVO_TEST_BYTECODE_BYTECODETESTSUPPORT_H
#define ZUVO_TEST_BYTECODE_BYTECODETESTSUPPORT_H

// What the tests of the whole-IR bytecode share: a context knowing every dialect of the project
// (the test dialects included), text and bytecode in and out, and a view of a file's tables
// that tests can inspect, change and write back.

#include "BytecodeTestDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zuvo::test_bytecode {

/// Every dialect the project registers with the driver, the test dialects, and this one.
DialectRegistry makeTestRegistry();

/// A bytecode file taken apart into its tables (the layouts of Encoding.h). `parse` accepts
/// only well-formed framing; `serialize` writes the tables back, so that a test can change one
/// piece of a valid file and keep the rest valid.
struct BytecodeFileView {
  struct OpName {
    uint64_t dialect;
    uint64_t name; // string index
  };
  struct Entry {
    uint64_t dialect;
    bool isType;
    bool custom;
    std::vector<uint8_t> payload;
  };

  uint64_t version = 0;
  std::string producer;
  std::vector<std::string> strings;
  std::vector<uint64_t> dialects; // string indices
  std::vector<OpName> opNames;
  std::vector<Entry> entries;
  bool hasProperties = false;
  std::vector<std::vector<uint8_t>> properties;
  std::vector<uint8_t> ir;

  static std::optional<BytecodeFileView> parse(StringRef bytes);
  std::string serialize() const;

  /// The text of an entry (its payload as characters).
  std::string getText(size_t index) const;
  /// The builtin kind of a custom-encoded builtin entry (its first varint).
  uint64_t getBuiltinKind(size_t index) const;
  /// The string of `dialect`'s name.
  const std::string &getDialectName(uint64_t dialect) const { return strings[dialects[dialect]]; }
  /// Appends an entry and returns its index.
  uint64_t addEntry(Entry entry) {
    entries.push_back(std::move(entry));
    return entries.size() - 1;
  }
};

/// The varints of `bytes`, read front to back (for properties entries made only of them).
std::vector<uint64_t> readVarInts(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> writeVarInts(const std::vector<uint64_t> &values);

/// The IR fixtures of the project: the `.zuvo` files inside an `inputs` folder under test/, and
/// the examples, in order; with `everyTestFile`, every `.zuvo` file under test/ too.
std::vector<std::filesystem::path> findFixtures(bool everyTestFile = false);
std::string readFile(const std::filesystem::path &path);
/// Chunks that are meant not to parse: they expect an error, or their file is about errors.
bool isNegativeFixture(const std::filesystem::path &path, StringRef chunk);
/// True when a parse failed for want of a dialect that only some test's own registry knows.
bool needsUnknownDialect(StringRef message);

/// A context with every dialect, unregistered operations allowed, and all diagnostics captured.
class BytecodeTest : public ::testing::Test {
protected:
  BytecodeTest();

  /// Parses `text` into a module (without verifying); fails the test when it does not parse.
  OwningOpRef<ModuleOp> parse(StringRef text);
  /// Writes `op` at `version`; fails the test when the writer fails.
  std::string write(Operation *op, int64_t version = static_cast<int64_t>(bytecode::kCurrentVersion));
  /// Reads `bytes` into a module, without verifying; null when reading failed.
  OwningOpRef<ModuleOp> read(StringRef bytes, StringRef sourceName = "test.zvb");
  /// Reads `bytes` expecting a failure; the text of the first error (empty when there was
  /// none, which fails the test).
  std::string readError(StringRef bytes);
  /// The generic print with locations: what a round trip must keep.
  std::string print(Operation *op);
  /// The text of the captured errors, joined by newlines, and clears them.
  std::string takeErrors();

  DialectRegistry registry;
  ZUVOContext context;
  ScopedDiagnosticCapture diagnostics;
};

} // namespace zuvo::test_bytecode

#endif // ZUVO_TEST_BYTECODE_BYTECODETESTSUPPORT_H
