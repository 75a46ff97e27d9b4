// The driver's library pieces: input splitting, expectation comments, the diagnostic verifier,
// option parsing and the pass registry.

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/DiagnosticVerifier.h"
#include "zuvo/Tools/OptOptions.h"
#include "zuvo/Tools/PassRegistry.h"
#include "zuvo/Tools/SplitInputFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo {
namespace {

TEST(SplitInputFileTest, ChunksAndTheirLineOffsets) {
  struct Case {
    const char *label;
    const char *input;
    // The text of each chunk, paired with the number of input lines that come before it. Adding
    // that number to a 1-based line in the chunk gives the line in the whole input.
    std::vector<std::pair<std::string, unsigned>> chunks;
  };
  const Case cases[] = {
      {"no marker", "a\nb\n", {{"a\nb\n", 0}}},
      {"empty input", "", {{"", 0}}},
      {"two chunks", "a\n// -----\nb\nc\n", {{"a\n", 0}, {"b\nc\n", 2}}},
      {"blanks around the marker", "a\n  // -----  \nb", {{"a\n", 0}, {"b", 2}}},
      {"marker at both ends", "// -----\nx\n// -----", {{"", 0}, {"x\n", 1}, {"", 3}}},
      {"a longer dash run is no marker", "a\n// ------\nb\n", {{"a\n// ------\nb\n", 0}}},
      {"text after the marker is no marker", "a\n// ----- x\nb\n", {{"a\n// ----- x\nb\n", 0}}},
  };
  for (const Case &c : cases) {
    std::vector<InputChunk> chunks = splitInputFile(c.input);
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(chunks.size(), c.chunks.size()) << c.label;
    for (size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(std::string(chunks[i].text), c.chunks[i].first) << c.label << " chunk " << i;
      EXPECT_EQ(chunks[i].lineOffset, c.chunks[i].second) << c.label << " chunk " << i;
    }
  }
}

// One input holds five good expectations, four malformed ones and one unknown kind, so the test
// also shows that parsing carries on after a malformed comment. Line numbers matter here: each
// designator counts from the line its comment stands on, so adding or moving an input line changes
// the numbers in both tables below.
TEST(ExpectedDiagnosticsTest, KindsDesignatorsAndMalformedComments) {
  const char *input = "op1 // expected-error {{bad thing}}\n"
                      "// expected-warning@+1 {{careful}}\n"
                      "op2\n"
                      "op3 // expected-note@above {{see}} expected-remark@below{{fyi}}\n"
                      "// expected-error@-3 {{way up}}\n"
                      "// expected-error {{unterminated\n"
                      "// expected-error@sideways {{x}}\n"
                      "// expected-error no braces\n"
                      "// expected-error@-9 {{before the start}}\n"
                      "// expected-other {{not a kind, ignored}}\n";
  // Filled by the parser with a "line:column" position and a message for each malformed comment,
  // in input order.
  std::vector<std::pair<std::string, std::string>> errors;
  std::vector<ExpectedDiagnostic> expected = parseExpectedDiagnostics(input, errors);
  struct Want {
    DiagnosticSeverity severity;
    unsigned line;
    const char *text;
  };
  const Want wants[] = {
      {DiagnosticSeverity::Error, 1, "bad thing"}, {DiagnosticSeverity::Warning, 3, "careful"},
      {DiagnosticSeverity::Note, 3, "see"},        {DiagnosticSeverity::Remark, 5, "fyi"},
      {DiagnosticSeverity::Error, 2, "way up"},
  };
  ASSERT_EQ(expected.size(), std::size(wants));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].severity, wants[i].severity) << i;
    EXPECT_EQ(expected[i].line, wants[i].line) << i;
    EXPECT_EQ(expected[i].substring, wants[i].text) << i;
  }
  EXPECT_EQ(expected[0].commentLine, 1u);
  // The column is that of the word after the slashes: "op1 // " takes seven characters, so the
  // expectation starts at column 8.
  EXPECT_EQ(expected[0].commentColumn, 8u);
  std::vector<std::pair<std::string, std::string>> wantErrors = {
      {"6:4", "expected '}}' to end the expected text"},
      {"7:4", "invalid line designator '@sideways'"},
      {"8:4", "expected '{{' after the expectation"},
      {"9:4", "the expected line is before the first line"},
  };
  EXPECT_EQ(errors, wantErrors);
}

// Builds locations and runs the verifier for the tests below. Each test creates its verifier on
// this context before it emits anything, then calls verify() once at the end. The context is a
// fixture member, so it outlives the verifier, which is a local of the test body.
class DiagnosticVerifierTest : public ::testing::Test {
protected:
  // The default file is the name the tests give their verifier. Lines count within the input
  // passed to the verifier, before its line offset is added.
  Location at(unsigned line, unsigned column = 1, StringRef file = "in.zuvo") {
    return FileLineColLoc::get(&context, file, line, column);
  }
  // Checks the outcome and hands back the printed report, so that callers can compare its exact
  // text. The report is also shown when the outcome is not the wanted one.
  std::string verify(DiagnosticVerifier &verifier, bool expectSuccess) {
    std::string text;
    raw_string_ostream os(text);
    EXPECT_EQ(succeeded(verifier.verify(os)), expectSuccess) << text;
    return text;
  }
  ZUVOContext context;
};

TEST_F(DiagnosticVerifierTest, EveryExpectationMetAndNothingUnexpected) {
  const char *input = "a // expected-error {{went wrong}}\n"
                      "b // expected-note {{look here}}\n"
                      "// expected-warning@+1 {{mild}}\n"
                      "c\n";
  DiagnosticVerifier verifier(&context, input, "in.zuvo");
  {
    // The enclosing block ends the life of diag before verify() runs. Without a report() call, it
    // is the destruction that delivers the error, by then with its note attached.
    InFlightDiagnostic diag = emitError(at(1, 3), "it went wrong badly");
    diag.attachNote(at(2)) << "look here please";
  }
  emitWarning(at(4), "mild surprise").report();
  EXPECT_EQ(verify(verifier, true), "");
}

// Line, severity and text must all agree, so each emission here misses in one respect or more, and
// both expectations stay unmet.
TEST_F(DiagnosticVerifierTest, UnmetAndUnexpectedAreReportedAtTheirPositions) {
  const char *input = "a // expected-error {{never emitted}}\n"
                      "b\n"
                      "// expected-error@-1 {{wrong text}}\n";
  // The offset of 10 is added to every printed line, also to that of the other file: 7 becomes 17.
  // Matching itself is done on lines of the input, so the emissions below use small numbers.
  DiagnosticVerifier verifier(&context, input, "in.zuvo", /*lineOffset=*/10);
  emitError(at(2, 5), "other text").report();         // right line, wrong text
  emitWarning(at(1, 1), "never emitted").report();    // right text, wrong severity
  emitError(at(7, 2, "other.zuvo"), "elsewhere").report();
  EXPECT_EQ(verify(verifier, false),
            "in.zuvo:12:5: error: unexpected error: other text\n"
            "in.zuvo:11:1: error: unexpected warning: never emitted\n"
            "other.zuvo:17:2: error: unexpected error: elsewhere\n"
            "in.zuvo:11:6: error: expected error \"never emitted\" was not produced\n"
            "in.zuvo:13:4: error: expected error \"wrong text\" was not produced (expected on line 12)\n");
}

// The first error uses up the expectation, so an identical second one counts as unexpected. A
// diagnostic emitted twice therefore needs two expectations.
TEST_F(DiagnosticVerifierTest, EachExpectationMatchesOnce) {
  DiagnosticVerifier verifier(&context, "x // expected-error {{twice}}\n", "in.zuvo");
  emitError(at(1), "twice").report();
  emitError(at(1), "twice").report();
  EXPECT_EQ(verify(verifier, false), "in.zuvo:1:1: error: unexpected error: twice\n");
}

TEST(GNUDiagnosticTest, FileLocationsWithOffsetAndNotes) {
  ZUVOContext context;
  std::string text;
  raw_string_ostream os(text);
  // Writes into text through the captured stream, so the handler is declared last of the locals
  // and is destroyed first.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    printDiagnosticGNU(os, diag, 4);
    return success();
  });
  {
    InFlightDiagnostic diag = emitError(FileLineColLoc::get(&context, "f.zuvo", 2, 7), "broken");
    diag.attachNote(NameLoc::get(StringAttr::get(&context, "n"), FileLineColLoc::get(&context, "f.zuvo", 1, 1)))
        << "defined here";
  }
  EXPECT_EQ(text, "f.zuvo:6:7: error: broken\nf.zuvo:5:1: note: defined here\n");
}

TEST(GNUDiagnosticTest, SourceLinesWithACaretUnderTheColumn) {
  ZUVOContext context;
  std::string text;
  raw_string_ostream os(text);
  DiagnosticSource source{"f.zuvo", "first line\n  %x = bad\r\nthird"};
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    printDiagnosticGNU(os, diag, 4, source);
    return success();
  });
  {
    InFlightDiagnostic diag = emitError(FileLineColLoc::get(&context, "f.zuvo", 2, 3), "broken");
    // Each note shows its own line; one in another file, or past the end, shows none.
    diag.attachNote(FileLineColLoc::get(&context, "f.zuvo", 3, 5)) << "here";
    diag.attachNote(FileLineColLoc::get(&context, "g.zuvo", 1, 1)) << "elsewhere";
    diag.attachNote(FileLineColLoc::get(&context, "f.zuvo", 9, 1)) << "past the end";
  }
  // The caret is indented by the column less one: two blanks for column 3, four for column 5.
  EXPECT_EQ(text, "f.zuvo:6:3: error: broken\n"
                  "  %x = bad\n"
                  "  ^\n"
                  "f.zuvo:7:5: note: here\n"
                  "third\n"
                  "    ^\n"
                  "g.zuvo:5:1: note: elsewhere\n"
                  "f.zuvo:13:1: note: past the end\n");
}

// Covers one and two dashes, and values given as the next argument or after an equals sign.
TEST(OptOptionsTest, AcceptedCommandLines) {
  // The pass must be registered before parsing, because its name then becomes an option and a
  // valid pipeline entry.
  registerPass({"test-noop-pass", "does nothing", [](Operation *) { return success(); }});
  std::string errors;
  raw_string_ostream os(errors);
  std::vector<StringRef> args = {"--split-input-file", "-verify-diagnostics", "--print-generic", "--print-debuginfo",
                                 "--allow-unregistered-dialect", "--no-verify", "-o", "out.zuvo", "--bytecode-version=5",
                                 "--test-noop-pass", "--pass-pipeline=test-noop-pass,,test-noop-pass", "in.zuvo"};
  FailureOr<OptOptions> options = parseOptOptions(args, os);
  ASSERT_TRUE(succeeded(options)) << errors;
  EXPECT_TRUE(options->splitInputFile);
  EXPECT_TRUE(options->verifyDiagnostics);
  EXPECT_TRUE(options->printGeneric);
  EXPECT_TRUE(options->printDebugInfo);
  EXPECT_TRUE(options->allowUnregisteredDialects);
  EXPECT_FALSE(options->verify);
  EXPECT_EQ(options->outputFile, "out.zuvo");
  EXPECT_EQ(options->bytecodeVersion, 5);
  // One entry comes from the --test-noop-pass flag and two from the pipeline, where the empty
  // piece between the commas is dropped. Naming a pass repeatedly runs it as many times, so
  // duplicates are kept.
  EXPECT_EQ(options->passes, (std::vector<std::string>{"test-noop-pass", "test-noop-pass", "test-noop-pass"}));
  EXPECT_EQ(options->inputFile, "in.zuvo");

  FailureOr<OptOptions> defaults = parseOptOptions({}, os);
  ASSERT_TRUE(succeeded(defaults));
  EXPECT_EQ(defaults->inputFile, "-");
  EXPECT_EQ(defaults->outputFile, "-");
  EXPECT_TRUE(defaults->verify);

  // A lone dash is an input name, not an option.
  std::vector<StringRef> equalsForm = {"-o=x.zuvo", "-"};
  FailureOr<OptOptions> stdinInput = parseOptOptions(equalsForm, os);
  ASSERT_TRUE(succeeded(stdinInput));
  EXPECT_EQ(stdinInput->outputFile, "x.zuvo");
  EXPECT_EQ(stdinInput->inputFile, "-");
  // The same stream served all three parses, so this shows that accepted command lines print
  // nothing.
  EXPECT_EQ(errors, "");
}

// Each rejected command line must fail and print exactly one message, newline included.
TEST(OptOptionsTest, RejectedCommandLines) {
  struct Case {
    std::vector<StringRef> args;
    const char *message;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "error: unknown option '--frobnicate'\n"},
      {{"-o"}, "error: option '-o' needs a value\n"},
      {{"a.zuvo", "b.zuvo"}, "error: more than one input file: 'a.zuvo' and 'b.zuvo'\n"},
      {{"--bytecode-version=five"}, "error: invalid bytecode version 'five'\n"},
      {{"--pass-pipeline=no-such-pass"}, "error: unknown pass 'no-such-pass' in the pipeline\n"},
      {{"--print-generic=yes"}, "error: option '--print-generic' takes no value\n"},
      // Bytecode pieces joined by text separators would not read back.
      {{"--split-input-file", "--emit-bytecode"},
       "error: '--emit-bytecode' cannot be combined with '--split-input-file': the pieces would not read back "
       "as one bytecode file\n"},
  };
  for (const Case &c : cases) {
    std::string errors;
    raw_string_ostream os(errors);
    EXPECT_TRUE(failed(parseOptOptions(c.args, os))) << c.message;
    EXPECT_EQ(errors, c.message);
  }
}

TEST(OptOptionsTest, HelpAndVersion) {
  std::string errors;
  raw_string_ostream os(errors);
  for (StringRef flag : {"-h", "--help", "-help"}) {
    std::vector<StringRef> args = {flag};
    FailureOr<OptOptions> options = parseOptOptions(args, os);
    ASSERT_TRUE(succeeded(options)) << errors;
    EXPECT_TRUE(options->showHelp) << flag.str();
  }
  std::vector<StringRef> version = {"--version"};
  FailureOr<OptOptions> options = parseOptOptions(version, os);
  ASSERT_TRUE(succeeded(options)) << errors;
  EXPECT_TRUE(options->showVersion);
  EXPECT_FALSE(getZuvoVersion().empty());
}

// The registry is shared by the whole process, so passes from other tests may be listed too. The
// test therefore looks for pieces and their order, not for the full text. The leading newline in
// the searched headings keeps "passes:" from matching inside "test passes:".
TEST(OptOptionsTest, UsageTextIsComplete) {
  registerPass({"canonicalize-like", "a user pass", [](Operation *) { return success(); }});
  registerPass({"test-usage-pass", "a test pass", [](Operation *) { return success(); }});
  std::string text;
  raw_string_ostream os(text);
  // The pair is the range of bytecode versions; the upper end is shown as the default.
  printOptUsage(os, "zuvo-opt", {5, 6});
  for (const char *piece : {"usage: zuvo-opt [options] [file|-]", "  -o FILE ", "'-' (the default) is standard output",
                            "  --help ", "(also -h)", "  --version ", "  -- ", "after '--' every argument is an input",
                            "5 to 6 (default 6)", "exit status: 0 on success; 1 when"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\nin:\n" << text;
  // User passes come first, the test passes in a list of their own.
  size_t passes = text.find("\npasses:\n"), testPasses = text.find("\ntest passes:\n");
  // The "test-" prefix of the name is what sends a pass to the second list.
  size_t user = text.find("--canonicalize-like"), test = text.find("--test-usage-pass");
  ASSERT_NE(passes, std::string::npos);
  ASSERT_NE(testPasses, std::string::npos);
  EXPECT_TRUE(passes < user && user < testPasses && testPasses < test) << text;
}

// Registering a name again changes nothing: the first description stays, and the pass keeps its
// place. These two names must not be registered elsewhere in this program, or the description and
// the adjacency checked below could differ.
TEST(PassRegistryTest, FirstRegistrationWinsAndOrderIsKept) {
  registerPass({"test-first", "one", [](Operation *) { return success(); }});
  registerPass({"test-second", "two", [](Operation *) { return failure(); }});
  registerPass({"test-first", "again", [](Operation *) { return failure(); }});
  ASSERT_NE(lookupPass("test-first"), nullptr);
  EXPECT_EQ(lookupPass("test-first")->description, "one");
  EXPECT_EQ(lookupPass("missing"), nullptr);
  std::vector<std::string> names;
  for (const PassInfo *pass : getRegisteredPasses()) names.push_back(pass->name);
  auto first = std::find(names.begin(), names.end(), "test-first");
  auto second = std::find(names.begin(), names.end(), "test-second");
  // Makes sure that first + 1 is a valid iterator.
  ASSERT_NE(first, names.end());
  // Other tests may have added passes before or after this pair, so only the relative position is
  // checked.
  EXPECT_EQ(second, first + 1);
}

} // namespace
} // namespace zuvo
