// The identifier and size queries built from code: builders, accessors, property hooks,
// result names, result types, verification of built operations, and operations whose dimension
// is missing or outside x, y and z.

#include "../kernel/KernelTestSupport.h"

#include "gpu/GPUAttributes.h"
#include "gpu/ids/IdOps.h"
#include "gpu/ids/KnownLaunchSize.h"
#include "gpu/kernel/LaunchOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/ImplicitLocOpBuilder.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/Interfaces/SpeculationInterfaces.h"

#include <optional>

namespace zuvo::gpu::kerneltest {
namespace {

// Fixture that gives each test an empty module and a builder appending to it. Operations created
// through the builder belong to the module and are freed with it, so tests keep plain handles and
// erase nothing. Several tests build operations that are invalid on purpose, which is why they
// verify single operations and not the module.
class IdOpsTest : public KernelTest {
protected:
  // Members are initialized in declaration order, so `builder` has to stay declared before
  // `module`, whose location it supplies.
  IdOpsTest() : builder(&context), module(ModuleOp::create(builder.getUnknownLoc())) {
    builder.setInsertionPointToEnd(module->getBody());
  }

  Location loc() { return builder.getUnknownLoc(); }
  IntegerAttr indexAttr(int64_t value) { return builder.getIndexAttr(value); }

  /// The range the operation infers for its result.
  static std::optional<ConstantIntRanges> rangeOf(Operation *op) {
    std::optional<ConstantIntRanges> result;
    // The operand ranges are empty because these queries take no operands; what the operation
    // knows comes from its properties and its surroundings. The result stays nullopt if the
    // callback is never run.
    cast<InferIntRangeInterface>(op).inferResultRanges({}, [&](Value, const ConstantIntRanges &range) { result = range; });
    return result;
  }
  static ConstantIntRanges unsignedRange(uint64_t umin, uint64_t umax) {
    // Both bounds are 64 bits wide, the width the inferred ranges of an index use here, so that
    // the two can be compared.
    return ConstantIntRanges::fromUnsigned(APInt(64, umin), APInt(64, umax));
  }

  /// The name the operation suggests for its result; empty when it suggests none.
  static std::string resultName(Operation *op) {
    std::string name;
    // An operation without the interface and one that suggests nothing both give an empty string,
    // so a test can't tell them apart by this helper.
    if (auto asmOp = dyn_cast<OpAsmOpInterface>(op))
      asmOp.getAsmResultNames([&](Value, StringRef suggested) { name = suggested.str(); });
    return name;
  }

  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

//===----------------------------------------------------------------------===//
// Dimension queries
//===----------------------------------------------------------------------===//

TEST_F(IdOpsTest, DimensionQueryBuilders) {
  Type index = builder.getIndexType();
  Type i32 = builder.getI32Type();
  DimensionAttr y = DimensionAttr::get(&context, Dimension::Y);
  IntegerAttr bound = indexAttr(64);
  struct Case {
    const char *name;
    ThreadIdOp op;
    Dimension dimension;
    IntegerAttr bound;
    Type type;
  };
  // The operations are created while the table is built, so they all sit in the module before the
  // first one is checked. The cases cover each way of passing the type (inferred, single or as a
  // range) and the dimension (enum or attribute), with a bound, without one, or with a null
  // attribute that means none.
  const Case cases[] = {
      {"dimension", ThreadIdOp::create(builder, loc(), Dimension::X), Dimension::X, {}, index},
      {"dimension and bound", ThreadIdOp::create(builder, loc(), Dimension::Z, bound), Dimension::Z, bound, index},
      {"type and dimension", ThreadIdOp::create(builder, loc(), i32, Dimension::Y), Dimension::Y, {}, i32},
      {"type, dimension and bound", ThreadIdOp::create(builder, loc(), index, Dimension::X, bound), Dimension::X, bound,
       index},
      {"type and attributes", ThreadIdOp::create(builder, loc(), index, y, bound), Dimension::Y, bound, index},
      {"attributes", ThreadIdOp::create(builder, loc(), y, IntegerAttr()), Dimension::Y, {}, index},
      {"types and attributes", ThreadIdOp::create(builder, loc(), TypeRange{i32}, y, bound), Dimension::Y, bound, i32},
      {"types, dimension and bound", ThreadIdOp::create(builder, loc(), TypeRange{index}, Dimension::Z, IntegerAttr()),
       Dimension::Z, {}, index},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.op);
    EXPECT_EQ(c.op.getDimension(), c.dimension);
    // Attributes are uniqued, so this compares handles; a missing bound equals the null attribute
    // in the table.
    EXPECT_EQ(c.op.getUpperBoundAttr(), c.bound);
    ASSERT_EQ(c.op->getNumResults(), 1u);
    EXPECT_EQ(c.op->getResult(0).getType(), c.type);
    // The given type is not checked by the builder: verification reports it.
    if (c.type == index) {
      EXPECT_TRUE(succeeded(verifyOp(c.op)));
    } else {
      EXPECT_TRUE(failed(verifyOp(c.op)));
      // Two cases reach this line and each expects a single message, so `errors` has to hold the
      // latest verification's messages and not a running list.
      EXPECT_EQ(errors, std::vector<std::string>{"'gpu.thread_id' op result #0 must be index, but got i32"});
    }
  }
}

// The location comes from `located`, so these create overloads take none. One query with a
// dimension and one without are enough to reach both shapes of overload.
TEST_F(IdOpsTest, ImplicitLocationCreate) {
  ImplicitLocOpBuilder located(loc(), builder);
  GridDimOp op = GridDimOp::create(located, Dimension::Z, indexAttr(3));
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getDimension(), Dimension::Z);
  EXPECT_EQ(op.getUpperBound(), APInt(64, 3));
  SubgroupIdOp subgroup = SubgroupIdOp::create(located, IntegerAttr());
  ASSERT_TRUE(subgroup);
  EXPECT_FALSE(subgroup.getUpperBound());
}

TEST_F(IdOpsTest, AttributeListBuilders) {
  // An empty list leaves the properties alone: the dimension is missing.
  BlockIdOp empty = BlockIdOp::create(builder, loc(), ValueRange{}, ArrayRef<NamedAttribute>{});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty.getDimensionAttr());
  EXPECT_EQ(empty->getResult(0).getType(), builder.getIndexType());
  // Building succeeds without the required dimension; verification is what reports it. Code that
  // handles unverified operations must therefore expect a null dimension attribute.
  EXPECT_TRUE(failed(verifyOp(empty)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.block_id' op requires attribute 'dimension'"});

  // The conversion finds the fields by these names, so the strings must match the property names
  // exactly.
  NamedAttribute dimension(builder.getStringAttr("dimension"), DimensionAttr::get(&context, Dimension::Y));
  NamedAttribute bound(builder.getStringAttr("upper_bound"), indexAttr(9));
  BlockIdOp converted = BlockIdOp::create(builder, loc(), TypeRange{builder.getIndexType()}, ValueRange{},
                                          ArrayRef<NamedAttribute>{dimension, bound});
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted.getDimension(), Dimension::Y);
  EXPECT_EQ(converted.getUpperBound(), APInt(64, 9));
  EXPECT_TRUE(succeeded(verifyOp(converted)));
}

// The builder returns an operation and has no way to hand back a failure, so a list that can't be
// converted ends the process. The death test runs the statement in a child process, which keeps
// this one alive, and matches the text against its error output.
TEST_F(IdOpsTest, AttributeListThatDoesNotConvertStopsTheProcess) {
  NamedAttribute bad(builder.getStringAttr("upper_bound"), builder.getStringAttr("four"));
  EXPECT_DEATH(ClusterIdOp::create(builder, loc(), ValueRange{}, ArrayRef<NamedAttribute>{bad}),
               "Property conversion failed.");
}

// A properties record is taken over as given, with the result type either inferred or passed in.
// Both forms must give the same operation.
TEST_F(IdOpsTest, PropertiesRecordBuilders) {
  ClusterDimOp::Properties properties;
  properties.dimension = DimensionAttr::get(&context, Dimension::Z);
  properties.upper_bound = indexAttr(5);
  ClusterDimOp inferred = ClusterDimOp::create(builder, loc(), ValueRange{}, properties);
  ClusterDimOp typed = ClusterDimOp::create(builder, loc(), TypeRange{builder.getIndexType()}, ValueRange{}, properties);
  for (ClusterDimOp op : {inferred, typed}) {
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getDimension(), Dimension::Z);
    EXPECT_EQ(op.getUpperBound(), APInt(64, 5));
    EXPECT_EQ(op->getResult(0).getType(), builder.getIndexType());
  }
}

TEST_F(IdOpsTest, UpperBoundSetter) {
  ClusterBlockIdOp op = ClusterBlockIdOp::create(builder, loc(), Dimension::Z);
  EXPECT_FALSE(op.getUpperBound());
  op.setUpperBound(APInt(64, 7));
  ASSERT_TRUE(op.getUpperBoundAttr());
  // The setter takes a bare integer and wraps it in an attribute of index type, the type
  // verification asks for.
  EXPECT_EQ(op.getUpperBoundAttr().getType(), builder.getIndexType());
  EXPECT_EQ(op.getUpperBound(), APInt(64, 7));
  // A narrower value is zero-extended to the 64 bits of index.
  op.setUpperBound(APInt(32, 0xFFFFFFFF));
  EXPECT_EQ(op.getUpperBound(), APInt(64, 0xFFFFFFFF));
  op.setUpperBound(std::nullopt);
  EXPECT_FALSE(op.getUpperBoundAttr());
  op.setDimension(Dimension::X);
  EXPECT_EQ(op.getDimensionAttr(), DimensionAttr::get(&context, Dimension::X));
  // The handle setters store the attribute as it is; null clears the bound.
  op.setUpperBoundAttr(builder.getI32IntegerAttr(3));
  EXPECT_EQ(op.getUpperBoundAttr(), builder.getI32IntegerAttr(3));
  op.setUpperBoundAttr(IntegerAttr());
  EXPECT_FALSE(op.getUpperBound());
  op.setDimensionAttr(DimensionAttr::get(&context, Dimension::Y));
  EXPECT_EQ(op.getDimension(), Dimension::Y);
}

// Setting an inherent attribute by name reports no error when the kind is wrong. The old value is
// dropped as well: the bound of 4 becomes missing, and so does the dimension X. Losing the bound
// is valid, so the later verification complains about the dimension alone.
TEST_F(IdOpsTest, InherentAttributesOfTheWrongKindClearTheField) {
  ThreadIdOp op = ThreadIdOp::create(builder, loc(), Dimension::X, indexAttr(4));
  op->setInherentAttr(op.getUpperBoundAttrName(), builder.getStringAttr("four"));
  EXPECT_FALSE(op.getUpperBoundAttr());
  op->setInherentAttr(op.getDimensionAttrName(), builder.getI32IntegerAttr(1));
  EXPECT_FALSE(op.getDimensionAttr());
  EXPECT_TRUE(failed(verifyOp(op)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.thread_id' op requires attribute 'dimension'"});
}

// Conversion writes field by field and does not roll back. The dimension is converted before the
// bound fails, so the record ends up half filled, and a caller that sees failure can't assume it
// is unchanged.
TEST_F(IdOpsTest, PropertyConversionKeepsWhatPrecedesTheFailure) {
  ThreadIdOp::Properties properties;
  NamedAttribute dimension(builder.getStringAttr("dimension"), DimensionAttr::get(&context, Dimension::Y));
  NamedAttribute bound(builder.getStringAttr("upper_bound"), builder.getStringAttr("four"));
  DictionaryAttr dictionary = builder.getDictionaryAttr({dimension, bound});
  std::vector<std::string> messages;
  {
    // The inner scope ends the capture before the messages are compared; they are copied out
    // because the capture's own list goes away with it.
    ScopedDiagnosticCapture capture(&context);
    EXPECT_TRUE(failed(ThreadIdOp::setPropertiesFromAttr(properties, dictionary, [&] { return emitError(loc()); })));
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) messages.push_back(diag.message);
  }
  EXPECT_EQ(messages, std::vector<std::string>{"Invalid attribute `upper_bound` in property conversion: \"four\""});
  EXPECT_EQ(properties.dimension, DimensionAttr::get(&context, Dimension::Y));
  EXPECT_FALSE(properties.upper_bound);
}

TEST_F(IdOpsTest, AdaptorVerify) {
  ThreadIdOp::Properties properties;
  std::vector<std::string> messages;
  // Verifies a bare record with no operation behind it. `messages` sits outside the lambda and
  // gathers across calls, so the final comparison covers three runs: one message for the missing
  // dimension, one for the i32 bound, and none for the valid record.
  auto verifyRecord = [&](const ThreadIdOp::Properties &record) {
    ScopedDiagnosticCapture capture(&context);
    // The dictionary is null, so the values under test can come from the record alone.
    ThreadIdOpAdaptor adaptor(ValueRange{}, DictionaryAttr(), record);
    LogicalResult result = adaptor.verify(loc());
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) messages.push_back(diag.message);
    return result;
  };
  EXPECT_TRUE(failed(verifyRecord(properties)));
  properties.dimension = DimensionAttr::get(&context, Dimension::X);
  properties.upper_bound = builder.getI32IntegerAttr(4);
  EXPECT_TRUE(failed(verifyRecord(properties)));
  properties.upper_bound = indexAttr(4);
  EXPECT_TRUE(succeeded(verifyRecord(properties)));
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "'gpu.thread_id' op requires attribute 'dimension'",
                          "'gpu.thread_id' op attribute 'upper_bound' failed to satisfy constraint: index attribute"}));
}

TEST_F(IdOpsTest, ResultTypesAreOneIndex) {
  // The vector starts with two wrong types to show that inference replaces its contents: a version
  // that appended would leave three entries, and one that overwrote the first would leave two.
  SmallVector<Type, 2> types{builder.getI32Type(), builder.getF32Type()};
  EXPECT_TRUE(succeeded(GlobalIdOp::inferReturnTypes(&context, std::nullopt, {}, {}, {}, {}, types)));
  EXPECT_EQ(types, (SmallVector<Type, 2>{builder.getIndexType()}));
  types.assign(2, builder.getI32Type());
  EXPECT_TRUE(succeeded(SubgroupSizeOp::inferReturnTypes(&context, std::nullopt, {}, {}, {}, {}, types)));
  EXPECT_EQ(types, (SmallVector<Type, 2>{builder.getIndexType()}));
}

/// Each dimension query names its result after its own operation name and the dimension.
TEST_F(IdOpsTest, ResultNames) {
  struct Case {
    Operation *op;
    const char *name;
  };
  // Names follow the pattern operation, underscore, dimension keyword, as in "grid_dim_z". With an
  // empty keyword the trailing underscore remains, giving "thread_id_", which differs from the
  // empty string of a query that suggests no name.
  const Case cases[] = {
      {BlockDimOp::create(builder, loc(), Dimension::Y), "block_dim_y"},
      {BlockIdOp::create(builder, loc(), Dimension::X), "block_id_x"},
      {ClusterBlockIdOp::create(builder, loc(), Dimension::Z), "cluster_block_id_z"},
      {ClusterDimBlocksOp::create(builder, loc(), Dimension::X), "cluster_dim_blocks_x"},
      {ClusterDimOp::create(builder, loc(), Dimension::Y), "cluster_dim_y"},
      {ClusterIdOp::create(builder, loc(), Dimension::Z), "cluster_id_z"},
      {GlobalIdOp::create(builder, loc(), Dimension::Y), "global_id_y"},
      {GridDimOp::create(builder, loc(), Dimension::Z), "grid_dim_z"},
      {ThreadIdOp::create(builder, loc(), Dimension::X), "thread_id_x"},
      // A dimension outside the three has an empty keyword.
      {ThreadIdOp::create(builder, loc(), static_cast<Dimension>(5)), "thread_id_"},
      // The lane and subgroup queries name nothing.
      {LaneIdOp::create(builder, loc(), IntegerAttr()), ""},
      {NumSubgroupsOp::create(builder, loc(), IntegerAttr()), ""},
      {SubgroupIdOp::create(builder, loc(), IntegerAttr()), ""},
      {SubgroupSizeOp::create(builder, loc(), IntegerAttr()), ""},
  };
  // EXPECT lets the loop go on after a mismatch, so one run lists all wrong names, each labelled
  // with its operation.
  for (const Case &c : cases) EXPECT_EQ(resultName(c.op), c.name) << c.op->getName().getStringRef().str();
}

//===----------------------------------------------------------------------===//
// Lane and subgroup queries
//===----------------------------------------------------------------------===//

TEST_F(IdOpsTest, SubgroupQueryBuildersAndProperties) {
  // As with the dimension queries, an explicit result type is stored unchecked and refused later
  // by verification.
  Type i32 = builder.getI32Type();
  SubgroupSizeOp typed = SubgroupSizeOp::create(builder, loc(), i32, indexAttr(32));
  EXPECT_EQ(typed->getResult(0).getType(), i32);
  EXPECT_EQ(typed.getUpperBound(), APInt(64, 32));
  EXPECT_TRUE(failed(verifyOp(typed)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.subgroup_size' op result #0 must be index, but got i32"});

  LaneIdOp ranged = LaneIdOp::create(builder, loc(), TypeRange{builder.getIndexType()}, IntegerAttr());
  EXPECT_TRUE(succeeded(verifyOp(ranged)));
  // An unbounded query has no properties dictionary at all.
  EXPECT_FALSE(LaneIdOp::getPropertiesAsAttr(&context, ranged.getProperties()));
  ranged.setUpperBound(APInt(64, 16));
  auto dictionary = dyn_cast_or_null<DictionaryAttr>(LaneIdOp::getPropertiesAsAttr(&context, ranged.getProperties()));
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dictionary.get("upper_bound"), indexAttr(16));

  // A bound of another integer type converts, and fails verification.
  NumSubgroupsOp::Properties properties;
  DictionaryAttr narrow = builder.getDictionaryAttr({builder.getNamedAttr("upper_bound", builder.getI32IntegerAttr(4))});
  // The error callback may be null here because the conversion succeeds and has nothing to report.
  // Conversion checks that the bound is an integer attribute; its type being index is left to
  // verification.
  EXPECT_TRUE(succeeded(NumSubgroupsOp::setPropertiesFromAttr(properties, narrow, nullptr)));
  NumSubgroupsOp op = NumSubgroupsOp::create(builder, loc(), ValueRange{}, properties);
  EXPECT_TRUE(failed(verifyOp(op)));
  EXPECT_EQ(errors, std::vector<std::string>{
                        "'gpu.num_subgroups' op attribute 'upper_bound' failed to satisfy constraint: index attribute"});
  // An absent entry leaves its field as it was: the i32 bound of 4 from the previous conversion
  // survives an empty dictionary. To clear a field, reuse of a record needs an explicit reset.
  EXPECT_TRUE(succeeded(NumSubgroupsOp::setPropertiesFromAttr(properties, builder.getDictionaryAttr({}), nullptr)));
  EXPECT_EQ(properties.upper_bound, builder.getI32IntegerAttr(4));
}

TEST_F(IdOpsTest, QueriesAreFreeOfEffectsAndSpeculatable) {
  Operation *ops[] = {ThreadIdOp::create(builder, loc(), Dimension::X), GlobalIdOp::create(builder, loc(), Dimension::Z),
                      LaneIdOp::create(builder, loc(), IntegerAttr()),
                      SubgroupSizeOp::create(builder, loc(), indexAttr(8))};
  for (Operation *op : ops) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    // The interface must be present and list nothing. An operation lacking the interface would
    // count as having unknown effects, so the assertion on `memory` matters as much as the empty
    // list.
    SmallVector<MemoryEffects::EffectInstance, 1> effects;
    auto memory = dyn_cast<MemoryEffectOpInterface>(op);
    ASSERT_TRUE(memory);
    memory.getEffects(effects);
    EXPECT_TRUE(effects.empty());
    auto speculation = dyn_cast<ConditionallySpeculatable>(op);
    ASSERT_TRUE(speculation);
    EXPECT_EQ(speculation.getSpeculatability(), Speculation::Speculatable);
  }
}

//===----------------------------------------------------------------------===//
// Unverified dimensions
//===----------------------------------------------------------------------===//

/// A dimension outside x, y and z is accepted by verification, knows no launch size, and gives
/// the query's range without one; a missing dimension gives the same range. Neither crashes the
/// printer.
TEST_F(IdOpsTest, DimensionsOutsideTheThreeKnowNoSize) {
  Value four = arith::ConstantIndexOp::create(builder, loc(), 4);
  // All six sizes are 4, so a size found for the wrong dimension or kind would still be 4; what
  // matters here is whether one is found.
  LaunchOp launch = LaunchOp::create(builder, loc(), four, four, four, four, four, four);
  // The queries must sit inside the launch body, because the known size is looked up from the
  // operations around them. The constants stay outside, ahead of the launch.
  builder.setInsertionPointToStart(&launch.getBody().front());
  auto outside = static_cast<Dimension>(3);
  ThreadIdOp thread = ThreadIdOp::create(builder, loc(), outside);
  BlockDimOp blockDim = BlockDimOp::create(builder, loc(), outside);
  GlobalIdOp global = GlobalIdOp::create(builder, loc(), outside);
  BlockDimOp missing = BlockDimOp::create(builder, loc(), ValueRange{}, ArrayRef<NamedAttribute>{});
  ThreadIdOp inside = ThreadIdOp::create(builder, loc(), Dimension::Z);

  EXPECT_TRUE(succeeded(verifyOp(thread)));
  EXPECT_FALSE(getKnownDimensionSizeAround(thread, DimensionKind::Block, outside));
  EXPECT_EQ(getKnownDimensionSizeAround(inside, DimensionKind::Block, Dimension::Z), 4u);
  // A block size of 4 gives thread ids 0 to 3. This is the control case: it shows that the launch
  // is seen, so the wide ranges below come from the dimension and not from a failed lookup.
  EXPECT_EQ(rangeOf(inside), unsignedRange(0, 3));
  // Without a known size the limit is 0xFFFFFFFF per dimension. An id stays one below it, at
  // 0xFFFFFFFE, while a size runs from 1 up to the limit itself.
  EXPECT_EQ(rangeOf(thread), unsignedRange(0, 0xFFFFFFFE));
  EXPECT_EQ(rangeOf(blockDim), unsignedRange(1, 0xFFFFFFFF));
  // A global id is below grid size times block size. With both at 0xFFFFFFFF the product less one
  // is 0xFFFFFFFE00000000, which still fits in 64 bits.
  EXPECT_EQ(rangeOf(global), unsignedRange(0, 0xFFFFFFFE00000000));
  EXPECT_EQ(rangeOf(missing), unsignedRange(1, 0xFFFFFFFF));
  // A missing dimension suggests no name at all, unlike one outside the three, which keeps its
  // operation's prefix.
  EXPECT_EQ(resultName(missing), "");

  EXPECT_NE(printed(thread).find("gpu.thread_id"), std::string::npos);
  // The quoted name followed by parentheses is the generic form, used here because the custom form
  // has no dimension to print.
  EXPECT_NE(printed(missing).find("\"gpu.block_dim\"()"), std::string::npos);
}

} // namespace
} // namespace zuvo::gpu::kerneltest
