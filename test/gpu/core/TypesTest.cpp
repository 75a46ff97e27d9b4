/*
 * Checks the textual and in-memory forms of the gpu dialect's types. Text goes through parseTy and
 * back through printed, while types built in code go through MMAMatrixType::get, which accepts any
 * parameters, or getChecked, which reports the first broken rule. Parser and getChecked are held
 * to the same messages for a matrix's role, rank and element type. Types are compared with ==,
 * which works because equal parameters in one context give the same uniqued type.
 */
#include "GPUCoreTestSupport.h"

#include "gpu/GPUTypes.h"

#include "zuvo/IR/BuiltinTypes.h"

using namespace zuvo;
using namespace zuvo::gpu;
using zuvo::gpu::coretest::GPUCoreTest;
using zuvo::gpu::coretest::ParseOutcome;
using zuvo::gpu::coretest::printed;

namespace {

using TypesTest = GPUCoreTest;

TEST_F(TypesTest, EveryTypeReadsBackFromItsOwnText) {
  // The matrix rows cover the accepted element types at their edges: signed and unsigned i8, plain
  // and signed i32, and a zero extent, which is valid.
  const char *texts[] = {
      "!gpu.async.token",
      "!gpu.named_barrier",
      "!gpu.sparse.dntensor_handle",
      "!gpu.sparse.spmat_handle",
      "!gpu.sparse.spgemmop_handle",
      "!gpu.mma_matrix<16x16xf16, \"AOp\">",
      "!gpu.mma_matrix<8x32xsi8, \"BOp\">",
      "!gpu.mma_matrix<0x4xui8, \"COp\">",
      "!gpu.mma_matrix<16x8xi32, \"COp\">",
      "!gpu.mma_matrix<16x8xsi32, \"COp\">",
      "!gpu.mma_matrix<1x1xf64, \"AOp\">",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    Type type = parseTy(text);
    // A failed ASSERT leaves the whole test, so later texts are not tried; the trace names the
    // text that stopped it.
    ASSERT_TRUE(type);
    EXPECT_EQ(printed(type), text);
    EXPECT_EQ(parseTy(printed(type)), type);
  }
}

TEST_F(TypesTest, ParsedTypesAreTheDialectsClasses) {
  EXPECT_EQ(parseTy("!gpu.async.token"), AsyncTokenType::get(&context));
  EXPECT_EQ(parseTy("!gpu.named_barrier"), NamedBarrierType::get(&context));
  EXPECT_EQ(parseTy("!gpu.sparse.dntensor_handle"), SparseDnTensorHandleType::get(&context));
  EXPECT_EQ(parseTy("!gpu.sparse.spmat_handle"), SparseSpMatHandleType::get(&context));
  EXPECT_EQ(parseTy("!gpu.sparse.spgemmop_handle"), SparseSpGEMMOpHandleType::get(&context));
  // A failed parse gives a null type, which dyn_cast_if_present passes on as null, so the
  // assertion below reports it instead of a crash.
  auto matrix = dyn_cast_if_present<MMAMatrixType>(parseTy("!gpu.mma_matrix<16x8xf32, \"BOp\">"));
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix.getNumDims(), 2u);
  EXPECT_EQ(matrix.getShape().vec(), (std::vector<int64_t>{16, 8}));
  EXPECT_EQ(matrix.getElementType(), Float32Type::get(&context));
  EXPECT_EQ(matrix.getOperand(), "BOp");
}

TEST_F(TypesTest, MalformedTypesReportOneMessage) {
  struct Row {
    const char *text;
    const char *error; // null: the framework's own reader reports
  };
  // Rows that break several rules pin the order of the checks. `2x2x2xbf16` with "DOp" has a wrong
  // role, rank and element, and just the role is reported. Roles match exactly: neither "aop" nor
  // "AOpX" passes for "AOp".
  const Row rows[] = {
      {"!gpu.async_token", "unknown gpu type: async_token"},
      {"!gpu.token", "unknown gpu type: token"},
      {"!gpu.mma_matrix<2x2x2xbf16, \"DOp\">", "operand expected to be one of AOp, BOp or COp"},
      {"!gpu.mma_matrix<16x16xf16, \"aop\">", "operand expected to be one of AOp, BOp or COp"},
      {"!gpu.mma_matrix<16x16xf16, \"AOpX\">", "operand expected to be one of AOp, BOp or COp"},
      {"!gpu.mma_matrix<2x2x2xf16, \"COp\">", "MMAMatrixType must have exactly two dimensions"},
      {"!gpu.mma_matrix<16xf16, \"COp\">", "MMAMatrixType must have exactly two dimensions"},
      {"!gpu.mma_matrix<16x16xi8, \"AOp\">", "MMAMatrixType elements must be SI8, UI8, I32, F16, F32, or F64"},
      {"!gpu.mma_matrix<16x16xbf16, \"AOp\">", "MMAMatrixType elements must be SI8, UI8, I32, F16, F32, or F64"},
      {"!gpu.mma_matrix<16x16xi64, \"AOp\">", "MMAMatrixType elements must be SI8, UI8, I32, F16, F32, or F64"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    ParseOutcome outcome;
    EXPECT_FALSE(parseTy(row.text, &outcome));
    ASSERT_EQ(outcome.errors.size(), 1u);
    // "!gpu." takes five characters, so the type's name starts at column 6.
    EXPECT_EQ(outcome.errors[0], row.error);
    // Reported at the type's name, after the dialect prefix.
    EXPECT_EQ(outcome.locations[0], "<string>:1:6") << outcome.locations[0];
  }
}

// These texts break the syntax before the matrix rules can apply, so the loop makes sure that no
// message from those rules or from the unknown-type path appears.
TEST_F(TypesTest, MalformedMatrixSyntaxFailsWithTheReadersMessages) {
  struct Row {
    const char *text;
    size_t numErrors;
  };
  const Row rows[] = {
      {"!gpu.mma_matrix<16x16xf16, AOp>", 0}, // an unquoted role: no message from the gpu parser
      {"!gpu.mma_matrix<?x16xf16, \"AOp\">", 1},
      {"!gpu.mma_matrix<16x16xf16 \"AOp\">", 1},
      {"!gpu.mma_matrix<16x16xf16, \"AOp\"", 1},
      {"!gpu.mma_matrix 16x16xf16, \"AOp\">", 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    ParseOutcome outcome;
    EXPECT_FALSE(parseTy(row.text, &outcome));
    for (const std::string &error : outcome.errors) {
      EXPECT_EQ(error.find("unknown gpu type"), std::string::npos) << error;
      EXPECT_EQ(error.find("MMAMatrixType"), std::string::npos) << error;
    }
    // The number is a lower bound, since the reader may add follow-up errors. Zero leaves the
    // count unchecked.
    if (row.numErrors) {
      EXPECT_GE(outcome.errors.size(), row.numErrors);
    }
  }
}

TEST_F(TypesTest, MatrixGetUniquesWithoutChecking) {
  Type f16 = Float16Type::get(&context);
  MMAMatrixType a = MMAMatrixType::get({16, 16}, f16, "AOp");
  // Same parameters give the same type; each of the next three lines changes one parameter, so
  // role, shape and element type are all shown to be part of the type's identity.
  EXPECT_EQ(MMAMatrixType::get({16, 16}, f16, "AOp"), a);
  EXPECT_NE(MMAMatrixType::get({16, 16}, f16, "BOp"), a);
  EXPECT_NE(MMAMatrixType::get({16, 8}, f16, "AOp"), a);
  EXPECT_NE(MMAMatrixType::get({16, 16}, Float32Type::get(&context), "AOp"), a);
  // No checks: three dimensions, an i8 element and another role still give a type.
  MMAMatrixType odd = MMAMatrixType::get({1, 2, 3}, IntegerType::get(&context, 8), "XOp");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd.getNumDims(), 3u);
  EXPECT_EQ(odd.getOperand(), "XOp");
  MMAMatrixType empty = MMAMatrixType::get({}, f16, "");
  EXPECT_EQ(empty.getNumDims(), 0u);
  EXPECT_TRUE(empty.getShape().empty());
  EXPECT_TRUE(empty.getOperand().empty());
}

TEST_F(TypesTest, MatrixRoleIsPrintedEscaped) {
  Type f16 = Float16Type::get(&context);
  // The role holds a quote and a `>`. The quote must be escaped and the `>` must stay inside the
  // string, or reading back would end the string or the type too early.
  MMAMatrixType quoted = MMAMatrixType::get({2, 2}, f16, "A\"Op>");
  std::string text = printed(Type(quoted));
  EXPECT_EQ(text, "!gpu.mma_matrix<2x2xf16, \"A\\\"Op>\">");
  // The text reads back as one string: the role check, not a syntax error, refuses it.
  ParseOutcome outcome;
  EXPECT_FALSE(parseTy(text, &outcome));
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0], "operand expected to be one of AOp, BOp or COp");
}

TEST_F(TypesTest, VerifyInvariantsChecksRoleThenRankThenElement) {
  Type f16 = Float16Type::get(&context);
  Type i8 = IntegerType::get(&context, 8);
  Type bf16 = BFloat16Type::get(&context);
  struct Row {
    std::vector<int64_t> shape;
    Type element;
    const char *operand;
    const char *error; // null: accepted
  };
  // The first row breaks all three rules, the second breaks rank alone and the third the element
  // alone. The accepted rows show what is not checked: extents may be zero or negative, as in
  // -5x7, and a 32-bit integer may be unsigned.
  const Row rows[] = {
      {{2, 2, 2}, bf16, "DOp", "operand expected to be one of AOp, BOp or COp"},
      {{2, 2, 2}, f16, "COp", "MMAMatrixType must have exactly two dimensions"},
      {{2, 2}, i8, "AOp", "MMAMatrixType elements must be SI8, UI8, I32, F16, F32, or F64"},
      {{0, 0}, f16, "AOp", nullptr},
      {{-5, 7}, f16, "BOp", nullptr},
      {{2, 2}, IntegerType::get(&context, 8, IntegerType::Signed), "AOp", nullptr},
      {{2, 2}, IntegerType::get(&context, 8, IntegerType::Unsigned), "AOp", nullptr},
      {{2, 2}, IntegerType::get(&context, 32, IntegerType::Unsigned), "AOp", nullptr},
      {{2, 2}, Float64Type::get(&context), "COp", nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.operand);
    // Created anew for each row, so the count below covers this row's diagnostics alone.
    ScopedDiagnosticCapture capture(&context);
    MMAMatrixType type = MMAMatrixType::getChecked([&] { return emitError(UnknownLoc::get(&context)); }, row.shape,
                                                   row.element, row.operand);
    if (!row.error) {
      EXPECT_TRUE(type);
      // An accepted type must also be silent, not merely non-null.
      EXPECT_TRUE(capture.empty());
      continue;
    }
    EXPECT_FALSE(type);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.getMessages()[0], row.error);
  }
}

// The keyword is the part of the type's text after "!gpu.", so a change here also changes what the
// round-trip texts above must contain.
TEST_F(TypesTest, SparseHandleKeywords) {
  EXPECT_EQ(getSparseHandleKeyword(SparseHandleKind::SpMat), "sparse.spmat_handle");
  EXPECT_EQ(getSparseHandleKeyword(SparseHandleKind::DnTensor), "sparse.dntensor_handle");
  EXPECT_EQ(getSparseHandleKeyword(SparseHandleKind::SpGEMMOp), "sparse.spgemmop_handle");
}

} // namespace
