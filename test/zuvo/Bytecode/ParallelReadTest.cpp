// The compact IR section of a large file is read on the pool when the context runs threads.
// Whatever the file holds, well-formed or not, the reader gives exactly what it gives without
// threads: the same printed IR and the same diagnostics.

#include "BytecodeTestSupport.h"
#include "ModuleShapes.h"

#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/IR/AsmState.h"

#include <functional>
#include <string>
#include <vector>

namespace zuvo::test_bytecode {
namespace {

/// What a read gives: the generic print with locations, or the diagnostics of the failure.
std::string readAndPrint(ZUVOContext &context, const std::string &bytes) {
  ScopedDiagnosticCapture capture(&context);
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module = readBytecodeFile(bytes, config, "input.zvb");
  std::string out = module ? "read\n" : "failed\n";
  for (const CapturedDiagnostic &diag : capture.getDiagnostics())
    out += diag.getLocationText() + ": " + diag.message + "\n";
  if (module) {
    raw_string_ostream os(out);
    module->getOperation()->print(os, OpPrintingFlags().printGenericOpForm().enableDebugInfo());
  }
  return out;
}

class ParallelReadTest : public BytecodeTest {
protected:
  ParallelReadTest() : serialContext(registry, ZUVOContext::Threading::DISABLED) {
    serialContext.loadAllAvailableDialects();
    serialContext.allowUnregisteredDialects();
  }

  /// Reads `bytes` with and without threads, expecting the same; returns what the read gave.
  std::string expectSameRead(const std::string &bytes, const std::string &what) {
    std::string serial = readAndPrint(serialContext, bytes);
    std::string threaded = readAndPrint(context, bytes);
    EXPECT_EQ(threaded, serial) << what;
    return serial;
  }

  /// Writes the module of `text`, expecting it large enough for the pool and read back as it was,
  /// with threads as without; returns its bytes, empty when it does not parse.
  std::string writeAndExpectSameRead(const std::string &text) {
    OwningOpRef<ModuleOp> module = parse(text);
    if (!module) {
      ADD_FAILURE() << "the text does not parse";
      return "";
    }
    std::string bytes = write(module->getOperation());
    EXPECT_GE(BytecodeFileView::parse(bytes)->ir.size(), size_t(1) << 14) << "too small for the pool";
    EXPECT_EQ(expectSameRead(bytes, "well-formed"), "read\n" + print(module->getOperation()));
    return bytes;
  }
  /// Expects `bytes` with byte `position` of the IR section set to `value` to read as without threads.
  void expectSameReadWithIRByte(const std::string &bytes, size_t position, uint8_t value) {
    expectSameRead(withIR(bytes, [&](std::vector<uint8_t> &ir) { ir[position] = value; }),
                   "byte " + std::to_string(position) + " set to " + std::to_string(unsigned(value)));
  }

  ZUVOContext serialContext;
};

TEST_F(ParallelReadTest, WellFormedFilesReadAsWithoutThreads) {
  for (const ShapeCase &c : largeShapeCases()) {
    OwningOpRef<ModuleOp> module = parse(c.text);
    ASSERT_TRUE(module.get()) << c.name;
    std::string bytes = write(module->getOperation());
    ASSERT_GE(BytecodeFileView::parse(bytes)->ir.size(), size_t(1) << 14) << c.name << ": too small for the pool";
    std::string read = expectSameRead(bytes, c.name);
    EXPECT_EQ(read, "read\n" + print(module->getOperation())) << c.name;
  }
}

TEST_F(ParallelReadTest, DamagedFilesReportAsWithoutThreads) {
  for (const ShapeCase &c : largeShapeCases()) {
    OwningOpRef<ModuleOp> module = parse(c.text);
    ASSERT_TRUE(module.get()) << c.name;
    std::string bytes = write(module->getOperation());
    size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
    // Positions in the second body and in the last one (the bodies are of about one size), and
    // a few in between; each is overwritten with a byte that starts a long varint, a zero, or a
    // large one-byte value.
    std::vector<size_t> positions;
    for (double fraction : {0.12, 0.15, 0.18, 0.4, 0.75, 0.9, 0.95, 0.99})
      positions.push_back(size_t(double(irSize) * fraction));
    unsigned numFailed = 0;
    for (size_t position : positions)
      for (uint8_t value : {uint8_t(0xff), uint8_t(0), uint8_t(0x7f)}) {
        std::string damaged = withIR(bytes, [&](std::vector<uint8_t> &ir) { ir[position] = value; });
        ASSERT_FALSE(damaged.empty());
        std::string what = std::string(c.name) + ", byte " + std::to_string(position) + " set to " +
                           std::to_string(unsigned(value));
        if (expectSameRead(damaged, what).starts_with("failed")) ++numFailed;
      }
    EXPECT_GT(numFailed, 0u) << c.name << ": no damage was noticed";
    // Cut short in the last body, or ending with bytes left over.
    expectSameRead(withIR(bytes, [&](std::vector<uint8_t> &ir) { ir.resize(ir.size() - 3); }),
                   std::string(c.name) + ", cut short");
    expectSameRead(withIR(bytes, [&](std::vector<uint8_t> &ir) { ir.push_back(0); }),
                   std::string(c.name) + ", a byte left over");
  }
}

TEST_F(ParallelReadTest, ValuesBetweenPiecesReadApartReadAsWithoutThreads) {
  // The small modules and functions between the operations of the outer module's block that
  // define and use its values are read apart; those operations are read in order.
  OwningOpRef<ModuleOp> module = parse(smallPiecesInOneModule(400, /*withValues=*/true));
  ASSERT_TRUE(module.get());
  std::string bytes = write(module->getOperation());
  EXPECT_EQ(expectSameRead(bytes, "well-formed"), "read\n" + print(module->getOperation()));
  size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
  ASSERT_GE(irSize, size_t(1) << 14) << "too small for the pool";
  for (double fraction : {0.3, 0.6, 0.9}) {
    size_t position = size_t(double(irSize) * fraction);
    expectSameRead(withIR(bytes, [&](std::vector<uint8_t> &ir) { ir[position] = 0xff; }),
                   "byte " + std::to_string(position) + " damaged");
  }
}

TEST_F(ParallelReadTest, DamagedAttributeAndTypeEntriesReportAsWithoutThreads) {
  // What is wrong with an entry is reported as without threads, whether an operation read on
  // the pool needs it or nothing does.
  OwningOpRef<ModuleOp> module = parse(functions(1500, 3));
  ASSERT_TRUE(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(write(module->getOperation()));
  ASSERT_TRUE(view.has_value());
  size_t numEntries = view->entries.size();
  ASSERT_GT(numEntries, 4u);
  std::vector<size_t> indices = {0, 1, numEntries / 3, numEntries / 2, numEntries - 2, numEntries - 1};
  for (size_t index : indices) {
    std::string where = "entry " + std::to_string(index);
    BytecodeFileView emptied = *view;
    emptied.entries[index].payload.clear();
    expectSameRead(emptied.serialize(), where + " emptied");
    BytecodeFileView garbled = *view;
    for (uint8_t &byte : garbled.entries[index].payload) byte = 0x7f;
    expectSameRead(garbled.serialize(), where + " garbled");
    BytecodeFileView misplaced = *view;
    misplaced.entries[index].dialect = view->dialects.size();
    expectSameRead(misplaced.serialize(), where + " of a dialect out of range");
  }
  // An entry nothing refers to, which cannot be read.
  BytecodeFileView unused = *view;
  unused.addEntry(BytecodeFileView::Entry{view->entries.back().dialect, false, true, {0x7f, 0x7f}});
  EXPECT_TRUE(expectSameRead(unused.serialize(), "an unused entry that cannot be read").starts_with("failed"));
}

TEST_F(ParallelReadTest, DamagedEntriesWithDamageAfterTheTableReportAsWithoutThreads) {
  // The entries of a large table are read beside the skim of the IR, which reads those it needs
  // itself: what is wrong with the table is still reported first, alone, whatever else is wrong
  // after it, and damage after a sound table is reported as without threads.
  OwningOpRef<ModuleOp> module = parse(functions(1500, 3));
  ASSERT_TRUE(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(write(module->getOperation()));
  ASSERT_TRUE(view.has_value());
  ASSERT_TRUE(view->hasProperties);
  ASSERT_GE(view->entries.size(), size_t(1024)) << "too few entries for the pool";
  ASSERT_GE(view->ir.size(), size_t(1) << 14) << "too small for the pool";
  struct After {
    const char *name;
    std::function<void(BytecodeFileView &)> damage;
  };
  const std::vector<After> afters = {
      {"nothing", [](BytecodeFileView &) {}},
      {"a properties entry", [](BytecodeFileView &v) { v.properties[v.properties.size() / 2] = writeVarInts({uint64_t(1) << 40}); }},
      {"an IR byte", [](BytecodeFileView &v) { v.ir[v.ir.size() / 2] = 0xff; }},
      {"the IR cut short", [](BytecodeFileView &v) { v.ir.resize(v.ir.size() / 2); }},
  };
  size_t numEntries = view->entries.size();
  for (const After &after : afters) {
    BytecodeFileView sound = *view;
    after.damage(sound);
    expectSameRead(sound.serialize(), std::string("a sound table, then ") + after.name);
    for (size_t index : {size_t(0), numEntries / 2, numEntries - 1}) {
      BytecodeFileView damaged = sound;
      for (uint8_t &byte : damaged.entries[index].payload) byte = 0x7f;
      std::string read = expectSameRead(damaged.serialize(), "entry " + std::to_string(index) + " garbled, then " + after.name);
      EXPECT_TRUE(read.starts_with("failed")) << after.name;
    }
  }
}

TEST_F(ParallelReadTest, LocationsOfTheTableReadAsWithoutThreads) {
  // Operations whose locations are entries of the table (named locations), each of its own: an
  // entry may be read where an operation first names it, and a damaged one is reported as
  // without threads.
  std::string text;
  for (int f = 0; f < 400; ++f) {
    text += "func.func @f" + std::to_string(f) + "(%a: i32) -> i32 {\n";
    for (int i = 0; i < 10; ++i)
      text += "  \"test.named\"(%a) : (i32) -> () loc(\"n" + std::to_string(f * 10 + i) + "\")\n";
    text += "  func.return %a : i32\n}\n";
  }
  std::string bytes = writeAndExpectSameRead(text);
  ASSERT_FALSE(bytes.empty());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view.has_value());
  ASSERT_GE(view->entries.size(), size_t(1024)) << "too few entries for the pool";
  size_t numEntries = view->entries.size();
  for (size_t index : {size_t(1), numEntries / 3, numEntries - 1}) {
    BytecodeFileView emptied = *view;
    emptied.entries[index].payload.clear();
    expectSameRead(emptied.serialize(), "entry " + std::to_string(index) + " emptied");
    BytecodeFileView retyped = *view;
    retyped.entries[index].isType = !retyped.entries[index].isType;
    expectSameRead(retyped.serialize(), "entry " + std::to_string(index) + " of the other kind");
  }
}

TEST_F(ParallelReadTest, EntriesReferringFarBackAndNestingDeepReadAsWithoutThreads) {
  // Tables large enough for the pool, whose entries refer to entries all through the table
  // before them (the names and types every operation uses, made early) and nest in chains of
  // entries, short ones or ones far longer than a thread nests the reading of the entries it
  // meets unread.
  struct Case {
    const char *name;
    int maxChain;
  };
  for (const Case &c : {Case{"short chains", 6}, Case{"long chains", 70}}) {
    std::string text;
    for (int f = 0; f < 1200; ++f) {
      std::string n = std::to_string(f), nested = n + " : i32";
      for (int depth = 0; depth < f % c.maxChain; ++depth) nested = "[" + nested + "]";
      text += "\"test.op\"() {d = {first = 0 : i32, n = " + n + " : i64, s = \"s" + n + "\"}, k = " + nested +
              ", t = memref<" + std::to_string(f % 300 + 1) + "xf32>} : () -> ()\n";
    }
    OwningOpRef<ModuleOp> module = parse(text);
    ASSERT_TRUE(module.get()) << c.name;
    std::string bytes = write(module->getOperation());
    std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
    ASSERT_TRUE(view.has_value()) << c.name;
    size_t numEntries = view->entries.size();
    ASSERT_GE(numEntries, size_t(1024)) << c.name << ": too few entries for the pool";
    EXPECT_EQ(expectSameRead(bytes, c.name), "read\n" + print(module->getOperation())) << c.name;
    // Damage in an entry that entries after it may refer to, at the start, in the middle and
    // near the end.
    for (size_t index : {size_t(3), numEntries / 2, numEntries * 9 / 10, numEntries - 2}) {
      BytecodeFileView garbled = *view;
      for (uint8_t &byte : garbled.entries[index].payload) byte = 0x7f;
      expectSameRead(garbled.serialize(), std::string(c.name) + ", entry " + std::to_string(index) + " garbled");
    }
  }
}

TEST_F(ParallelReadTest, BadPropertiesOfALaterBodyReportAsWithoutThreads) {
  // Only the last function has an operation with overflow flags: its properties entry is read
  // when that body is, on the pool.
  std::string text = functions(16, 500) +
                     "func.func @flags(%a: i32) -> i32 {\n  %r = arith.addi %a, %a overflow<nsw> : i32\n"
                     "  func.return %r : i32\n}\n";
  OwningOpRef<ModuleOp> module = parse(text);
  ASSERT_TRUE(module.get());
  std::string bytes = write(module->getOperation());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view.has_value());
  ASSERT_TRUE(view->hasProperties);
  for (size_t entry = 0; entry < view->properties.size(); ++entry) {
    for (uint64_t bad : {uint64_t(1) << 40, uint64_t(0x7f)}) {
      BytecodeFileView damaged = *view;
      damaged.properties[entry] = writeVarInts({bad, bad});
      expectSameRead(damaged.serialize(), "properties entry " + std::to_string(entry));
    }
  }
}

TEST_F(ParallelReadTest, TemplatesAndFileNamesDefinedAllThroughReadAsWithoutThreads) {
  // Each function uses operations and a file name that no function before it does: templates
  // and file names are defined all through the section, while the functions found before them
  // are read on the pool.
  std::string text;
  for (int f = 0; f < 300; ++f) {
    std::string n = std::to_string(f), file = "loc(\"file" + n + ".zuvo\":";
    text += "func.func @f" + n + "(%a: i32) -> i32 {\n";
    for (int i = 0; i < 12; ++i) {
      std::string v = "%v" + std::to_string(i), line = std::to_string(i + 2);
      text += "  " + v + " = \"test.made" + n + "\"(%a) : (i32) -> i32 " + file + line + ":3)\n";
      text += "  \"test.used" + n + "\"(" + v + ", %a) {k = " + n + " : i32} : (i32, i32) -> () " + file + line + ":9)\n";
    }
    text += "  func.return %a : i32\n}\n";
  }
  std::string bytes = writeAndExpectSameRead(text);
  ASSERT_FALSE(bytes.empty());
  size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
  for (double fraction : {0.05, 0.5, 0.97})
    for (uint8_t value : {uint8_t(0xff), uint8_t(0)})
      expectSameReadWithIRByte(bytes, size_t(double(irSize) * fraction), value);
}

TEST_F(ParallelReadTest, ManyLargePiecesEachReadByARunOfItsOwnReadAsWithoutThreads) {
  // More functions than the pool's usual number of runs, each large enough to be a run of its
  // own: every one is read once, and damage in any of them is reported as without threads.
  std::string bytes = writeAndExpectSameRead(functions(80, 520));
  ASSERT_FALSE(bytes.empty());
  size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
  for (double fraction : {0.02, 0.51, 0.76, 0.995})
    for (uint8_t value : {uint8_t(0xff), uint8_t(0)})
      expectSameReadWithIRByte(bytes, size_t(double(irSize) * fraction), value);
}

TEST_F(ParallelReadTest, RepeatedOperationsReadAsWithoutThreads) {
  // Long runs of operations whose bytes repeat those of the one before (one template, one line
  // move, and one column move or none, the same references), broken by a column move, a value
  // far back (a reference of two bytes), a long line jump and a file name of its own; the last
  // run ends the section.
  std::string text;
  for (int f = 0; f < 60; ++f) {
    text += "func.func @f" + std::to_string(f) + "(%a: i32) -> i32 {\n  %v0 = arith.addi %a, %a : i32\n";
    unsigned line = 10;
    for (int i = 1; i < 300; ++i) {
      std::string previous = i == 200 ? "%v0" : "%v" + std::to_string(i - 1);
      line += i == 250 ? 100000 : 1;
      unsigned column = i > 100 && i < 130 ? 3 + 2 * (i - 100) : i % 70 == 0 ? 9 : 3;
      std::string file = i == 280 ? "other.zuvo" : "main.zuvo";
      text += "  %v" + std::to_string(i) + " = arith.addi " + previous + ", %a : i32 loc(\"" + file + "\":" +
              std::to_string(line) + ":" + std::to_string(column) + ")\n";
    }
    text += "  func.return %v299 : i32\n}\n";
  }
  std::string bytes = writeAndExpectSameRead(text);
  ASSERT_FALSE(bytes.empty());
  size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
  // Damage inside runs, near their ends and in the last bytes of the section, where fewer than
  // eight bytes are left.
  for (size_t back : {size_t(2), size_t(5), size_t(9), size_t(13), size_t(600), irSize / 3, irSize / 2})
    for (uint8_t value : {uint8_t(0xff), uint8_t(0), uint8_t(0x7f), uint8_t(0x02), uint8_t(0x7e)})
      expectSameReadWithIRByte(bytes, irSize - back, value);
}

TEST_F(ParallelReadTest, PlainOperationsBetweenFunctionsReadAsWithoutThreads) {
  // A long top-level block whose functions alternate with operations of the plainest form, which
  // name their template in one byte while fewer than 128 are defined and in two after that: the
  // skim passes over the first in a loop of their own and over the others one by one.
  std::string text;
  for (int f = 0; f < 700; ++f) {
    std::string n = std::to_string(f);
    text += "func.func @f" + n + "(%a: i32) -> i32 {\n  %v = arith.addi %a, %a : i32\n  func.return %v : i32\n}\n";
    for (int i = 0; i < 3; ++i) text += "\"test.plain" + std::to_string(f % 90) + "\"() : () -> ()\n";
  }
  std::string bytes = writeAndExpectSameRead(text);
  ASSERT_FALSE(bytes.empty());
  size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
  for (double fraction : {0.01, 0.04, 0.3, 0.75, 0.999})
    for (uint8_t value : {uint8_t(0xff), uint8_t(0), uint8_t(0x01), uint8_t(0x7f)})
      expectSameReadWithIRByte(bytes, size_t(double(irSize) * fraction), value);
}

} // namespace
} // namespace zuvo::test_bytecode
