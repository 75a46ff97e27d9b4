// The compact IR section of a large file is read on the pool when the context runs threads.
// Whatever the file holds, well-formed or not, the reader gives exactly what it gives without
// threads: the same printed IR and the same diagnostics.

#include "BytecodeTestSupport.h"

#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/IR/AsmState.h"

#include <functional>
#include <string>
#include <vector>

namespace zuvo::test_bytecode {
namespace {

/// `count` functions of `length` straight-line operations each; every fourth one takes a block
/// argument and returns a value, so that functions differ in their templates.
std::string functions(int count, int length, const std::string &indent = "") {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += indent + "func.func @f" + n + "(%a: i32, %b: i32) -> i32 {\n";
    text += indent + "  %v0 = arith.addi %a, %b : i32\n";
    for (int i = 1; i < length; ++i)
      text += indent + "  %v" + std::to_string(i) + " = arith." + (i % 3 ? "addi" : "muli") + " %v" +
              std::to_string(i - 1) + ", %" + (i % 2 ? "a" : "b") + " : i32\n";
    if (f % 4 == 3) text += indent + "  %c = arith.constant " + n + " : i32\n";
    text += indent + "  func.return %v" + std::to_string(length - 1) + " : i32\n" + indent + "}\n";
  }
  return text;
}

/// Functions whose blocks use values before the text defines them.
std::string forwardReferences(int count, int length) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    text += "func.func @g" + std::to_string(f) + "(%a: i32) -> i32 {\n  cf.br ^define\n^use:\n";
    text += "  %u = arith.addi %late" + std::to_string(length - 1) + ", %a : i32\n  func.return %u : i32\n";
    text += "^define:\n  %late0 = arith.addi %a, %a : i32\n";
    for (int i = 1; i < length; ++i)
      text += "  %late" + std::to_string(i) + " = arith.addi %late" + std::to_string(i - 1) + ", %a : i32\n";
    text += "  cf.br ^use\n}\n";
  }
  return text;
}

/// Kernel modules, each with kernels, and a host function launching them.
std::string kernelModules(int count, int length) {
  std::string text = "module attributes {gpu.container_module} {\n";
  for (int k = 0; k < count; ++k) {
    std::string n = std::to_string(k);
    text += "  gpu.module @kernels" + n + " {\n";
    for (int g = 0; g < 2; ++g) {
      text += "    gpu.func @fill" + std::to_string(g) + "(%buffer: memref<?xf32>, %value: f32) kernel {\n";
      text += "      %tid = gpu.thread_id x\n";
      for (int i = 0; i < length; ++i) text += "      memref.store %value, %buffer[%tid] : memref<?xf32>\n";
      text += "      gpu.return\n    }\n";
    }
    text += "  }\n  func.func @run" + n + "(%buffer: memref<?xf32>, %value: f32) {\n";
    text += "    %c1 = arith.constant 1 : index\n";
    text += "    gpu.launch_func @kernels" + n + "::@fill0 blocks in (%c1, %c1, %c1) threads in (%c1, %c1, %c1) "
            "args(%buffer : memref<?xf32>, %value : f32)\n";
    text += "    func.return\n  }\n";
  }
  return text + "}\n";
}

/// Isolated operations inside functions and inside nested modules: the bodies read apart are
/// the innermost ones, and what holds them is read in order.
std::string nestedIsolated(int count, int length) {
  std::string text = "module {\n" + functions(count, length, "  ") + "}\n";
  text += "func.func @outer(%x: i32) -> i32 {\n  \"builtin.module\"() ({\n" + functions(count, length, "    ") +
          "  }) : () -> ()\n  %y = arith.addi %x, %x : i32\n  func.return %y : i32\n}\n";
  return text + functions(count, length);
}

/// Functions whose operations start at columns that move by a little (one byte of column
/// move), by a lot (several bytes) or not at all from one to the next.
std::string varyingColumns(int count, int length) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    text += "func.func @c" + std::to_string(f) + "(%a: i32, %b: i32) -> i32 {\n  %v0 = arith.addi %a, %b : i32\n";
    for (int i = 1; i < length; ++i)
      text += std::string(size_t(2 + (i * 7 + f) % 90), ' ') + "%v" + std::to_string(i) + " = arith.addi %v" +
              std::to_string(i - 1) + ", %b : i32\n";
    text += "  func.return %v" + std::to_string(length - 1) + " : i32\n}\n";
  }
  return text;
}

struct Case {
  const char *name;
  std::string text;
};

std::vector<Case> cases() {
  return {
      {"functions", functions(16, 500)},
      {"forward references", forwardReferences(12, 500)},
      {"gpu modules", kernelModules(8, 300)},
      {"nested isolated operations", nestedIsolated(4, 500)},
      {"operations on varying columns", varyingColumns(16, 300)},
      {"many small functions", functions(1500, 3)},
  };
}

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

  ZUVOContext serialContext;
};

TEST_F(ParallelReadTest, WellFormedFilesReadAsWithoutThreads) {
  for (const Case &c : cases()) {
    OwningOpRef<ModuleOp> module = parse(c.text);
    ASSERT_TRUE(module.get()) << c.name;
    std::string bytes = write(module->getOperation());
    ASSERT_GE(BytecodeFileView::parse(bytes)->ir.size(), size_t(1) << 14) << c.name << ": too small for the pool";
    std::string read = expectSameRead(bytes, c.name);
    EXPECT_EQ(read, "read\n" + print(module->getOperation())) << c.name;
  }
}

/// The bytes of the IR section of `bytes` changed by `change`, the rest of the file kept.
std::string withIR(const std::string &bytes, const std::function<void(std::vector<uint8_t> &)> &change) {
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  if (!view) return std::string();
  change(view->ir);
  return view->serialize();
}

TEST_F(ParallelReadTest, DamagedFilesReportAsWithoutThreads) {
  for (const Case &c : cases()) {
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

} // namespace
} // namespace zuvo::test_bytecode
