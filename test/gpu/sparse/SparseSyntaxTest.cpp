// The custom directives of the sparse operations' text, on the "test_sparse" operation that
// strings them together: what each writes and reads, how each fails.

#include "SparseSyntaxTestOps.h"

#include "gpu/GPUDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo::gpu::sparsesyntaxtest {
namespace {

class SparseSyntaxTest : public ::testing::Test {
protected:
  SparseSyntaxTest() {
    context.getOrLoadDialect<SparseSyntaxTestDialect>();
    context.getOrLoadDialect<func::FuncDialect>();
  }

  /// Parses `line` inside a function of the test arguments; the printed operation, or the
  /// first diagnostic as "col: message" (the column within `line`, from 1).
  std::string roundTrip(const std::string &line) {
    const std::string head = "func.func @f(%arg0: !gpu.async.token, %arg1: !gpu.async.token, "
                             "%arg2: !gpu.sparse.spmat_handle, %arg3: memref<?xf64>, %arg4: index, %arg5: index) {\n";
    ScopedDiagnosticCapture capture(&context);
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    OwningOpRef<ModuleOp> module = parseSourceString(head + line + "\n  func.return\n}\n", config);
    if (!module) {
      if (capture.getDiagnostics().empty()) return "failed without a diagnostic";
      const CapturedDiagnostic &diag = capture.getDiagnostics().front();
      return diag.getLocationText().substr(diag.getLocationText().rfind(':') + 1) + ": " + diag.message;
    }
    // The operation's line of the printed module, without its indentation.
    std::string text;
    raw_string_ostream os(text);
    module->getOperation()->print(os);
    StringRef printed(os.str());
    size_t at = printed.find("test_sparse.glue");
    if (at == StringRef::npos) return "not printed";
    size_t begin = printed.rfind('\n', at) + 1, end = printed.find('\n', at);
    return printed.slice(begin, end).trim().str();
  }

  ZUVOContext context;
};

// Each text prints back as written: the prefix glued to the flag in its three forms, the mode
// written only when it is not NON_TRANSPOSE, and an empty type list before a keyword.
TEST_F(SparseSyntaxTest, TextsPrintBack) {
  const std::vector<std::string> lines = {
      "test_sparse.glue {PRUNE_ONLY} %arg2{TRANSPOSE}, %arg3, %arg4, %arg5 : memref<?xf64> : index, index end",
      "%0 = test_sparse.glue async{NONE} %arg2, %arg3 : memref<?xf64> :  end",
      "%0 = test_sparse.glue async [%arg0, %arg1]{PRUNE_AND_CHECK} %arg2{CONJUGATE_TRANSPOSE}, %arg3, %arg4 : "
      "memref<?xf64> : index end",
      "test_sparse.glue [%arg0]{PRUNE_ONLY} %arg2, %arg3 : memref<?xf64> :  end",
  };
  for (const std::string &line : lines) EXPECT_EQ(roundTrip("  " + line), line);
}

// Forms that read but print differently: NON_TRANSPOSE in braces disappears, quoted keywords and
// full attributes are accepted, spaces around the braces do not matter.
TEST_F(SparseSyntaxTest, EquivalentForms) {
  EXPECT_EQ(roundTrip("  test_sparse.glue {PRUNE_ONLY} %arg2{NON_TRANSPOSE}, %arg3 : memref<?xf64> : end"),
            "test_sparse.glue {PRUNE_ONLY} %arg2, %arg3 : memref<?xf64> :  end");
  EXPECT_EQ(roundTrip("  test_sparse.glue { \"PRUNE_ONLY\" } %arg2 { TRANSPOSE }, %arg3 : memref<?xf64> : end"),
            "test_sparse.glue {PRUNE_ONLY} %arg2{TRANSPOSE}, %arg3 : memref<?xf64> :  end");
  EXPECT_EQ(roundTrip("  test_sparse.glue {#gpu<prune_2to4_spmat_flag NONE>} "
                      "%arg2{#gpu<mat_transpose_mode TRANSPOSE>}, %arg3 : memref<?xf64> : end"),
            "test_sparse.glue {NONE} %arg2{TRANSPOSE}, %arg3 : memref<?xf64> :  end");
}

// Each directive reports its own failure at the place it concerns.
TEST_F(SparseSyntaxTest, Failures) {
  // A flag keyword outside the enumeration, a lower-case one, none at all.
  EXPECT_EQ(roundTrip("  test_sparse.glue {PRUNE} %arg2, %arg3 : memref<?xf64> : end"),
            "21: expected ::zuvo::gpu::Prune2To4SpMatFlag to be one of: NONE, PRUNE_ONLY, PRUNE_AND_CHECK");
  EXPECT_EQ(roundTrip("  test_sparse.glue {prune_only} %arg2, %arg3 : memref<?xf64> : end").substr(0, 14),
            "21: expected :");
  EXPECT_NE(roundTrip("  test_sparse.glue {} %arg2, %arg3 : memref<?xf64> : end").find("21: "), std::string::npos);
  EXPECT_NE(roundTrip("  test_sparse.glue %arg2, %arg3 : memref<?xf64> : end").find("expected '{'"), std::string::npos);
  // An attribute of another class in either braces.
  EXPECT_EQ(roundTrip("  test_sparse.glue {#gpu<mat_transpose_mode TRANSPOSE>} %arg2, %arg3 : memref<?xf64> : end"),
            "21: invalid kind of attribute specified");
  EXPECT_EQ(roundTrip("  test_sparse.glue {NONE} %arg2{#gpu<prune_2to4_spmat_flag NONE>}, %arg3 : memref<?xf64> : end"),
            "33: invalid kind of attribute specified");
  EXPECT_EQ(roundTrip("  test_sparse.glue {NONE} %arg2{TRANSPOSE, %arg3 : memref<?xf64> : end"), "42: expected '}'");
  // After one type of the list, a comma needs another type.
  EXPECT_NE(roundTrip("  test_sparse.glue {NONE} %arg2, %arg3, %arg4 : memref<?xf64> : index, end").find("expected"),
            std::string::npos);
  // async without a result name.
  EXPECT_EQ(roundTrip("  test_sparse.glue async{NONE} %arg2, %arg3 : memref<?xf64> : end"),
            "20: needs to be named when marked 'async'");
}

} // namespace
} // namespace zuvo::gpu::sparsesyntaxtest
