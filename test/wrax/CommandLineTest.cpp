/*
 * Checks how cl::TokenizeGNUCommandLine splits text into arguments under its quoting, backslash
 * and newline rules. The table test goes through tokenize, which turns the resulting C strings
 * into comparable values; the other tests also look at appending, text lifetime and long input.
 * Token text lives in the allocator behind the StringSaver, so that allocator, or the one it is
 * moved into, must outlive the argument pointers.
 */
#include "wrax/Support/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace wrax;

namespace {

/// A token, or nullopt for an end-of-line mark.
using Tokens = std::vector<std::optional<std::string>>;

// The tokens are copied into std::string, so the result does not depend on the allocator once this
// returns.
Tokens tokenize(StringRef source, bool markEOLs, BumpPtrAllocator &allocator) {
  StringSaver saver(allocator);
  SmallVector<const char *, 6> argv;
  cl::TokenizeGNUCommandLine(source, saver, argv, markEOLs);
  Tokens tokens;
  for (const char *arg : argv) {
    // A null pointer is an end-of-line mark and must be tested first, since a std::string cannot
    // be built from null. An empty argument is a non-null pointer to an empty string and stays a
    // token.
    if (arg) tokens.emplace_back(std::string(arg));
    else tokens.emplace_back(std::nullopt);
  }
  return tokens;
}

const std::nullopt_t EOL = std::nullopt;

struct TokenizeCase {
  const char *name;
  std::string source;
  bool markEOLs;
  Tokens expected;
};

TEST(TokenizeGNUCommandLineTest, QuotingRules) {
  // Raw literals show the text just as the tokenizer receives it. Pieces that touch form one
  // token: a, 'b c', "d e" and f give "ab cd ef". A mark needs a token on its line, so two
  // newlines, a and two newlines give a and a single mark.
  const TokenizeCase cases[] = {
      {"empty input", "", false, {}},
      {"only blanks", " \t\n\r\v\f ", false, {}},
      {"blanks separate", "  -O3 \t-g\n--x=1  ", false, {"-O3", "-g", "--x=1"}},
      {"single quotes group", "'a b' c", false, {"a b", "c"}},
      {"single quotes are literal", R"('a\"b\\c$d')", false, {R"(a\"b\\c$d)"}},
      {"double quotes group", "\"a b\" c", false, {"a b", "c"}},
      {"double quotes escape four characters", R"("\" \\ \$ \`")", false, {R"(" \ $ `)"}},
      {"double quotes keep other backslashes", R"("\n\a\'")", false, {R"(\n\a\')"}},
      {"backslash-newline inside double quotes", "\"a\\\nb\"", false, {"ab"}},
      {"single quote inside double quotes", R"("it's")", false, {"it's"}},
      {"double quote inside single quotes", R"('say "hi"')", false, {R"(say "hi")"}},
      {"adjacent pieces join", R"(a'b c'"d e"f)", false, {"ab cd ef"}},
      {"quoted prefix joins", R"(--opt="x y")", false, {"--opt=x y"}},
      {"empty single quotes", "'' a", false, {"", "a"}},
      {"empty double quotes", "a \"\" b", false, {"a", "", "b"}},
      {"empty quotes join", "a''b", false, {"ab"}},
      {"backslash escapes outside quotes", R"(a\ b \"c\" \\ \')", false, {"a b", "\"c\"", "\\", "'"}},
      {"backslash escapes an ordinary character", R"(\a\b)", false, {"ab"}},
      {"backslash-newline joins lines", "ab\\\ncd", false, {"abcd"}},
      {"backslash-CRLF joins lines", "ab\\\r\ncd", false, {"abcd"}},
      {"trailing backslash stays", "ab\\", false, {"ab\\"}},
      {"lone backslash", "\\", false, {"\\"}},
      {"unterminated single quote", "a 'b c", false, {"a", "b c"}},
      {"unterminated double quote", "a \"b \\\" c", false, {"a", "b \" c"}},
      {"unterminated double quote with trailing backslash", "\"b\\", false, {"b\\"}},
      {"quote alone", "'", false, {""}},
      {"newlines are blanks without marks", "a\nb\n", false, {"a", "b"}},
      {"marks end lines", "a b\nc\n", true, {"a", "b", EOL, "c", EOL}},
      {"no mark without a token", "\n\na\n\n", true, {"a", EOL}},
      {"no mark at the end without newline", "a\nb", true, {"a", EOL, "b"}},
      {"quoted newline is not a mark", "'a\nb' c\n", true, {"a\nb", "c", EOL}},
      {"continued line is not a mark", "a\\\nb\n", true, {"ab", EOL}},
      {"blank lines between tokens", "a\n \n\tb\n", true, {"a", EOL, "b", EOL}},
      {"empty quoted token counts for a mark", "''\n", true, {"", EOL}},
  };
  for (const TokenizeCase &c : cases) {
    // Each case gets a fresh allocator, so no text carries over from one row to the next.
    BumpPtrAllocator allocator;
    EXPECT_EQ(tokenize(c.source, c.markEOLs, allocator), c.expected) << c.name;
  }
}

TEST(TokenizeGNUCommandLineTest, AppendsToExistingArgumentsAndOwnsTheText) {
  BumpPtrAllocator allocator;
  StringSaver saver(allocator);
  SmallVector<const char *, 6> argv;
  argv.push_back("program");
  {
    std::string source = "-a 'b c'";
    cl::TokenizeGNUCommandLine(source, saver, argv);
    // The length is unchanged, so the buffer is overwritten in place and a token still pointing
    // into it would read as x characters.
    source.assign(source.size(), 'x'); // the tokens must not point into the source
  }
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_STREQ(argv[0], "program");
  EXPECT_STREQ(argv[1], "-a");
  EXPECT_STREQ(argv[2], "b c");
  // Only the tokens are copied into the allocator; argv[0] is still the literal pushed above.
  EXPECT_TRUE(allocator.owns(argv[1]));

  // The token text survives moving the allocator, as when both are returned in a pair.
  std::pair<BumpPtrAllocator, SmallVector<const char *, 6>> tokens;
  {
    // The saver refers to tokens.first and ends with this block, before the pair moves; kept
    // longer, it would refer to the moved-from allocator.
    StringSaver pairSaver(tokens.first);
    cl::TokenizeGNUCommandLine("x \"y z\"", pairSaver, tokens.second);
  }
  auto moved = std::move(tokens);
  ASSERT_EQ(moved.second.size(), 2u);
  EXPECT_STREQ(moved.second[0], "x");
  EXPECT_STREQ(moved.second[1], "y z");
  EXPECT_TRUE(moved.first.owns(moved.second[1]));
}

TEST(TokenizeGNUCommandLineTest, LongInputIsSplitCompletely) {
  std::string source;
  // Even numbers are followed by a tab and an empty quoted argument, odd ones by a blank alone.
  // That makes 5000 flags plus 2500 empty tokens, 7500 in all, and the last token is a flag
  // because 4999 is odd.
  for (int i = 0; i < 5000; ++i) source += "--flag" + std::to_string(i) + (i % 2 ? " " : "\t'' ");
  BumpPtrAllocator allocator;
  Tokens tokens = tokenize(source, false, allocator);
  // A wrong count ends the test here, before the fixed indexes below could run past the end.
  ASSERT_EQ(tokens.size(), 7500u);
  EXPECT_EQ(tokens[0], "--flag0");
  EXPECT_EQ(tokens[1], "");
  EXPECT_EQ(tokens[2], "--flag1");
  EXPECT_EQ(tokens.back(), "--flag4999");
}

} // namespace
