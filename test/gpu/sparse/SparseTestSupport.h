#ifndef GPU_TEST_SPARSE_SPARSETESTSUPPORT_H
#define GPU_TEST_SPARSE_SPARSETESTSUPPORT_H

// Shared pieces of the sparse operation tests: a context with the gpu and func dialects, a
// function whose arguments are one value of each kind that the sparse operations take, IR
// parsed from text with its diagnostics captured, and the printed text of operations.

#include "gpu/GPUDialect.h"
#include "gpu/sparse/SparseOps.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo::gpu::sparsetest {

/// The arguments of the test function, by name: two dependency tokens and a spare token, one
/// handle of each kind, an index value, a memref and an i32 value.
inline constexpr const char *kArguments =
    "%t0: !gpu.async.token, %t1: !gpu.async.token, %t2: !gpu.async.token, %sp: !gpu.sparse.spmat_handle, "
    "%dn: !gpu.sparse.dntensor_handle, %desc: !gpu.sparse.spgemmop_handle, %i: index, %m: memref<?xf64>, %n: i32";

class SparseTest : public ::testing::Test {
protected:
  SparseTest() {
    context.getOrLoadDialect<GPUDialect>();
    context.getOrLoadDialect<func::FuncDialect>();
  }

  /// Parses `body` as the body of the test function, without verifying it; null (with the
  /// errors in `errors`) on failure.
  OwningOpRef<ModuleOp> parseBody(const std::string &body) {
    return parse("func.func @f(" + std::string(kArguments) + ") {\n" + body + "\n  func.return\n}\n");
  }

  OwningOpRef<ModuleOp> parse(const std::string &source) {
    ScopedDiagnosticCapture capture(&context);
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    OwningOpRef<ModuleOp> module = parseSourceString(source, config);
    record(capture);
    return module;
  }

  /// Verifies `op`; the messages of the diagnostics land in `errors`.
  LogicalResult verifyOp(Operation *op) {
    ScopedDiagnosticCapture capture(&context);
    LogicalResult result = verify(op);
    record(capture);
    return result;
  }

  /// The first operation named `name` in `module`.
  static Operation *find(ModuleOp module, StringRef name) {
    Operation *found = nullptr;
    module.getOperation()->walk([&](Operation *op) {
      if (!found && op->getName().getStringRef() == name) found = op;
    });
    return found;
  }

  static std::string printed(Operation *op) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os);
    return os.str();
  }

  std::string firstError() const { return errors.empty() ? std::string() : errors.front(); }

  ZUVOContext context;
  std::vector<std::string> errors;

private:
  void record(const ScopedDiagnosticCapture &capture) {
    errors.clear();
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) errors.push_back(diag.message);
  }
};

} // namespace zuvo::gpu::sparsetest

#endif // GPU_TEST_SPARSE_SPARSETESTSUPPORT_H
