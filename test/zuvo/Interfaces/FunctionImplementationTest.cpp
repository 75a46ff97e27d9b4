// The shared function syntax (signature reader and printer, the attribute dictionary of a
// function) and the order of the common verification of functions, on the "fntest" function.

#include "FunctionTestDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo {
namespace {

// Each test gets a context of its own, and the capture attached to it collects diagnostics into a
// list that the test can search. The capture is built from the address of the context, so the
// context has to be declared first; it is then also destroyed last.
class FunctionImplementationTest : public ::testing::Test {
public:
  FunctionImplementationTest() : capture(&context) {
    context.loadDialect<fntest::FunctionTestDialect>();
    context.allowUnregisteredDialects();
  }

  // The returned reference owns the module and is null when parsing fails. With `verify` false, a
  // module that breaks the verifier still comes back, so a test can run the verifier itself and
  // look at the outcome.
  OwningOpRef<ModuleOp> parse(StringRef source, bool verify = true) {
    return parseSourceString(source, ParserConfig(&context, verify));
  }

  /// The custom print of the module's first operation.
  static std::string print(ModuleOp module) {
    std::string text;
    raw_string_ostream os(text);
    module.getBody()->front().print(os);
    return text;
  }

  // Joins the captured errors, one per line, both as failure text and as the text that substring
  // checks search.
  std::string errorsText() {
    std::string text;
    for (const std::string &error : capture.getErrors()) text += error + "\n";
    return text;
  }

  ZUVOContext context;
  ScopedDiagnosticCapture capture;
};

TEST_F(FunctionImplementationTest, SignaturesPrintAsTheyAreRead) {
  const char *sources[] = {
      "fntest.func @none()",
      "fntest.func @types(i32, f32)",
      "fntest.func @variadic(i32, ...)",
      "fntest.func @only_variadic(...)",
      "fntest.func @dictionaries(i32 {test.a}, f32) -> (i64 {test.b = 1 : i64}, i32)",
      "fntest.func @one_result(index) -> i32",
      "fntest.func @function_result() -> ((i32) -> i32)",
      "fntest.func @empty_result_list(i32)",
  };
  // The comparison is of whole strings, so each source has to be spelled exactly as the printer
  // spells it: a single plain result has no parentheses, while a function type as the result needs
  // them.
  for (const char *source : sources) {
    OwningOpRef<ModuleOp> module = parse(source);
    ASSERT_TRUE(module.get()) << source << "\n" << errorsText();
    EXPECT_EQ(print(module.get()), source);
  }
  // `-> ()` reads as no results, which print as nothing.
  OwningOpRef<ModuleOp> module = parse("fntest.func @f(i32) -> ()");
  ASSERT_TRUE(module.get()) << errorsText();
  EXPECT_EQ(print(module.get()), "fntest.func @f(i32)");
}

TEST_F(FunctionImplementationTest, NamedArgumentsBecomeTheEntryBlockArguments) {
  OwningOpRef<ModuleOp> module = parse(R"(
    fntest.func @named(%x: i32 {test.a}, %y: f32 loc("file":3:4)) -> i32 attributes {known_size = 4 : i64, test.extra} {
      "x.end"(%x, %y) : (i32, f32) -> ()
    }
  )");
  ASSERT_TRUE(module.get()) << errorsText();
  auto function = cast<fntest::TestFuncOp>(&module->getBody()->front());
  Block &entry = function.getBody().front();
  ASSERT_EQ(entry.getNumArguments(), 2u);
  EXPECT_EQ(entry.getArgument(1).getLoc(), Location(FileLineColLoc::get(&context, "file", 3, 4)));
  // The inherent attribute given in the dictionary lands in the properties; the symbol name of
  // this operation is discardable and is printed as the symbol, not in the dictionary.
  EXPECT_EQ(function.getKnownSize(), std::optional<int64_t>(4));
  EXPECT_FALSE(function.getOperation()->getDiscardableAttr("known_size"));
  std::string printed = print(module.get());
  // `rfind` with start position 0 can match only at the very beginning, so this is a prefix test
  // and the body after the brace may print in any form. The names %x and %y come back as %arg0 and
  // %arg1, and the location is not printed.
  EXPECT_EQ(printed.rfind("fntest.func @named(%arg0: i32 {test.a}, %arg1: f32) -> i32 attributes "
                          "{known_size = 4 : i64, test.extra} {",
                          0),
            0u)
      << printed;
  EXPECT_EQ(printed.find("sym_name"), std::string::npos) << printed;
}

TEST_F(FunctionImplementationTest, MalformedSignaturesAreReported) {
  struct Case {
    const char *source, *message;
  };
  // The first argument fixes the style of the list: after `%a: i32` a bare type is an error, and
  // after a bare `i32` a name is. The rows with the bare message "expected" check that an error is
  // reported without tying the test to its wording.
  Case cases[] = {
      {"fntest.func @f(..., i32)", "expected ')'"},
      {"fntest.func @f(%a: i32, f32)", "expected SSA identifier"},
      {"fntest.func @f(i32, %a: f32)", "expected type instead of SSA identifier"},
      {"fntest.func @f(%a) {\n}", "expected ':'"},
      {"fntest.func @f(i32 {test.a) ", "expected"},
      {"fntest.func @f() -> (i32", "expected ')'"},
      {"fntest.func @f() -> ", "expected"},
  };
  for (const Case &c : cases) {
    // Errors pile up in the capture, so without this a message left by an earlier row could
    // satisfy the search of a later one.
    capture.clear();
    EXPECT_FALSE(parse(c.source).get()) << c.source;
    std::string errors = errorsText();
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.source << " gave:\n" << errors;
  }
}

TEST_F(FunctionImplementationTest, VerificationChecksTypeThenAttributeArraysThenBody) {
  struct Case {
    const char *properties;
    const char *body;
    const char *error; // null: verifies
  };
  // Rows carry several faults at once to show which check runs first. With reject_type,
  // reject_body and two dictionaries for one argument, the type error wins; without reject_type,
  // the wrong array size wins over reject_body. The last row verifies with an empty body, so the
  // entry block is compared with the signature only when there is one.
  Case cases[] = {
      {"function_type = (i32) -> i32, reject_type, reject_body, arg_attrs = [{}, {}]", "", "rejects its type"},
      {"function_type = (i32) -> i32, reject_body, arg_attrs = [{}, {}]", "",
       "expects argument attribute array to have the same number of elements as the number of function arguments, "
       "got 2, but expected 1"},
      {"function_type = (i32) -> i32, arg_attrs = [1 : i64]", "",
       "expects argument attribute dictionary to be a DictionaryAttr, but got `1 : i64`"},
      {"function_type = (i32) -> i32, reject_body, res_attrs = []", "",
       "expects result attribute array to have the same number of elements as the number of function results, got "
       "0, but expected 1"},
      {"function_type = (i32) -> i32, res_attrs = [\"x\"]", "",
       "expects result attribute dictionary to be a DictionaryAttr, but got `\"x\"`"},
      {"function_type = (i32) -> i32, reject_body", "", "rejects its body"},
      {"function_type = (i32) -> i32", "^bb0:\n \"x.end\"() : () -> ()\n",
       "entry block must have 1 arguments to match function signature, got 0"},
      {"function_type = (i32) -> i32", "^bb0(%a: i32):\n \"x.end\"() : () -> ()\n", nullptr},
      {"function_type = (i32) -> i32, arg_attrs = [{test.a}], res_attrs = [{}]", "", nullptr},
  };
  for (const Case &c : cases) {
    capture.clear();
    // The generic form sets the properties directly, without going through the custom signature
    // parser, so arrays of the wrong size or element kind can be written down. Parsing leaves
    // verification off so that the explicit call below is what reports them.
    std::string source =
        std::string("\"fntest.func\"() <{") + c.properties + "}> ({\n" + c.body + "}) {sym_name = \"f\"} : () -> ()";
    OwningOpRef<ModuleOp> module = parse(source, /*verify=*/false);
    ASSERT_TRUE(module.get()) << source << "\n" << errorsText();
    LogicalResult result = verify(module->getOperation());
    std::vector<std::string> errors = capture.getErrors();
    if (!c.error) {
      EXPECT_TRUE(succeeded(result)) << source << "\n" << errorsText();
      continue;
    }
    EXPECT_TRUE(failed(result)) << source;
    // Exactly one error shows that verification stops at the first failing check; a second would
    // mean that a later check ran as well. The assertion also protects the access to `errors[0]`.
    ASSERT_EQ(errors.size(), 1u) << source << "\n" << errorsText();
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << source << "\n" << errors[0];
  }
}

} // namespace
} // namespace zuvo
