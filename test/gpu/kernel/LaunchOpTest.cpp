// The inline launch built from code: the body layout and its accessors, the attribution
// bookkeeping, the property conversions and the integer ranges of the body arguments.

#include "KernelTestSupport.h"

#include "gpu/GPUAttributes.h"
#include "gpu/GPUTypes.h"
#include "gpu/kernel/LaunchOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/PatternMatch.h"
#include "zuvo/IR/Region.h"

#include <map>
#include <set>

namespace zuvo::gpu::kerneltest {
namespace {

// Builds `gpu.launch` operations with typed builders or parses them from text, then checks the
// numbering of the entry block's arguments against the operands and properties that describe it.
// `build` makes the launches at the end of a shared module, from constants created once in the
// constructor. Most tests then change one thing, such as the attribution count, the operand
// segments or the body, and read the result back through the accessors, the printer or the
// verifier. The attribution tests rest on one layout: twelve index arguments without clusters,
// then the workgroup attributions, then the private ones. Messages in `errors` are read after a
// verification or parse that failed.
class LaunchOpTest : public KernelTest {
protected:
  // The module's initializer calls the builder, so `builder` must stay declared before `module`:
  // members are initialized in declaration order, whatever the order written here.
  LaunchOpTest() : builder(&context), module(ModuleOp::create(builder.getUnknownLoc())) {
    builder.setInsertionPointToEnd(module->getBody());
    Location loc = builder.getUnknownLoc();
    // Gives size(0) = 1, size(1) = 2 and size(2) = 4. They are distinct values in the module body,
    // so comparing an operand with size(i) tells which constant was passed.
    for (int64_t value : {1, 2, 4}) sizes.push_back(arith::ConstantIndexOp::create(builder, loc, value));
    bytes = arith::ConstantIntOp::create(builder, loc, 64, 32);
  }

  Value size(unsigned i) { return sizes[i]; }
  MemRefType memref(AddressSpace space) {
    return MemRefType::get({4}, builder.getF32Type(), {}, AddressSpaceAttr::get(&context, space));
  }

  /// A launch of grid (1, 2, 4) and block (4, 2, 1); `clusters` adds cluster sizes (1, 1, 2).
  LaunchOp build(bool clusters, TypeRange workgroup = {}, TypeRange privates = {}, Value dynamicSharedMemory = {},
                 Type tokenType = {}, ValueRange dependencies = {}) {
    // Null values mean no cluster sizes. The three are set together or not at all, so the launch
    // has either none of them or a full triple.
    Value cx = clusters ? size(0) : Value(), cy = clusters ? size(0) : Value(), cz = clusters ? size(1) : Value();
    // The block sizes are the grid sizes in reverse, so grid z and block x are both size(2). The
    // cluster sizes come last in the call, after the attribution types, though they are sizes like
    // the first six.
    LaunchOp launch = LaunchOp::create(builder, builder.getUnknownLoc(), size(0), size(1), size(2), size(2), size(1),
                                       size(0), dynamicSharedMemory, tokenType, dependencies, workgroup, privates, cx,
                                       cy, cz);
    // The body ends in its terminator, as every block of the body must.
    OpBuilder inBody = OpBuilder::atBlockEnd(&launch.getBody().front());
    // The terminator goes in through a builder of its own, so `builder` stays at the end of the
    // module and the next launch lands after this one rather than inside it.
    TerminatorOp::create(inBody, builder.getUnknownLoc());
    return launch;
  }

  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
  SmallVector<Value, 3> sizes;
  Value bytes;
};

/// The block arguments of a triple, compared by position in the entry block.
std::vector<unsigned> positions(KernelDim3 dims) {
  // The casts require block arguments; a dimension that came from an operand or an operation's
  // result would stop the test here instead of giving a misleading number.
  return {cast<BlockArgument>(dims.x).getArgNumber(), cast<BlockArgument>(dims.y).getArgNumber(),
          cast<BlockArgument>(dims.z).getArgNumber()};
}

// Without clusters the entry block has 4 triples, 4 * 3 = 12 arguments: block ids, thread ids,
// grid sizes, block sizes. Clusters add two triples behind them, 18 in all, so the first twelve
// positions do not move.
TEST_F(LaunchOpTest, BodyLayoutWithAndWithoutClusters) {
  LaunchOp plain = build(false);
  EXPECT_EQ(plain.getBody().front().getNumArguments(), 12u);
  EXPECT_FALSE(plain.hasClusterSize());
  EXPECT_FALSE(plain.getClusterIds());
  EXPECT_FALSE(plain.getClusterSize());
  EXPECT_FALSE(plain.getClusterSizeOperandValues());
  EXPECT_EQ(positions(plain.getBlockIds()), (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(positions(plain.getThreadIds()), (std::vector<unsigned>{3, 4, 5}));
  EXPECT_EQ(positions(plain.getGridSize()), (std::vector<unsigned>{6, 7, 8}));
  EXPECT_EQ(positions(plain.getBlockSize()), (std::vector<unsigned>{9, 10, 11}));
  // These accessors return the values passed to the launch from outside, not the body arguments at
  // positions 6 to 11 that stand for the same sizes inside it.
  EXPECT_EQ(plain.getGridSizeOperandValues().z, size(2));
  EXPECT_EQ(plain.getBlockSizeOperandValues().x, size(2));
  EXPECT_EQ(plain.getBlockSizeOperandValues().z, size(0));

  LaunchOp clustered = build(true);
  EXPECT_EQ(clustered.getBody().front().getNumArguments(), 18u);
  // Must stop the test when empty, because the next lines dereference the optional.
  ASSERT_TRUE(clustered.getClusterIds());
  EXPECT_EQ(positions(*clustered.getClusterIds()), (std::vector<unsigned>{12, 13, 14}));
  EXPECT_EQ(positions(*clustered.getClusterSize()), (std::vector<unsigned>{15, 16, 17}));
  EXPECT_EQ(clustered.getClusterSizeOperandValues()->z, size(1));
  for (BlockArgument arg : clustered.getBody().front().getArguments()) EXPECT_TRUE(arg.getType().isIndex());
  // Verifies the module, so both the plain and the clustered launch have to pass.
  EXPECT_TRUE(succeeded(verifyOp(*module))) << (errors.empty() ? "" : errors.front());
}

TEST_F(LaunchOpTest, BuilderSegmentsTokenAndCounts) {
  Type token = AsyncTokenType::get(&context);
  // Built for its token, which gives the second launch a real value to depend on.
  LaunchOp first = build(false, {}, {}, {}, token);
  Value dependency = first.getAsyncToken();
  ASSERT_TRUE(dependency);

  // Any non-null type asks for the dialect's token.
  LaunchOp launch = build(false, {}, {}, bytes, builder.getF32Type(), {dependency, dependency});
  ASSERT_TRUE(launch.getAsyncToken());
  EXPECT_TRUE(isa<AsyncTokenType>(launch.getAsyncToken().getType()));
  // In order: two dependencies, one operand for each of the six grid and block sizes, three absent
  // cluster sizes, one dynamic shared memory size. That makes 2 + 6 + 0 + 1 = 9 operands.
  EXPECT_EQ(launch.getProperties().operandSegmentSizes,
            (std::array<int32_t, 11>{2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1}));
  // With two dependencies in front, grid x is operand 2, not operand 0. The accessor has to go
  // through the segment sizes to find it.
  EXPECT_EQ(launch.getGridSizeOperandValues().x, size(0));
  EXPECT_EQ(launch.getDynamicSharedMemorySize(), bytes);
  // With no workgroup types the count is absent rather than stored as 0, and the getter reports
  // that as nullopt.
  EXPECT_FALSE(launch.getWorkgroupAttributionsAttr());
  EXPECT_EQ(launch.getWorkgroupAttributions(), std::nullopt);

  LaunchOp synchronous = build(false);
  EXPECT_EQ(synchronous->getNumResults(), 0u);
  EXPECT_FALSE(synchronous.getAsyncToken());
}

// The launch starts with 14 arguments: 0 to 11 are the fixed ones, 12 is the workgroup attribution
// and 13 the private one. The additions below must keep workgroup arguments in front of private
// ones, since the stored count alone separates the two groups.
TEST_F(LaunchOpTest, AttributionBookkeeping) {
  Type workgroup = memref(AddressSpace::Workgroup), privateType = memref(AddressSpace::Private);
  LaunchOp launch = build(false, {workgroup}, {privateType});
  EXPECT_EQ(launch.getWorkgroupAttributions(), 1u);
  // Held across the insertion below, to show that the same argument is renumbered rather than
  // replaced.
  BlockArgument oldPrivate = launch.getPrivateAttributions().front();

  // Goes in after the existing workgroup argument, at 12 + 1 = 13, which pushes the private
  // argument from 13 to 14 and raises the count to 2.
  BlockArgument added = launch.addWorkgroupAttribution(workgroup, builder.getUnknownLoc());
  EXPECT_EQ(added.getArgNumber(), 13u);
  EXPECT_EQ(oldPrivate.getArgNumber(), 14u);
  EXPECT_EQ(launch.getWorkgroupAttributions(), 2u);
  EXPECT_EQ(launch.getWorkgroupAttributionBBArgs().size(), 2u);
  ASSERT_EQ(launch.getPrivateAttributions().size(), 1u);
  EXPECT_EQ(launch.getPrivateAttributions().front(), oldPrivate);

  // Private attributions go at the end of the block and have no count of their own: they are
  // whatever follows the workgroup arguments.
  BlockArgument appended = launch.addPrivateAttribution(privateType, builder.getUnknownLoc());
  EXPECT_EQ(appended.getArgNumber(), 15u);
  EXPECT_EQ(launch.getPrivateAttributions().size(), 2u);

  // The count alone changes; the body keeps its arguments.
  launch.setWorkgroupAttributions(0);
  EXPECT_EQ(launch.getBody().front().getNumArguments(), 16u);
  EXPECT_TRUE(launch.getWorkgroupAttributionBBArgs().empty());
  // With a count of 0, the 16 - 12 = 4 arguments behind the fixed ones read as private, the two
  // former workgroup arguments included.
  EXPECT_EQ(launch.getPrivateAttributions().size(), 4u);

  // A body without a block, as unverified IR may have, takes no attribution and keeps its count.
  LaunchOp bodiless = build(false, {workgroup});
  // Erases the body's one block while the count property stays at 1. Both additions must then
  // return a null argument and leave that count alone.
  bodiless.getBody().front().erase();
  EXPECT_FALSE(bodiless.addWorkgroupAttribution(workgroup, builder.getUnknownLoc()));
  EXPECT_FALSE(bodiless.addPrivateAttribution(privateType, builder.getUnknownLoc()));
  EXPECT_EQ(bodiless.getWorkgroupAttributions(), 1u);
}

// The block has 13 arguments, so one is left for attributions whatever the count says. The
// accessors must clamp to that instead of trusting the property.
TEST_F(LaunchOpTest, AttributionSlicesStayWithinTheBlock) {
  LaunchOp launch = build(false, {memref(AddressSpace::Workgroup)});
  // Counts beyond the arguments, including ones whose low 32 bits are small.
  for (uint64_t count : {uint64_t(5), (uint64_t(1) << 32) + 1, ~uint64_t(0) >> 1}) {
    SCOPED_TRACE(count);
    // Cut to 32 bits, 2^32 + 1 would be 1 and match the block exactly, hiding the mismatch. The
    // last count, 2^63 - 1, is still set after the loop and is what the addition below meets.
    launch.setWorkgroupAttributions(count);
    EXPECT_EQ(launch.getWorkgroupAttributionBBArgs().size(), 1u);
    EXPECT_TRUE(launch.getPrivateAttributions().empty());
    EXPECT_TRUE(failed(verifyOp(launch)));
    ASSERT_FALSE(errors.empty());
    // For 5 the message asks for 17 arguments, for 2^32 + 1 it asks for 4294967309. The sum is
    // unsigned 64-bit, so even 12 + (2^63 - 1) does not wrap.
    EXPECT_EQ(errors.front(), "'gpu.launch' op expected at least " + std::to_string(12 + count) +
                                  " region arguments, but got 13");
  }
  // Adding to a count beyond the arguments appends instead of inserting past the block's end.
  BlockArgument added = launch.addWorkgroupAttribution(memref(AddressSpace::Workgroup), builder.getUnknownLoc());
  EXPECT_EQ(added.getArgNumber(), 13u);
  EXPECT_EQ(launch.getBody().front().getNumArguments(), 14u);
}

// Printing in the custom form a launch that would fail verification, as a caller that promises
// verified IR may do, writes what is missing as null instead of reading past its storage.
TEST_F(LaunchOpTest, CustomPrintOfUnverifiedLaunch) {
  // Two things are then broken: the body loses its block, so there are no identifiers to print,
  // and the segments count zero operands for the grid and block sizes. The total still matches the
  // six operands, so a check of the sum alone would not notice.
  LaunchOp launch = build(false);
  launch.getBody().front().erase();
  // Six operands, counted as two dependencies and four cluster and memory sizes.
  launch.getProperties().operandSegmentSizes = {2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  std::string text;
  raw_string_ostream os(text);
  launch->print(os, OpPrintingFlags().assumeVerified());
  // The first name printed is block identifier x, normally argument 0 of the entry block that was
  // erased.
  EXPECT_NE(os.str().find("blocks(<<NULL VALUE>>, "), std::string::npos) << text;
}

TEST_F(LaunchOpTest, ParsedPropertiesAcceptTheirOwnDictionary) {
  // Clusters, a workgroup attribution and a shared memory size, with the two properties set below,
  // make the dictionary hold more than default values.
  LaunchOp launch = build(true, {memref(AddressSpace::Workgroup)}, {}, bytes);
  launch.setCooperative(true);
  launch.setModule(StringRef("kernels"));
  Attribute dictionary = LaunchOp::getPropertiesAsAttr(&context, launch.getProperties());
  auto report = [&] { return zuvo::emitError(builder.getUnknownLoc()); };

  LaunchOp::Properties parsed;
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(succeeded(LaunchOp::setPropertiesFromParsedAttr(parsed, dictionary, report)));
  // A full round trip: properties to dictionary and back must compare equal, segment sizes
  // included.
  EXPECT_EQ(parsed, launch.getProperties());

  // The failing texts pin both the message and the order of the checks. With `cooperative` and
  // `module` both wrong, the report names `cooperative` and stops there.
  struct Case {
    const char *text;
    const char *error; // empty: accepted
  } cases[] = {
      {"{cooperative, workgroup_attributions = 2 : i64}", ""},
      {"{cooperative, workgroup_attributions = 2 : i64, other = 1}",
       "unknown key 'other' when parsing properties dictionary"},
      {"{cooperative = 1 : i32}", "Invalid attribute `cooperative` in property conversion: 1 : i32"},
      {"{module = @a::@b}", "Invalid attribute `module` in property conversion: @a::@b"},
      // `module` is looked at before `function`.
      {"{function = 1 : i32, module = 2 : i32}", "Invalid attribute `module` in property conversion: 2 : i32"},
      {"{cooperative = 1 : i32, module = 2 : i32}", "Invalid attribute `cooperative` in property conversion: 1 : i32"},
      {"{workgroup_attributions = \"x\"}", "Invalid attribute `workgroup_attributions` in property conversion: \"x\""},
      {"[1]", "expected DictionaryAttr to set properties"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Attribute attr = parseAttribute(c.text, &context);
    ASSERT_TRUE(attr);
    LaunchOp::Properties properties;
    // One capture serves all the cases, so each failure is measured as exactly one diagnostic more
    // than before it.
    size_t before = capture.getDiagnostics().size();
    LogicalResult result = LaunchOp::setPropertiesFromParsedAttr(properties, attr, report);
    if (!*c.error) {
      EXPECT_TRUE(succeeded(result));
      EXPECT_EQ(properties.workgroup_attributions.getInt(), 2);
      continue;
    }
    EXPECT_TRUE(failed(result));
    ASSERT_EQ(capture.getDiagnostics().size(), before + 1);
    EXPECT_EQ(capture.getDiagnostics().back().message, c.error);
  }
}

TEST_F(LaunchOpTest, ParsedAttributionCountsAndDependencies) {
  // Hides the fixture's `sizes` member for the rest of this test. Each dimension is the function
  // argument %n, so the cases differ in what surrounds this text.
  const char *sizes = "blocks(%bx, %by, %bz) in (%gx = %n, %gy = %n, %gz = %n) "
                      "threads(%tx, %ty, %tz) in (%sx = %n, %sy = %n, %sz = %n)";
  struct Case {
    std::string launch;
    // nullopt when the text has no workgroup clause, which differs from a stored 0.
    std::optional<uint64_t> workgroup;
    size_t dependencies;
    bool token;
  } cases[] = {
      {std::string("gpu.launch ") + sizes + " {\n gpu.terminator\n}", std::nullopt, 0, false},
      {std::string("gpu.launch ") + sizes +
           " workgroup(%a : memref<4xf32>, %b : memref<4xf32>) private(%p : memref<1xf32>) {\n gpu.terminator\n}",
       2, 0, false},
      // Dependencies written without `async` are tokens, and the launch has no token result.
      {std::string("gpu.launch [%t] ") + sizes + " {\n gpu.terminator\n}", std::nullopt, 1, false},
      {std::string("%r = gpu.launch async [%t, %t] ") + sizes + " {\n gpu.terminator\n}", std::nullopt, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.launch);
    // %t is the function's second argument and so prints as %arg1, which the search in the printed
    // text below relies on.
    std::string source = "func.func @f(%n: index, %t: !gpu.async.token) {\n" + c.launch + "\nfunc.return\n}";
    OwningOpRef<ModuleOp> parsed = parse(source);
    ASSERT_TRUE(parsed) << (errors.empty() ? "" : errors.front());
    auto function = cast<func::FuncOp>(&parsed->getBody()->front());
    // The launch has to be the first operation of the function body; anything placed before it in
    // the source would make this cast fail.
    auto launch = cast<LaunchOp>(&function.getBody().front().front());
    EXPECT_EQ(launch.getWorkgroupAttributions(), c.workgroup);
    EXPECT_EQ(launch.getAsyncDependencies().size(), c.dependencies);
    EXPECT_EQ(bool(launch.getAsyncToken()), c.token);
    EXPECT_TRUE(succeeded(verifyOp(*parsed))) << (errors.empty() ? "" : errors.front());
    // The printed form carries the dependencies and reads back to the same text.
    std::string text = printed(*parsed);
    EXPECT_EQ(c.dependencies != 0, text.find("[%arg1") != std::string::npos) << text;
    OwningOpRef<ModuleOp> reparsed = parse(text);
    ASSERT_TRUE(reparsed);
    // Compares text with text: printing what was parsed from the printed form must give that form
    // again, so names already normalized to %argN do not change a second time.
    EXPECT_EQ(printed(*reparsed), text);
  }
}

TEST_F(LaunchOpTest, BodyArgumentsWrittenOnEarlierLinesKeepTheirPositions) {
  // The parser has mapped a later line by the time it makes the body arguments: arguments on
  // the line before, on lines between, and on a line far before (past a long comment).
  std::string longComment = "// " + std::string(5000, 'x') + "\n";
  struct Case {
    std::string launch;
  } cases[] = {
      {"gpu.launch blocks(%bx, %by, %bz) in (%gx = %n, %gy = %n, %gz = %n)\n"
       "    threads(%tx, %ty, %tz) in (%sx = %n, %sy = %n, %sz = %n) {\n gpu.terminator\n}"},
      {"gpu.launch blocks(%bx, %by, %bz)\n  in (%gx = %n, %gy = %n,\n %gz = %n)\n"
       "    threads(%tx, %ty, %tz) in (%sx = %n, %sy = %n, %sz = %n) {\n gpu.terminator\n}"},
      {"gpu.launch blocks(%bx,\n  %by,\n\n   %bz) in (%gx = %n, %gy = %n, %gz = %n)\n"
       "    threads(%tx,\n %ty, %tz) in (%sx = %n, %sy = %n, %sz = %n) {\n gpu.terminator\n}"},
      {"gpu.launch blocks(%bx, %by, %bz) in (%gx = %n, %gy = %n, %gz = %n)\n" + longComment +
       "    threads(%tx, %ty, %tz) in (%sx = %n, %sy = %n, %sz = %n) {\n gpu.terminator\n}"},
  };
  for (const Case &c : cases) {
    // Cuts the trace short, since one case carries a comment of 5000 characters.
    SCOPED_TRACE(c.launch.substr(0, 120));
    std::string source = "func.func @f(%n: index) {\n" + c.launch + "\nfunc.return\n}";
    OwningOpRef<ModuleOp> parsed = parse(source);
    ASSERT_TRUE(parsed) << (errors.empty() ? "" : errors.front());
    auto function = cast<func::FuncOp>(&parsed->getBody()->front());
    auto launch = cast<LaunchOp>(&function.getBody().front().front());
    // Where each location points, counted from the text, is a name: every name of the launch,
    // once each.
    std::multiset<std::string> named;
    for (BlockArgument argument : launch.getBody().front().getArguments()) {
      auto loc = dyn_cast<FileLineColLoc>(LocationAttr(argument.getLoc()));
      ASSERT_TRUE(loc);
      size_t offset = 0;
      for (unsigned line = 1; line < loc.getLine(); ++line) offset = source.find('\n', offset) + 1;
      offset += loc.getColumn() - 1;
      // Keeps substr in range; an offset past the end of the text would make it throw.
      ASSERT_LT(offset, source.size());
      named.insert(source.substr(offset, 3));
    }
    // A multiset, so two arguments that share a location fail as well: one name would appear twice
    // and another would be missing. The comparison ignores which argument carries which name.
    std::multiset<std::string> expected = {"%bx", "%by", "%bz", "%tx", "%ty", "%tz",
                                           "%gx", "%gy", "%gz", "%sx", "%sy", "%sz"};
    EXPECT_EQ(named, expected);
  }
}

// Each case gives every operand the same range and collects what the launch reports for its body
// arguments. A size is bounded to 1 through 2^32 - 1, and the matching identifier runs from 0 to
// the largest size minus 1, so a size of exactly 32 gives identifiers 0 to 31.
TEST_F(LaunchOpTest, BodyArgumentRanges) {
  LaunchOp launch = build(false);
  Block &entry = launch.getBody().front();
  auto unsignedRange = [](uint64_t lo, uint64_t hi) {
    return ConstantIntRanges::fromUnsigned(APInt(64, lo), APInt(64, hi));
  };
  struct Case {
    const char *name;
    ConstantIntRanges operand;
    std::optional<ConstantIntRanges> size, id; // empty: nothing recorded
  } cases[] = {
      {"exact", unsignedRange(32, 32), unsignedRange(32, 32), unsignedRange(0, 31)},
      {"full", ConstantIntRanges::maxRange(64), unsignedRange(1, 0xFFFFFFFF), unsignedRange(0, 0xFFFFFFFE)},
      {"other width", ConstantIntRanges::maxRange(32), std::nullopt, std::nullopt},
      // A size that can only be 0 leaves no range to intersect: nothing is claimed.
      {"zero", unsignedRange(0, 0), std::nullopt, std::nullopt},
      // At most 0 as a signed value: 0 or beyond 32 bits unsigned; no size is left either.
      {"not positive", ConstantIntRanges::fromSigned(APInt(64, uint64_t(-5), true), APInt(64, 0)), std::nullopt,
       std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ConstantIntRanges> operands(launch->getNumOperands(), c.operand);
    std::map<unsigned, ConstantIntRanges> recorded;
    std::vector<unsigned> order;
    launch.inferResultRanges(operands, [&](Value value, const ConstantIntRanges &range) {
      unsigned position = cast<BlockArgument>(value).getArgNumber();
      // An ASSERT in this lambda leaves the lambda, not the test, so a foreign argument is
      // reported as a failure but the inference goes on.
      ASSERT_EQ(cast<BlockArgument>(value).getOwner(), &entry);
      // emplace keeps the first range for a position. A second report for the same argument would
      // still show up in `order`.
      recorded.emplace(position, range);
      order.push_back(position);
    });
    if (!c.size) {
      EXPECT_TRUE(recorded.empty());
      continue;
    }
    // For each dimension the size is reported first and then its identifier: 6 and 0 are grid size
    // x and block id x, 9 and 3 are block size x and thread id x.
    EXPECT_EQ(order, (std::vector<unsigned>{6, 0, 7, 1, 8, 2, 9, 3, 10, 4, 11, 5}));
    // Identifiers take positions 0 to 5 and their sizes sit six further on, so dim and dim + 6
    // belong together.
    for (unsigned dim = 0; dim < 6; ++dim) {
      EXPECT_EQ(recorded.at(dim + 6), *c.size);
      EXPECT_EQ(recorded.at(dim), *c.id);
    }
  }
}

// A pattern that reports success without changing anything would keep a greedy rewrite driver
// applying it again, so the result has to be failure whenever no use was replaced.
TEST_F(LaunchOpTest, ArgumentFoldingFailsWhenItChangesNothing) {
  OwningOpRef<ModuleOp> parsed = parse(
      "func.func @f(%n: index) {\n"
      "  %c1 = arith.constant 1 : index\n"
      "  %c2 = arith.constant 2 : index\n"
      // Sizes of 1 whose identifiers have no uses, a size of 2 and a size that is an argument.
      "  gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c2, %gz = %n) threads(%tx, %ty, %tz) in (%sx = %c1, "
      "%sy = %c1, %sz = %c1) {\n"
      "    \"test.use\"(%by, %bz, %gx) : (index, index, index) -> ()\n"
      "    gpu.terminator\n"
      "  }\n"
      "  func.return\n"
      "}");
  ASSERT_TRUE(parsed) << (errors.empty() ? "" : errors.front());
  LaunchOp launch;
  parsed->getOperation()->walk([&](Operation *op) {
    if (auto found = dyn_cast<LaunchOp>(op)) launch = found;
  });
  ASSERT_TRUE(launch);

  RewritePatternSet patterns(&context);
  LaunchOp::getCanonicalizationPatterns(patterns, &context);
  ASSERT_EQ(patterns.getNativePatterns().size(), 1u);
  const RewritePattern &pattern = *patterns.getNativePatterns().front();
  EXPECT_EQ(pattern.getDebugName(), "FoldLaunchArguments");
  PatternRewriter rewriter(&context);
  std::string before = printedGeneric(*parsed);
  // Nothing folds here: %bx and the thread identifiers have size 1 but no uses, %by has size 2,
  // %bz has an unknown size, and %gx is a size rather than an identifier.
  EXPECT_TRUE(failed(pattern.matchAndRewrite(launch, rewriter)));
  EXPECT_EQ(printedGeneric(*parsed), before);

  // Once the block identifier x is used it folds, and a second application changes nothing.
  Block &entry = launch.getBody().front();
  Operation *use = &entry.front();
  // Adds %bx, argument 0, as a fourth operand of the test operation. Its grid size is 1, so the
  // identifier can only be 0 and its use can be replaced.
  use->insertOperands(use->getNumOperands(), ValueRange{entry.getArgument(0)});
  EXPECT_TRUE(succeeded(pattern.matchAndRewrite(launch, rewriter)));
  EXPECT_TRUE(entry.getArgument(0).use_empty());
  std::string folded = printedGeneric(*parsed);
  EXPECT_TRUE(failed(pattern.matchAndRewrite(launch, rewriter)));
  EXPECT_EQ(printedGeneric(*parsed), folded);
}

} // namespace
} // namespace zuvo::gpu::kerneltest
