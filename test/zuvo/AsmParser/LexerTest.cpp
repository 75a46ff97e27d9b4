/*
 * Tests the assembly lexer, the skims that find a closing brace or the end of an operation, and
 * the index of braces those skims can use. Most tests are tables: lexAll turns a text into
 * "kind:spelling" strings to compare, and lexOne gives the first token for checks of its value.
 * Tokens point into the text they came from, so that text must outlive them. The skim tests run
 * each case on the bytes and on an index built in pieces of several sizes, and want the same
 * answer. Random inputs go through LexerExerciser, which reports broken promises through a
 * callback.
 */
#include "zuvo/AsmParser/Lexer.h"
#include "zuvo/AsmParser/SkimIndex.h"

#include "zuvo/AsmParser/LexerExercise.h"
#include "wrax/Support/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zuvo;
using wrax::StringRef;

namespace {

/// A token as `kind:spelling`, so that a failing comparison shows both plainly.
std::string describe(const Token &tok) {
  // The spelling is copied, so the description no longer depends on the buffer. An error token
  // appears as "error:" and the bytes it spans; its message is left out.
  return std::string(Token::getTokenName(tok.getKind())) + ":" + tok.getSpelling().str();
}

/// Every token of `input` up to (not including) eof.
std::vector<std::string> lexAll(StringRef input) {
  Lexer lexer(input);
  std::vector<std::string> tokens;
  // Error tokens are listed like the others and lexing goes on behind them, so an expected list
  // may hold "error:." in the middle.
  for (Token tok = lexer.lexToken(); !tok.is(Token::eof); tok = lexer.lexToken())
    tokens.push_back(describe(tok));
  return tokens;
}

// The lexer is a temporary that is gone on return. The token survives it because its spelling
// points into the input, so the caller's text must last as long as the token is used: a literal, a
// named string, or a temporary that lives to the end of the same expression.
Token lexOne(StringRef input) { return Lexer(input).lexToken(); }

//===----------------------------------------------------------------------===//
// Token sequences
//===----------------------------------------------------------------------===//

struct SequenceCase {
  // Becomes part of the test's name, so it must be unique within the table and hold only letters,
  // digits and underscores, as gtest demands.
  const char *name;
  std::string input;
  // The closing eof is not listed, since lexAll stops before it; an input of white space alone
  // therefore expects an empty list.
  std::vector<std::string> tokens;
};

class LexerSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(LexerSequenceTest, LexesTo) {
  EXPECT_EQ(lexAll(GetParam().input), GetParam().tokens) << "input: " << GetParam().input;
}

// The rows pin down where tokens end. The longest spelling wins, so ":::" is "::" and then ":". A
// bare word stops at a minus, while a name behind a sigil keeps it, as in "%a-b", unless it begins
// an arrow. A sigil name that starts with a digit ends at the first non-digit, so "%0abc" splits
// after the 0. Only a lowercase "0x" with a hex digit behind it makes a hex integer. An exponent
// needs a dot in the number and digits of its own: "1e5" is "1" and "e5".
const SequenceCase sequenceCases[] = {
    {"Punctuation", "-> : :: , ... = > { ( [ < - + ? } ) ] * | {-# #-}",
     {"arrow:->", "colon::", "colon_colon:::", "comma:,", "ellipsis:...", "equal:=",
      "greater:>", "l_brace:{", "l_paren:(", "l_square:[", "less:<", "minus:-", "plus:+",
      "question:?", "r_brace:}", "r_paren:)", "r_square:]", "star:*", "vertical_bar:|",
      "file_metadata_begin:{-#", "file_metadata_end:#-}"}},
    {"PunctuationWithoutSpaces", "{(<[->]>)}:::",
     {"l_brace:{", "l_paren:(", "less:<", "l_square:[", "arrow:->", "r_square:]", "greater:>",
      "r_paren:)", "r_brace:}", "colon_colon:::", "colon::"}},
    {"BareIdentifiers", "foo i32 gpu.async.token _a$b.c x16xf16 x A9",
     {"bare_identifier:foo", "bare_identifier:i32", "bare_identifier:gpu.async.token",
      "bare_identifier:_a$b.c", "bare_identifier:x16xf16", "bare_identifier:x",
      "bare_identifier:A9"}},
    {"KeywordsAndNearMisses", "memref memrefs index f32 f32x true",
     {"kw_memref:memref", "bare_identifier:memrefs", "kw_index:index", "kw_f32:f32",
      "bare_identifier:f32x", "kw_true:true"}},
    {"MinusEndsBareIdentifier", "d0-d1 i32->i32",
     {"bare_identifier:d0", "minus:-", "bare_identifier:d1", "bare_identifier:i32", "arrow:->",
      "bare_identifier:i32"}},
    {"AtIdentifiers", "@foo @\"quoted name\" @a::@b @foo-bar @0",
     {"at_identifier:@foo", "at_identifier:@\"quoted name\"", "at_identifier:@a",
      "colon_colon:::", "at_identifier:@b", "at_identifier:@foo-bar", "at_identifier:@0"}},
    {"HashIdentifiers", "#alias #gpu.address_space<workgroup> #gpu<dim x> #1",
     {"hash_identifier:#alias", "hash_identifier:#gpu.address_space", "less:<",
      "bare_identifier:workgroup", "greater:>", "hash_identifier:#gpu", "less:<",
      "bare_identifier:dim", "bare_identifier:x", "greater:>", "hash_identifier:#1"}},
    {"PercentIdentifiers", "%0 %arg0 %name %a-b %$x %.y %_z",
     {"percent_identifier:%0", "percent_identifier:%arg0", "percent_identifier:%name",
      "percent_identifier:%a-b", "percent_identifier:%$x", "percent_identifier:%.y",
      "percent_identifier:%_z"}},
    {"ResultNumberIsSeparateHashIdentifier", "%a#1 %0#12",
     {"percent_identifier:%a", "hash_identifier:#1", "percent_identifier:%0",
      "hash_identifier:#12"}},
    {"DigitSuffixEndsAtNonDigit", "%0abc ^12x",
     {"percent_identifier:%0", "bare_identifier:abc", "caret_identifier:^12",
      "bare_identifier:x"}},
    {"ArrowEndsSigilName", "%a->%b @f->",
     {"percent_identifier:%a", "arrow:->", "percent_identifier:%b", "at_identifier:@f",
      "arrow:->"}},
    {"CaretIdentifiers", "^bb0(%a: i32): ^bb1",
     {"caret_identifier:^bb0", "l_paren:(", "percent_identifier:%a", "colon::",
      "bare_identifier:i32", "r_paren:)", "colon::", "caret_identifier:^bb1"}},
    {"ExclamationIdentifiers",
     "!gpu.async.token !gpu !gpu.mma_matrix<16x16xf16, \"AOp\"> !gpu.sparse.dntensor_handle",
     {"exclamation_identifier:!gpu.async.token", "exclamation_identifier:!gpu",
      "exclamation_identifier:!gpu.mma_matrix", "less:<", "integer:16",
      "bare_identifier:x16xf16", "comma:,", "string:\"AOp\"", "greater:>",
      "exclamation_identifier:!gpu.sparse.dntensor_handle"}},
    {"Integers", "0 42 007 0x2A 0XAB 18446744073709551616",
     {"integer:0", "integer:42", "integer:007", "integer:0x2A", "integer:0",
      "bare_identifier:XAB", "integer:18446744073709551616"}},
    {"HexPrefixWithoutHexDigit", "0x 0xg 1x2",
     {"integer:0", "bare_identifier:x", "integer:0", "bare_identifier:xg", "integer:1",
      "bare_identifier:x2"}},
    {"Floats", "1.5 2. 1.0e-5 1.5E+3 3.25e2 0.0",
     {"floatliteral:1.5", "floatliteral:2.", "floatliteral:1.0e-5", "floatliteral:1.5E+3",
      "floatliteral:3.25e2", "floatliteral:0.0"}},
    {"ExponentNeedsDigits", "1e5 1.5e 1.5e+ 2.e-x",
     {"integer:1", "bare_identifier:e5", "floatliteral:1.5", "bare_identifier:e",
      "floatliteral:1.5", "bare_identifier:e", "plus:+", "floatliteral:2.",
      "bare_identifier:e", "minus:-", "bare_identifier:x"}},
    {"SignIsSeparate", "-1 -1.5 +2",
     {"minus:-", "integer:1", "minus:-", "floatliteral:1.5", "plus:+", "integer:2"}},
    {"Strings", R"("" "abc" "a\"b" "\\" "\0A\n\t")",
     {"string:\"\"", "string:\"abc\"", "string:\"a\\\"b\"", "string:\"\\\\\"",
      "string:\"\\0A\\n\\t\""}},
    {"Comments", "a // comment \"unterminated\n b//c\n// last line", {"bare_identifier:a",
      "bare_identifier:b"}},
    {"CommentAtEndWithoutNewline", "x //", {"bare_identifier:x"}},
    {"OnlyWhiteSpace", " \t\r\n ", {}},
    {"Empty", "", {}},
    {"NoTrailingNewline", "%0 = foo", {"percent_identifier:%0", "equal:=",
      "bare_identifier:foo"}},
    {"SplitsBeforeBrace", "async{ ]{ %op{",
     {"bare_identifier:async", "l_brace:{", "r_square:]", "l_brace:{",
      "percent_identifier:%op", "l_brace:{"}},
    {"GenericOperation",
     "%r:2 = \"test.op\"(%a, %b#1) <{p = 1 : i64}> ({}) {x} : (i32) -> (f32, index) "
     "loc(\"f.zuvo\":1:2)",
     {"percent_identifier:%r", "colon::", "integer:2", "equal:=", "string:\"test.op\"",
      "l_paren:(", "percent_identifier:%a", "comma:,", "percent_identifier:%b",
      "hash_identifier:#1", "r_paren:)", "less:<", "l_brace:{", "bare_identifier:p",
      "equal:=", "integer:1", "colon::", "bare_identifier:i64", "r_brace:}", "greater:>",
      "l_paren:(", "l_brace:{", "r_brace:}", "r_paren:)", "l_brace:{", "bare_identifier:x",
      "r_brace:}", "colon::", "l_paren:(", "bare_identifier:i32", "r_paren:)", "arrow:->",
      "l_paren:(", "kw_f32:f32", "comma:,", "kw_index:index", "r_paren:)", "kw_loc:loc",
      "l_paren:(", "string:\"f.zuvo\"", "colon::", "integer:1", "colon::", "integer:2",
      "r_paren:)"}},
    {"AffineMap", "affine_map<(d0)[s0] -> (d0 floordiv 2 + s0 mod 4)>",
     {"kw_affine_map:affine_map", "less:<", "l_paren:(", "bare_identifier:d0", "r_paren:)",
      "l_square:[", "bare_identifier:s0", "r_square:]", "arrow:->", "l_paren:(",
      "bare_identifier:d0", "kw_floordiv:floordiv", "integer:2", "plus:+",
      "bare_identifier:s0", "kw_mod:mod", "integer:4", "r_paren:)", "greater:>"}},
    {"FileMetadata", "{-# dialect_resources: {} #-}",
     {"file_metadata_begin:{-#", "bare_identifier:dialect_resources", "colon::", "l_brace:{",
      "r_brace:}", "file_metadata_end:#-}"}},
    {"HashMinusWithoutBrace", "#-a {- #",
     {"hash_identifier:#-a", "l_brace:{", "minus:-", "error:#"}},
};

// The lambda names each instance after its row, so a failure reads
// Lexer/LexerSequenceTest.LexesTo/Floats and not a bare index.
INSTANTIATE_TEST_SUITE_P(Lexer, LexerSequenceTest, testing::ValuesIn(sequenceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every kind with a fixed spelling lexes from that spelling alone, whole.
TEST(LexerKindsTest, EveryFixedSpellingLexesToItsKind) {
  // Walks the kinds by number, so their values must run from 0 to numKinds - 1 without gaps. A new
  // keyword or punctuation mark is then covered without a change here.
  for (unsigned k = 0; k < Token::numKinds; ++k) {
    auto kind = static_cast<Token::Kind>(k);
    const char *spelling = Token::getTokenSpelling(kind);
    // Kinds whose text varies, such as bare_identifier, have a null spelling and nothing to lex.
    if (!spelling) continue;
    Lexer lexer(spelling);
    Token tok = lexer.lexToken();
    EXPECT_EQ(tok.getKind(), kind) << Token::getTokenName(kind);
    EXPECT_EQ(tok.getSpelling(), StringRef(spelling));
    EXPECT_TRUE(lexer.lexToken().is(Token::eof)) << spelling;
    // Ties the naming rule to the query: a kind counts as a reserved keyword exactly when its name
    // starts with "kw_".
    EXPECT_EQ(tok.isReservedKeyword(), StringRef(Token::getTokenName(kind)).starts_with("kw_"));
  }
}

TEST(LexerKindsTest, KeywordQueries) {
  // Without an argument isKeyword() accepts plain bare words as well as reserved ones, while
  // isReservedKeyword() accepts only the latter. With an argument the whole spelling must match,
  // so "memref" is not "memrefs".
  EXPECT_TRUE(lexOne("foo").isKeyword());
  EXPECT_TRUE(lexOne("memref").isKeyword());
  EXPECT_TRUE(lexOne("memref").isKeyword("memref"));
  EXPECT_FALSE(lexOne("memref").isKeyword("memrefs"));
  EXPECT_FALSE(lexOne("foo").isReservedKeyword());
  EXPECT_FALSE(lexOne("\"foo\"").isKeyword());
  EXPECT_FALSE(lexOne("%foo").isKeyword());
  EXPECT_FALSE(lexOne("->").isKeyword());

  Token tok = lexOne("->");
  EXPECT_TRUE(tok.isAny(Token::colon, Token::arrow));
  EXPECT_FALSE(tok.isAny(Token::colon, Token::minus, Token::greater));
  EXPECT_TRUE(tok.isNot(Token::minus));
  // With several kinds isNot() means none of them, so the arrow in the list makes it false.
  EXPECT_FALSE(tok.isNot(Token::minus, Token::arrow));
  EXPECT_EQ(Token::getTokenSpelling(Token::bare_identifier), nullptr);
  EXPECT_STREQ(Token::getTokenSpelling(Token::kw_true), "true");
  EXPECT_STREQ(Token::getTokenName(Token::kw_true), "kw_true");
  EXPECT_STREQ(Token::getTokenName(Token::floatliteral), "floatliteral");
}

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

struct ErrorCase {
  const char *name;
  // A std::string, so that a row can hold a NUL byte, as LoneNul does by giving its length of 3.
  std::string input;
  size_t offset;        // where the error token starts
  std::string spelling; // what it spans
  const char *message;
  // May hold further errors: in "x.." style input each dot is rejected by itself, which is why
  // TwoDots expects a second "error:." here.
  std::vector<std::string> after; // the tokens lexed behind it
};

class LexerErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(LexerErrorTest, ReportsAndResumes) {
  const ErrorCase &c = GetParam();
  Lexer lexer(c.input);
  // Good tokens in front of the error are passed over and not compared. An input that lexes
  // without any error ends the loop at eof instead, and the assertion behind it then fails the
  // row.
  Token tok = lexer.lexToken();
  while (!tok.isAny(Token::error, Token::eof)) tok = lexer.lexToken();
  ASSERT_TRUE(tok.is(Token::error));
  EXPECT_EQ(size_t(tok.getLoc().getPointer() - c.input.data()), c.offset);
  EXPECT_EQ(tok.getSpelling().str(), c.spelling);
  EXPECT_EQ(tok.getErrorMessage(), StringRef(c.message));
  std::vector<std::string> after;
  // Carries on with the same lexer, which shows that an error has consumed what it spans and that
  // lexing picks up right behind it.
  for (tok = lexer.lexToken(); !tok.is(Token::eof); tok = lexer.lexToken())
    after.push_back(describe(tok));
  EXPECT_EQ(after, c.after);
}

// The rows fix where an error starts and how much it swallows. A bad escape is reported at its
// backslash: in "a\qb" with its quotes that is offset 2. Its token runs on to the closing quote,
// so the rest of the string is not lexed as code, but it stops in front of a newline. A string
// that is never closed is reported from its opening quote. A stray byte or lone sigil spans one
// byte, so the two bytes of a non-ASCII character give two errors.
const ErrorCase errorCases[] = {
    {"UnterminatedString", "x \"abc", 2, "\"abc", "unterminated string literal", {}},
    {"UnterminatedAfterEscape", "\"abc\\\"", 0, "\"abc\\\"", "unterminated string literal", {}},
    {"BackslashAtEnd", "\"abc\\", 4, "\\", "invalid escape sequence in string literal", {}},
    {"NewlineInString", "\"abc\ndef", 0, "\"abc",
     "string literal not terminated before the end of the line", {"bare_identifier:def"}},
    {"UnknownEscape", "\"a\\qb\" x", 2, "\\qb\"", "invalid escape sequence in string literal",
     {"bare_identifier:x"}},
    {"EscapeWithOneHexDigit", "\"\\4\" y", 1, "\\4\"",
     "invalid escape sequence in string literal", {"bare_identifier:y"}},
    {"BadEscapeSkipsEscapedQuote", "\"\\q\\\"z\" w", 1, "\\q\\\"z\"",
     "invalid escape sequence in string literal", {"bare_identifier:w"}},
    {"BadEscapeStopsAtNewline", "\"\\q\nnext", 1, "\\q",
     "invalid escape sequence in string literal", {"bare_identifier:next"}},
    {"UnterminatedQuotedSymbol", "@\"abc", 0, "@\"abc", "unterminated string literal", {}},
    {"LoneNul", std::string("a\0b", 3), 1, std::string("\0", 1), "unexpected character",
     {"bare_identifier:b"}},
    {"NonAsciiByte", "\xC3\xA9", 0, "\xC3", "unexpected character", {"error:\xA9"}},
    {"StrayBytes", "a ` b", 2, "`", "unexpected character", {"bare_identifier:b"}},
    {"LoneSlash", "a / b", 2, "/", "unexpected character", {"bare_identifier:b"}},
    {"Backslash", "\\n", 0, "\\", "unexpected character", {"bare_identifier:n"}},
    {"LoneDot", ". x", 0, ".", "expected three consecutive dots for an ellipsis",
     {"bare_identifier:x"}},
    {"TwoDots", "..", 0, ".", "expected three consecutive dots for an ellipsis",
     {"error:."}},
    {"LeadingDotNumber", ".5", 0, ".", "expected three consecutive dots for an ellipsis",
     {"integer:5"}},
    {"LoneAt", "@ x", 0, "@", "expected a symbol name or a quoted string after '@'",
     {"bare_identifier:x"}},
    {"LoneHash", "#", 0, "#", "expected an attribute name after '#'", {}},
    {"LonePercent", "% x", 0, "%", "expected a value name after '%'", {"bare_identifier:x"}},
    {"LoneCaret", "^(", 0, "^", "expected a block name after '^'", {"l_paren:("}},
    {"LoneExclamation", "!<", 0, "!", "expected a type name after '!'", {"less:<"}},
    {"PercentBeforeArrow", "%->", 0, "%", "expected a value name after '%'", {"arrow:->"}},
    {"DollarStartsNoBareWord", "$x", 0, "$", "unexpected character", {"bare_identifier:x"}},
};

INSTANTIATE_TEST_SUITE_P(Lexer, LexerErrorTest, testing::ValuesIn(errorCases),
                         [](const auto &info) { return std::string(info.param.name); });

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

TEST(LexerValueTest, UnsignedIntegerValues) {
  constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
  // An absent value means that the number does not fit in 64 bits. The value decides, not the
  // count of digits: sixteen zeros before sixteen hex Fs still give the maximum, while a 1 before
  // sixteen zeros is one too many.
  const std::pair<const char *, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"42", 42},
      {"007", 7}, // decimal, not octal
      {"0x2A", 42},
      {"0xff", 255},
      {"0x0", 0},
      {"4294967296", 4294967296ULL},
      {"18446744073709551615", max},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", max},
      {"0x0000000000000000FFFFFFFFFFFFFFFF", max},
      {"0x10000000000000000", std::nullopt},
  };
  for (const auto &[input, expected] : cases) {
    Token tok = lexOne(input);
    // A number too large for its value is still an integer token; only the value is absent.
    ASSERT_TRUE(tok.is(Token::integer)) << input;
    EXPECT_EQ(tok.getUnsignedIntegerValue(), expected) << input;
  }
  EXPECT_EQ(lexOne("1.5").getUnsignedIntegerValue(), std::nullopt);
  EXPECT_EQ(lexOne("x").getUnsignedIntegerValue(), std::nullopt);
}

TEST(LexerValueTest, FloatingPointValues) {
  // Too large gives no value, too small gives zero. Mantissa and exponent count together:
  // 100000.0e305 is 1e310 and past the range, although e305 alone is not, and 0.00001e-330 is
  // 1e-335, below the smallest double. Exponents with too many digits for an integer type must
  // follow the same rule. Integer tokens have a floating-point value as well, hex ones included.
  const std::pair<const char *, std::optional<double>> cases[] = {
      {"1.5", 1.5},
      {"2.", 2.0},
      {"0.0", 0.0},
      {"1.0e-5", 1.0e-5},
      {"1.5E+3", 1500.0},
      {"3.25e2", 325.0},
      {"0.1", 0.1},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.0e400", std::nullopt},
      {"100000.0e305", std::nullopt},
      {"1.0e-400", 0.0},
      {"0.00001e-330", 0.0},
      {"1.0e99999999999999999999", std::nullopt},
      {"1.0e-99999999999999999999", 0.0},
      {"42", 42.0},
      {"0x10", 16.0},
  };
  for (const auto &[input, expected] : cases)
    EXPECT_EQ(lexOne(input).getFloatingPointValue(), expected) << input;
  // A number inside quotes is a string token and has no numeric value.
  EXPECT_EQ(lexOne("\"1.5\"").getFloatingPointValue(), std::nullopt);
}

TEST(LexerValueTest, StringValues) {
  // Besides the named escapes, a backslash and two hex digits in either case stand for one byte:
  // \41 is A, and \7e and \7E are both a tilde. Both columns are std::string with explicit lengths
  // where needed, since a value may contain NUL.
  const std::pair<std::string, std::string> cases[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\"")", "\""},
      {R"("\\")", "\\"},
      {R"("\n\t")", "\n\t"},
      {R"("\41\7e\7E")", "A~~"},
      {R"("\00\FF\0a")", std::string("\0\xFF\n", 3)},
      {R"("escaped\0A")", "escaped\n"},
      {R"("\\n")", "\\n"}, // an escaped backslash, then a plain n
      {R"("\"AOp\"")", "\"AOp\""},
      // Raw bytes stand for themselves: NUL, non-ASCII, carriage return, tab.
      {std::string("\"a\0b\"", 5), std::string("a\0b", 3)},
      {"\"\xC3\xA9\xFF\"", "\xC3\xA9\xFF"},
      {"\"a\rb\tc\"", "a\rb\tc"},
  };
  for (const auto &[input, expected] : cases) {
    Token tok = lexOne(input);
    ASSERT_TRUE(tok.is(Token::string)) << input;
    // The spelling keeps the quotes and the escapes undecoded, so it must cover the whole input; a
    // token that ended at an inner NUL or an escaped quote would be shorter.
    EXPECT_EQ(tok.getSpelling().size(), input.size()) << input;
    EXPECT_EQ(tok.getStringValue(), expected) << input;
  }
  EXPECT_EQ(lexOne("abc").getStringValue(), "");
}

TEST(LexerValueTest, SymbolReferences) {
  // The sign and any quotes are dropped and escapes are decoded as in strings, so \22 becomes a
  // quote.
  const std::pair<const char *, const char *> cases[] = {
      {"@foo", "foo"},
      {"@foo.bar-baz", "foo.bar-baz"},
      {"@\"a b\\22\"", "a b\""},
      {"@\"\"", ""},
  };
  for (const auto &[input, expected] : cases) {
    Token tok = lexOne(input);
    ASSERT_TRUE(tok.is(Token::at_identifier)) << input;
    EXPECT_EQ(tok.getSymbolReference(), expected) << input;
  }
  // A token of another kind also gives the empty string, the same as the valid symbol with an
  // empty quoted name, so callers must check the kind first.
  EXPECT_EQ(lexOne("%foo").getSymbolReference(), "");
}

TEST(LexerValueTest, HashIdentifierNumbers) {
  EXPECT_EQ(lexOne("#1").getHashIdentifierNumber(), 1u);
  EXPECT_EQ(lexOne("#0").getHashIdentifierNumber(), 0u);
  EXPECT_EQ(lexOne("#4294967295").getHashIdentifierNumber(), 4294967295u);
  // 4294967295 is the largest 32-bit number; one more gives no value instead of wrapping to 0.
  EXPECT_EQ(lexOne("#4294967296").getHashIdentifierNumber(), std::nullopt);
  EXPECT_EQ(lexOne("#foo").getHashIdentifierNumber(), std::nullopt);
  EXPECT_EQ(lexOne("#-1").getHashIdentifierNumber(), std::nullopt);
  EXPECT_EQ(lexOne("%1").getHashIdentifierNumber(), std::nullopt);
}

TEST(LexerValueTest, IntegerTypeKeywords) {
  struct Case {
    const char *input;
    std::optional<unsigned> width;
    // Empty for a signless type such as i32 and also for a word that is no integer type, so only
    // the width tells these two apart. True stands for si and false for ui.
    std::optional<bool> isSigned;
  };
  // The whole word must be a prefix and digits: "i32x", "ii32" and "s32" have no width, nor has a
  // width too large for unsigned. A width of 0 is reported as it stands, since the token only
  // reads the number.
  const Case cases[] = {
      {"i1", 1, std::nullopt},      {"i32", 32, std::nullopt},  {"si8", 8, true},
      {"ui64", 64, false},          {"i0", 0, std::nullopt},    {"i", std::nullopt, {}},
      {"si", std::nullopt, {}},     {"i32x", std::nullopt, {}}, {"s32", std::nullopt, {}},
      {"index", std::nullopt, {}},  {"ii32", std::nullopt, {}}, {"i99999999999", std::nullopt, {}},
      {"f32", std::nullopt, {}},
  };
  for (const Case &c : cases) {
    Token tok = lexOne(c.input);
    EXPECT_EQ(tok.getIntTypeBitwidth(), c.width) << c.input;
    EXPECT_EQ(tok.getIntTypeSignedness(), c.isSigned) << c.input;
  }
  EXPECT_EQ(lexOne("%i32").getIntTypeBitwidth(), std::nullopt);
}

//===----------------------------------------------------------------------===//
// Positions, buffer bounds and re-lexing
//===----------------------------------------------------------------------===//

TEST(LexerPositionTest, TokensPointIntoTheBuffer) {
  // The offsets used below: foo spans 2 to 5, the newline and the tab are 5 and 6, %1 spans 7 to
  // 9, and the last space brings the size to 10. End positions are exclusive.
  std::string input = "  foo\n\t%1 ";
  Lexer lexer(input);
  EXPECT_EQ(lexer.getBufferBegin(), input.data());
  EXPECT_EQ(lexer.getBufferEnd(), input.data() + input.size());
  Token foo = lexer.lexToken();
  EXPECT_EQ(foo.getLoc().getPointer(), input.data() + 2);
  EXPECT_EQ(foo.getEndLoc().getPointer(), input.data() + 5);
  Token value = lexer.lexToken();
  EXPECT_EQ(value.getLoc().getPointer(), input.data() + 7);
  EXPECT_EQ(value.getLocRange().End.getPointer(), input.data() + 9);
  Token eof = lexer.lexToken();
  EXPECT_TRUE(eof.is(Token::eof));
  // eof stands at the end of the buffer, behind the trailing space, and not at the end of the last
  // token.
  EXPECT_EQ(eof.getLoc().getPointer(), input.data() + input.size());
  EXPECT_TRUE(lexer.lexToken().is(Token::eof)); // and it stays there
}

// Runs of spaces are passed over sixty-four, sixteen and eight bytes at a time: a token after a
// run of any length, from any offset, starts where it stands, and a run that the end of the view
// cuts off leaves nothing behind.
TEST(LexerPositionTest, TokensAfterRunsOfSpaces) {
  for (size_t pad = 0; pad < 16; ++pad) {
    // Up to 199 spaces make runs of several sixty-four byte steps with varying remainders, and the
    // pad shifts where the run begins.
    for (size_t count = 1; count < 200; ++count) {
      // One space always follows the pad, so %a starts at pad + 1 + count. The second run of
      // spaces has nothing behind it and must lead straight to eof.
      std::string input = std::string(pad, 'x') + " " + std::string(count, ' ') + "%a\n" + std::string(count, ' ');
      Lexer lexer(StringRef(input.data(), input.size()));
      SCOPED_TRACE(std::to_string(count) + " spaces after " + std::to_string(pad) + " bytes");
      // With a pad of 0 the text starts with the spaces and there is no word to take off first.
      if (pad) {
        EXPECT_TRUE(lexer.lexToken().is(Token::bare_identifier));
      }
      Token value = lexer.lexToken();
      EXPECT_TRUE(value.is(Token::percent_identifier));
      EXPECT_EQ(value.getLoc().getPointer(), input.data() + pad + 1 + count);
      Token eof = lexer.lexToken();
      EXPECT_TRUE(eof.is(Token::eof));
      EXPECT_EQ(eof.getLoc().getPointer(), input.data() + input.size());
    }
  }
}

TEST(LexerPositionTest, EmptyBufferWithoutStorage) {
  // A default StringRef has no bytes to look at, so eof must be found without reading any. The
  // braces matter too: with parentheses this line would declare a function.
  Lexer lexer{StringRef()};
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));
}

// The lexer stops at the end of the view it was given, even when the bytes behind it would
// continue the token.
TEST(LexerPositionTest, NeverReadsPastTheEnd) {
  struct Case {
    const char *text;
    // How many bytes of the text the lexer is given. The others stay in memory right behind the
    // view, so reading too far shows as a longer token.
    size_t length;
    std::vector<std::string> tokens;
  };
  // Each cut falls where one more byte would change the result. "0x1" cut to two bytes has no hex
  // digit and gives "0" and "x". "%a->" cut to three keeps the minus in the name, because the ">"
  // that would make it an arrow is out of view. An escape left with one hex digit is an error at
  // its backslash.
  const Case cases[] = {
      {"123", 2, {"integer:12"}},
      {"abcdef", 3, {"bare_identifier:abc"}},
      {"0x1", 2, {"integer:0", "bare_identifier:x"}},
      {"1.5e3", 4, {"floatliteral:1.5", "bare_identifier:e"}},
      {"1.5e-3", 5, {"floatliteral:1.5", "bare_identifier:e", "minus:-"}},
      {"->", 1, {"minus:-"}},
      {"::", 1, {"colon::"}},
      {"{-#", 2, {"l_brace:{", "minus:-"}},
      {"#-}", 2, {"hash_identifier:#-"}},
      {"...", 2, {"error:.", "error:."}},
      {"//", 1, {"error:/"}},
      {"\"ab\"", 3, {"error:\"ab"}},
      {"\"\\41\"", 3, {"error:\\4"}},
      {"@\"", 1, {"error:@"}},
      {"%a", 1, {"error:%"}},
      {"%a->", 3, {"percent_identifier:%a-"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(lexAll(StringRef(c.text, c.length)), c.tokens) << c.text << " / " << c.length;
}

TEST(LexerPositionTest, ResetPointerRelexesAndClamps) {
  std::string text = "[abc def]";
  // The view leaves out the brackets, so a pointer to either end of text is valid to form yet lies
  // outside the view.
  StringRef input(text.data() + 1, text.size() - 2);
  Lexer lexer(input);
  lexer.lexToken();
  // Any byte will do as a new start, even one inside a word: lexing begins afresh there and sees
  // "bc".
  lexer.resetPointer(input.begin() + 1);
  EXPECT_EQ(describe(lexer.lexToken()), "bare_identifier:bc");
  // A pointer behind the view is moved to its end and, below, one before the view to its
  // beginning, so the lexer cannot be sent outside its buffer.
  lexer.resetPointer(text.data() + text.size());
  EXPECT_EQ(lexer.getCurrentPointer(), input.end());
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));
  lexer.resetPointer(text.data());
  EXPECT_EQ(lexer.getCurrentPointer(), input.begin());
  EXPECT_EQ(describe(lexer.lexToken()), "bare_identifier:abc");
}

// The body of a dialect type or attribute is lexed by resetting to just past the first dot of
// the prefixed name, as the parser does before handing the body to the dialect.
TEST(LexerPositionTest, EnteringADialectBody) {
  std::string input = "!gpu.async.token";
  Lexer lexer(input);
  Token prefixed = lexer.lexToken();
  StringRef name = prefixed.getSpelling();
  // In "!gpu.async.token" the dot is at offset 4, so lexing restarts at 5 and reads the rest as
  // one bare word, although it was first lexed as part of the prefixed name.
  lexer.resetPointer(name.begin() + name.find('.') + 1);
  EXPECT_EQ(describe(lexer.lexToken()), "bare_identifier:async.token");
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));
}

//===----------------------------------------------------------------------===//
// Dimension lists
//===----------------------------------------------------------------------===//

/// Reads a dimension list the way the parser's reader does with this lexer: dimensions (an
/// integer or `?`, written -1) each followed by an `x` taken off the front of the next bare
/// word. Returns the dimensions and the tokens that follow the list.
std::pair<std::vector<int64_t>, std::vector<std::string>> readDimensionList(StringRef input) {
  Lexer lexer(input);
  std::vector<int64_t> dims;
  Token tok = lexer.lexToken();
  // Moves the lexer and refills tok in one step, since tok would otherwise still describe text
  // from the old position.
  auto relexFrom = [&](const char *ptr) {
    lexer.resetPointer(ptr);
    tok = lexer.lexToken();
  };
  while (true) {
    if (tok.is(Token::question)) {
      dims.push_back(-1);
      tok = lexer.lexToken();
    } else if (tok.is(Token::integer) && tok.getSpelling().starts_with("0x")) {
      // `0x10xf32`: the dimension 0, and the `x` that follows it starts the next word.
      dims.push_back(0);
      // "0x10xf32" first lexes as the hex integer 0x10. Going back to just behind the 0 gives the
      // word "x10xf32"; its x is taken off below, which leaves 10 as the next dimension and then
      // f32. The list becomes 0, 10.
      relexFrom(tok.getLoc().getPointer() + 1);
    } else if (tok.is(Token::integer)) {
      // Dereferencing the value needs an integer that fits in 64 bits, as those in the table do.
      dims.push_back(static_cast<int64_t>(*tok.getUnsignedIntegerValue()));
      tok = lexer.lexToken();
    } else {
      break;
    }
    // isKeyword() lets plain bare words through as well, and "xf32" is one. Anything else ends the
    // list, with tok already on the first token behind it.
    if (!tok.isKeyword() || !tok.getSpelling().starts_with('x')) break;
    // Only the x is consumed and the rest of the word is lexed again: "x16xf16" gives 16, then
    // "xf16", and without its x that becomes the keyword f16.
    relexFrom(tok.getLoc().getPointer() + 1);
  }
  std::vector<std::string> rest;
  // Starts from tok as it stands, because that token was lexed but belongs to no dimension.
  for (; !tok.is(Token::eof); tok = lexer.lexToken()) rest.push_back(describe(tok));
  return {dims, rest};
}

TEST(LexerDimensionListTest, SplitsDimensionsFromTheElementType) {
  struct Case {
    const char *input;
    std::vector<int64_t> dims;
    std::vector<std::string> rest;
  };
  // In "0xf16" the letters are hex digits too, so it lexes as one integer and must still come out
  // as dimension 0 and the type f16. In "2x[4]xf32" the bracket ends the list, so the later "xf32"
  // keeps its x.
  const Case cases[] = {
      {"16x16xf16", {16, 16}, {"kw_f16:f16"}},
      {"4x?xf32", {4, -1}, {"kw_f32:f32"}},
      {"?x4xi32", {-1, 4}, {"bare_identifier:i32"}},
      {"?x?xindex", {-1, -1}, {"kw_index:index"}},
      {"2x3x4xvector<4xf32>", {2, 3, 4},
       {"kw_vector:vector", "less:<", "integer:4", "bare_identifier:xf32", "greater:>"}},
      {"0x10xf32", {0, 10}, {"kw_f32:f32"}},
      {"4x0x10xf32", {4, 0, 10}, {"kw_f32:f32"}},
      {"0xf16", {0}, {"kw_f16:f16"}},
      {"0x0xi8", {0, 0}, {"bare_identifier:i8"}},
      {"16x16xf16, \"AOp\">", {16, 16},
       {"kw_f16:f16", "comma:,", "string:\"AOp\"", "greater:>"}},
      {"2x[4]xf32", {2}, {"l_square:[", "integer:4", "r_square:]", "bare_identifier:xf32"}},
      {"8 x i1", {8}, {"bare_identifier:i1"}},
      {"4", {4}, {}},
      {"f32", {}, {"kw_f32:f32"}},
  };
  for (const Case &c : cases) {
    auto [dims, rest] = readDimensionList(c.input);
    EXPECT_EQ(dims, c.dims) << c.input;
    EXPECT_EQ(rest, c.rest) << c.input;
  }
}

//===----------------------------------------------------------------------===//
// Code completion
//===----------------------------------------------------------------------===//

TEST(LexerCodeCompletionTest, StopsAtTheCompletionPosition) {
  struct Case {
    const char *input;
    // Byte offset of the completion position; it may equal the length of the input, as in the row
    // with "a b" and 3, where the completion token takes the place of eof.
    size_t position;
    std::vector<std::string> before;
  };
  // Anywhere in the white space before a word, or right at its first byte, completion comes before
  // that word. In the comment rows offset 5 is the last byte of the comment and is passed over,
  // while offset 6 is the newline behind it and counts.
  const Case cases[] = {
      {"#gpu. ", 5, {"hash_identifier:#gpu."}},
      {"a  b", 2, {"bare_identifier:a"}},
      {"a  b", 3, {"bare_identifier:a"}},
      {"a b", 2, {"bare_identifier:a"}},
      {"a b", 3, {"bare_identifier:a", "bare_identifier:b"}},
      {"", 0, {}},
      // A position inside a token does not split it: completion is offered between tokens.
      {"abc def", 1, {"bare_identifier:abc", "bare_identifier:def"}},
      // Nor inside a comment.
      {"a // b\nc", 5, {"bare_identifier:a", "bare_identifier:c"}},
      {"a // b\nc", 6, {"bare_identifier:a"}},
  };
  for (const Case &c : cases) {
    // The copy gives the view and the position pointer one common buffer, which the comparison of
    // addresses below needs.
    std::string input = c.input;
    Lexer lexer(input, input.data() + c.position);
    std::vector<std::string> before;
    Token tok = lexer.lexToken();
    for (; !tok.isAny(Token::eof, Token::code_complete); tok = lexer.lexToken())
      before.push_back(describe(tok));
    EXPECT_EQ(before, c.before) << c.input << " @" << c.position;
    // For a position inside a word or a comment, lexing runs on to eof, which lies elsewhere, so
    // an ordinary eof is expected. In the other rows the last token stands exactly at the position
    // and must be the completion token.
    bool reachesPosition = input.data() + c.position == tok.getLoc().getPointer();
    EXPECT_EQ(tok.isCodeCompletion(), reachesPosition) << c.input << " @" << c.position;
  }
}

TEST(LexerCodeCompletionTest, RepeatsUntilReset) {
  std::string input = "a b";
  Lexer lexer(input, input.data() + 2);
  EXPECT_EQ(lexer.getCodeCompleteLoc(), input.data() + 2);
  lexer.lexToken();
  Token first = lexer.lexToken();
  ASSERT_TRUE(first.isCodeCompletion());
  EXPECT_TRUE(first.getSpelling().empty());
  EXPECT_EQ(first.getLoc().getPointer(), input.data() + 2);
  // The completion token does not move the lexer on, so the "b" behind it is not reached by lexing
  // alone.
  EXPECT_TRUE(lexer.lexToken().isCodeCompletion());
  // Offset 3 is the end of the text and past the completion position, which is then no longer
  // reported.
  lexer.resetPointer(input.data() + 3);
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));
}

TEST(LexerCodeCompletionTest, IgnoresAPositionOutsideTheBuffer) {
  std::string text = "a b c";
  // The position is inside text but past the three bytes of the view, so it counts as none at all.
  Lexer lexer(StringRef(text.data(), 3), text.data() + 4);
  EXPECT_EQ(lexer.getCodeCompleteLoc(), nullptr);
  EXPECT_EQ(lexAll(StringRef(text.data(), 3)),
            (std::vector<std::string>{"bare_identifier:a", "bare_identifier:b"}));
}

//===----------------------------------------------------------------------===//
// Arbitrary input
//===----------------------------------------------------------------------===//

// Random byte strings, drawn mostly from the bytes that start or continue tokens so that the
// lexer's paths are reached, must all lex to the end without breaking a promise (and, in the
// sanitizer build, without an out-of-bounds read: each input sits in its own heap block).
TEST(LexerFuzzTest, RandomInputsKeepEveryPromise) {
  static const char syntax[] = "\"\\@#%^!-:{}()[]<>=,.?*+|/ \n\t0123456789xXaefAF_$.gi";
  // The fixed seed makes every run draw the same inputs, so a failure can be repeated.
  std::mt19937 rng(20240611);
  // Both ends of these distributions are included. syntax also holds its terminating NUL, so the
  // last usable index is its size less 2. pick comes out as 0 one time in ten, and only then is a
  // byte taken from the full range.
  std::uniform_int_distribution<int> length(0, 48), pick(0, 9), byte(0, 255),
      syntaxChar(0, sizeof(syntax) - 2);
  for (int iteration = 0; iteration < 20000; ++iteration) {
    std::vector<char> bytes(static_cast<size_t>(length(rng)));
    for (char &c : bytes)
      c = pick(rng) == 0 ? static_cast<char>(byte(rng)) : syntax[syntaxChar(rng)];
    StringRef input(bytes.data(), bytes.size());
    std::vector<std::string> violations;
    // The exerciser holds only a reference to the callback, so it is made and run within one
    // expression, which keeps the lambda alive until run() returns.
    test::LexerExerciser(input, [&](StringRef what) { violations.push_back(what.str()); }).run();
    // The message is built only when the check fails, so front() is not called on an empty list.
    ASSERT_TRUE(violations.empty())
        << violations.front() << " on input " << testing::PrintToString(std::string(input.view()));
  }
}

// Integers past the range of double have no floating-point value, which is the token's contract
// and no broken promise; those below it keep theirs.
TEST(LexerFuzzTest, IntegersBeyondDoubleKeepTheContract) {
  // The first three are past the range; the second is 16 to the power 256, which is 2 to the power
  // 1024. The next three fit, one of them only because leading zeros do not count as digits. The
  // last has exactly 256 hex digits, a length at which the exerciser gives no verdict and accepts
  // either answer.
  const std::string inputs[] = {
      "0x" + std::string(257, 'f'),
      "0x1" + std::string(256, '0'),
      "1" + std::string(309, '0'),
      "0x" + std::string(255, 'f'),
      "0x000" + std::string(255, 'f'),
      std::string(308, '9'),
      "0x" + std::string(256, 'f'),
  };
  for (const std::string &input : inputs) {
    std::vector<std::string> violations;
    test::LexerExerciser(input, [&](StringRef what) { violations.push_back(what.str()); }).run();
    EXPECT_TRUE(violations.empty()) << violations.front() << " on " << input.size() << " bytes";
  }
  EXPECT_EQ(lexOne("0x" + std::string(257, 'f')).getFloatingPointValue(), std::nullopt);
  EXPECT_TRUE(lexOne("0x" + std::string(255, 'f')).getFloatingPointValue().has_value());
}

} // namespace

namespace {

/// `count` spaces, as deep indentation writes them.
std::string blanks(size_t count) { return std::string(count, ' '); }

/// The skims below run on the bytes (0) and on an index of the buffer's stops made in pieces of
/// these sizes, so that a piece boundary falls everywhere: they must find the same.
constexpr size_t kIndexPieceBytes[] = {0, 1, 7, 16, 100, SkimIndex::kDefaultChunkBytes};

/// Makes `lexer` skim from `index`, built for `buffer` in pieces of `pieceBytes` (none for 0).
void skimFromIndex(Lexer &lexer, SkimIndex &index, const std::string &buffer, size_t pieceBytes) {
  // Size 0 leaves the lexer without an index, so the same case runs on the bytes alone.
  if (!pieceBytes) return;
  index.build(buffer, nullptr, pieceBytes);
  // The lexer is given a pointer. The index therefore belongs to the caller and must live as long
  // as the lexer skims, and so must the buffer it was built for.
  lexer.setSkimIndex(&index);
}

// The closing brace of a region is found from the bytes alone; each case is tried at every
// offset within a stretch of sixty-four bytes, since the search reads up to thirty-two bytes at a
// time, and with the bytes that matter at every place within and after long runs of spaces.
TEST(LexerClosingBraceTest, FindsTheMatchingBraceOverStringsAndComments) {
  constexpr int kWhole = -2;
  struct Case {
    std::string text;
    int end; // offset just past the closing brace, -1 for none, kWhole for the whole text
    // Whether only white space and comments lie between the braces; a comment may itself contain
    // braces.
    bool onlyBlanks;
  };
  // Braces inside strings and comments do not count. A string cut off by a newline or by the end
  // makes the answer null, even when a closing brace follows on a later line. Where text comes
  // after the brace, the end is added up from the parts: 4 + 50 + 7 + 50 + 1 is the first line,
  // the blanks, the comment line, the blanks and the brace.
  std::vector<Case> cases = {
      {"{}", 2, true},
      {"{ \n\t // a comment { with braces }\n }x", 36, true},
      {"{ %a = op }", 11, false},
      {"{ {} { {} } }", 13, false},
      {"{ s = \"}\" }", 11, false},
      {"{ s = \"a\\\"}\" } tail", 14, false},
      {"{ s = \"a\\\\\" }", 13, false},
      {"{ // } in a comment\n x }", 24, false},
      {"{ a / b }", 9, false},
      {"{ long enough to span several words of the search, with } later", 57, false},
      {"{", -1, false},
      {"{ x", -1, false},
      {"{ // ends in a comment", -1, false},
      {"{ \"broken\n }", -1, false},
      {"{ \"unterminated }", -1, false},
      {"{" + blanks(100) + "}", kWhole, true},
      {"{" + blanks(70) + "\n" + blanks(70) + "// }\n" + blanks(40) + "}", kWhole, true},
      {"{ x" + blanks(40) + "\"a}b\\\"{\"" + blanks(40) + "}", kWhole, false},
      {"{ x\n" + blanks(50) + "// } {\n" + blanks(50) + "} tail", 4 + 50 + 7 + 50 + 1, false},
      {"{ x\n" + blanks(33) + "a / b / c\n" + blanks(31) + "}", kWhole, false},
      {"{\n" + blanks(200) + "%a = op\n" + blanks(200) + "\"n\"() ({\n" + blanks(202) + "%b = op\n" + blanks(200) +
           "}) : () -> ()\n}",
       kWhole, false},
      {"{" + blanks(100) + "x", -1, false},
      {"{ x\n" + blanks(64) + "\"broken\n" + blanks(64) + "}", -1, false},
      {"{ x\n" + blanks(64) + "{" + blanks(64) + "}", -1, false},
      {"{ x" + blanks(64) + "\"ends in a string" + blanks(40), -1, false},
  };
  // The closing brace, and then a quote, at every distance from the opening one.
  for (size_t count = 0; count < 70; ++count) {
    // Counts from 0 to 69 carry the brace across more than one sixty-four byte stretch. The two
    // rows after this one put a false brace before the real one, first in a string and then in a
    // comment.
    cases.push_back({"{ x" + blanks(count) + "}", kWhole, false});
    cases.push_back({"{ x" + blanks(count) + "\"}\"}", kWhole, false});
    cases.push_back({"{" + blanks(count) + "// {\n}", kWhole, true});
  }
  for (const Case &c : cases) {
    for (size_t pad = 0; pad < 64; ++pad) {
      for (size_t pieceBytes : kIndexPieceBytes) {
        std::string buffer = blanks(pad) + c.text;
        Lexer lexer(buffer);
        SkimIndex index;
        skimFromIndex(lexer, index, buffer, pieceBytes);
        // Starts as the opposite of what is expected, so a search that leaves the flag untouched
        // fails. The line break count starts at an impossible value for the same reason.
        bool onlyBlanks = !c.onlyBlanks;
        size_t lineBreaks = SIZE_MAX;
        // The search is given the address of the opening brace itself, not of the byte behind it.
        const char *end = lexer.findClosingBrace(buffer.data() + pad, onlyBlanks, &lineBreaks);
        SCOPED_TRACE(c.text + " after " + std::to_string(pad) + " blanks, index pieces of " +
                     std::to_string(pieceBytes));
        // Without a closing brace only the null result is checked; the flag and the count are not
        // looked at.
        if (c.end == -1) {
          EXPECT_EQ(end, nullptr);
          continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - buffer.data(), long(pad) + (c.end == kWhole ? long(c.text.size()) : c.end));
        EXPECT_EQ(onlyBlanks, c.onlyBlanks);
        // Counting from the start of the buffer gives the same as counting from the brace, since
        // the pad holds no newline. The cast gives both iterators the same type, which std::count
        // requires.
        EXPECT_EQ(lineBreaks, size_t(std::count(static_cast<const char *>(buffer.data()), end, '\n')));
      }
    }
  }
}

// Where an operation ends is guessed from the bytes alone: at the next line that starts no
// further right than it, outside brackets and braces. Each case is tried after a first line of
// every length up to sixty-four bytes, which moves it within the words the search reads.
TEST(LexerOperationEndTest, FindsTheNextLineOfTheOperationsLevel) {
  constexpr int kWhole = -2;
  struct Case {
    std::string text;
    size_t column;     // where the operation starts within its line
    int end;           // offset in `text` of the guessed end, -1 for none, kWhole for the end of the text
    int bracesOpen;    // offset of the first braces found outside brackets, -1 for none
    int bracesEnd;     // just past them
    // How many bytes from the operation's start the search may use. If no end is found within them
    // the answer is null.
    size_t maxBytes = SIZE_MAX;
  };
  // Holds a brace in a string and another in a comment, plus a nested region, so the reported
  // braces must be the outermost pair, from offset 3 to the end of this text.
  const std::string deepBody = "op {\n" + blanks(200) + "%a = op \"s{\" // }\n" + blanks(200) + "\"n\"() ({\n" +
                               blanks(202) + "%b = op\n" + blanks(200) + "}) : () -> ()\n}";
  // The end is the first non-blank byte of the next line at the operation's level: for "op" at
  // column 2 with "  next" below, 3 + 2 = 5. Lines further right continue the operation, and blank
  // lines and comment lines do not end it. An unmatched closing brace also ends it, as it belongs
  // to the region around it, but an unmatched parenthesis gives null. Braces inside brackets are
  // not reported.
  const std::vector<Case> cases = {
      {"%a = op\n%b = op\n", 0, 8, -1, -1},
      {"op {\n  x\n}\nnext", 0, 11, 3, 10},
      {"%a = op(\n  x)\n  %b", 2, 16, -1, -1},
      {"op [\n{\n]}\n]\nnext", 0, 12, -1, -1},
      {"op\n    continued\nnext", 0, 17, -1, -1},
      {"op\n  next", 2, 5, -1, -1},
      {"op\n\n   \n  // a comment\n  next", 2, 25, -1, -1},
      {"op // a comment {\n\n// another (\nnext", 0, 32, -1, -1},
      {"op \"str}\" \"(\"\nnext", 0, 14, -1, -1},
      {"op\n}", 0, 3, -1, -1},
      {"op }", 0, 3, -1, -1},
      {"op", 0, kWhole, -1, -1},
      {"op\n// a comment at the end", 0, kWhole, -1, -1},
      {"op (", 0, -1, -1, -1},
      {"op )", 0, -1, -1, -1},
      {"op \"x\nnext", 0, -1, -1, -1},
      {"op {", 0, -1, -1, -1},
      {deepBody + "\nnext", 0, int(deepBody.size() + 1), 3, int(deepBody.size())},
      {deepBody + "\nnext", 0, -1, -1, -1, deepBody.size() - 1},
      {"op {" + blanks(100) + "}\nnext", 0, -1, -1, -1, 50},
  };
  for (const Case &c : cases) {
    for (size_t pad = 0; pad < 64; ++pad) {
      for (size_t pieceBytes : kIndexPieceBytes) {
        // The line of x in front gives the operation a line start of its own to measure its column
        // from, and its length shifts everything behind it.
        std::string buffer = std::string(pad, 'x') + "\n" + blanks(c.column) + c.text;
        size_t start = pad + 1 + c.column;
        Lexer lexer(buffer);
        SkimIndex index;
        skimFromIndex(lexer, index, buffer, pieceBytes);
        Lexer::BraceSpan braces;
        size_t lineBreaks = SIZE_MAX;
        const char *end = lexer.findOperationEnd(buffer.data() + start, c.maxBytes, &braces, &lineBreaks);
        SCOPED_TRACE(c.text + " after a line of " + std::to_string(pad) + " bytes, index pieces of " +
                     std::to_string(pieceBytes));
        if (c.end == -1) {
          EXPECT_EQ(end, nullptr);
          continue;
        }
        ASSERT_NE(end, nullptr);
        // With no further line the operation runs to the end of the buffer, and a comment on the
        // last line is included.
        EXPECT_EQ(size_t(end - buffer.data()), c.end == kWhole ? buffer.size() : start + size_t(c.end));
        // Counted from the operation's start, so the newline that ends the padding line is left
        // out.
        EXPECT_EQ(lineBreaks, size_t(std::count(static_cast<const char *>(buffer.data()) + start, end, '\n')));
        if (c.bracesOpen < 0) {
          // A null open is how the search says that it found no braces outside brackets.
          EXPECT_EQ(braces.open, nullptr);
          continue;
        }
        EXPECT_EQ(braces.open - buffer.data(), long(start) + c.bracesOpen);
        EXPECT_EQ(braces.end - buffer.data(), long(start) + c.bracesEnd);
        EXPECT_FALSE(braces.onlyBlanks);
        // This count covers the span of the braces alone, apart from the one for the whole
        // operation above.
        EXPECT_EQ(braces.lineBreaks, size_t(std::count(braces.open, braces.end, '\n')));
      }
    }
  }
}

} // namespace

namespace {

// The index of a buffer's stops: every brace outside strings and comments, and every string that
// a line break or the end cuts off, in order, each with the line breaks before it, the same
// whether the pieces are scanned on the pool or not and wherever the pieces are cut (lines longer
// than a piece included); text dense in braces gets no index, and the skim then reads the bytes.
TEST(SkimIndexTest, ListsTheBracesOutsideStringsAndCommentsWithTheLineBreaksBeforeThem) {
  std::string text;
  for (int line = 0; line < 2000; ++line) {
    // Each such line pair yields just two stops, the brace after the parenthesis and the closing
    // one on the next line. The string holds a brace behind an escaped quote, and the comment
    // holds a brace and a lone quote, none of which may count.
    text += std::string(size_t(100 + line % 90), ' ') + "%a = \"op{\\\"}\"() ({ // x { \"\n" +
            std::string(size_t(line % 7), ' ') + "}\n";
    if (line % 97 == 0) text += "  \"broken { string\n";
    // The 5000 letters make a line longer than the 4096 byte piece used below. The slash inside
    // the string and the single slash after it start no comment, so both braces on this line
    // count.
    if (line % 89 == 0) text += std::string(5000, 'w') + " { \"a/b\" / }\n";
  }
  // Ends the list with an opening brace that never closes and a string cut off by the end, which
  // the last lookup below relies on.
  text += "{ \"cut off by the end";
  using Kind = SkimIndex::Kind;
  struct Expected {
    size_t offset;
    size_t lineBreaks;
    Kind kind;
  };
  // The stops, read one line at a time by the rules of the lexer.
  std::vector<Expected> expected;
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') ++lines;
    else if (c == '{' || c == '}') expected.push_back({i, lines, c == '{' ? Kind::Open : Kind::Close});
    else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '"') {
      // The stop is recorded at the opening quote, though only the scan to the end of the string
      // shows whether it is broken.
      size_t quote = i;
      // A backslash takes the next byte with it, so an escaped quote does not close the string. It
      // does not take a newline, which cuts the string off even there.
      for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i)
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
      if (i == text.size() || text[i] == '\n') {
        expected.push_back({quote, lines, Kind::BrokenString});
        // Steps back so that the outer loop meets the newline itself and counts it.
        --i;
      }
    }
  }
  wrax::ThreadPool pool(3);
  // The cast is needed because nullptr and the address of the pool have different types, and the
  // list must have one. The null entry builds the index without a pool.
  for (wrax::ThreadPool *runOn : {static_cast<wrax::ThreadPool *>(nullptr), &pool}) {
    for (size_t pieceBytes : {size_t(1), size_t(15), size_t(4096), SkimIndex::kDefaultChunkBytes}) {
      SCOPED_TRACE("pieces of " + std::to_string(pieceBytes) + (runOn ? " on a pool" : ""));
      SkimIndex index;
      index.build(text, runOn, pieceBytes);
      ASSERT_FALSE(index.empty());
      EXPECT_TRUE(index.covers(text.data(), text.data() + text.size()));
      // Stops here on a wrong count, so the loop below does not ask for stops that the index does
      // not have.
      ASSERT_EQ(index.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(size_t(index.stop(i) - text.data()), expected[i].offset);
        EXPECT_EQ(index.lineBreaksBefore(i), expected[i].lineBreaks);
        EXPECT_EQ(index.kind(i), expected[i].kind);
      }
      EXPECT_EQ(index.firstAtOrAfter(text.data()), 0u);
      EXPECT_EQ(index.firstAtOrAfter(text.data() + expected[5].offset), 5u);
      // One byte past a stop already belongs to the next one, while the stop's own address finds
      // the stop itself.
      EXPECT_EQ(index.firstAtOrAfter(text.data() + expected[5].offset + 1), 6u);
      EXPECT_EQ(index.firstAtOrAfter(text.data() + text.size()), expected.size());
      // A hint at any stop before the place, or after it (which is no help), finds the same.
      for (size_t place : {size_t(0), size_t(1), size_t(2), size_t(9), size_t(10), expected.size() / 2,
                           expected.size() - 1}) {
        const char *at = text.data() + expected[place].offset;
        // The hints include one past the place and one equal to the number of stops. For place 0
        // the hint before it stays 0, since subtracting would wrap round.
        for (size_t hint : {size_t(0), place / 3, place ? place - 1 : 0, place, place + 1, expected.size()}) {
          EXPECT_EQ(index.firstAtOrAfter(at, hint), place);
          EXPECT_EQ(index.firstAtOrAfter(at + 1, hint), place + 1);
        }
      }
      // The first `{` closes at the next stop; one at the end of the text never closes.
      EXPECT_EQ(index.findClose(0, text.data() + text.size()), 1u);
      // The limit is exclusive: a closing brace that stands right at it is not found. The number
      // of stops serves as the answer for none.
      EXPECT_EQ(index.findClose(0, index.stop(1)), index.size());
      EXPECT_EQ(index.findClose(expected.size() - 2, text.data() + text.size()), index.size());
    }
  }
  // A hundred thousand braces in a row mean a stop at each byte, and build() then leaves the index
  // empty.
  std::string dense(100000, '{');
  SkimIndex index;
  index.build(dense, &pool);
  EXPECT_TRUE(index.empty());
  index.build(std::string(), &pool);
  EXPECT_TRUE(index.empty());
}

} // namespace
