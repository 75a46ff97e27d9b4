// The writer's and the reader's entry points: the header, what the writer refuses to write,
// where the reader puts what it read, and how it follows the parser configuration.

#include "BytecodeTestSupport.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/RegionNesting.h"

#include "wrax/Support/MemoryBuffer.h"

namespace zuvo::test_bytecode {
namespace {

// Round-trips small programs through the bytecode writer and reader and checks what each promises
// at its edges. Most tests parse text into a module, write it to a byte string, then read that
// back and compare the printed text, or look up single operations and compare their operands.
// Refusals are judged by their exact message, so stale diagnostics must be cleared or taken before
// the call under test. The helpers give detached operations that no module owns, which the calling
// test must destroy itself.
class WriterReaderTest : public BytecodeTest {
protected:
  // The walk isn't cut short after a match; the `!found` test keeps the first operation visited.
  // The result is null when no operation has the name, and it still belongs to `root`, so it must
  // not outlive the module it came from.
  Operation *find(Operation *root, StringRef name) {
    Operation *found = nullptr;
    root->walk([&](Operation *op) {
      if (!found && op->getName().getStringRef() == name) found = op;
    });
    return found;
  }

  /// Writes `op` expecting the writer to refuse; its error.
  std::string writeError(Operation *op, const BytecodeWriterConfig &config = BytecodeWriterConfig()) {
    // Drops what earlier steps reported, so that the first error returned below comes from this
    // write.
    diagnostics.clear();
    std::string bytes;
    raw_string_ostream os(bytes);
    EXPECT_TRUE(failed(writeBytecodeToFile(op, os, config)));
    EXPECT_TRUE(bytes.empty()) << "a refused write wrote something";
    std::vector<std::string> errors = diagnostics.getErrors();
    diagnostics.clear();
    // Only the first error is returned. A refusal without a diagnostic gives an empty string,
    // which then fails the caller's comparison with the expected message.
    return errors.empty() ? std::string() : errors.front();
  }

  /// An unregistered operation "u.nest" with one region, holding `depth` more levels of it.
  Operation *makeNest(unsigned depth) {
    OperationName name("u.nest", &context);
    auto make = [&] {
      // The last argument asks for one region. It starts without blocks, and the innermost
      // operation keeps it that way.
      return Operation::create(UnknownLoc::get(&context), name, {}, {}, DictionaryAttr(), nullptr, {}, 1u);
    };
    Operation *root = make();
    Operation *current = root;
    // Each pass puts a block with one new operation into the current region and steps into it.
    // With `depth` 2 there are three operations and so three levels of regions: always one more
    // than `depth`. Each block belongs to its region and each inner operation to its block, so
    // destroying the root releases the whole nest.
    for (unsigned i = 0; i < depth; ++i) {
      auto *block = new Block();
      current->getRegion(0).push_back(block);
      Operation *inner = make();
      block->push_back(inner);
      current = inner;
    }
    return root;
  }
};

TEST_F(WriterReaderTest, TheHeaderHoldsTheVersionAndTheProducer) {
  OwningOpRef<ModuleOp> module = parse(R"("u.a"() : () -> ())");
  // No version is asked for here, so the writer has to pick the current one; the producer checked
  // below is likewise the default.
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(write(module.get()));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->version, bytecode::kCurrentVersion);
  EXPECT_EQ(view->producer, "zuvo");

  std::string bytes;
  raw_string_ostream os(bytes);
  // An explicit version and producer must both replace the defaults. Version 5 is the oldest one
  // the writer accepts, so this is also the lower edge of the valid range.
  ASSERT_TRUE(succeeded(writeBytecodeToFile(module.get(), os, BytecodeWriterConfig("me").setDesiredBytecodeVersion(5))));
  view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->version, 5u);
  EXPECT_EQ(view->producer, "me");
  EXPECT_TRUE(isBytecode(bytes));
  EXPECT_FALSE(isBytecode("module {\n}\n"));
  // The first three bytes of a valid file are too few to be recognized as bytecode.
  EXPECT_FALSE(isBytecode(StringRef(bytes).take_front(3)));
}

TEST_F(WriterReaderTest, VersionsTheFormatCannotHoldAreNotWritten) {
  OwningOpRef<ModuleOp> module = parse(R"("u.a"() : () -> ())");
  // The three requests lie just outside the range on each side, 8 above 7 and 4 below 5, and then
  // below zero. The negative one has its own message and is not reported as merely too old.
  EXPECT_EQ(writeError(module.get(), BytecodeWriterConfig().setDesiredBytecodeVersion(8)),
            "cannot write bytecode: bytecode version 8 is newer than the current version 7");
  EXPECT_EQ(writeError(module.get(), BytecodeWriterConfig().setDesiredBytecodeVersion(4)),
            "cannot write bytecode: bytecode version 4 is older than the oldest supported version 5");
  EXPECT_EQ(writeError(module.get(), BytecodeWriterConfig().setDesiredBytecodeVersion(-1)),
            "cannot write bytecode: bytecode version -1 is not a valid version");
}

TEST_F(WriterReaderTest, OperandsDefinedOutsideTheWrittenOperationAreRefused) {
  OwningOpRef<ModuleOp> module = parse(R"(
    %0 = "u.def"() : () -> i32
    "u.holder"() ({
      "u.use"(%0) : (i32) -> ()
    }) : () -> ()
  )");
  // With `u.holder` as the root, the definition of %0 lies in the module around it and would be
  // missing from the file.
  EXPECT_EQ(writeError(find(module.get(), "u.holder")),
            "cannot write bytecode: operand #0 of 'u.use' is not defined inside the written operation");
  // The same operand is fine once the root also contains `u.def`, so the refusal depends on the
  // chosen root and not on the use itself.
  EXPECT_TRUE(read(write(module.get())).get()) << takeErrors();
}

TEST_F(WriterReaderTest, UnsetRequiredPropertiesAreRefused) {
  OwningOpRef<ModuleOp> module = parse(R"(
    "test_bytecode.segmented"() <{callee = @k, operandSegmentSizes = array<i32: 0, 0, 0>,
        resultSegmentSizes = array<i32: 0, 0>}> : () -> ()
  )");
  Operation *op = find(module.get(), "test_bytecode.segmented");
  // A value of the wrong kind clears the field.
  op->setInherentAttr(StringAttr::get(&context, "callee"), UnitAttr::get(&context));
  // The whole module is written, so the missing attribute has to be noticed on a nested operation
  // and not just on the root.
  EXPECT_EQ(writeError(module.get()),
            "cannot write bytecode: the properties of 'test_bytecode.segmented' lack an attribute they require");
}

TEST_F(WriterReaderTest, RegionsNestedDeeperThanTheReaderAcceptsAreRefused) {
  // The regions of the root are the first level; every operation of the nest has one.
  // Read as a module, the nest gets a module around it, which is one level more.
  Operation *deepest = makeNest(zuvo::kMaxRegionNestingDepth - 2);
  OwningOpRef<ModuleOp> back = read(write(deepest));
  EXPECT_TRUE(back.get()) << takeErrors();
  deepest->destroy();

  // Now the nest itself has 256 levels. The writer accepts it, since it counts only what it
  // writes, but the module added by the reader would make 257.
  Operation *deepestWritten = makeNest(zuvo::kMaxRegionNestingDepth - 1);
  EXPECT_FALSE(read(write(deepestWritten)).get());
  EXPECT_EQ(takeErrors(),
            "the input nests too deeply: with the module around the operations, regions nest deeper than 256 levels\n");
  deepestWritten->destroy();

  // At 257 levels the nest is over the limit by itself, so the writer is the one to refuse.
  Operation *tooDeep = makeNest(zuvo::kMaxRegionNestingDepth);
  EXPECT_EQ(writeError(tooDeep), "cannot write bytecode: regions nest deeper than 256 levels");
  tooDeep->destroy();
}

TEST_F(WriterReaderTest, ReadingAppendsToTheBlockOrLeavesItAsItWas) {
  OwningOpRef<ModuleOp> module = parse(R"("u.a"() : () -> ())");
  std::string bytes = write(module.get());
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  Block block;
  // Two reads of the same bytes into one block must add up: each appends one operation, and the
  // second doesn't replace the first.
  ASSERT_TRUE(succeeded(readBytecodeFile(bytes, &block, config)));
  ASSERT_TRUE(succeeded(readBytecodeFile(bytes, &block, config)));
  EXPECT_EQ(block.getOperations().size(), 2u);
  // Without its last byte the file is invalid. The count must stay at 2, so a failed read may
  // leave nothing of its own behind in the caller's block.
  EXPECT_TRUE(failed(readBytecodeFile(StringRef(bytes).drop_back(1), &block, config)));
  EXPECT_EQ(block.getOperations().size(), 2u);
  EXPECT_FALSE(diagnostics.getErrors().empty());
}

TEST_F(WriterReaderTest, ARootOtherThanAModuleIsWrappedInOne) {
  OwningOpRef<ModuleOp> module = parse(R"("u.a"() {k = 1 : i8} : () -> ())");
  // Writes only the inner operation, so that the root in the file is not a module.
  std::string bytes = write(find(module.get(), "u.a"));
  OwningOpRef<ModuleOp> back = read(bytes, "root.zvb");
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_EQ(back.get().getBody()->getOperations().size(), 1u);
  EXPECT_EQ(print(&back.get().getBody()->front()), print(find(module.get(), "u.a")));
  // The module made by the reader has no location in the file; it gets one that names the input,
  // here the name passed to `read`.
  auto loc = dyn_cast<FileLineColLoc>(LocationAttr(back.get().getOperation()->getLoc()));
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc.getFilename().getValue(), "root.zvb");
}

TEST_F(WriterReaderTest, AMemoryBufferIsNamedByItsIdentifier) {
  OwningOpRef<ModuleOp> module = parse(R"("u.a"() : () -> ())");
  std::string bytes = write(module.get());
  // The missing last byte is there to provoke a diagnostic, whose location shows the name the
  // reader used. The buffer holds its own copy of the bytes.
  std::unique_ptr<wrax::MemoryBuffer> buffer =
      wrax::MemoryBuffer::getMemBufferCopy(StringRef(bytes).drop_back(1), "buffer.zvb");
  Block block;
  diagnostics.clear();
  // No name is passed here, so the one in the diagnostic can only come from the buffer.
  EXPECT_TRUE(failed(readBytecodeFile(*buffer, &block, ParserConfig(&context))));
  ASSERT_FALSE(diagnostics.empty());
  auto loc = dyn_cast<FileLineColLoc>(LocationAttr(diagnostics.getDiagnostics().front().location));
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc.getFilename().getValue(), "buffer.zvb");
}

TEST_F(WriterReaderTest, VerificationFollowsTheConfiguration) {
  // Segment sizes that do not add up to the operands.
  OwningOpRef<ModuleOp> module = parse(R"(
    %v:2 = "test.value"() : () -> (index, index)
    "test_bytecode.segmented"(%v#0, %v#1) <{callee = @k, operandSegmentSizes = array<i32: 0, 1, 5>,
        resultSegmentSizes = array<i32: 0, 0>}> : (index, index) -> ()
  )");
  // The segments sum to 0 + 1 + 5 = 6 while the operation has two operands. The writer still
  // accepts it, so the two reads below get the same bytes and differ only in the verification
  // flag.
  std::string bytes = write(module.get());
  Block unverified;
  EXPECT_TRUE(succeeded(readBytecodeFile(bytes, &unverified, ParserConfig(&context, /*verifyAfterParse=*/false))));
  Block verified;
  diagnostics.clear();
  EXPECT_TRUE(failed(readBytecodeFile(bytes, &verified, ParserConfig(&context, /*verifyAfterParse=*/true))));
  EXPECT_FALSE(diagnostics.getErrors().empty());
  // The operations were readable and only failed verification, yet none of them may reach the
  // caller's block.
  EXPECT_TRUE(verified.empty());
}

TEST_F(WriterReaderTest, UnregisteredOperationsFollowTheConfiguration) {
  OwningOpRef<ModuleOp> module = parse(R"("u.a"() : () -> ())");
  std::string bytes = write(module.get());
  // Shares the registry but never allows unregistered operations. Its diagnostics go to a capture
  // of its own, since a handler belongs to one context.
  ZUVOContext strict(registry);
  ScopedDiagnosticCapture capture(&strict);
  EXPECT_FALSE(readBytecodeFile(bytes, ParserConfig(&strict)).get());
  ASSERT_FALSE(capture.getErrors().empty());
  EXPECT_EQ(capture.getErrors().front(), "operation 'u.a' is not registered (its dialect 'u' is not loaded)");
  // Forgets the expected error, so that a message printed below would belong to the second read.
  capture.clear();
  // (The verifier follows the context, which still refuses them.)
  ParserConfig allowing(&strict, /*verifyAfterParse=*/false);
  EXPECT_TRUE(readBytecodeFile(bytes, allowing.setAllowUnregisteredDialects()).get())
      << (capture.empty() ? "" : capture.getMessages().front());
}

TEST_F(WriterReaderTest, TheReaderLoadsTheDialectsTheFileNames) {
  OwningOpRef<ModuleOp> module = parse(R"("test_bytecode.mode"() : () -> ())");
  std::string bytes = write(module.get());
  ZUVOContext fresh(registry);
  // Makes sure of the premise: the dialect is registered but not yet loaded, so a later load must
  // come from reading the file.
  ASSERT_FALSE(fresh.getLoadedDialect("test_bytecode"));
  OwningOpRef<ModuleOp> back = readBytecodeFile(bytes, ParserConfig(&fresh));
  ASSERT_TRUE(back.get());
  EXPECT_TRUE(fresh.getLoadedDialect("test_bytecode"));
  EXPECT_TRUE(find(back.get(), "test_bytecode.mode")->isRegistered());
}

TEST_F(WriterReaderTest, ForwardReferencesAreResolvedToTheirDefinitions) {
  OwningOpRef<ModuleOp> module = parse(R"(
    "u.graph"() ({
      %0 = "u.first"(%1, %1) : (i32, i32) -> i32
      %1 = "u.second"(%0) : (i32) -> i32
    }) : () -> ()
  )");
  OwningOpRef<ModuleOp> back = read(write(module.get()));
  ASSERT_TRUE(back.get()) << takeErrors();
  Operation *first = find(back.get(), "u.first");
  Operation *second = find(back.get(), "u.second");
  // `u.first` uses %1 twice before its definition, so both uses must be replaced once `u.second`
  // is read. Comparing the values themselves shows that they lead to the one real result.
  EXPECT_EQ(first->getOperand(0), second->getResult(0));
  EXPECT_EQ(first->getOperand(1), second->getResult(0));
  EXPECT_EQ(second->getOperand(0), first->getResult(0));
  EXPECT_FALSE(find(back.get(), "builtin.unresolved_forward_reference"));
}

TEST_F(WriterReaderTest, TheCompactLayoutKeepsLocationsScopesAndReferences) {
  // Each text is a module body aimed at one part of the layout. In the last one, the two
  // operations define 18 values before the use, so its operands reach back 10, 9 and 18 values, in
  // an order that is not monotonic.
  const char *cases[] = {
      // Locations of every form: lines forward and back, columns changing, files changing, the
      // largest line, and locations of other kinds in between.
      R"(
        %0 = "u.a"() : () -> i32 loc("x.zuvo":10:3)
        %1 = "u.a"(%0) : (i32) -> i32 loc("x.zuvo":11:3)
        %2 = "u.a"(%1) : (i32) -> i32 loc("x.zuvo":2:30)
        "u.b"() : () -> () loc("y.zuvo":2:30)
        "u.b"() : () -> () loc("x.zuvo":4294967295:0)
        "u.b"() : () -> () loc(unknown)
        "u.b"() : () -> () loc(fused["x.zuvo":1:1, "n"])
        "u.b"() : () -> () loc("x.zuvo":0:4294967295)
      )",
      // Scopes inside scopes, and values of the outer scope numbered after an inner one.
      R"(
        func.func @f(%a: i32) -> i32 {
          %0 = "u.a"(%a) : (i32) -> i32
          "u.holder"() ({
            %1 = "u.a"(%0, %a) : (i32, i32) -> i32
            func.func @inner(%c: i32) {
              "u.use"(%c) : (i32) -> ()
              func.return
            }
          }) : () -> ()
          %2 = "u.a"(%0) : (i32) -> i32
          func.return %2 : i32
        }
        func.func @g(%b: i32) -> i32 {
          func.return %b : i32
        }
      )",
      // Forward references in a graph region and across blocks out of dominance order.
      R"(
        "u.graph"() ({
          %0 = "u.a"(%1) : (i32) -> i32
          %1 = "u.a"(%0) : (i32) -> i32
        }) : () -> ()
        func.func @h() {
          "u.br"()[^bb2] : () -> ()
        ^bb1:
          "u.use"(%v) : (i32) -> ()
          func.return
        ^bb2:
          %v = "u.a"() : () -> i32
          "u.br"()[^bb1] : () -> ()
        }
      )",
      // Operations of many results, whose templates are not shared, and far references.
      R"(
        %0:9 = "u.many"() : () -> (i32, i32, i32, i32, i32, i32, i32, i32, i32)
        %1:9 = "u.many"() : () -> (i32, i32, i32, i32, i32, i32, i32, i32, i32)
        "u.use"(%0#8, %1#0, %0#0) : (i32, i32, i32) -> ()
      )",
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    OwningOpRef<ModuleOp> module = parse(text);
    ASSERT_TRUE(module.get());
    // The version is named explicitly, so the test stays with the compact layout whatever the
    // default is.
    OwningOpRef<ModuleOp> back = read(write(module.get(), bytecode::kCompactIRVersion));
    ASSERT_TRUE(back.get()) << takeErrors();
    // Compares two printed modules rather than the literal text, so spacing and value names in the
    // cases don't matter.
    EXPECT_EQ(print(back.get()), print(module.get()));
  }
}

TEST_F(WriterReaderTest, TheCompactLayoutHoldsOperandsThatEscapeTheirIsolatedOperation) {
  // IR that does not verify: the use inside the function is made to refer to a value outside.
  OwningOpRef<ModuleOp> module = parse(R"(
    %0 = "u.def"() : () -> i32
    func.func @f() {
      %1 = "u.inner"() : () -> i32
      "u.use"(%1) : (i32) -> ()
      func.return
    }
  )");
  ASSERT_TRUE(module.get());
  find(module.get(), "u.use")->setOperand(0, find(module.get(), "u.def")->getResult(0));
  OwningOpRef<ModuleOp> back = read(write(module.get(), bytecode::kCompactIRVersion));
  ASSERT_TRUE(back.get()) << takeErrors();
  // `u.inner` is still in the function, so an operand wrongly resolved within the inner scope
  // would be a different value and show up here.
  EXPECT_EQ(find(back.get(), "u.use")->getOperand(0), find(back.get(), "u.def")->getResult(0));
}

TEST_F(WriterReaderTest, TheCompactLayoutWritesAChainInAFewBytesPerOperation) {
  // One template, a one-byte location and two one-byte operands per operation.
  std::string text = "func.func @f(%a: i32, %b: i32) -> i32 {\n  %0 = arith.addi %a, %b : i32\n";
  constexpr int kOps = 2000;
  // Starts at 1 because the opening text already holds addition %0, which makes 2000 in total.
  // Each one uses the result just before it and the argument %b, so both operands stay close in
  // the numbering.
  for (int i = 1; i < kOps; ++i)
    text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %b : i32\n";
  text += "  func.return %" + std::to_string(kOps - 1) + " : i32\n}\n";
  OwningOpRef<ModuleOp> module = parse(text);
  ASSERT_TRUE(module.get());
  std::string bytes = write(module.get(), bytecode::kCompactIRVersion);
  // Allows 4 bytes for each addition plus 400 for everything else: 4 * 2000 + 400 = 8400. One more
  // byte per addition would add 2000 and break the bound.
  EXPECT_LT(bytes.size(), size_t(4 * kOps + 400));
  // Being small is not enough; the same bytes must also read back to the same program.
  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_EQ(print(back.get()), print(module.get()));
}

} // namespace
} // namespace zuvo::test_bytecode
