/*
 * Checks the gpu dialect's device-mapping attributes from their text form to the IR they generate.
 * Attributes are built directly and compared with parsed ones, which works by identity because a
 * context uniques them, and malformed texts are matched against the reported errors. The mapping
 * and masking interfaces are then queried through plain Attribute values. For masks, builder calls
 * are checked twice: once as printed operations and once as the constants they fold to. A last
 * test takes a whole module through text and bytecode in the same context.
 */
#include "GPUCoreTestSupport.h"

#include "gpu/GPUDeviceMappingAttrs.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/Dialect/Math/IR/MathOps.h"
#include "zuvo/IR/AffineExpr.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/Interfaces/DeviceMappingInterface.h"
#include "zuvo/Rewrite/FrozenRewritePatternSet.h"
#include "zuvo/Transforms/GreedyPatternRewriteDriver.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;
using zuvo::gpu::coretest::GPUCoreTest;
using zuvo::gpu::coretest::ParseOutcome;

namespace {

/// The text of an attribute (through the generic printer, not the class's own `print`).
std::string printed(Attribute attr) { return zuvo::gpu::coretest::printed(attr); }

/// The text of an operation and what it holds.
std::string printed(Operation *op) {
  std::string text;
  raw_string_ostream os(text);
  op->print(os);
  return os.str();
}

// Error messages quote this list in full and are compared exactly, so the order and the separators
// here have to follow the enumeration's own listing.
constexpr const char *kMappingIdKeywords =
    "x, y, z, linear_dim_0, linear_dim_1, linear_dim_2, linear_dim_3, linear_dim_4, linear_dim_5, "
    "linear_dim_6, linear_dim_7, linear_dim_8, linear_dim_9";

class DeviceMappingAttrsTest : public GPUCoreTest {
protected:
  /// `(d0, d1) -> (d1, d0)` and `(d0)[s0] -> (d0 + s0)`.
  AffineMap swapMap() {
    // Two dimensions and no symbols. Exchanging the results keeps this map different from an
    // identity, so a lost or reordered result shows up in the text.
    return AffineMap::get(2, 0, {getAffineDimExpr(1, &context), getAffineDimExpr(0, &context)}, &context);
  }
  // One dimension and one symbol, so the bound prints a [s0] list. It also differs from swapMap,
  // which makes an exchange of map and bound visible.
  AffineMap shiftMap() {
    return AffineMap::get(1, 1, {getAffineDimExpr(0, &context) + getAffineSymbolExpr(0, &context)}, &context);
  }

  /// Every case of `MappingId` round-trips through the text of `AttrT`.
  template <typename AttrT> void checkEveryMappingIdRoundTrips() {
    // Walking the enumeration's case table means that a newly added case is tested without an edit
    // here.
    for (const GPUEnumCase<MappingId> &enumCase : GPUEnumInfo<MappingId>::cases) {
      // The text comes from the class's mnemonic and the case's keyword, for instance
      // #gpu.block<x>, so printing and parsing are both held to the same spelling.
      std::string text = "#gpu." + AttrT::mnemonic.str() + "<" + enumCase.keyword.str() + ">";
      SCOPED_TRACE(text);
      Attribute expected = AttrT::get(&context, enumCase.value);
      EXPECT_EQ(printed(expected), text);
      EXPECT_EQ(parseAttr(text), expected);
    }
  }

  /// The answers of DeviceMappingAttrInterface for every case of `MappingId` through `AttrT`.
  template <typename AttrT> void checkMappingIdAnswers() {
    for (const GPUEnumCase<MappingId> &enumCase : GPUEnumInfo<MappingId>::cases) {
      SCOPED_TRACE(AttrT::className.str() + " " + enumCase.keyword.str());
      // Widening to Attribute first makes the cast look up the interface at run time, as code that
      // knows nothing of the concrete class would.
      auto mapping = dyn_cast<DeviceMappingAttrInterface>(Attribute(AttrT::get(&context, enumCase.value)));
      // A failed assertion returns from this helper only, so the calling test still goes on to the
      // next mapping class.
      ASSERT_TRUE(mapping);
      int64_t id = static_cast<int64_t>(enumCase.value);
      EXPECT_EQ(mapping.getMappingId(), id);
      // Values below 3 are the plain dimensions and the rest are linear ones counted again from
      // zero. A case with value 2 answers "not linear" and relative index 2; a case with value 12
      // answers "linear" and relative index 9.
      EXPECT_EQ(mapping.isLinearMapping(), id >= 3);
      EXPECT_EQ(mapping.getRelativeIndex(), id >= 3 ? id - 3 : id);
    }
  }
};

TEST_F(DeviceMappingAttrsTest, EveryMappingIdOfEveryMappingClassRoundTrips) {
// The attribute list calls the macro with three arguments for each mapping class. Only the class
// is needed here, but all three parameters must be declared for the expansion to compile.
#define CHECK_ROUND_TRIP(Class, Mnemonic, Accessor) checkEveryMappingIdRoundTrips<Class>();
  GPU_MAPPING_ID_ATTRS(CHECK_ROUND_TRIP)
#undef CHECK_ROUND_TRIP
}

TEST_F(DeviceMappingAttrsTest, TextsOfTheOtherClasses) {
  struct Row {
    Attribute attr;
    const char *text;
  };
  // The largest mask prints as 18446744073709551615, which shows that the value is handled as
  // unsigned in both directions. The loop rows fix the order in which the printer writes its
  // parameters: processor, map, bound.
  const Row rows[] = {
      {GPUMemorySpaceMappingAttr::get(&context, AddressSpace::Global), "#gpu.memory_space<global>"},
      {GPUMemorySpaceMappingAttr::get(&context, AddressSpace::Workgroup), "#gpu.memory_space<workgroup>"},
      {GPUMemorySpaceMappingAttr::get(&context, AddressSpace::Private), "#gpu.memory_space<private>"},
      {GPUMemorySpaceMappingAttr::get(&context, AddressSpace::Constant), "#gpu.memory_space<constant>"},
      {GPUMappingMaskAttr::get(&context, 0), "#gpu.mask<0>"},
      {GPUMappingMaskAttr::get(&context, 13), "#gpu.mask<13>"},
      {GPUMappingMaskAttr::get(&context, UINT64_MAX), "#gpu.mask<18446744073709551615>"},
      {ParallelLoopDimMappingAttr::get(&context, Processor::BlockX, swapMap(), shiftMap()),
       "#gpu.loop_dim_map<processor = block_x, map = (d0, d1) -> (d1, d0), bound = (d0)[s0] -> (d0 + s0)>"},
      {ParallelLoopDimMappingAttr::get(&context, Processor::Sequential, AffineMap::getMultiDimIdentityMap(1, &context),
                                       AffineMap::getConstantMap(4, &context)),
       "#gpu.loop_dim_map<processor = sequential, map = (d0) -> (d0), bound = () -> (4)>"},
  };
  for (const Row &row : rows) {
    // Both directions are checked, since a printer and a parser could each be wrong in a way that
    // the other hides.
    EXPECT_EQ(printed(row.attr), row.text);
    EXPECT_EQ(parseAttr(row.text), row.attr) << row.text;
  }
}

TEST_F(DeviceMappingAttrsTest, EquivalentTextsParseToTheSameAttribute) {
  struct Row {
    const char *text;
    Attribute expected;
  };
  const Row rows[] = {
      // A keyword may be written as a quoted string.
      {"#gpu.block<\"x\">", GPUBlockMappingAttr::get(&context, MappingId::DimX)},
      {"#gpu.lane<\"linear_dim_9\">", GPULaneMappingAttr::get(&context, MappingId::LinearDim9)},
      {"#gpu.memory_space<\"private\">", GPUMemorySpaceMappingAttr::get(&context, AddressSpace::Private)},
      {"#gpu<block<z>>", GPUBlockMappingAttr::get(&context, MappingId::DimZ)},
      // "warp" is a prefix of "warpgroup": each mnemonic reaches its own class.
      {"#gpu.warp<y>", GPUWarpMappingAttr::get(&context, MappingId::DimY)},
      {"#gpu.warpgroup<y>", GPUWarpgroupMappingAttr::get(&context, MappingId::DimY)},
      // The loop-dimension parameters come in any order.
      {"#gpu.loop_dim_map<bound = (d0)[s0] -> (d0 + s0), processor = \"thread_y\", map = (d0, d1) -> (d1, d0)>",
       ParallelLoopDimMappingAttr::get(&context, Processor::ThreadY, swapMap(), shiftMap())},
      {"#gpu.loop_dim_map<map = (d0, d1) -> (d1, d0), bound = (d0)[s0] -> (d0 + s0), processor = thread_y>",
       ParallelLoopDimMappingAttr::get(&context, Processor::ThreadY, swapMap(), shiftMap())},
  };
  for (const Row &row : rows) {
    ParseOutcome outcome;
    EXPECT_EQ(parseAttr(row.text, &outcome), row.expected) << row.text;
    // A parse can give the right attribute and still emit a diagnostic, so the error list is
    // checked apart from the result.
    EXPECT_TRUE(outcome.errors.empty()) << row.text;
  }
}

TEST_F(DeviceMappingAttrsTest, UniquedByClassAndParameters) {
  // Two requests with equal parameters must give the same uniqued attribute, which is what lets
  // equality be a plain identity comparison.
  EXPECT_EQ(GPUThreadMappingAttr::get(&context, MappingId::LinearDim3),
            GPUThreadMappingAttr::get(&context, MappingId::LinearDim3));
  // The two classes are distinct C++ types, so both sides are widened to Attribute before they are
  // compared. The same case in another class must stay a different attribute.
  EXPECT_NE(Attribute(GPUThreadMappingAttr::get(&context, MappingId::DimX)),
            Attribute(GPULaneMappingAttr::get(&context, MappingId::DimX)));
  EXPECT_NE(GPUThreadMappingAttr::get(&context, MappingId::DimX), GPUThreadMappingAttr::get(&context, MappingId::DimY));
  // The memory-space attribute and the enumeration attribute of the same address space differ.
  EXPECT_NE(Attribute(GPUMemorySpaceMappingAttr::get(&context, AddressSpace::Workgroup)),
            Attribute(AddressSpaceAttr::get(&context, AddressSpace::Workgroup)));
  EXPECT_EQ(GPUMappingMaskAttr::get(&context, 5), GPUMappingMaskAttr::get(&context, 5));
  EXPECT_NE(GPUMappingMaskAttr::get(&context, 5), GPUMappingMaskAttr::get(&context, 6));
  AffineMap identity = AffineMap::getMultiDimIdentityMap(1, &context);
  auto loop = ParallelLoopDimMappingAttr::get(&context, Processor::BlockY, identity, shiftMap());
  EXPECT_EQ(loop, ParallelLoopDimMappingAttr::get(&context, Processor::BlockY, identity, shiftMap()));
  EXPECT_NE(loop, ParallelLoopDimMappingAttr::get(&context, Processor::BlockZ, identity, shiftMap()));
  // Map and bound have the same C++ type, so exchanging them compiles; the key has to tell them
  // apart by position.
  EXPECT_NE(loop, ParallelLoopDimMappingAttr::get(&context, Processor::BlockY, shiftMap(), identity));
  EXPECT_EQ(loop.getProcessor(), Processor::BlockY);
  EXPECT_EQ(loop.getMap(), identity);
  EXPECT_EQ(loop.getBound(), shiftMap());
  EXPECT_EQ(GPUWarpgroupMappingAttr::get(&context, MappingId::LinearDim1).getWarpgroup(), MappingId::LinearDim1);
}

// Casting integers outside the enumerations gives attributes with no matching keyword. The printer
// leaves the keyword out and still writes the surrounding punctuation, so such a value can at
// least be dumped; 13, for example, is one past the last of the thirteen mapping ids.
TEST_F(DeviceMappingAttrsTest, ValuesThatAreNoCasePrintNoKeyword) {
  EXPECT_EQ(printed(GPUBlockMappingAttr::get(&context, static_cast<MappingId>(13))), "#gpu.block<>");
  EXPECT_EQ(printed(GPUMemorySpaceMappingAttr::get(&context, static_cast<AddressSpace>(0))), "#gpu.memory_space<>");
  AffineMap identity = AffineMap::getMultiDimIdentityMap(1, &context);
  EXPECT_EQ(printed(ParallelLoopDimMappingAttr::get(&context, static_cast<Processor>(7), identity, identity)),
            "#gpu.loop_dim_map<processor = , map = (d0) -> (d0), bound = (d0) -> (d0)>");
}

TEST_F(DeviceMappingAttrsTest, ParseFailuresReportTheirReasons) {
  // Builds the outer message of a failed parameter, which names the attribute class, the parameter
  // and its C++ type. In most rows it follows an inner message that says what was wrong with the
  // token.
  auto parameterMessage = [](const char *className, const char *parameter, const char *typeText) {
    return std::string("failed to parse ") + className + " parameter '" + parameter + "' which is to be a `" +
           typeText + "`";
  };
  const std::string mappingIdList = std::string("expected ::zuvo::gpu::MappingId to be one of: ") + kMappingIdKeywords;
  const std::string processorList = "expected ::zuvo::gpu::Processor to be one of: block_x, block_y, block_z, "
                                    "thread_x, thread_y, thread_z, sequential";
  const std::string processorFailure =
      parameterMessage("ParallelLoopDimMappingAttr", "processor", "::zuvo::gpu::Processor");
  // The whole error list is compared, so the number and order of messages count, not just their
  // presence.
  struct Row {
    const char *text;
    std::vector<std::string> errors;
  };
  // Keywords are case-sensitive, so X is refused, and linear_dim_10 is one past the last linear
  // dimension. A number in keyword position fails earlier, with a different first message. For the
  // mask, 18446744073709551616 is 2 to the power 64, one more than 64 bits can hold, and -1 is
  // reported the same way. A repeated or unknown parameter name stops the loop_dim_map reader at
  // once, with no second message.
  const Row rows[] = {
      {"#gpu.block<w>", {mappingIdList, parameterMessage("GPUBlockMappingAttr", "block", "::zuvo::gpu::MappingId")}},
      {"#gpu.warpgroup<X>",
       {mappingIdList, parameterMessage("GPUWarpgroupMappingAttr", "warpgroup", "::zuvo::gpu::MappingId")}},
      {"#gpu.warp<linear_dim_10>",
       {mappingIdList, parameterMessage("GPUWarpMappingAttr", "warp", "::zuvo::gpu::MappingId")}},
      {"#gpu.thread<\"\">", {mappingIdList, parameterMessage("GPUThreadMappingAttr", "thread", "::zuvo::gpu::MappingId")}},
      {"#gpu.lane<1>",
       {"expected valid keyword or string", parameterMessage("GPULaneMappingAttr", "lane", "::zuvo::gpu::MappingId")}},
      {"#gpu.memory_space<shared>",
       {"expected ::zuvo::gpu::AddressSpace to be one of: global, workgroup, private, constant",
        parameterMessage("GPUMemorySpaceMappingAttr", "address_space", "::zuvo::gpu::AddressSpace")}},
      {"#gpu.mask<18446744073709551616>",
       {"integer value too large", parameterMessage("GPUMappingMaskAttr", "mask", "uint64_t")}},
      {"#gpu.mask<-1>", {"integer value too large", parameterMessage("GPUMappingMaskAttr", "mask", "uint64_t")}},
      {"#gpu.mask<x>", {"expected integer value", parameterMessage("GPUMappingMaskAttr", "mask", "uint64_t")}},
      {"#gpu.loop_dim_map<processor = warp_x, map = (d0) -> (d0), bound = (d0) -> (d0)>",
       {processorList, processorFailure}},
      {"#gpu.loop_dim_map<processor = block_x, processor = block_y, map = (d0) -> (d0)>",
       {"duplicate or unknown struct parameter name: processor"}},
      {"#gpu.loop_dim_map<processor = block_x, mapping = (d0) -> (d0), bound = (d0) -> (d0)>",
       {"duplicate or unknown struct parameter name: mapping"}},
      {"#gpu.loop_dim_map<1 = block_x>", {"expected valid keyword", "expected a parameter name in struct"}},
  };
  for (const Row &row : rows) {
    ParseOutcome outcome;
    // A failed parse has to return a null attribute as well as report errors.
    EXPECT_FALSE(parseAttr(row.text, &outcome)) << row.text;
    EXPECT_EQ(outcome.errors, row.errors) << row.text;
  }
}

TEST_F(DeviceMappingAttrsTest, MalformedStructuresFailWithTheReadersMessages) {
  // The last message of each: the map parameter's own message, or the framework reader's
  // report of the missing or unexpected punctuation.
  struct Row {
    const char *text;
    const char *lastError;
  };
  const Row rows[] = {
      {"#gpu.loop_dim_map<processor = block_x, map = 3, bound = (d0) -> (d0)>",
       "failed to parse ParallelLoopDimMappingAttr parameter 'map' which is to be a `AffineMap`"},
      {"#gpu.loop_dim_map<processor = block_x, map = (d0) -> (d0), bound = (d0 -> (d0)>",
       "failed to parse ParallelLoopDimMappingAttr parameter 'bound' which is to be a `AffineMap`"},
      // Fewer than three parameters: a comma is asked for.
      {"#gpu.loop_dim_map<processor = block_x, map = (d0) -> (d0)>", "expected ','"},
      // A fourth parameter: the closing bracket is asked for.
      {"#gpu.loop_dim_map<processor = block_x, map = (d0) -> (d0), bound = (d0) -> (d0), extra = 1>", "expected '>'"},
      {"#gpu.loop_dim_map<processor block_x>", "expected '='"},
      {"#gpu.block x>", "expected '<'"},
      {"#gpu.block<x", "expected '>'"},
      {"#gpu.mask<1 2>", "expected '>'"},
  };
  for (const Row &row : rows) {
    ParseOutcome outcome;
    EXPECT_FALSE(parseAttr(row.text, &outcome)) << row.text;
    // The check below reads the last error, so an empty list must end the test here first.
    ASSERT_FALSE(outcome.errors.empty()) << row.text;
    // A substring search leaves room for extra wording from the framework's reader, and earlier
    // messages are deliberately not compared.
    EXPECT_NE(outcome.errors.back().find(row.lastError), std::string::npos)
        << row.text << ": " << outcome.errors.back();
  }
}

TEST_F(DeviceMappingAttrsTest, MappingInterfaceAnswers) {
#define CHECK_ANSWERS(Class, Mnemonic, Accessor) checkMappingIdAnswers<Class>();
  GPU_MAPPING_ID_ATTRS(CHECK_ANSWERS)
#undef CHECK_ANSWERS
  for (const GPUEnumCase<AddressSpace> &enumCase : GPUEnumInfo<AddressSpace>::cases) {
    // Only the mapping id is asked of memory-space attributes. The other two queries end the
    // process, so they are tested separately under death checks.
    auto mapping =
        dyn_cast<DeviceMappingAttrInterface>(Attribute(GPUMemorySpaceMappingAttr::get(&context, enumCase.value)));
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping.getMappingId(), static_cast<int64_t>(enumCase.value));
  }
  // Only the mapping and memory-space attributes map; only the mask masks.
  Attribute mask = GPUMappingMaskAttr::get(&context, 1);
  // The maps hardly matter here; the attribute is built only to show that carrying a processor
  // does not make it implement either interface.
  Attribute loop = ParallelLoopDimMappingAttr::get(&context, Processor::BlockX, shiftMap(), shiftMap());
  EXPECT_FALSE(isa<DeviceMappingAttrInterface>(mask));
  EXPECT_FALSE(isa<DeviceMappingAttrInterface>(loop));
  EXPECT_FALSE(isa<DeviceMaskingAttrInterface>(loop));
  EXPECT_FALSE(isa<DeviceMaskingAttrInterface>(Attribute(GPUBlockMappingAttr::get(&context, MappingId::DimX))));
  auto masking = dyn_cast<DeviceMaskingAttrInterface>(mask);
  ASSERT_TRUE(masking);
  // The mask is a 64-bit integer with one bit for each physical id, so 64 is the limit whatever
  // the value of the mask; here it is 1.
  EXPECT_EQ(masking.getMaxNumPhysicalIds(), 64);
}

TEST_F(DeviceMappingAttrsTest, UnsupportedMemorySpaceQueriesStopNamingTheMethod) {
  auto mapping =
      cast<DeviceMappingAttrInterface>(Attribute(GPUMemorySpaceMappingAttr::get(&context, AddressSpace::Workgroup)));
  // The death check runs the call in a child process, so the stop does not end the test run, and
  // the expected text has to appear in that child's error output. The cast to void discards a
  // result that is never produced.
  EXPECT_DEATH((void)mapping.isLinearMapping(), "GPUMemorySpaceMappingAttr does not implement isLinearMapping");
  EXPECT_DEATH((void)mapping.getRelativeIndex(), "GPUMemorySpaceMappingAttr does not implement getRelativeIndex");
}

//===----------------------------------------------------------------------===//
// Mask builders
//===----------------------------------------------------------------------===//

class MaskBuildersTest : public DeviceMappingAttrsTest {
protected:
  // The modules use test.id and test.use, which no dialect registers, so this must be set before
  // anything is parsed or built.
  MaskBuildersTest() { context.allowUnregisteredDialects(); }

  /// A module holding `"test.id"() : () -> i64` (at a named location), with the builder's
  /// insertion point after it.
  void setUpModule() {
    // The id value and the builder's insertion point both refer into the module, so they are set
    // again each time a new module replaces the old one.
    ParserConfig config(&context);
    module = parseSourceString("\"test.id\"() : () -> i64 loc(\"id\")", config);
    ASSERT_TRUE(module);
    Operation *idOp = &module->getBody()->front();
    // An operation result serves as the id because its value is unknown when the IR is built. The
    // builders therefore have to emit the full computation.
    id = idOp->getResult(0);
    // New operations go after test.id, which keeps the id defined before its uses.
    builder.setInsertionPointToEnd(module->getBody());
  }

  /// The module's text after `build` ran on the mask attribute and the id.
  template <typename BuildFn> std::string buildAndPrint(uint64_t maskValue, BuildFn build) {
    setUpModule();
    // The mask is a compile-time attribute while the id is an IR value, so the mask becomes a
    // constant inside the generated code.
    Value result = build(GPUMappingMaskAttr::get(&context, maskValue), builder, id);
    EXPECT_TRUE(result);
    // Every created operation takes the location of the id.
    for (Operation &op : *module->getBody()) EXPECT_EQ(op.getLoc(), id.getLoc()) << op.getName().getStringRef().str();
    // The use is added only after the location check. It shows in the printed text which value the
    // builder returned and what type it has, for example i1 for the activity predicate.
    builder.create(id.getLoc(), StringAttr::get(&context, "test.use"), ValueRange{result});
    return printed(module->getOperation());
  }

  /// The constant that the result of `build` folds to, for a constant id.
  template <typename BuildFn> std::optional<int64_t> foldedValue(uint64_t maskValue, int64_t idValue, BuildFn build) {
    ParserConfig config(&context);
    module = parseSourceString("module {}", config);
    // The insertion point still refers to an earlier module if there was one, so it has to move
    // before anything is created.
    builder.setInsertionPointToEnd(module->getBody());
    // With a constant id, every input of the generated chain is constant and the chain can be
    // folded down to a number.
    Value constantId = builder.create<arith::ConstantOp>(UnknownLoc::get(&context), builder.getI64IntegerAttr(idValue));
    Value result = build(GPUMappingMaskAttr::get(&context, maskValue), builder, constantId);
    // This unregistered operation has unknown effects, so the driver cannot treat it as dead. It
    // keeps the result alive and gives a fixed place to find the value after folding.
    Operation *use = builder.create(UnknownLoc::get(&context), StringAttr::get(&context, "test.use"), ValueRange{result});
    // The pattern set is empty, so only the driver's own folding and removal of dead operations
    // change the module.
    if (failed(applyPatternsGreedily(module->getOperation(), FrozenRewritePatternSet()))) return std::nullopt;
    // Folding may have replaced and erased the operation behind the original result, so the value
    // is read again from the operand of the use.
    Operation *last = use->getOperand(0).getDefiningOp();
    if (!last) return std::nullopt;
    Attribute value;
    if (auto constant = dyn_cast<arith::ConstantOp>(last)) {
      value = constant.getValue();
    } else {
      // The math dialect materializes no constants, so the driver leaves a math.ctpop of a
      // constant in place: fold it here.
      SmallVector<OpFoldResult, 1> results;
      if (failed(last->fold(results)) || results.size() != 1) return std::nullopt;
      // A fold result can be an existing value instead of an attribute. That case becomes null
      // here and leads to an empty answer below.
      value = dyn_cast_if_present<Attribute>(results.front());
    }
    auto integer = dyn_cast_if_present<IntegerAttr>(value);
    if (!integer) return std::nullopt;
    // The number is read with sign extension, which matters for i1 results: a single set bit comes
    // back as -1.
    return integer.getInt();
  }

  // Both helpers have the signature that buildAndPrint and foldedValue expect of a builder
  // function, and both go through the interface, so the tests cover the interface dispatch as
  // well.
  static Value logicalId(GPUMappingMaskAttr mask, OpBuilder &builder, Value id) {
    return cast<DeviceMaskingAttrInterface>(Attribute(mask)).createLogicalLinearMappingId(builder, id);
  }
  static Value isActive(GPUMappingMaskAttr mask, OpBuilder &builder, Value id) {
    return cast<DeviceMaskingAttrInterface>(Attribute(mask)).createIsActiveIdPredicate(builder, id);
  }

  // The context belongs to the base class, so it is built before these members and outlives them,
  // including the module that depends on it.
  OpBuilder builder{&context};
  OwningOpRef<ModuleOp> module;
  Value id;
};

TEST_F(MaskBuildersTest, LogicalIdIsThePopulationCountOfTheActiveBitsBelow) {
  // This has to come before the builder runs. Without it, the closing check could pass merely
  // because the dialect had been loaded earlier.
  EXPECT_FALSE(context.getLoadedDialect("math"));
  // Shifting 1 by the id and subtracting 1 gives a mask of all bits below the id. For mask 13
  // (binary 1101) and id 3 that is 8 - 1 = 7, then 13 & 7 = 5, whose population count is 2: two
  // active ids come before id 3.
  EXPECT_EQ(buildAndPrint(13, logicalId), "module {\n"
                                          "  %0 = \"test.id\"() : () -> i64\n"
                                          "  %1 = arith.constant 13 : i64\n"
                                          "  %2 = arith.constant 1 : i64\n"
                                          "  %3 = arith.shli %2, %0 : i64\n"
                                          "  %4 = arith.subi %3, %2 : i64\n"
                                          "  %5 = arith.andi %1, %4 : i64\n"
                                          "  %6 = math.ctpop %5 : i64\n"
                                          "  \"test.use\"(%6) : (i64) -> ()\n"
                                          "}");
  // The population count needed the math dialect, which the builder loaded.
  EXPECT_TRUE(context.getLoadedDialect("math"));
}

TEST_F(MaskBuildersTest, ActivityIsTheMaskBitComparedWithZero) {
  // The shifted bit is used as it is, with no subtraction. For mask 13, id 2 gives 13 & 4 = 4,
  // which is not zero and so active, while id 1 gives 13 & 2 = 0 and is inactive.
  EXPECT_EQ(buildAndPrint(13, isActive), "module {\n"
                                         "  %0 = \"test.id\"() : () -> i64\n"
                                         "  %1 = arith.constant 13 : i64\n"
                                         "  %2 = arith.constant 1 : i64\n"
                                         "  %3 = arith.shli %2, %0 : i64\n"
                                         "  %4 = arith.andi %1, %3 : i64\n"
                                         "  %5 = arith.constant 0 : i64\n"
                                         "  %6 = arith.cmpi ne, %4, %5 : i64\n"
                                         "  \"test.use\"(%6) : (i1) -> ()\n"
                                         "}");
}

TEST_F(MaskBuildersTest, FoldedAnswersOnConstantIds) {
  // Mask 13 (bits 0, 2, 3): ids 0, 2, 3 are active with logical ids 0, 1, 2.
  struct Row {
    uint64_t mask;
    int64_t id;
    int64_t logical;
    bool active;
  };
  // Inactive ids get a logical id too: id 5 under mask 13 counts all three set bits and yields 3,
  // so the number says nothing about activity by itself. The rows with id 63 reach the top bit: a
  // full mask has 63 set bits below it, while a mask holding only bit 63 has none and yields 0.
  const Row rows[] = {
      {13, 0, 0, true},  {13, 1, 1, false}, {13, 2, 1, true}, {13, 3, 2, true}, {13, 5, 3, false},
      {0, 0, 0, false},  {0, 7, 0, false},  {0, 63, 0, false},
      {UINT64_MAX, 63, 63, true}, {UINT64_MAX, 0, 0, true}, {uint64_t(1) << 63, 63, 0, true},
  };
  for (const Row &row : rows) {
    // Neither the mask nor the id appears in the compared values, so the trace is what identifies
    // a failing row.
    SCOPED_TRACE("mask " + std::to_string(row.mask) + " id " + std::to_string(row.id));
    // An empty answer from foldedValue never equals a number, so a chain that does not fold fails
    // the test as well.
    EXPECT_EQ(foldedValue(row.mask, row.id, logicalId), row.logical);
    // An i1 true is read back as -1.
    EXPECT_EQ(foldedValue(row.mask, row.id, isActive), row.active ? -1 : 0);
  }
}

//===----------------------------------------------------------------------===//
// Whole IR: text and bytecode
//===----------------------------------------------------------------------===//

TEST_F(DeviceMappingAttrsTest, RoundTripThroughTextAndBytecode) {
  context.allowUnregisteredDialects();
  // The text is compared whole with the printer's output, so it has to be in the printer's own
  // form: attribute names in sorted order, two spaces of indentation and the loop parameters in
  // printing order. Between them, the entries cover the mapping classes, the mask, the memory
  // space and the loop dimension.
  const char *source = "module {\n"
                       "  \"test.op\"() {a = #gpu.block<x>, b = #gpu.warpgroup<y>, c = #gpu.warp<z>, "
                       "d = #gpu.thread<linear_dim_3>, e = #gpu.lane<linear_dim_9>, f = #gpu.mask<13>, "
                       "g = #gpu.memory_space<workgroup>, "
                       "h = #gpu.loop_dim_map<processor = thread_x, map = (d0) -> (d0), bound = (d0)[s0] -> (s0)>} "
                       ": () -> ()\n"
                       "}";
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(source, config);
  ASSERT_TRUE(module);
  std::string text = printed(module->getOperation());
  EXPECT_EQ(text, source);

  std::string bytes;
  raw_string_ostream os(bytes);
  ASSERT_TRUE(succeeded(writeBytecodeToFile(module->getOperation(), os)));
  // The stream may still hold bytes back, and the searches below read the string directly.
  os.flush();
  // The dialect has no bytecode encoding of its own: the attributes are stored as their text.
  EXPECT_NE(bytes.find("block<x>"), std::string::npos);
  EXPECT_NE(bytes.find("mask<13>"), std::string::npos);

  // The reader gets a view of the bytes, which stay alive until the test ends. It uses the same
  // parser configuration, and so the same context, as the first parse.
  OwningOpRef<ModuleOp> reread = readBytecodeFile(StringRef(bytes), config);
  ASSERT_TRUE(reread);
  EXPECT_EQ(printed(reread->getOperation()), text);
  DictionaryAttr original = module->getBody()->front().getAttrDictionary();
  DictionaryAttr roundTripped = reread->getBody()->front().getAttrDictionary();
  // Since both dictionaries are uniqued in one context, equality means that every attribute came
  // back as the very same object, which is stricter than the matching text above.
  EXPECT_EQ(original, roundTripped);
}

} // namespace
