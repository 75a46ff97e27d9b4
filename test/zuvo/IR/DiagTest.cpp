// Diagnostics: streamed message pieces, notes with their own locations, reporting exactly once,
// abandoning, conversions to failure, the handler stack, the handlers of one thread, and the
// default stderr form.

#include "TypeTestDialect.h"

#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace zuvo;
using namespace zuvo::attrtest;

namespace {

class DiagTest : public ::testing::Test {
protected:
  DiagTest() : loc(FileLineColLoc::get(&context, "in.zuvo", 3, 7)) {}
  // Declared before loc because members are initialized in declaration order and loc's initializer
  // uses this context. Swapping the two would hand an unconstructed context to
  // FileLineColLoc::get.
  ZUVOContext context;
  Location loc;
};

TEST_F(DiagTest, MessagesAreBuiltFromStreamedPieces) {
  ScopedDiagnosticCapture capture(&context);
  std::string text = "string";
  // The temporary returned by emitError reports when it is destroyed at the semicolon, so the
  // capture holds the finished message on the next line. Two pieces are easy to get wrong:
  // int8_t(-8) must print as the number -8 and not as a character, and APInt(8, 255) prints as
  // signed, so all eight bits set read as -1.
  emitError(loc) << "a " << StringRef("ref") << " " << text << " " << 'c' << " " << -3 << " " << 4u << " "
                 << uint64_t(5) << " " << int64_t(-6) << " " << size_t(7) << " " << int8_t(-8) << " "
                 << IntegerType::get(&context, 32) << " " << Attribute(IntegerAttr::get(IntegerType::get(&context, 8), 9))
                 << " " << IndexType::get(&context) << " " << StringAttr::get(&context, "q") << " " << APInt(8, 255);
  ASSERT_EQ(capture.size(), 1u);
  EXPECT_EQ(capture.getMessages()[0], "a ref string c -3 4 5 -6 7 -8 i32 9 : i8 index \"q\" -1");
  EXPECT_EQ(capture.getDiagnostics()[0].severity, DiagnosticSeverity::Error);
  EXPECT_EQ(capture.getDiagnostics()[0].getLocationText(), "in.zuvo:3:7");
}

TEST_F(DiagTest, ReportedExactlyOnce) {
  ScopedDiagnosticCapture capture(&context);
  {
    InFlightDiagnostic diag = emitError(loc, "first");
    diag << " part";
    // An explicit report delivers "first part" at once. The later " after", the second report and
    // the destructor then add nothing, which is why the expected list holds a single entry for
    // this block.
    diag.report();
    diag << " after";
    diag.report();
  }
  {
    InFlightDiagnostic diag = emitWarning(loc, "moved");
    // Moving hands over the duty to report: the source is no longer in flight, so its destructor
    // stays silent, and the message arrives once, when the new owner leaves the scope.
    InFlightDiagnostic moved = std::move(diag);
    EXPECT_FALSE(diag.isInFlight());
    EXPECT_TRUE(moved.isInFlight());
  }
  {
    InFlightDiagnostic diag = emitRemark(loc, "dropped");
    // An abandoned diagnostic is discarded, so its destructor has nothing to deliver and "dropped"
    // is missing from the list below.
    diag.abandon();
  }
  EXPECT_EQ(capture.getMessages(), (std::vector<std::string>{"first part", "moved"}));
  EXPECT_EQ(capture.getDiagnostics()[1].severity, DiagnosticSeverity::Warning);
}

TEST_F(DiagTest, ConversionsToFailure) {
  ScopedDiagnosticCapture capture(&context);
  // The declared return type of each lambda picks the conversion under test. The temporary still
  // reports as the return completes, so converting to a failure loses no message, and the five
  // letters arrive in call order.
  auto asLogical = [&]() -> LogicalResult { return emitError(loc) << "l"; };
  auto asParse = [&]() -> ParseResult { return emitError(loc) << "p"; };
  auto asFailureOr = [&]() -> FailureOr<int> { return emitError(loc) << "f"; };
  auto asType = [&]() -> IntegerType { return emitError(loc) << "t"; };
  auto asAttr = [&]() -> StringAttr { return emitError(loc) << "a"; };
  EXPECT_TRUE(failed(asLogical()));
  EXPECT_TRUE(static_cast<bool>(asParse())) << "a ParseResult failure converts to true";
  EXPECT_TRUE(failed(asFailureOr()));
  // For a type or an attribute, failure is expressed as a null handle, which tests false.
  EXPECT_FALSE(asType());
  EXPECT_FALSE(asAttr());
  EXPECT_EQ(capture.getMessages(), (std::vector<std::string>{"l", "p", "f", "t", "a"}));
}

TEST_F(DiagTest, NotesHaveTheirOwnLocations) {
  ScopedDiagnosticCapture capture(&context);
  Location other = FileLineColLoc::get(&context, "other.zuvo", 1, 2);
  {
    InFlightDiagnostic diag = emitError(loc, "main");
    diag.attachNote(other) << "see " << 1;
    // Without a location argument the note takes the location of the diagnostic it hangs on, as
    // the check of notes[1] confirms. Notes travel inside their diagnostic, so the capture counts
    // one entry and not three.
    diag.attachNote() << "here";
  }
  ASSERT_EQ(capture.size(), 1u);
  const CapturedDiagnostic &diag = capture.getDiagnostics()[0];
  ASSERT_EQ(diag.notes.size(), 2u);
  EXPECT_EQ(diag.notes[0].message, "see 1");
  EXPECT_EQ(diag.notes[0].severity, DiagnosticSeverity::Note);
  EXPECT_EQ(diag.notes[0].getLocationText(), "other.zuvo:1:2");
  EXPECT_EQ(diag.notes[1].location, loc);

  // A Diagnostic built directly is not in flight and goes to no handler. It is printed here by
  // hand to check the layout: one line for the message, then one line per note, each led by its
  // own location.
  Diagnostic plain(loc, DiagnosticSeverity::Error);
  plain << "x";
  plain.attachNote(other) << "y";
  std::string text;
  raw_string_ostream os(text);
  printDiagnostic(os, plain);
  EXPECT_EQ(text, "in.zuvo:3:7: error: x\nother.zuvo:1:2: note: y\n");
}

TEST_F(DiagTest, HandlerStackNewestFirst) {
  std::vector<std::string> seen;
  ScopedDiagnosticCapture outer(&context);
  {
    // Handlers are asked from newest to oldest, and success ends the search. The warning "w" stops
    // at consumeWarnings. The error "e" fails there, is seen by passOn, fails again and reaches
    // the outer capture.
    ScopedDiagnosticHandler passOn(&context, [&](Diagnostic &diag) {
      seen.push_back("pass " + diag.str());
      return failure();
    });
    ScopedDiagnosticHandler consumeWarnings(&context, [&](Diagnostic &diag) {
      seen.push_back("newest " + diag.str());
      return success(diag.getSeverity() == DiagnosticSeverity::Warning);
    });
    emitWarning(loc) << "w";
    emitError(loc) << "e";
  }
  // Both inner handlers were removed at the end of the scope, so this error goes straight to the
  // outer capture and leaves no trace in seen.
  emitError(loc) << "after";
  EXPECT_EQ(seen, (std::vector<std::string>{"newest w", "newest e", "pass e"}));
  EXPECT_EQ(outer.getMessages(), (std::vector<std::string>{"e", "after"}));
}

TEST_F(DiagTest, ThreadHandlersSeeTheirThreadAloneBeforeTheSharedStack) {
  ScopedDiagnosticCapture shared(&context);
  std::vector<std::string> mine;
  {
    ScopedThreadDiagnosticHandler passOn(&context, [&](Diagnostic &diag) {
      mine.push_back("pass " + diag.str());
      return failure();
    });
    ScopedThreadDiagnosticHandler consumeWarnings(&context, [&](Diagnostic &diag) {
      mine.push_back("newest " + diag.str());
      return success(diag.getSeverity() == DiagnosticSeverity::Warning);
    });
    emitWarning(loc) << "w";
    emitError(loc) << "e";
    // Another thread's diagnostics go past this thread's handlers.
    std::thread other([&] { emitError(loc) << "other"; });
    // Joined inside the scope so that this thread's handlers are still installed while the other
    // thread emits; otherwise their silence would prove nothing. The join also fixes the order in
    // shared: "other" comes before "after".
    other.join();
  }
  emitError(loc) << "after";
  EXPECT_EQ(mine, (std::vector<std::string>{"newest w", "newest e", "pass e"}));
  EXPECT_EQ(shared.getMessages(), (std::vector<std::string>{"e", "other", "after"}));
}

TEST_F(DiagTest, DefaultEmitterAndUnhandledErrors) {
  context.getOrLoadDialect<TestAttrDialect>();
  // The emitter owns its location: it outlives the call that made it.
  auto emit = getDefaultDiagnosticEmitFn(loc);
  ScopedDiagnosticCapture capture(&context);
  // A function_ref only refers to its callable, so emit has to be a named variable that outlives
  // ref. A temporary here would be gone before getChecked calls it.
  function_ref<InFlightDiagnostic()> ref = emit;
  EXPECT_FALSE(TestParamType::getChecked(ref, &context, 100, "t"));
  // An emitter made from a context has no source position to give, so its diagnostic carries an
  // UnknownLoc, as checked below.
  EXPECT_FALSE(TestParamType::getChecked(getDefaultDiagnosticEmitFn(&context), &context, 1, ""));
  ASSERT_EQ(capture.size(), 2u);
  EXPECT_EQ(capture.getDiagnostics()[0].location, loc);
  EXPECT_TRUE(isa<UnknownLoc>(capture.getDiagnostics()[1].location));

  std::string locationText;
  raw_string_ostream os(locationText);
  // A location that is not a plain file position is printed in its loc(...) form instead of as
  // file:line:column.
  printDiagnosticLocation(os, NameLoc::get(StringAttr::get(&context, "n")));
  EXPECT_EQ(locationText, "loc(\"n\")");
}

// Uses its own context with no handler installed, so the diagnostics take the fallback path.
// Errors are written to stderr there and the warning is not, hence two lines for three
// diagnostics.
TEST(DiagDefault, ErrorsWithoutHandlerGoToStderr) {
  ZUVOContext context;
  testing::internal::CaptureStderr();
  emitError(FileLineColLoc::get(&context, "f.zuvo", 1, 2)) << "boom";
  emitWarning(FileLineColLoc::get(&context, "f.zuvo", 1, 2)) << "quiet";
  emitError(UnknownLoc::get(&context)) << "nowhere";
  std::string output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(output, "f.zuvo:1:2: error: boom\nloc(unknown): error: nowhere\n");
}

} // namespace
