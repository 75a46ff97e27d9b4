#ifndef GPU_TEST_KERNEL_KERNELTESTSUPPORT_H
#define GPU_TEST_KERNEL_KERNELTESTSUPPORT_H

// Shared pieces of the kernel operation tests: a context with the gpu and func dialects, IR
// parsed from text with its diagnostics captured, and the printed text of operations.

#include "gpu/GPUDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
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
