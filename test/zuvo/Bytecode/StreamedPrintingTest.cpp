// Bytecode read with the bodies of its module's operations left unread, and printed as text a
// window of bodies at a time: the reader's lazy module, and the driver's streamed path, which
// prints what the ordinary path prints or leaves the input to it untouched.

#include "BytecodeTestSupport.h"
#include "ModuleShapes.h"

#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Tools/OptMain.h"
#include "zuvo/Tools/SplitInputFile.h"
#include "zuvo/Tools/StreamedBytecodeToText.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuvo::test_bytecode {
namespace {

/// The driver's bytecode support, as the driver installs it.
BytecodeSupport makeBytecodeSupport() {
  // The lambdas adapt the bytecode functions to the form the driver calls: one to recognise a
  // buffer, one to read it whole, and one to read it with the bodies left for later.
  BytecodeSupport support;
  support.isBytecode = [](StringRef buffer) { return isBytecode(buffer); };
  support.read = [](StringRef buffer, Block *block, const ParserConfig &config, StringRef bufferName) {
    // The config arrives const, so the change is made on a copy. The reader is told not to verify,
    // whatever the caller's config says.
    ParserConfig unverified = config;
    unverified.setVerifyAfterParse(false);
    return readBytecodeFile(buffer, block, unverified, bufferName);
  };
  support.readLazily = [](StringRef buffer, const ParserConfig &config, StringRef bufferName) {
    // The returned callback captures this pointer by value, which keeps the lazy module alive as
    // long as a copy of the callback exists. Shared ownership is what lets the callback be copied;
    // a captured unique_ptr would not.
    std::shared_ptr<LazyBytecodeModule> lazy =
        LazyBytecodeModule::read(buffer, config, bufferName, UnknownLoc::get(config.getContext()));
    // A refused buffer becomes a default-constructed result, so the caller sees the refusal in the
    // value and not through an error.
    if (!lazy) return LazilyReadModule();
    return LazilyReadModule{lazy->getModule().getOperation(),
                            [lazy](ArrayRef<Operation *> ops) { return lazy->readBodies(ops); }};
  };
  return support;
}

/// The operations of `module`'s block.
std::vector<Operation *> topLevelOperations(ModuleOp module) {
  std::vector<Operation *> ops;
  for (Operation &op : *module.getBody()) ops.push_back(&op);
  return ops;
}

// One non-empty region is enough. An operation without regions, or a declaration whose region has
// no blocks, counts as having no body.
bool hasBody(Operation *op) {
  for (Region &region : op->getRegions())
    if (!region.empty()) return true;
  return false;
}

// Each region takes over the contents of a new, empty region, which drops its own blocks. The
// region objects stay on their operations, so hasBody() turns false while readBodies() still has a
// place to put the blocks back.
void releaseBodies(ArrayRef<Operation *> ops) {
  for (Operation *op : ops)
    for (Region &region : op->getRegions()) {
      Region nothing;
      region.takeBody(nothing);
    }
}

/// The four ways the driver prints text.
std::vector<OptOptions> printingModes() {
  // The order is custom, custom with locations, generic, generic with locations. The other options
  // keep their defaults, so callers can compare paths that differ in nothing but the windows.
  std::vector<OptOptions> modes;
  for (bool generic : {false, true})
    for (bool debugInfo : {false, true}) {
      OptOptions options;
      options.printGeneric = generic;
      options.printDebugInfo = debugInfo;
      modes.push_back(options);
    }
  return modes;
}

// Used in failure messages only; with both flags set it gives "generic with locations".
std::string describe(const OptOptions &options) {
  return std::string(options.printGeneric ? "generic" : "custom") + (options.printDebugInfo ? " with locations" : "");
}

/// The module of `text`: a module of many functions after `before` and before `after`.
std::string aroundFunctions(const std::string &before, const std::string &after, int count = 12) {
  // With the default count, `after` stands behind twelve functions. In windows of one operation, a
  // fault placed there is reached only after many earlier windows have gone by.
  return before + functions(count, 40) + after;
}

// Runs the same bytes through the driver's ordinary and streamed paths and compares the results as
// strings. The ordinary path is the reference: the streamed one may match it or decline, but must
// not give a different answer.
class StreamedPrintingTest : public BytecodeTest {
protected:
  // processBuffer() is given no support object, so the ordinary path needs it installed
  // beforehand. The streamed path gets the member as an argument instead.
  StreamedPrintingTest() : support(makeBytecodeSupport()) { setBytecodeSupport(support); }

  /// What the ordinary path gives for `bytes`: its exit status, output and diagnostics.
  std::string runOrdinary(const std::string &bytes, const OptOptions &options) {
    std::string output, errors;
    raw_string_ostream out(output), err(errors);
    LogicalResult result = processBuffer(bytes, "input.zvb", out, err, options, registry);
    // Status, text and diagnostics are joined so that a single comparison covers all three.
    // Success starts with "exit 0" and failure with "exit 1", the prefixes the tests look for.
    return "exit " + std::to_string(failed(result)) + "\n" + output + "--- diagnostics\n" + errors;
  }

  /// What the streamed path gives, in the same form, with windows of `windowOperations`
  /// operations (0: by their size, in windows of a few hundred operations); none when it left
  /// the input to the ordinary path, having written and reported nothing.
  std::optional<std::string> runStreamed(const std::string &bytes, const OptOptions &options,
                                         size_t windowOperations) {
    BytecodeStreamingLimits limits;
    // Without a minimum of zero, the small modules of these tests could be declined for their size
    // before anything else about them is tried.
    limits.minInputBytes = 0;
    limits.windowOperations = windowOperations;
    limits.windowNestedOperations = 300;
    std::string output, errors;
    raw_string_ostream out(output), err(errors);
    std::optional<LogicalResult> result =
        printBytecodeAsTextStreamed(support, bytes, "input.zvb", out, err, options, registry, limits);
    // An empty result means the input was declined, which differs from a streamed run that failed:
    // that one holds a value and is returned below as "exit 1". A declined run must leave both
    // streams empty, since the ordinary path would then write its own output for the same input.
    if (!result) {
      EXPECT_EQ(output + errors, "") << "the path that was not taken wrote or reported something";
      return std::nullopt;
    }
    return "exit " + std::to_string(failed(*result)) + "\n" + output + "--- diagnostics\n" + errors;
  }

  /// Expects the streamed path to print `bytes` as the ordinary path does, in every printing
  /// mode and with windows of one operation, of three, and by size.
  void expectStreamedAsOrdinary(const std::string &bytes, const std::string &what) {
    for (const OptOptions &options : printingModes()) {
      // The reference is made once per printing mode and reused for the three window sizes. A
      // failed ASSERT leaves only this helper, so the calling test goes on with its next input.
      std::string ordinary = runOrdinary(bytes, options);
      ASSERT_TRUE(ordinary.starts_with("exit 0")) << what << ": " << ordinary;
      for (size_t window : {1, 3, 0}) {
        std::optional<std::string> streamed = runStreamed(bytes, options, window);
        ASSERT_TRUE(streamed.has_value()) << what << ", " << describe(options) << ": not streamed";
        EXPECT_EQ(*streamed, ordinary) << what << ", " << describe(options) << ", windows of " << window;
      }
    }
  }

  /// Expects the streamed path to leave `bytes` to the ordinary path, which fails on it.
  void expectLeftToOrdinaryFailure(const std::string &bytes, const std::string &what) {
    // The streamed path has to decline even when the fault comes late. As runStreamed() also
    // expects empty streams, text made for earlier windows must not have reached the output by
    // then.
    for (const OptOptions &options : printingModes()) {
      std::string ordinary = runOrdinary(bytes, options);
      EXPECT_TRUE(ordinary.starts_with("exit 1")) << what << ": " << ordinary;
      for (size_t window : {1, 0})
        EXPECT_FALSE(runStreamed(bytes, options, window).has_value()) << what << ", windows of " << window;
    }
  }

  std::string writeText(const std::string &text) {
    OwningOpRef<ModuleOp> module = parse(text);
    // An empty string stands for text that did not parse. Tests that expect a refusal should check
    // for it, or a mistake in their text could pass for the refusal they look for.
    if (!module) return std::string();
    return write(module->getOperation());
  }

  BytecodeSupport support;
};

//===----------------------------------------------------------------------------------------===//
// The lazy module of the reader
//===----------------------------------------------------------------------------------------===//

TEST_F(StreamedPrintingTest, BodiesReadInAnyWindowsAndAgainPrintAsTheWholeRead) {
  // The cases are copied so that one more can be added, in which the top-level operation holds
  // modules that hold functions. It checks that filling one body brings in all the levels below
  // it.
  std::vector<ShapeCase> cases = largeShapeCases();
  cases.push_back({"a module of modules", "module @outer {\n  module @a {\n" + functions(3, 20, "    ") +
                                              "  }\n  module @b {\n" + functions(2, 20, "    ") + "  }\n}\n"});
  for (const ShapeCase &c : cases) {
    std::string bytes = writeText(c.text);
    ASSERT_FALSE(bytes.empty()) << c.name;
    OwningOpRef<ModuleOp> whole = read(bytes);
    ASSERT_TRUE(whole.get()) << c.name << ": " << takeErrors();
    std::string expected = print(whole->getOperation());

    std::unique_ptr<LazyBytecodeModule> lazy =
        LazyBytecodeModule::read(bytes, ParserConfig(&context, false), "test.zvb", UnknownLoc::get(&context));
    ASSERT_TRUE(lazy) << c.name;
    // These pointers are gathered once and used for all the reads below, so reading and releasing
    // bodies must leave the operations themselves in place. With eight operations the first loop
    // reads slices of 3, 3 and 2, as the minimum cuts the last one short.
    std::vector<Operation *> ops = topLevelOperations(lazy->getModule());
    for (Operation *op : ops) EXPECT_FALSE(hasBody(op)) << c.name << ": a body was read with the module";

    // Windows of three in order; then, released, one at a time from the end.
    for (size_t begin = 0; begin < ops.size(); begin += 3)
      ASSERT_TRUE(succeeded(lazy->readBodies(ArrayRef<Operation *>(ops).slice(begin, std::min<size_t>(3, ops.size() - begin)))))
          << c.name;
    EXPECT_EQ(print(lazy->getModule()), expected) << c.name;
    // The bodies have to go before the second round; otherwise readBodies() would find them
    // present and the reverse order would test nothing.
    releaseBodies(ops);
    // The condition compares before it decrements, so three operations are visited as 2, 1, 0, and
    // the unsigned index ends the loop without being used after it wraps. Each call passes a
    // single operation as a list of one.
    for (size_t i = ops.size(); i-- > 0;) ASSERT_TRUE(succeeded(lazy->readBodies(ops[i]))) << c.name;
    EXPECT_EQ(print(lazy->getModule()), expected) << c.name << ", read again";
    // Bodies that are there are left as they are.
    ASSERT_TRUE(succeeded(lazy->readBodies(ops)));
    EXPECT_EQ(print(lazy->getModule()), expected) << c.name << ", read a third time";
    EXPECT_EQ(takeErrors(), "") << c.name;
  }
}

TEST_F(StreamedPrintingTest, AFileOfOneFunctionReadsIntoAModuleAroundIt) {
  OwningOpRef<ModuleOp> module = parse(functions(1, 30));
  ASSERT_TRUE(module.get());
  // The function itself is written, not its module, so the file's top-level operation is no module
  // and the reader has to supply one.
  std::string bytes = write(&module->getBody()->front());
  std::unique_ptr<LazyBytecodeModule> lazy =
      LazyBytecodeModule::read(bytes, ParserConfig(&context, false), "test.zvb", UnknownLoc::get(&context));
  ASSERT_TRUE(lazy);
  ASSERT_TRUE(succeeded(lazy->readBodies(topLevelOperations(lazy->getModule()))));
  OwningOpRef<ModuleOp> whole = read(bytes);
  ASSERT_TRUE(whole.get());
  // The whole read puts its module at the file's start; the lazy one where it is told.
  whole->getOperation()->setLoc(UnknownLoc::get(&context));
  EXPECT_EQ(print(lazy->getModule()), print(whole->getOperation()));
}

TEST_F(StreamedPrintingTest, FilesThatCannotBeReadLazilyGiveNothingAndReportNothing) {
  struct Case {
    const char *name;
    std::string bytes;
  };
  std::string functionsBytes = writeText(functions(4, 20));
  OwningOpRef<ModuleOp> module = parse(functions(4, 20));
  ASSERT_TRUE(module.get());
  const Case cases[] = {
      {"the layout of version 6", write(module->getOperation(), 6)},
      {"an operation with a region that is not a scope of its own",
       writeText("\"test.wrapper\"() ({\n" + functions(2, 5) + "}) : () -> ()\nfunc.func private @g()\n")},
      {"a truncated file", functionsBytes.substr(0, functionsBytes.size() - 5)},
      {"no bytecode", "func.func @f() {\n  func.return\n}\n"},
  };
  for (const Case &c : cases) {
    // Empty bytes would be refused as well, so without this check a case whose text failed to
    // parse would pass for the wrong reason.
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    // Drops messages left from building the cases or from an earlier round, so the check after the
    // read sees only what that read reported.
    takeErrors();
    EXPECT_FALSE(LazyBytecodeModule::read(c.bytes, ParserConfig(&context, false), "test.zvb",
                                          UnknownLoc::get(&context)))
        << c.name;
    EXPECT_EQ(takeErrors(), "") << c.name;
  }
}

// One byte of the IR section is overwritten at a time, and the whole read decides what is right:
// the lazy read must accept and refuse the same files and print the same text for those accepted.
TEST_F(StreamedPrintingTest, DamagedBodiesFailToReadOrReadAsTheWholeRead) {
  std::string bytes = writeText(functions(16, 200));
  size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
  unsigned numNoticed = 0;
  for (double fraction : {0.2, 0.5, 0.8, 0.9, 0.97})
    for (uint8_t value : {uint8_t(0xff), uint8_t(0), uint8_t(0x7f)}) {
      // The fractions are below one, so the position stays inside a non-empty section; 0.5 of 1000
      // bytes gives position 500. If the byte already had the new value, the file is undamaged and
      // both reads should simply succeed.
      size_t position = size_t(double(irSize) * fraction);
      std::string damaged = withIR(bytes, [&](std::vector<uint8_t> &ir) { ir[position] = value; });
      std::string what = "byte " + std::to_string(position) + " set to " + std::to_string(unsigned(value));
      OwningOpRef<ModuleOp> whole = read(damaged);
      std::string expected = whole ? print(whole->getOperation()) : std::string();
      // The whole read may report errors for a damaged file. They are discarded here so that the
      // check below applies to the lazy read alone, which must stay silent even when it fails.
      takeErrors();
      std::unique_ptr<LazyBytecodeModule> lazy =
          LazyBytecodeModule::read(damaged, ParserConfig(&context, false), "test.zvb", UnknownLoc::get(&context));
      // A null lazy module ends the expression before it is used and counts as a failed read. From
      // here to the end of the loop body the variable hides the fixture's read(), so the whole
      // read has to come first.
      bool read = lazy && succeeded(lazy->readBodies(topLevelOperations(lazy->getModule())));
      EXPECT_EQ(takeErrors(), "") << what;
      EXPECT_EQ(read, bool(whole)) << what;
      if (read && whole) {
        EXPECT_EQ(print(lazy->getModule()), expected) << what;
      }
      // Adds one for each file the whole read refused. If none were, the test would only have
      // compared successful reads, which the final check rules out.
      numNoticed += !whole;
    }
  EXPECT_GT(numNoticed, 0u) << "no damage was noticed";
}

//===----------------------------------------------------------------------------------------===//
// The driver's streamed path
//===----------------------------------------------------------------------------------------===//

TEST_F(StreamedPrintingTest, FixturesPrintAsOnTheOrdinaryPath) {
  std::vector<std::filesystem::path> fixtures = findFixtures();
  ASSERT_FALSE(fixtures.empty()) << "no fixtures found";
  // A chunk may rightly be left to the ordinary path, so declining is no failure by itself. This
  // flag keeps the test from passing when every chunk was declined.
  bool anyStreamed = false;
  for (const std::filesystem::path &path : fixtures) {
    std::string contents = readFile(path);
    for (const InputChunk &chunk : splitInputFile(contents)) {
      SCOPED_TRACE(path.string() + " from line " + std::to_string(chunk.lineOffset + 1));
      ZUVOContext source(registry);
      source.allowUnregisteredDialects();
      std::string bytes;
      {
        ScopedDiagnosticCapture capture(&source);
        OwningOpRef<ModuleOp> module =
            parseSourceString(chunk.text, ParserConfig(&source, /*verifyAfterParse=*/false), "input.zuvo");
        raw_string_ostream os(bytes);
        // Chunks that do not parse or cannot be written are passed over quietly, as there are no
        // bytes to compare. Otherwise the module ends with this block and only its bytes go on to
        // the two paths.
        if (!module || failed(writeBytecodeToFile(module->getOperation(), os))) continue;
      }
      for (OptOptions options : printingModes()) {
        // The source context accepted unregistered dialects, so both runs must accept them too.
        // The loop variable is a copy, which is why it can be changed.
        options.allowUnregisteredDialects = true;
        std::string ordinary = runOrdinary(bytes, options);
        std::optional<std::string> streamed = runStreamed(bytes, options, 1);
        if (!streamed) continue;
        anyStreamed = true;
        EXPECT_EQ(*streamed, ordinary) << describe(options);
      }
    }
  }
  EXPECT_TRUE(anyStreamed) << "no fixture took the streamed path";
}

TEST_F(StreamedPrintingTest, ModulesOfEveryShapePrintAsOnTheOrdinaryPath) {
  // Each shape goes through four printing modes and three window settings, so one shape makes
  // twelve streamed runs against four ordinary ones.
  for (const ShapeCase &c : largeShapeCases()) expectStreamedAsOrdinary(writeText(c.text), c.name);
  // Calls to functions that come later, which keep their callers' bodies until the end.
  expectStreamedAsOrdinary(writeText("func.func @first(%x: i32) -> i32 {\n"
                                     "  %r = func.call @f11(%x, %x) : (i32, i32) -> i32\n"
                                     "  func.return %r : i32\n}\n" +
                                     functions(12, 40)),
                           "a call to a later function");
  // A module made around the file's one operation.
  OwningOpRef<ModuleOp> module = parse(functions(1, 30));
  ASSERT_TRUE(module.get());
  expectStreamedAsOrdinary(write(&module->getBody()->front()), "a file of one function");
}

TEST_F(StreamedPrintingTest, ModulesThatDoNotVerifyAreLeftToTheOrdinaryPath) {
  // The faults differ in when they can be noticed: inside one late body, when a second @f0 meets
  // the first function's name, or, for the early call to @f11, only once the last of the twelve
  // functions is known. None of them may slip through because earlier windows were fine.
  const std::pair<const char *, std::string> cases[] = {
      {"a body that does not verify, late in the module",
       aroundFunctions("", "func.func @late(%a: i32) -> i64 {\n  func.return %a : i32\n}\n")},
      {"a symbol defined twice, the second time late",
       aroundFunctions("", "func.func @f0(%a: i32, %b: i32) -> i32 {\n  func.return %a : i32\n}\n")},
      {"a call to a later function with operands it does not take",
       aroundFunctions("func.func @first(%x: i32) -> i32 {\n"
                       "  %r = func.call @f11(%x) : (i32) -> i32\n  func.return %r : i32\n}\n",
                       "")},
      {"a call to a function that is not there",
       aroundFunctions("", "func.func @last(%x: i32) {\n  func.call @nowhere(%x) : (i32) -> ()\n  func.return\n}\n")},
  };
  for (const auto &[name, text] : cases) expectLeftToOrdinaryFailure(writeText(text), name);
}

TEST_F(StreamedPrintingTest, DamagedFilesAreLeftToTheOrdinaryPathOrPrintAsOnIt) {
  std::string bytes = writeText(functions(16, 200));
  size_t irSize = BytecodeFileView::parse(bytes)->ir.size();
  // Default options suffice here, because the damage is what varies; the printing modes are
  // compared elsewhere.
  OptOptions options;
  unsigned numFailed = 0;
  for (double fraction : {0.15, 0.5, 0.75, 0.9, 0.95, 0.99})
    for (uint8_t value : {uint8_t(0xff), uint8_t(0), uint8_t(0x7f), uint8_t(0x03)}) {
      size_t position = size_t(double(irSize) * fraction);
      std::string damaged = withIR(bytes, [&](std::vector<uint8_t> &ir) { ir[position] = value; });
      std::string what = "byte " + std::to_string(position) + " set to " + std::to_string(unsigned(value));
      // The ordinary result sets what is allowed. After "exit 1" the streamed path must decline;
      // after "exit 0" it may decline, or else must give the identical result.
      std::string ordinary = runOrdinary(damaged, options);
      std::optional<std::string> streamed = runStreamed(damaged, options, 1);
      if (ordinary.starts_with("exit 1")) {
        ++numFailed;
        EXPECT_FALSE(streamed.has_value()) << what << ": streamed what the ordinary path rejects";
      } else if (streamed) {
        EXPECT_EQ(*streamed, ordinary) << what;
      }
    }
  // Guards against damage that hits only harmless bytes, in which case the rejecting branch above
  // would not have run at all.
  EXPECT_GT(numFailed, 0u) << "no damage was noticed";
}

TEST_F(StreamedPrintingTest, OnlyBytecodeToVerifiedTextWithNothingInBetweenIsStreamed) {
  std::string bytes = writeText(functions(4, 20));
  // Shows that these bytes do stream with default options, so each refusal below comes from the
  // one option that was changed.
  ASSERT_TRUE(runStreamed(bytes, OptOptions(), 1).has_value());
  struct Case {
    const char *name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing and
    // convert to it.
    void (*change)(OptOptions &);
  };
  const Case cases[] = {
      {"bytecode output", [](OptOptions &o) { o.emitBytecode = true; }},
      {"a pass", [](OptOptions &o) { o.passes.push_back("canonicalize"); }},
      {"expected diagnostics", [](OptOptions &o) { o.verifyDiagnostics = true; }},
      {"a split input", [](OptOptions &o) { o.splitInputFile = true; }},
      {"no verification", [](OptOptions &o) { o.verify = false; }},
  };
  for (const Case &c : cases) {
    // Made anew for each case, so that the changes do not add up and each is tested on its own.
    OptOptions options;
    c.change(options);
    EXPECT_FALSE(runStreamed(bytes, options, 1).has_value()) << c.name;
  }
  EXPECT_FALSE(runStreamed(functions(4, 20), OptOptions(), 1).has_value()) << "text input";
  // Below the driver's size, the ordinary path is the cheaper one.
  std::string output, errors;
  raw_string_ostream out(output), err(errors);
  // No limits are passed, unlike in runStreamed(), so the driver's default minimum size applies
  // and the four small functions fall below it.
  EXPECT_FALSE(printBytecodeAsTextStreamed(support, bytes, "input.zvb", out, err, OptOptions(), registry));
}

} // namespace
} // namespace zuvo::test_bytecode
