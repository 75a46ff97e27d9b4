#ifndef GPU_TEST_KERNEL_KERNELTESTSUPPORT_H
#define GPU_TEST_KERNEL_KERNELTESTSUPPORT_H

// Shared pieces of the kernel operation tests: a context with the gpu and func dialects, IR
// parsed from text with its diagnostics captured, the printed text of operations, and the check
// that a module reads back equal from its custom print, its generic print and its bytecode.

#include "gpu/GPUDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo::gpu::kerneltest {

class KernelTest : public ::testing::Test {
protected:
  KernelTest() {
    context.getOrLoadDialect<GPUDialect>();
    context.getOrLoadDialect<func::FuncDialect>();
    context.allowUnregisteredDialects();
  }

  /// Parses `source` without verifying it; null (with the errors in `errors`) on failure.
  OwningOpRef<ModuleOp> parse(StringRef source) {
    ScopedDiagnosticCapture capture(&context);
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    config.setAllowUnregisteredDialects();
    OwningOpRef<ModuleOp> module = parseSourceString(source, config);
    record(capture);
    return module;
  }

  /// Verifies `op`; the messages of the diagnostics (notes after their error) land in `errors`.
  LogicalResult verifyOp(Operation *op) {
    ScopedDiagnosticCapture capture(&context);
    LogicalResult result = verify(op);
    record(capture);
    return result;
  }

  static std::string printed(Operation *op) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os);
    return os.str();
  }

  static std::string printedGeneric(Operation *op) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os, OpPrintingFlags().printGenericOpForm());
    return os.str();
  }

  /// Checks that `module` verifies and that what is read back from its custom print, from its
  /// generic print and from its bytecode (versions 5 and 6) verifies and is equal to it: the
  /// generic form shows every operand, property and attribute, so equal generic prints mean
  /// equal IR.
  void expectRoundTrips(ModuleOp module) {
    ASSERT_TRUE(succeeded(verifyOp(module))) << (errors.empty() ? "" : errors.front());
    std::string generic = printedGeneric(module);
    auto expectReadBack = [&](OwningOpRef<ModuleOp> back, const std::string &label) {
      ASSERT_TRUE(back) << label << ": " << (errors.empty() ? "" : errors.front());
      EXPECT_TRUE(succeeded(verifyOp(*back))) << label << ": " << (errors.empty() ? "" : errors.front());
      EXPECT_EQ(printedGeneric(*back), generic) << label;
      EXPECT_EQ(printed(*back), printed(module)) << label;
    };
    expectReadBack(parse(printed(module)), "custom print");
    expectReadBack(parse(generic), "generic print");
    for (int64_t version : {5, 6}) {
      std::string bytes;
      raw_string_ostream os(bytes);
      ASSERT_TRUE(succeeded(
          writeBytecodeToFile(module, os, BytecodeWriterConfig().setDesiredBytecodeVersion(version))));
      ScopedDiagnosticCapture capture(&context);
      ParserConfig config(&context, /*verifyAfterParse=*/false);
      config.setAllowUnregisteredDialects();
      OwningOpRef<ModuleOp> back = readBytecodeFile(os.str(), config);
      record(capture);
      expectReadBack(std::move(back), "bytecode version " + std::to_string(version));
    }
  }

  ZUVOContext context;
  std::vector<std::string> errors;

private:
  void record(const ScopedDiagnosticCapture &capture) {
    errors.clear();
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) {
      errors.push_back(diag.message);
      for (const CapturedDiagnostic &note : diag.notes) errors.push_back("note: " + note.message);
    }
  }
};

} // namespace zuvo::gpu::kerneltest

#endif // GPU_TEST_KERNEL_KERNELTESTSUPPORT_H
