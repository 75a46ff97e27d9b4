// The builders, distribution rule and region control flow of the warp-distributed region.

#include "CollectiveTestSupport.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/Interfaces/ControlFlowInterfaces.h"

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::collectivetest;

namespace {

// Tests an operation whose region works on full-size values while its operands and results hold
// the part of one lane. The helper withYield builds a complete operation with a terminated body,
// and tests that need an empty or wrongly terminated body call the builder directly. The
// distribution rule is tested on its own through the static verifyDistributedType, and then
// through areTypesCompatible, which uses the warp size stored in the operation. The remaining
// tests cover a cleared warp size, the control flow between the operation and its region, and the
// strict conversion of parsed properties.
class WarpExecuteOnLane0OpTest : public CollectiveTest {
protected:
  Value lane() { return value(builder.getIndexType()); }
  /// A warp operation of `warpSize` lanes yielding `yielded` (expanded) as `results` (distributed).
  WarpExecuteOnLane0Op withYield(int64_t warpSize, TypeRange results, ArrayRef<Type> yielded) {
    auto warp = WarpExecuteOnLane0Op::create(builder, loc, results, lane(), warpSize);
    // The builder has already made the single block, so `front()` is valid. A second builder fills
    // it, which keeps the fixture's own insertion point outside the region.
    OpBuilder inside = OpBuilder::atBlockEnd(&warp.getWarpRegion().front());
    SmallVector<Value, 2> values;
    for (Type type : yielded) {
      // Placeholder operations inside the body supply the yielded values, so a test can choose any
      // expanded type without computing it.
      OperationState state(loc, "test.value");
      state.addTypes(type);
      values.push_back(inside.create(state)->getResult(0));
    }
    YieldOp::create(inside, loc, ValueRange(values));
    return warp;
  }
};

TEST_F(WarpExecuteOnLane0OpTest, BuilderMakesAnEmptyBlockOfExpandedArguments) {
  Value distributed = value(vector({1}, f32()));
  // Outside the region the value has 1 element; the matching block argument has 32, which is 1
  // times the warp size.
  auto warp = WarpExecuteOnLane0Op::create(builder, loc, TypeRange{}, lane(), 32, ValueRange{distributed},
                                           TypeRange{vector({32}, f32())});
  EXPECT_EQ(warp.getWarpSize(), 32);
  EXPECT_EQ(warp.getWarpSizeAttr().getType(), builder.getI64Type());
  ASSERT_EQ(warp.getWarpRegion().getBlocks().size(), 1u);
  Block &body = warp.getWarpRegion().front();
  EXPECT_TRUE(body.empty());
  ASSERT_EQ(body.getNumArguments(), 1u);
  EXPECT_EQ(body.getArgument(0).getType(), vector({32}, f32()));
  EXPECT_EQ(body.getArgument(0).getLoc(), distributed.getLoc());
  EXPECT_EQ(warp.getArgs().size(), 1u);
  // An empty block has no last operation, so the getter must return null instead of looking for
  // one.
  EXPECT_FALSE(warp.getTerminator());
  EXPECT_TRUE(failed(verifyOp(warp)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.warp_execute_on_lane_0' op expects a non-empty block"});
  // The builder leaves the insertion point where it was.
  EXPECT_EQ(builder.getInsertionBlock(), module->getBody());
}

TEST_F(WarpExecuteOnLane0OpTest, MoreBlockArgumentTypesThanValuesStop) {
  // The block argument in the test above takes its location from its distributed value; a type
  // without such a value has no source for one, so the builder stops.
  EXPECT_DEATH(WarpExecuteOnLane0Op::create(builder, loc, TypeRange{}, lane(), 32, ValueRange{},
                                            TypeRange{f32()}),
               "gpu.warp_execute_on_lane_0 built with 1 block argument types for 0 distributed values");
}

TEST_F(WarpExecuteOnLane0OpTest, TerminatorIsTheYieldOrNull) {
  // No results and an empty yield agree with each other, so this is the smallest operation that
  // verifies.
  WarpExecuteOnLane0Op warp = withYield(32, {}, {});
  EXPECT_TRUE(warp.getTerminator());
  EXPECT_TRUE(succeeded(verifyOp(warp)));
  auto other = WarpExecuteOnLane0Op::create(builder, loc, TypeRange{}, lane(), 32);
  OpBuilder inside = OpBuilder::atBlockEnd(&other.getWarpRegion().front());
  // The body is not empty now but ends in another operation, so the getter must return null
  // instead of treating the last operation as a yield.
  inside.create(OperationState(loc, "test.end"));
  EXPECT_FALSE(other.getTerminator());
  EXPECT_TRUE(failed(verifyOp(other)));
  EXPECT_EQ(errors.front(), "'gpu.warp_execute_on_lane_0' op expected body to be terminated with 'gpu.yield'");
}

TEST_F(WarpExecuteOnLane0OpTest, DistributionRule) {
  struct Case {
    std::vector<int64_t> expanded, distributed;
    int64_t warpSize;
    bool accepted;
  };
  // The ratios of the dimensions multiply to the factor, which must equal the warp size. {64} to
  // {2} gives 32 and passes, {64} to {4} gives 16 and fails, and 30 is not divisible by 4. Several
  // dimensions may share the work: {4, 32} to {2, 2} gives 2 * 16 = 32. In the last case 2^32 *
  // 2^32 wraps to 0 in 64 bits, which must not count as a match for warp size 0.
  const Case cases[] = {
      {{32}, {1}, 32, true},       {{64}, {2}, 32, true},   {{64}, {4}, 32, false}, {{30}, {4}, 32, false},
      {{2}, {4}, 32, false},       {{4, 32}, {4, 1}, 32, true}, {{4, 32}, {2, 2}, 32, true},
      {{4}, {0}, 32, false},        // a distributed size of 0 divides nothing
      {{4}, {4}, -1, true},         // identical types make the warp size irrelevant
      {{8}, {1}, -8, false},
      {{int64_t(1) << 32, int64_t(1) << 32}, {1, 1}, 0, false},  // the product overflows to 0
  };
  for (const Case &c : cases) {
    // The distance from the start of the array gives the case number, as the cases have no names.
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    Type expanded = vector(c.expanded, f32()), distributed = vector(c.distributed, f32());
    ScopedDiagnosticCapture capture(&context);
    // The null last argument means there is no operation to report on, so a rejected pair must
    // come back as a bare failure.
    EXPECT_EQ(succeeded(WarpExecuteOnLane0Op::verifyDistributedType(expanded, distributed, c.warpSize, nullptr)),
              c.accepted);
    EXPECT_TRUE(capture.getDiagnostics().empty());
  }
  EXPECT_TRUE(succeeded(WarpExecuteOnLane0Op::verifyDistributedType(f32(), f32(), 0, nullptr)));
  // A scalar cannot be spread over lanes, so a vector on the other side is refused even if it has
  // one element.
  EXPECT_TRUE(failed(WarpExecuteOnLane0Op::verifyDistributedType(f32(), vector({1}, f32()), 32, nullptr)));
  // Scalable and fixed vectors of one shape are distinct types of factor 1.
  Type scalable = VectorType::get({4}, f32(), {true});
  EXPECT_TRUE(succeeded(WarpExecuteOnLane0Op::verifyDistributedType(scalable, vector({4}, f32()), 1, nullptr)));
  EXPECT_TRUE(failed(WarpExecuteOnLane0Op::verifyDistributedType(scalable, vector({4}, f32()), 32, nullptr)));
}

TEST_F(WarpExecuteOnLane0OpTest, TypeCompatibilityReportsNothing) {
  WarpExecuteOnLane0Op warp = withYield(32, {vector({1}, f32())}, {vector({32}, f32())});
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(warp.areTypesCompatible(vector({32}, f32()), vector({1}, f32())));
  // The factor is 64 / 1 = 64, while the operation was built with 32 lanes.
  EXPECT_FALSE(warp.areTypesCompatible(vector({64}, f32()), vector({1}, f32())));
  EXPECT_FALSE(warp.areTypesCompatible(f32(), vector({1}, f32())));
  EXPECT_TRUE(capture.getDiagnostics().empty());
}

TEST_F(WarpExecuteOnLane0OpTest, ClearedWarpSizeIsReadWithoutCrashing) {
  WarpExecuteOnLane0Op warp = withYield(32, {vector({1}, f32())}, {vector({32}, f32())});
  // A unit attribute is not an integer, so the property becomes null.
  warp->setInherentAttr(builder.getStringAttr("warp_size"), builder.getUnitAttr());
  EXPECT_FALSE(warp.getWarpSizeAttr());
  EXPECT_EQ(warp.getWarpSize(), 0);
  // With the size read as 0, the factor of 32 that matched before no longer does.
  EXPECT_FALSE(warp.areTypesCompatible(vector({32}, f32()), vector({1}, f32())));
  EXPECT_FALSE(printed(warp).empty());
  EXPECT_TRUE(failed(verifyOp(warp)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.warp_execute_on_lane_0' op requires attribute 'warp_size'"});
}

TEST_F(WarpExecuteOnLane0OpTest, RegionControlFlow) {
  WarpExecuteOnLane0Op warp = withYield(32, {vector({1}, f32())}, {vector({32}, f32())});
  auto branch = cast<RegionBranchOpInterface>(warp.getOperation());
  SmallVector<RegionSuccessor, 1> fromParent, fromRegion;
  branch.getSuccessorRegions(RegionBranchPoint::parent(), fromParent);
  ASSERT_EQ(fromParent.size(), 1u);
  EXPECT_EQ(fromParent[0].getSuccessor(), &warp.getWarpRegion());
  // Entering the region passes no values along this edge.
  EXPECT_TRUE(branch.getSuccessorInputs(fromParent[0]).empty());
  branch.getSuccessorRegions(RegionBranchPoint(&warp.getWarpRegion()), fromRegion);
  ASSERT_EQ(fromRegion.size(), 1u);
  EXPECT_TRUE(fromRegion[0].isParent());
  ValueRange inputs = branch.getSuccessorInputs(fromRegion[0]);
  ASSERT_EQ(inputs.size(), 1u);
  // Leaving the region feeds the operation's results. The yield has 32 elements and the result 1,
  // so verification below succeeds only if the compatibility rule accepts unequal types on this
  // edge.
  EXPECT_EQ(inputs[0], warp->getResult(0));
  EXPECT_TRUE(succeeded(verifyOp(warp)));
}

TEST_F(WarpExecuteOnLane0OpTest, StrictPropertyConversion) {
  WarpExecuteOnLane0Op::Properties properties;
  ScopedDiagnosticCapture capture(&context);
  auto emitError = [&] { return zuvo::emitError(loc); };
  NamedAttribute size(builder.getStringAttr("warp_size"), builder.getI64IntegerAttr(32));
  NamedAttribute extra(builder.getStringAttr("extra"), builder.getUnitAttr());
  // The strict conversion needs the key to be present; an empty dictionary is an error, not a
  // request for a default.
  EXPECT_TRUE(failed(WarpExecuteOnLane0Op::setPropertiesFromParsedAttr(properties, builder.getDictionaryAttr({}),
                                                                       emitError)));
  // The size is valid here, and the extra key alone makes the conversion fail.
  EXPECT_TRUE(failed(WarpExecuteOnLane0Op::setPropertiesFromParsedAttr(
      properties, builder.getDictionaryAttr({size, extra}), emitError)));
  EXPECT_TRUE(succeeded(
      WarpExecuteOnLane0Op::setPropertiesFromParsedAttr(properties, builder.getDictionaryAttr({size}), emitError)));
  // The same `properties` object went through both failures and still takes the size from the
  // valid dictionary.
  EXPECT_EQ(properties.warp_size, builder.getI64IntegerAttr(32));
  ASSERT_EQ(capture.getDiagnostics().size(), 2u);
  EXPECT_EQ(capture.getDiagnostics()[0].message, "expected key entry for warp_size in DictionaryAttr to set Properties.");
  EXPECT_EQ(capture.getDiagnostics()[1].message, "unknown key 'extra' when parsing properties dictionary");
}

} // namespace
