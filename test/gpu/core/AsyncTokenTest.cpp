/*
 * Checks how asynchronous operations take tokens as dependencies and produce one, both in text and
 * in the in-memory IR. Most tests parse a small module, pick operations by class and position with
 * `nth`, change them, and compare operands, segment sizes or printed text. Two ways to add a
 * dependency are contrasted: the free function inserts the value without looking at what is there,
 * while the interface method skips a token that is already a dependency. The tests run over
 * layouts that find the dependencies by operand count, by segment sizes or through an external
 * model.
 */
#include "AsyncTestOps.h"

#include "gpu/GPUAsyncOpInterface.h"
#include "gpu/GPUDialect.h"
#include "gpu/GPUTypes.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Verifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::asynctest;

namespace {

class AsyncTokenTest : public ::testing::Test {
protected:
  // Loading the test dialect also loads the GPU dialect, through the test dialect's constructor.
  AsyncTokenTest() { context.getOrLoadDialect<AsyncTestDialect>(); }

  /// Parses `body` as the body of a module; the diagnostics land in `errors` as "line:col: message".
  OwningOpRef<ModuleOp> parse(const std::string &body, std::vector<std::string> *errors = nullptr) {
    // The capture must exist before parsing starts and is read before it goes out of scope, so
    // callers get copies of the messages as strings.
    ScopedDiagnosticCapture capture(&context);
    ParserConfig config(&context);
    OwningOpRef<ModuleOp> module = parseSourceString(body, config);
    if (errors)
      for (const CapturedDiagnostic &diag : capture.getDiagnostics())
        errors->push_back(diag.getLocationText() + ": " + diag.message);
    return module;
  }

  static std::string print(Operation *op) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os);
    return os.str();
  }

  /// The operation of class `OpT` whose result is named `%name`-like by position: the n-th one.
  template <typename OpT> static OpT nth(ModuleOp module, unsigned n = 0) {
    // Stays null if the module has fewer than n + 1 operations of the class, so callers check it
    // or rely on text they wrote themselves.
    OpT found;
    module.getOperation()->walk([&](OpT op) {
      // `n` is compared before it is decremented. For n = 1 the first match sees 1 and lowers it
      // to 0, and the second sees 0 and is taken. Once `found` is set the short circuit leaves `n`
      // alone, so later matches cannot replace it.
      if (!found && n-- == 0) found = op;
    });
    return found;
  }

  static std::vector<int32_t> segments(LaunchOp op) {
    // Copied into a vector so that tests can compare the sizes with a literal list and keep them
    // after the operation changes.
    auto sizes = op.getProperties().operandSegmentSizes;
    return std::vector<int32_t>(sizes.begin(), sizes.end());
  }

  // Each test gets a new fixture and so its own context; an interface attached in one test is not
  // seen by the others.
  ZUVOContext context;
};

//===----------------------------------------------------------------------===//
// The textual prefix
//===----------------------------------------------------------------------===//

// Each text prints back as written: the four forms of the prefix on operations whose
// dependencies are all operands, all but the last two, or operand segment 0.
TEST_F(AsyncTokenTest, PrefixFormsPrintBackAsWritten) {
  // The spacing is part of the expectation. The printer writes a space before the prefix and, for
  // copy and launch, another after it, so an empty prefix shows as two spaces, or as one trailing
  // space for a bare wait.
  const std::vector<std::string> lines = {
      "%3 = test_async.wait async",
      "%3 = test_async.wait async [%0, %1]",
      "test_async.wait [%0, %1]",
      "test_async.wait [%0]",
      "test_async.wait ",
      "test_async.wait  {tag = 1 : i32}",
      "%3 = test_async.wait async [%0] {tag = 1 : i32}",
      "%3 = test_async.copy async [%0] %1, %0 : !gpu.async.token, !gpu.async.token",
      "test_async.copy [%0, %1] %1, %0 : !gpu.async.token, !gpu.async.token",
      "test_async.copy  %1, %0 : !gpu.async.token, !gpu.async.token",
      "%3 = test_async.launch async [%1, %0] size %2",
      "test_async.launch  size %2 object %0 : !gpu.async.token",
      "%3 = test_async.launch async size %2 object %2 : index",
  };
  for (const std::string &line : lines) {
    // Printing numbers the values in order of definition. The three fixed operations take %0 to
    // %2, so a case with a result must call it %3 to print back unchanged.
    std::string input = "module {\n"
                        "  %0 = test_async.wait async\n"
                        "  %1 = test_async.wait async\n"
                        "  %2 = \"test_async.plain\"() : () -> index\n"
                        "  " +
                        line + "\n}";
    std::vector<std::string> errors;
    OwningOpRef<ModuleOp> module = parse(input, &errors);
    ASSERT_TRUE(module) << line << "\n" << (errors.empty() ? "" : errors.front());
    // Verified as well as printed, since wrong segment sizes could still yield plausible text.
    EXPECT_TRUE(succeeded(verify(module->getOperation()))) << line;
    EXPECT_EQ(print(module->getOperation()), input) << line;
  }
}

TEST_F(AsyncTokenTest, ParsedPrefixSetsTheTokenAndTheDependencies) {
  // `%1#1` is the second result of the alloc, its token, so the launch depends on tokens from two
  // different kinds of operation.
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "%i = \"test_async.plain\"() : () -> index\n"
                                       "%1:2 = \"test_async.alloc\"(%i) : (index) -> (index, !gpu.async.token)\n"
                                       "%2 = test_async.launch async [%1#1, %0] size %i\n"
                                       "test_async.launch [%0] size %i\n");
  ASSERT_TRUE(module);
  // Positions count within one class: these are the first and second launch, whatever stands
  // between them.
  LaunchOp withToken = nth<LaunchOp>(*module, 0), withoutToken = nth<LaunchOp>(*module, 1);
  AllocOp alloc = nth<AllocOp>(*module);
  WaitOp wait = nth<WaitOp>(*module);
  ASSERT_TRUE(withToken && withoutToken && alloc && wait);

  // Two dependencies, one size and no object.
  EXPECT_EQ(segments(withToken), (std::vector<int32_t>{2, 1, 0}));
  ASSERT_EQ(withToken.getAsyncDependencies().size(), 2u);
  // The dependencies keep the order of the text, which is not the order in which the tokens were
  // defined.
  EXPECT_EQ(withToken.getAsyncDependencies()[0], alloc->getResult(1));
  EXPECT_EQ(withToken.getAsyncDependencies()[1], wait.getAsyncToken());
  ASSERT_TRUE(withToken.getAsyncToken());
  EXPECT_TRUE(isa<AsyncTokenType>(withToken.getAsyncToken().getType()));

  EXPECT_EQ(segments(withoutToken), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_FALSE(withoutToken.getAsyncToken());
  // Without `async` there is no result at all, rather than a result that is null.
  EXPECT_EQ(withoutToken->getNumResults(), 0u);
}

TEST_F(AsyncTokenTest, MalformedPrefixesAreReported) {
  struct Case {
    std::string line;
    std::string error; // "<string>:line:col: message" of the first diagnostic
  };
  // Line 2 holds the case; `async` stands at column 17 after "test_async.wait ".
  const std::vector<Case> cases = {
      {"test_async.wait async", "<string>:2:17: needs to be named when marked 'async'"},
      {"test_async.wait async [%0]", "<string>:2:17: needs to be named when marked 'async'"},
      {"test_async.copy async %0, %0 : !gpu.async.token, !gpu.async.token",
       "<string>:2:17: needs to be named when marked 'async'"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> errors;
    EXPECT_FALSE(parse("%0 = test_async.wait async\n" + c.line + "\n", &errors)) << c.line;
    // Must stop the test here, because `front()` on an empty list is undefined.
    ASSERT_FALSE(errors.empty()) << c.line;
    EXPECT_EQ(errors.front(), c.error) << c.line;
  }
  // Malformed lists fail with the operand-list parser's own report.
  for (std::string line : {"test_async.wait [%0", "test_async.wait [%0,]", "test_async.wait [1]",
                           "%1 = test_async.wait async [%0 %0]", "test_async.wait [%undefined]"}) {
    std::vector<std::string> errors;
    EXPECT_FALSE(parse("%0 = test_async.wait async\n" + line + "\n", &errors)) << line;
    EXPECT_FALSE(errors.empty()) << line;
  }
  // A dependency that is no token is refused when it is resolved.
  std::vector<std::string> errors;
  // `%i` is defined but is an index, so the list itself is well formed and the failure comes from
  // resolving it as a token.
  EXPECT_FALSE(parse("%i = \"test_async.plain\"() : () -> index\ntest_async.wait [%i]\n", &errors));
  EXPECT_FALSE(errors.empty());
}

//===----------------------------------------------------------------------===//
// addAsyncDependency
//===----------------------------------------------------------------------===//

TEST_F(AsyncTokenTest, FreeFunctionInsertsOperandZeroAndCountsSegmentZero) {
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "%1 = test_async.wait async\n"
                                       "%i = \"test_async.plain\"() : () -> index\n"
                                       "test_async.launch [%0] size %i\n"
                                       "test_async.launch  size %i object %1 : !gpu.async.token\n"
                                       "test_async.copy [%0, %1] %i, %i : index, index\n");
  ASSERT_TRUE(module);
  Value first = nth<WaitOp>(*module, 0).getAsyncToken(), second = nth<WaitOp>(*module, 1).getAsyncToken();

  // `before` guards the setup: if the parser stored other segments, the case stops before it
  // measures the addition.
  struct Case {
    const char *what;
    LaunchOp op;
    std::vector<int32_t> before, after;
  };
  // Only segment 0 may grow. In the second case the operands go from size, object to token, size,
  // object; with the old segments {0, 1, 1} the sizes would add up to 2 for 3 operands, and the
  // token would be read as the size.
  const std::vector<Case> cases = {
      {"one dependency", nth<LaunchOp>(*module, 0), {1, 1, 0}, {2, 1, 0}},
      {"no dependency, an object", nth<LaunchOp>(*module, 1), {0, 1, 1}, {1, 1, 1}},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(segments(c.op), c.before) << c.what;
    // The operands are copied before the insertion, because it shifts each of them by one place.
    std::vector<Value> others(c.op->getOperands().begin(), c.op->getOperands().end());
    addAsyncDependency(c.op, second);
    EXPECT_EQ(segments(c.op), c.after) << c.what;
    ASSERT_EQ(c.op->getNumOperands(), others.size() + 1) << c.what;
    EXPECT_EQ(c.op->getOperand(0), second) << c.what;
    // Each former operand i must now stand at i + 1, so nothing was dropped or reordered.
    for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ(c.op->getOperand(unsigned(i + 1)), others[i]) << c.what;
    EXPECT_EQ(c.op.getAsyncDependencies().front(), second) << c.what;
    EXPECT_TRUE(succeeded(verify(c.op))) << c.what;
  }

  // Without segments only the operand is inserted; the dependency count follows from the
  // operand count, and the two fixed operands keep their places at the end.
  CopyOp copy = nth<CopyOp>(*module);
  // Read before the insertion, so that the checks below compare the getters' later answers with
  // the original values.
  Value dst = copy.getDst(), src = copy.getSrc();
  addAsyncDependency(copy, second);
  // The copy goes from 4 operands to 5, and 5 less the two fixed ones leaves 3 dependencies.
  EXPECT_EQ(copy.getAsyncDependencies().size(), 3u);
  EXPECT_EQ(copy->getOperand(0), second);
  EXPECT_EQ(copy.getDst(), dst);
  EXPECT_EQ(copy.getSrc(), src);
  // The function must not leave a segment attribute on an operation that has no segments.
  EXPECT_FALSE(copy->getDiscardableAttr("operandSegmentSizes"));
  (void)first;
}

TEST_F(AsyncTokenTest, FreeFunctionAddsATokenAgainAndChecksNothing) {
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "%i = \"test_async.plain\"() : () -> index\n"
                                       "test_async.launch [%0] size %i\n"
                                       "test_async.wait [%0]\n");
  ASSERT_TRUE(module);
  Value token = nth<WaitOp>(*module, 0).getAsyncToken();
  LaunchOp launch = nth<LaunchOp>(*module);
  // The token is already the launch's only dependency. Two more additions give three equal entries
  // and a first segment of 3, so callers that want no duplicates must use the interface method
  // instead.
  addAsyncDependency(launch, token);
  addAsyncDependency(launch, token);
  EXPECT_EQ(segments(launch), (std::vector<int32_t>{3, 1, 0}));
  EXPECT_EQ(launch.getAsyncDependencies().size(), 3u);

  // The value's type is not checked: the verifier reports what was added.
  WaitOp wait = nth<WaitOp>(*module, 1);
  Value index = launch.getSize();
  // An index is put in a token position without complaint; the operation is invalid from here on.
  addAsyncDependency(wait, index);
  EXPECT_EQ(wait->getOperand(0), index);
  // Started after the change, so the one error counted below is the verifier's.
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(failed(verify(wait)));
  ASSERT_EQ(capture.getErrors().size(), 1u);
  EXPECT_NE(capture.getErrors().front().find("operand #0 must be"), std::string::npos) << capture.getErrors().front();
}

TEST_F(AsyncTokenTest, FreeFunctionLeavesSegmentsOfOperationsWithoutTheTraitAlone) {
  // On this operation `operandSegmentSizes` is an ordinary attribute that happens to have the
  // familiar name, so it says nothing about how the operands are grouped.
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "\"test_async.plain\"(%0) {operandSegmentSizes = array<i32: 1>} : "
                                       "(!gpu.async.token) -> ()\n");
  ASSERT_TRUE(module);
  Value token = nth<WaitOp>(*module).getAsyncToken();
  PlainOp plain = nth<PlainOp>(*module);
  Attribute before = plain->getDiscardableAttr("operandSegmentSizes");
  addAsyncDependency(plain, token);
  EXPECT_EQ(plain->getNumOperands(), 2u);
  // The attribute still says 1 while there are now 2 operands, which shows that the function goes
  // by the operation's trait and not by the attribute's name.
  EXPECT_EQ(plain->getDiscardableAttr("operandSegmentSizes"), before);
}

// The interface's default skips a token that already is a dependency, whatever the layout.
TEST_F(AsyncTokenTest, InterfaceDefaultSkipsPresentDependencies) {
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "%1 = test_async.wait async\n"
                                       "%i = \"test_async.plain\"() : () -> index\n"
                                       "test_async.launch [%0] size %i object %1 : !gpu.async.token\n"
                                       "test_async.copy [%0] %1, %1 : !gpu.async.token, !gpu.async.token\n"
                                       "test_async.wait [%0]\n");
  ASSERT_TRUE(module);
  Value present = nth<WaitOp>(*module, 0).getAsyncToken(), other = nth<WaitOp>(*module, 1).getAsyncToken();
  // The first two waits produce the tokens, so the wait under test is at position 2. The list
  // covers dependencies found by segments, by operand count, and as the whole operand list.
  std::vector<Operation *> ops = {nth<LaunchOp>(*module), nth<CopyOp>(*module), nth<WaitOp>(*module, 2)};
  for (Operation *op : ops) {
    auto async = dyn_cast<AsyncOpInterface>(op);
    ASSERT_TRUE(async) << print(op);
    // Taken before the call, because a skipped addition must leave the segment sizes alone as well
    // as the operands.
    Attribute propertiesBefore = op->getPropertiesAsAttribute();
    async.addAsyncDependency(present);
    EXPECT_EQ(async.getAsyncDependencies().size(), 1u) << print(op);
    EXPECT_EQ(op->getPropertiesAsAttribute(), propertiesBefore) << print(op);

    // `other` is an operand outside the dependency list (the object, the copy's operands): the
    // default still adds it.
    unsigned count = op->getNumOperands();
    // The search for duplicates must cover the dependencies only. For the launch `other` is
    // already the object operand, and a search over all operands would wrongly skip it.
    async.addAsyncDependency(other);
    EXPECT_EQ(op->getNumOperands(), count + 1) << print(op);
    EXPECT_EQ(async.getAsyncDependencies().size(), 2u) << print(op);
    // The new token goes to the front, so the dependency that was there before moves to index 1.
    EXPECT_EQ(async.getAsyncDependencies()[0], other) << print(op);
    EXPECT_TRUE(succeeded(verify(op))) << print(op);
  }
  // One dependency was skipped and one added, so the first segment rises from 1 to 2 while the
  // size and the object keep theirs.
  EXPECT_EQ(segments(nth<LaunchOp>(*module)), (std::vector<int32_t>{2, 1, 1}));
}

TEST_F(AsyncTokenTest, TraitDefaultIsAMemberOfEachClass) {
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "%i = \"test_async.plain\"() : () -> index\n"
                                       "test_async.launch  size %i\n");
  ASSERT_TRUE(module);
  Value token = nth<WaitOp>(*module).getAsyncToken();
  LaunchOp launch = nth<LaunchOp>(*module);
  // Called on the concrete class without a cast to the interface. The first call raises segment 0
  // from 0 to 1 and the second finds the token and does nothing.
  launch.addAsyncDependency(token);
  launch.addAsyncDependency(token);
  EXPECT_EQ(segments(launch), (std::vector<int32_t>{1, 1, 0}));
  // The print shows the added dependency in the prefix. The name `%i` is not kept, so the index
  // appears as %1.
  EXPECT_EQ(print(*module), "module {\n"
                           "  %0 = test_async.wait async\n"
                           "  %1 = \"test_async.plain\"() : () -> index\n"
                           "  test_async.launch [%0] size %1\n"
                           "}");
}

// An operation with fewer operands than its fixed groups (not verified) has no dependencies: the
// default inserts the token and reads nothing beyond the operands.
TEST_F(AsyncTokenTest, InterfaceDefaultOnTooFewOperands) {
  ScopedDiagnosticCapture capture(&context);
  // Verification after parsing is switched off because the copy has a single operand where
  // destination and source need two; otherwise the module would not be returned.
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module = parseSourceString("%0 = test_async.wait async\n"
                                                   "\"test_async.copy\"(%0) : (!gpu.async.token) -> ()\n",
                                                   config);
  ASSERT_TRUE(module);
  Value token = nth<WaitOp>(*module).getAsyncToken();
  auto copy = cast<AsyncOpInterface>(nth<CopyOp>(*module).getOperation());
  // One operand less two fixed ones would be -1. The count must stop at 0 instead of wrapping to a
  // huge unsigned length.
  EXPECT_TRUE(copy.getAsyncDependencies().empty());
  copy.addAsyncDependency(token);
  ASSERT_EQ(copy->getNumOperands(), 2u);
  EXPECT_EQ(copy->getOperand(0), token);
  // The token went in, but with two operands both places belong to the fixed group, so the
  // dependency list is still empty. A repeated call would therefore not recognise the token as
  // present.
  EXPECT_TRUE(copy.getAsyncDependencies().empty());
}

// The updated segment sizes are the operation's properties: bytecode of either layout of the
// sizes (dense in place below version 6, sparse at the end from 6 on) reads back the same IR.
TEST_F(AsyncTokenTest, AddedDependenciesSurviveBytecode) {
  // The launch stores operand segments and the buffer_size result segments, so both kinds of sizes
  // go through the round trip.
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "%i = \"test_async.plain\"() : () -> index\n"
                                       "%1 = test_async.launch async size %i object %0 : !gpu.async.token\n"
                                       "%2:2 = \"test_async.buffer_size\"(%i) {resultSegmentSizes = array<i32: 1, 1>} : "
                                       "(index) -> (index, !gpu.async.token)\n");
  ASSERT_TRUE(module);
  Value token = nth<WaitOp>(*module).getAsyncToken();
  // The token is the launch's object but not yet a dependency, so it is added and the segments go
  // from {0, 1, 1} to {1, 1, 1}.
  cast<AsyncOpInterface>(nth<LaunchOp>(*module).getOperation()).addAsyncDependency(token);
  cast<AsyncOpInterface>(nth<BufferSizeOp>(*module).getOperation()).addAsyncDependency(token);
  // Taken after both additions, so it is the state that each version has to reproduce.
  std::string text = print(*module);
  // Version 5 uses the dense layout, and 6 and 7 the sparse one, so both sides of the change are
  // covered.
  for (int64_t version : {5, 6, 7}) {
    std::string bytes;
    raw_string_ostream os(bytes);
    ASSERT_TRUE(succeeded(writeBytecodeToFile(*module, os, BytecodeWriterConfig().setDesiredBytecodeVersion(version))));
    ParserConfig config(&context);
    OwningOpRef<ModuleOp> back = readBytecodeFile(os.str(), config);
    ASSERT_TRUE(back) << version;
    EXPECT_EQ(print(*back), text) << version;
    // Checked besides the text, because the launch has three operands and only the sizes say which
    // group each belongs to.
    EXPECT_EQ(segments(nth<LaunchOp>(*back)), (std::vector<int32_t>{1, 1, 1})) << version;
    EXPECT_EQ(nth<BufferSizeOp>(*back).getAsyncToken(), nth<BufferSizeOp>(*back)->getResult(1)) << version;
  }
}

//===----------------------------------------------------------------------===//
// The interface's queries
//===----------------------------------------------------------------------===//

TEST_F(AsyncTokenTest, TokenAndDependenciesThroughTheInterface) {
  // The module has each result layout: a token alone, no result, a token behind one fixed result,
  // and a token in a second result group behind zero or more sizes.
  OwningOpRef<ModuleOp> module =
      parse("%0 = test_async.wait async\n"
            "test_async.wait [%0]\n"
            "%i = \"test_async.plain\"() : () -> index\n"
            "%1:2 = \"test_async.alloc\"(%0, %i) : (!gpu.async.token, index) -> (index, !gpu.async.token)\n"
            "%2 = \"test_async.alloc\"(%i) : (index) -> index\n"
            "%3:3 = \"test_async.buffer_size\"(%0, %i) {resultSegmentSizes = array<i32: 2, 1>} : "
            "(!gpu.async.token, index) -> (index, index, !gpu.async.token)\n"
            "%4:2 = \"test_async.buffer_size\"(%i) {resultSegmentSizes = array<i32: 2, 0>} : (index) -> (index, index)\n"
            "%5 = \"test_async.buffer_size\"(%i) {resultSegmentSizes = array<i32: 0, 1>} : (index) -> !gpu.async.token\n");
  ASSERT_TRUE(module);
  struct Case {
    const char *what;
    Operation *op;
    size_t dependencies;
    Value token;
  };
  WaitOp produced = nth<WaitOp>(*module, 0), consumed = nth<WaitOp>(*module, 1);
  AllocOp withToken = nth<AllocOp>(*module, 0), withoutToken = nth<AllocOp>(*module, 1);
  BufferSizeOp sizesAndToken = nth<BufferSizeOp>(*module, 0), sizesOnly = nth<BufferSizeOp>(*module, 1),
               tokenOnly = nth<BufferSizeOp>(*module, 2);
  // With result segments {2, 1} the token is result 2, behind two sizes; with {0, 1} the first
  // group is empty and the token is result 0. With {2, 0} the second group is empty and the getter
  // must return null, not the last size.
  const std::vector<Case> cases = {
      {"token as the only result", produced, 0, produced->getResult(0)},
      {"no result", consumed, 1, Value()},
      {"token after a fixed result", withToken, 1, withToken->getResult(1)},
      {"a fixed result alone", withoutToken, 0, Value()},
      {"result group 1 after two sizes", sizesAndToken, 1, sizesAndToken->getResult(2)},
      {"an empty result group 1", sizesOnly, 0, Value()},
      {"result group 1 alone", tokenOnly, 0, tokenOnly->getResult(0)},
  };
  for (const Case &c : cases) {
    auto async = dyn_cast<AsyncOpInterface>(c.op);
    ASSERT_TRUE(async) << c.what;
    EXPECT_EQ(async.getAsyncDependencies().size(), c.dependencies) << c.what;
    // A missing token is expected as a null Value, so this one comparison covers the cases with
    // and without a token.
    EXPECT_EQ(async.getAsyncToken(), c.token) << c.what;
  }
  // The plain operation has no interface of its own, which is what lets the next test attach one
  // from outside.
  EXPECT_FALSE(isa<AsyncOpInterface>(nth<PlainOp>(*module).getOperation()));
}

/// An external model for test_async.plain: every operand a dependency, result 0 the token.
struct PlainAsyncModel : AsyncOpInterface::ExternalModel<PlainAsyncModel, PlainOp> {
  OperandRange getAsyncDependencies(Operation *op) const { return op->getOperands(); }
  // Checks the result count first, since a plain operation without results has no result 0 to
  // return.
  Value getAsyncToken(Operation *op) const { return op->getNumResults() ? op->getResult(0) : Value(); }
};

TEST_F(AsyncTokenTest, ExternalModelGetsTheDefaultAddition) {
  // Must come before the cast below, which finds the interface only once the model is attached in
  // this context.
  PlainOp::attachInterface<PlainAsyncModel>(context);
  OwningOpRef<ModuleOp> module = parse("%0 = test_async.wait async\n"
                                       "%1 = test_async.wait async\n"
                                       "%2 = \"test_async.plain\"(%0) : (!gpu.async.token) -> !gpu.async.token\n");
  ASSERT_TRUE(module);
  Value present = nth<WaitOp>(*module, 0).getAsyncToken(), other = nth<WaitOp>(*module, 1).getAsyncToken();
  auto async = dyn_cast<AsyncOpInterface>(nth<PlainOp>(*module).getOperation());
  ASSERT_TRUE(async);
  EXPECT_EQ(async.getAsyncToken(), async->getResult(0));
  // The model defines only the two getters, so the addition comes from the interface's default. It
  // finds the token through the model's dependency list and leaves the operand count at 1.
  async.addAsyncDependency(present);
  EXPECT_EQ(async->getNumOperands(), 1u);
  async.addAsyncDependency(other);
  ASSERT_EQ(async->getNumOperands(), 2u);
  // The default inserts at operand 0 here too. The model counts each operand as a dependency, so
  // the added token becomes one without any segment sizes to update.
  EXPECT_EQ(async->getOperand(0), other);
}

} // namespace
