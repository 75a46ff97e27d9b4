// Malformed inputs: each is reported with its message at its position, and none crashes.

#include "ParserTestSupport.h"

#include "zuvo/AsmParser/Parser.h"
#include "zuvo/IR/RegionNesting.h"

#include <cctype>
#include <string>

namespace zuvo::test {
namespace {

// Feeds malformed sources to the parser and checks which error comes first and where it is
// reported. The bulk is a table run by one parameterized test, whose case names are derived from
// the expected messages. Separate fixtures cover what a single input and message cannot express:
// parser configuration, what a failed parse leaves behind, an unreadable file, and the nesting
// limits. Most tests parse in the base fixture's context and read errors from its diagnostics; the
// test for unregistered operations builds its own context and capture.
struct ErrorCase {
  const char *input;
  /// The first error, as `line:col: message`.
  const char *expected;
};

class ParserErrorTest : public ParserTestBase, public ::testing::WithParamInterface<ErrorCase> {};

// Only the first error is compared, so a row says nothing about errors that may follow it. Both
// checks are non-fatal: an input that is wrongly accepted still shows which error, if any, was
// recorded.
TEST_P(ParserErrorTest, ReportsTheFirstErrorWhereItIs) {
  const ErrorCase &c = GetParam();
  OwningOpRef<ModuleOp> module = parse(c.input);
  EXPECT_FALSE(module);
  EXPECT_EQ(firstError(), c.expected) << "input:\n" << c.input;
}

// Columns count characters of the parsed text, so an escaped quote in the C++ source is one column
// and \n starts a new line. In the first row the quoted name takes columns 1 to 8 and the stray $
// falls on column 23. A missing token is reported where the next one stands, or at the end of the
// input: the unclosed region ends with a newline and is reported at 3:1. A type conflict on a
// value is reported at its use, whether the definition comes before or after it. Row order
// matters, because the names of repeated messages contain the row's index.
const ErrorCase kErrorCases[] = {
    // Tokens and the top level.
    {"\"test.a\"() : () -> () $", "1:23: unexpected character"},
    {"\"test.a", "1:1: unterminated string literal"},
    {"\"test.a\"(", "1:10: expected SSA operand"},
    {"%0 \"test.a\"() : () -> i32", "1:4: expected '=' after SSA name"},
    {"%0:0 = \"test.a\"() : () -> ()", "1:4: expected named operation to have at least 1 result"},
    {"%0:x = \"test.a\"() : () -> ()", "1:4: expected integer number of results"},
    {"42", "1:1: expected operation name in quotes"},
    {"\"\"() : () -> ()", "1:1: empty operation name is invalid"},
    {"#a = 1\n#a = 2", "2:1: redefinition of attribute alias id 'a'"},
    {"!t = i32\n!t = i64", "2:1: redefinition of type alias id 't'"},
    {"#a.b = 1", "1:1: attribute names with a '.' are reserved for dialect-defined names"},
    {"#a 1", "1:4: expected '=' in attribute alias definition"},
    // The generic form.
    {"\"test.a\"() : i32", "1:14: expected function type"},
    {"\"test.a\"()", "1:11: expected ':' followed by operation type"},
    {"%0 = \"test.a\"() : () -> i32\n\"test.b\"(%0) : () -> ()", "2:16: expected 1 operand type but had 0"},
    {"\"ptd.empty\"() <{x = 1}> : () -> ()", "1:16: this operation has empty properties"},
    {"\"test.a\"()[] : () -> ()", "1:12: expected list element"},
    {"\"test.a\"() ({}, ) : () -> ()", "1:17: expected '{' to begin a region"},
    {"\"test.a\"() {a = 1, a = 2} : () -> ()", "1:20: duplicate key 'a' in dictionary attribute"},
    {"\"test.a\"() {1 = 2} : () -> ()", "1:13: expected attribute name"},
    {"\"test.a\"() : () -> () loc(", "1:27: expected location instance"},
    {"\"test.a\"() : () -> () loc(\"f\":1)", "1:32: expected ':' in file location"},
    // Values and their scopes.
    {"\"test.a\"(%x) : (i32) -> ()", "1:10: use of undeclared SSA value name '%x'"},
    {"%a = \"test.a\"() : () -> i32\n%a = \"test.b\"() : () -> i32", "2:1: redefinition of SSA value '%a'"},
    {"%a = \"test.a\"() : () -> i32\n\"test.b\"(%a) : (f32) -> ()",
     "2:10: use of value '%a' expects different type than prior uses: 'f32' vs 'i32'"},
    {"\"test.b\"(%a) : (f32) -> ()\n%a = \"test.a\"() : () -> i32",
     "1:10: use of value '%a' expects different type than prior uses: 'f32' vs 'i32'"},
    {"%a = \"test.a\"() : () -> i32\n\"test.b\"(%a#1) : (i32) -> ()", "2:10: reference to invalid result number of '%a'"},
    {"\"test.b\"(%a#3) : (i32) -> ()\n%a:2 = \"test.a\"() : () -> (i32, i32)",
     "1:10: reference to invalid result number of '%a'"},
    {"%a, %b = \"test.a\"() : () -> i32", "1:1: operation defines 1 results but was provided 2 to bind"},
    {"\"test.r\"() ({\n  %a = \"test.a\"() : () -> i32\n}) : () -> ()\n\"test.u\"(%a) : (i32) -> ()",
     "4:10: use of undeclared SSA value name '%a'"},
    {"%a = \"test.a\"() : () -> i32\nptd.isolated {\n  \"test.u\"(%a) : (i32) -> ()\n}",
     "3:12: use of undeclared SSA value name '%a'"},
    {"%i = \"test.a\"() : () -> index\nptd.loop (%i: index) {\n}", "2:11: region entry argument '%i' is already in use"},
    {"ptd.probe operand_no_number %a#1", "1:31: result number not allowed in argument list"},
    // Blocks and successors.
    {"\"test.f\"() ({\n  \"test.br\"()[^missing] : () -> ()\n}) : () -> ()",
     "2:15: reference to an undefined block '^missing'"},
    {"\"test.f\"() ({\n^a:\n  \"test.x\"() : () -> ()\n^a:\n  \"test.y\"() : () -> ()\n}) : () -> ()",
     "4:1: redefinition of block '^a'"},
    {"\"test.f\"() ({\n^a(%x): \n}) : () -> ()", "2:6: expected ':' and type for block argument"},
    {"\"test.f\"() ({\n^a\n}) : () -> ()", "2:3: expected ':' after block name"},
    {"\"test.f\"() ({\n  \"test.x\"() : () -> ()\n", "3:1: expected '}' to end the region"},
    {"ptd.loop (%i: index) {\n^bb0(%j: index):\n}", "2:1: invalid block name in region with named arguments"},
    // Custom forms.
    {"ptd.unknown", "1:1: custom op 'ptd.unknown' is unknown"},
    {"%0 = ptd.fail", "1:6: failed to parse the custom form of 'ptd.fail'"},
    {"%0 = \"test.a\"() : () -> i32\n%1 = ptd.add %0 : i32", "2:14: expected 2 operands"},
    {"ptd.probe int8 200", "1:16: integer value too large"},
    {"ptd.probe int8 x", "1:16: expected integer value"},
    {"ptd.probe uint64 -1", "1:18: integer value too large"},
    {"ptd.probe int64 99999999999999999999", "1:17: integer value too large"},
    {"ptd.probe keyword \"str\"", "1:19: expected valid keyword"},
    {"ptd.probe keyword_or_string 5", "1:29: expected valid keyword or string"},
    {"ptd.probe index_type i32", "1:22: invalid kind of type specified: expected builtin.index, but found i32"},
    {"ptd.probe memref_type : memref<*xf32>",
     "1:25: invalid kind of type specified: expected builtin.memref, but found memref<*xf32>"},
    // A type list needs one type unless it may be empty; after a comma a type must follow.
    {"ptd.probe type_list end", "1:21: expected non-function type"},
    {"ptd.probe type_list_or_empty index, end", "1:37: expected non-function type"},
    {"ptd.probe string_attr 5", "1:23: invalid kind of attribute specified"},
    {"ptd.probe string_attr [5]", "1:23: invalid kind of attribute specified"},
    {"ptd.probe int_attr_i32 \"s\"", "1:24: invalid kind of attribute specified"},
    {"ptd.probe space #ptd.flag", "1:17: invalid kind of attribute specified"},
    {"ptd.probe optional_array [1, ]", "1:30: expected attribute value"},
    {"ptd.probe paren_list (a b)", "1:25: expected ',' or ')' in argument list"},
    {"ptd.probe paren_list a", "1:22: expected '(' in argument list"},
    {"%0 = \"test.a\"() : () -> i32\nptd.probe operands [%0] : i32, i32",
     "2:20: number of operands and types do not match: got 1 operands and 2 types"},
    {"ptd.probe one_of gamma", "1:18: expected 'alpha' or 'beta'"},
    {"ptd.probe delimited square a", "1:28: expected '['"},
    {"ptd.probe delimited less <a b>", "1:29: expected ',' or '>'"},
    {"ptd.probe delimited braces {a,}", "1:31: expected valid keyword"},
    {"ptd.probe delimited none", "1:25: expected valid keyword"},
    {"ptd.probe operand_list paren", "1:29: expected '('"},
    {"ptd.probe operand_list square [%a", "1:34: expected ',' or ']'"},
    {"ptd.probe dims 4x", "1:18: expected a dimension (an integer or '?')"},
    {"ptd.probe symbol foo", "1:18: expected valid '@'-identifier for symbol name"},
    {"ptd.probe fields 1,", "1:20: expected integer value"},
    {"%a = ptd.probe mismatch", "1:1: operation defines 2 results but was provided 1 to bind"},
    // Types.
    {"\"test.a\"() : () -> i0x", "1:20: expected non-function type"},
    {"\"test.a\"() : () -> i99999999", "1:20: integer bitwidth is limited to 16777215 bits"},
    {"\"test.a\"() : () -> memref<4f32>", "1:28: expected 'x' in dimension list"},
    {"\"test.a\"() : () -> vector<?xf32>", "1:27: expected static shape"},
    {"\"test.a\"() : () -> vector<4xmemref<f32>>",
     "1:20: vector elements must be int/index/float type but got memref<f32>"},
    {"\"test.a\"() : () -> memref<4xf32, 1, 2>", "1:37: multiple memory spaces in memref type"},
    {"\"test.a\"() : () -> tuple<i32", "1:29: expected '>' in tuple type"},
    {"\"test.a\"() : () -> complex<memref<f32>>", "1:28: invalid element type for complex"},
    {"\"test.a\"() : (i32 -> ()", "1:19: expected ')'"},
    {"\"test.a\"() : (i32) ()", "1:20: expected '->' in function type"},
    {"\"test.a\"() : () -> !undefined", "1:20: undefined symbol alias id 'undefined'"},
    {"\"test.a\"() : () -> !nope.t", "1:20: type of unknown dialect 'nope'"},
    {"\"test.a\"() : () -> !ptd.bogus", "1:25: unknown ptd type: bogus"},
    {"\"test.a\"() : () -> !ptd.silent", "1:20: failed to parse a type of dialect 'ptd'"},
    {"\"test.a\"() : () -> !ptd.shape<16x?xf16, \"A\">", "1:34: expected static shape"},
    {"\"test.a\"() : () -> !ptd<async.token", "1:36: expected '>' after the body of a dialect type"},
    // Attributes.
    {"\"test.a\"() {a = 1 : f32x} : () -> ()", "1:21: expected non-function type"},
    {"\"test.a\"() {a = 256 : i8} : () -> ()", "1:17: integer constant out of range for attribute"},
    {"\"test.a\"() {a = -1 : ui8} : () -> ()", "1:17: negative integer literal not valid for unsigned integer type"},
    {"\"test.a\"() {a = 1.5 : i32} : () -> ()", "1:17: floating point value not valid for specified type"},
    {"\"test.a\"() {a = -0x7F800000 : f32} : () -> ()",
     "1:17: hexadecimal float literal should not have a leading minus"},
    {"\"test.a\"() {a = 0x1FFFF : f16} : () -> ()", "1:17: hexadecimal float constant out of range for type"},
    {"\"test.a\"() {a = 2 : memref<f32>} : () -> ()", "1:17: integer literal not valid for specified type"},
    {"\"test.a\"() {a = -x} : () -> ()", "1:18: expected a number after '-'"},
    {"\"test.a\"() {a = [1} : () -> ()", "1:19: expected ',' or ']'"},
    {"\"test.a\"() {a = @} : () -> ()", "1:17: expected a symbol name or a quoted string after '@'"},
    {"\"test.a\"() {a = @a::b} : () -> ()", "1:21: expected nested symbol reference identifier"},
    {"\"test.a\"() {a = dense<[1, [2]]> : tensor<2xi32>} : () -> ()",
     "1:27: tensor literal is invalid; ranks are not consistent between elements"},
    {"\"test.a\"() {a = dense<[1, 2, 3]> : tensor<2xi32>} : () -> ()",
     "1:17: inferred shape of elements literal ([3]) does not match type ([2])"},
    {"\"test.a\"() {a = dense<[[1], [2, 3]]> : tensor<2x1xi32>} : () -> ()",
     "1:29: tensor literal is invalid; ranks are not consistent between elements"},
    {"\"test.a\"() {a = dense<1> : memref<2xi32>} : () -> ()",
     "1:28: elements literal type must be a statically shaped vector or tensor type"},
    {"\"test.a\"() {a = dense<1> : tensor<?xi32>} : () -> ()",
     "1:28: elements literal type must be a statically shaped vector or tensor type"},
    {"\"test.a\"() {a = dense<1>} : () -> ()", "1:25: expected ':' and a shaped type after a dense literal"},
    {"\"test.a\"() {a = array<i32: 1.5>} : () -> ()", "1:28: floating point value not valid for specified type"},
    {"\"test.a\"() {a = array<index: 1>} : () -> ()", "1:23: expected integer or float type for a dense array, got index"},
    {"\"test.a\"() {a = array<i8: 300>} : () -> ()", "1:27: integer constant out of range for attribute"},
    {"\"test.a\"() {a = strided<[1], offset 2>} : () -> ()", "1:37: expected ':' after 'offset'"},
    {"\"test.a\"() {a = strided<[x]>} : () -> ()", "1:26: expected an integer or '?'"},
    {"\"test.a\"() {a = affine_map<(d0) -> (d1)>} : () -> ()", "1:37: use of undeclared identifier 'd1'"},
    {"\"test.a\"() {a = affine_map<(d0, d0) -> (d0)>} : () -> ()", "1:33: redefinition of identifier 'd0'"},
    {"\"test.a\"() {a = affine_map<(d0, d1) -> (d0 * d1)>} : () -> ()",
     "1:44: non-affine expression: at least one of the multiply operands has to be either a constant or symbolic"},
    {"\"test.a\"() {a = affine_map<(d0, d1) -> (d0 mod d1)>} : () -> ()",
     "1:44: non-affine expression: right operand of floordiv, ceildiv and mod has to be either a constant or "
     "symbolic"},
    {"\"test.a\"() {a = affine_map<(d0) -> (d0 floordiv 0)>} : () -> ()",
     "1:40: the right operand of floordiv, ceildiv and mod must be positive"},
    {"\"test.a\"() {a = affine_map<(d0) (d0)>} : () -> ()", "1:33: expected '->' in affine map"},
    {"\"test.a\"() {a = #undefined} : () -> ()", "1:17: undefined symbol alias id 'undefined'"},
    {"\"test.a\"() {a = #nope.x} : () -> ()", "1:17: attribute of unknown dialect 'nope'"},
    {"\"test.a\"() {a = #ptd.silent} : () -> ()", "1:17: failed to parse an attribute of dialect 'ptd'"},
    {"\"test.a\"() {a = #ptd<level x>} : () -> ()", "1:28: expected integer value"},
    {"\"test.a\"() {a = #ptd.space<>} : () -> ()", "1:28: expected valid keyword or string"},
    {"\"test.a\"() {a = loc(callsite(\"a\":1:1 \"b\":2:2))} : () -> ()", "1:38: expected 'at' in callsite location"},
    {"\"test.a\"() {a = loc(fused[\"a\":1:1)} : () -> ()", "1:34: expected ',' or ']'"},
    {"\"test.a\"() {a = loc(#alias)} : () -> ()", "1:21: undefined symbol alias id 'alias'"},
    {"#l = 1\n\"test.a\"() : () -> () loc(#l)", "2:27: expected location attribute, but got 1 : i64"},
    // Verification after parsing.
    {"\"builtin.module\"() ({}) : () -> ()",
     "1:1: 'builtin.module' op requires its symbol-table region to hold exactly one block"},
};

/// A case's name: the words of its message (the part after `line:col: `), joined by '_'; a message
/// that an earlier case has too gets the case's position appended.
std::string caseName(const ErrorCase &c) {
  std::string message = c.expected;
  // The first colon is followed directly by the column number, so the first ": " is the one that
  // ends the position. "1:14: expected function type" becomes "expected function type", and a
  // later ": " within the message is kept. Text without ": " is used whole.
  if (size_t colon = message.find(": "); colon != std::string::npos) message = message.substr(colon + 2);
  // Test names may hold only letters, digits and underscores. A run of other characters becomes
  // one underscore and leading ones are dropped, so "expected '=' after SSA name" becomes
  // "expected_after_SSA_name".
  std::string name;
  for (char ch : message) {
    // The cast is needed because std::isalnum is undefined for a negative char value.
    bool word = std::isalnum(static_cast<unsigned char>(ch)) != 0;
    if (word) name += ch;
    else if (!name.empty() && name.back() != '_') name += '_';
    // Each step adds at most one character, so the name stops at exactly 60. The cut may fall just
    // after an underscore, which the next loop removes. Messages that differ only beyond the cut
    // share a name here and are told apart in nameOfCase.
    if (name.size() >= 60) break;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // GoogleTest rejects an empty name, which a message without letters or digits would otherwise
  // give.
  return name.empty() ? "empty" : name;
}

// Parameterized test names must be unique, while several rows expect the same message. The first
// such row keeps the plain name and later ones get their index: the row for "type_list end"
// becomes expected_non_function_type, and the "type_list_or_empty" row after it gets the same name
// with a number.
std::string nameOfCase(const ::testing::TestParamInfo<ErrorCase> &info) {
  std::string name = caseName(info.param);
  // The index is used as a position in kErrorCases, which holds because the suite is instantiated
  // from that table alone. Another table or a combined generator would compare against the wrong
  // rows.
  for (size_t earlier = 0; earlier < info.index; ++earlier)
    if (caseName(kErrorCases[earlier]) == name) return name + "_" + std::to_string(info.index);
  return name;
}

// The full name of a case reads like
// Table/ParserErrorTest.ReportsTheFirstErrorWhereItIs/empty_operation_name_is_invalid, which can
// be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Table, ParserErrorTest, ::testing::ValuesIn(kErrorCases), nameOfCase);

class ParserFailureTest : public ParserTestBase {};

// The fixture's context accepts operations such as "test.a" that no dialect registers, so the
// refusal needs a fresh context without that permission.
TEST_F(ParserFailureTest, UnregisteredOperationsNeedPermission) {
  ZUVOContext strict;
  // With this dialect loaded, the two inputs take different branches: the dialect of nope.op is
  // absent, while that of ptd.unknown is present but has no such operation. The two expected
  // messages differ accordingly.
  strict.getOrLoadDialect<ptd::ParserTestDialect>();
  // The errors go to the strict context, so it needs a capture of its own. Declared after the
  // context, the capture is destroyed before it.
  ScopedDiagnosticCapture capture(&strict);
  ParserConfig config(&strict);
  EXPECT_FALSE(parseSourceString("\"nope.op\"() : () -> ()", config));
  EXPECT_FALSE(parseSourceString("\"ptd.unknown\"() : () -> ()", config));
  // Each refused parse reports exactly one error. The check is fatal because the next lines index
  // the list.
  ASSERT_EQ(capture.getErrors().size(), 2u);
  EXPECT_EQ(capture.getErrors()[0], "operation 'nope.op' is not registered (its dialect 'nope' is not loaded)");
  EXPECT_EQ(capture.getErrors()[1], "operation 'ptd.unknown' is not registered");
  // The configuration can allow them for one parse (the verifier follows the context).
  config.setAllowUnregisteredDialects().setVerifyAfterParse(false);
  // The same source that was refused above now parses in the same context; only the configuration
  // has changed.
  EXPECT_TRUE(parseSourceString("\"nope.op\"() : () -> ()", config));
}

// The first parse puts one operation into the block. The second source starts with a valid
// operation and fails at the undeclared %x of the next one.
TEST_F(ParserFailureTest, FailedParsesLeaveTheBlockAlone) {
  Block block;
  ParserConfig config(&context);
  ASSERT_TRUE(succeeded(parseSourceString("\"test.a\"() : () -> ()", &block, config)));
  EXPECT_TRUE(failed(parseSourceString("\"test.b\"() : () -> ()\n\"test.c\"(%x) : (i32) -> ()", &block, config)));
  // Operations must not reach the block before the whole source has been read. Had "test.b" been
  // appended as it was parsed, the count would be 2.
  EXPECT_EQ(std::distance(block.begin(), block.end()), 1);
}

TEST_F(ParserFailureTest, ShadowingCanBeEnabled) {
  // By the operation's parser, or for every region by the configuration.
  EXPECT_TRUE(parse("%i = \"test.a\"() : () -> index\nptd.shadow (%i: index) {\n  \"test.u\"(%i) : (index) -> ()\n}"))
      << firstError();
  // The configuration is what makes the difference here: under the default one, the error table
  // expects ptd.loop with an argument name already in use to be refused.
  ParserConfig config(&context);
  config.setAllowNameShadowing();
  EXPECT_TRUE(parseSourceString("%i = \"test.a\"() : () -> index\nptd.loop (%i: index) {\n  \"test.end\"() : () -> ()\n}", config)) << firstError();
  // After the region the outer value is visible again.
  OwningOpRef<ModuleOp> module =
      parse("%i = \"test.a\"() : () -> f32\nptd.shadow (%i: index) {\n  \"test.end\"() : () -> ()\n}\n\"test.u\"(%i) : (f32) -> ()");
  // The outer %i is an f32 and the region's %i an index. If the inner binding outlived the region,
  // the last operation's use as f32 would conflict with it and the parse would fail.
  ASSERT_TRUE(module) << firstError();
}

TEST_F(ParserFailureTest, UnreadableFile) {
  ParserConfig config(&context);
  EXPECT_FALSE(parseSourceFile("/nonexistent/input.zuvo", config));
  ASSERT_EQ(diagnostics.getErrors().size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix check that stops at the
  // file name and leaves the rest of the message open.
  EXPECT_EQ(diagnostics.getErrors()[0].rfind("could not open input file '/nonexistent/input.zuvo'", 0), 0u);
}

} // namespace
} // namespace zuvo::test

namespace zuvo::test {
namespace {

class ParserNestingTest : public ParserTestBase {};

// Each input drives a different nested construct: array attributes, tuple types, function types,
// regions, fused locations, and parentheses and minus signs in affine expressions. A parser that
// recursed without a limit could exhaust the stack on them.
TEST_F(ParserNestingTest, DeepNestingIsRefusedNotOverflowed) {
  auto repeat = [](StringRef piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece.str();
    return text;
  };
  const size_t depth = 100000;
  // None of the inputs closes what it opens. A parser that read to the end would complain about a
  // missing bracket, so the nesting message as the first error also shows that it stopped at the
  // limit.
  const std::string inputs[] = {
      "\"test.a\"() {a = " + repeat("[", depth) + "} : () -> ()",
      "\"test.a\"() : () -> " + repeat("tuple<", depth),
      "\"test.a\"() : " + repeat("(", depth),
      repeat("\"test.r\"() ({\n", depth),
      "\"test.a\"() : () -> () loc(" + repeat("fused[", depth),
      "\"test.a\"() {a = affine_map<(d0) -> (" + repeat("(", depth) + "} : () -> ()",
      "\"test.a\"() {a = affine_map<(d0) -> (" + repeat("-", depth) + "} : () -> ()",
  };
  for (const std::string &input : inputs) {
    diagnostics.clear();
    EXPECT_FALSE(parse(input));
    // Fatal, because the next line reads the first error.
    ASSERT_FALSE(diagnostics.getErrors().empty());
    EXPECT_EQ(diagnostics.getErrors()[0].rfind("the input nests too deeply", 0), 0u) << diagnostics.getErrors()[0];
  }
  // What real inputs need stays well inside the limit.
  EXPECT_TRUE(parse("\"test.a\"() {a = " + repeat("[", 100) + repeat("]", 100) + "} : () -> ()")) << firstError();
}

// A memref or function type read once is known again by its spelling; read again deeper in an
// attribute, it still meets the nesting limit exactly where a first reading would.
TEST_F(ParserNestingTest, ATypeReadBeforeMeetsTheLimitAsAFirstReading) {
  // Compares two readings of a type around the limit: alone at a given depth, and at that depth
  // after a shallow operation has already read the same spelling. Reusing the earlier result must
  // not let the type skip the levels it would take when read in full.
  auto check = [&](const std::string &type) {
    // Wraps the type in the given number of array attributes. With a depth of 2 and the memref
    // type, the attribute reads [[memref<2xcomplex<f32>>]].
    auto deep = [&](size_t depth) {
      return "\"test.a\"() {a = " + std::string(depth, '[') + type + std::string(depth, ']') + "} : () -> ()\n";
    };
    // Placed ahead of the deep operation in the same source, so the type has been read once by the
    // time the deep use is reached.
    const std::string first = "\"test.a\"() {t = " + type + "} : () -> ()\n";
    size_t refused = 0, read = 0;
    // The enclosing constructs and the type itself take levels too, so the point of refusal lies
    // somewhat below kMaxNesting and varies with the type. The nine depths from kMaxNesting - 8 to
    // kMaxNesting are meant to straddle it.
    for (size_t depth = Parser::kMaxNesting - 8; depth <= Parser::kMaxNesting; ++depth) {
      SCOPED_TRACE(type + " at " + std::to_string(depth));
      diagnostics.clear();
      bool alone = bool(parse(deep(depth), /*verify=*/false));
      diagnostics.clear();
      bool afterFirst = bool(parse(first + deep(depth), /*verify=*/false));
      EXPECT_EQ(afterFirst, alone);
      // The diagnostics were cleared between the two parses, so the errors checked here come from
      // the second one. If the type was refused alone but accepted after a first reading, the list
      // is empty and the assertion stops the check.
      if (!alone) {
        ++refused;
        ASSERT_FALSE(diagnostics.getErrors().empty());
        EXPECT_NE(diagnostics.getErrors()[0].find("the input nests too deeply"), std::string::npos);
      }
      if (alone) ++read;
    }
    // Without these two counts the loop could pass while staying entirely on one side of the
    // limit, where the two readings agree trivially.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(read, 0u);
  };
  // Both types contain another type, so reading them in full goes deeper than the type's own
  // level.
  check("memref<2xcomplex<f32>>");
  check("(i32) -> (i32, complex<f32>)");
}

// The module added around what was read takes a level: operations at the parser's own limit are
// refused then, at the first of them, whether their depths are measured on the pool or in order.
TEST_F(ParserNestingTest, TheModuleAroundRefusesTheFirstOperationAtTheLimit) {
  auto repeat = [](StringRef piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece.str();
    return text;
  };
  // Opens the given number of regions and then closes them, one line for each, so a nest of depth
  // 2 takes four lines and its innermost region is empty.
  auto nest = [&](size_t depth) { return repeat("\"test.r\"() ({\n", depth) + repeat("}) : () -> ()\n", depth); };
  // Enough operations that measuring them is worth the pool; 4,098 lines each.
  const std::string wide = "\"test.r\"() ({\n" + repeat("\"test.a\"() : () -> ()\n", 4096) + "}) : () -> ()\n";
  const std::string tooDeep = wide + nest(kMaxRegionNestingDepth) + wide + nest(kMaxRegionNestingDepth);
  // One level less leaves room for the module, so the total reaches the limit exactly and is still
  // accepted.
  const std::string deepest = wide + nest(kMaxRegionNestingDepth - 1) + wide;
  // Threading may change how the depths are measured but not the outcome, so both runs expect the
  // same error at the same place.
  for (bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "with threads" : "without threads");
    context.enableMultithreading(threads);
    diagnostics.clear();
    EXPECT_FALSE(parse(tooDeep));
    EXPECT_EQ(firstError(), "4099:1: the input nests too deeply: with the module around the operations, regions "
                            "nest deeper than 256 levels");
    // Both nests are too deep, but a single error is expected, also when the work is spread over
    // threads.
    EXPECT_EQ(diagnostics.getErrors().size(), 1u);
    diagnostics.clear();
    EXPECT_TRUE(parse(deepest)) << firstError();
  }
}

} // namespace
} // namespace zuvo::test
