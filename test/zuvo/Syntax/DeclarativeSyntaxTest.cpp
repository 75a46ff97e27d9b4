// The generated parsers of the declarative syntax report each failure at the element that
// failed: the line and column of the first error, for one directive after another.

#include "TestDialect.h"

#include "gpu/GPUDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo::test {
namespace {

struct ErrorCase {
  /// The operation, after `%a = test.value : i32`, `%v = test.value : f32` and
  /// `%m = test.value : memref<4xf32>` on the first three lines.
  const char *op;
  /// The first error, as `col: message` on line 4.
  const char *expected;
};

class DeclarativeSyntaxErrorTest : public ::testing::TestWithParam<ErrorCase> {
protected:
  DeclarativeSyntaxErrorTest() : diagnostics(&context) {
    context.getOrLoadDialect<TestDialect>();
    context.getOrLoadDialect<gpu::GPUDialect>();
  }
  std::string firstError() const {
    for (const CapturedDiagnostic &diag : diagnostics.getDiagnostics()) {
      if (diag.severity != DiagnosticSeverity::Error) continue;
      std::string location = diag.getLocationText();  // test.zuvo:line:col
      return location.substr(location.find(':') + 1) + ": " + diag.message;
    }
    return "";
  }
  ZUVOContext context;
  ScopedDiagnosticCapture diagnostics;
};

TEST_P(DeclarativeSyntaxErrorTest, ReportsAtTheFailingElement) {
  const ErrorCase &c = GetParam();
  std::string text = "%a = test.value : i32\n%v = test.value : f32\n%m = test.value : memref<4xf32>\n";
  text += c.op;
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(text, config, "test.zuvo");
  EXPECT_FALSE(module);
  EXPECT_EQ(firstError(), std::string("4:") + c.expected) << c.op;
}

const ErrorCase kCases[] = {
    // Literals: a missing one is reported at the token found in its place.
    {"%0 = test.syntax_same %a %a scale 3 : i32", "26: expected ','"},
    {"%0 = test.syntax_same %a, %a 3 : i32", "30: expected 'scale'"},
    // Operands, attributes with a fixed type, enumeration keywords.
    {"%0 = test.syntax_same 1, %a scale 3 : i32", "23: expected SSA operand"},
    {"%0 = test.syntax_async x %v upper_bound \"s\" : f32", "41: invalid kind of attribute specified"},
    {"%0 = test.syntax_async w %v : f32", "24: expected ::zuvo::gpu::Dimension to be one of: x, y, z"},
    // The dictionary, checked at its position.
    {"%0 = test.syntax_same %a, %a scale 3 {scale = \"x\"} : i32",
     "38: 'test.syntax_same' op attribute 'scale' failed to satisfy constraint: 32-bit signless integer attribute"},
    // Types: a typed read names the class it expected.
    {"%0 = test.syntax_dim %m <rows> : i32", "34: invalid kind of type specified: expected builtin.memref, but found i32"},
    {"%0 = test.syntax_call %a : i32 -> i64", "28: expected '('"},
    // Resolution: at the operand, or at the group whose types do not pair up.
    {"%0 = test.syntax_async x %v lane %v : f32",
     "34: use of value '%v' expects different type than prior uses: 'i32' vs 'f32'"},
    {"test.syntax_printf \"x\" (%a : i32, i32)", "25: number of operands and types do not match: got 1 operands and 2 types"},
    // Optional groups, custom directives, regions and successors.
    {"%0 = test.syntax_async x %v lane : f32", "34: expected SSA operand"},
    {"%0 = test.syntax_dim %m rows : memref<4xf32>", "25: expected '<'"},
    {"test.syntax_async async x %v : f32", "19: needs to be named when marked 'async'"},
    {"test.syntax_regions else {}", "21: expected '{' to begin a region"},
};

INSTANTIATE_TEST_SUITE_P(Directives, DeclarativeSyntaxErrorTest, ::testing::ValuesIn(kCases));

} // namespace
} // namespace zuvo::test
