// The builders and interfaces of the lane exchanges, the ballot and the broadcast.

#include "CollectiveTestSupport.h"

#include "gpu/GPUTypes.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::collectivetest;

namespace {

// Builds lane exchanges, ballots and broadcasts, and checks what their builders insert, store and
// infer before looking at verification, speculation and memory effects. Creation and verification
// are separate steps, so most invalid operations can be built first and then rejected; a broadcast
// whose result type cannot be inferred already fails in create. Full verification through verifyOp
// reports into the fixture's `errors`, while adaptors check against a location and have their
// messages read from a local capture.
class LaneOpsTest : public CollectiveTest {};

TEST_F(LaneOpsTest, ShuffleFromIntegersCreatesTheConstantsFirst) {
  Value v = value(vector({4}, f32()));
  ShuffleOp shuffle = ShuffleOp::create(builder, loc, v, 1, 32, ShuffleMode::Down);
  // The integer form puts two constants directly before the shuffle, offset first and width
  // second, so the offset is two steps back. getPrevNode returns null at the start of a block,
  // hence the guard before the second step and the null-tolerant casts.
  auto offset = dyn_cast_or_null<arith::ConstantOp>(shuffle->getPrevNode() ? shuffle->getPrevNode()->getPrevNode()
                                                                           : nullptr);
  auto width = dyn_cast_or_null<arith::ConstantOp>(shuffle->getPrevNode());
  ASSERT_TRUE(offset && width);
  EXPECT_EQ(offset->getAttr("value"), builder.getI32IntegerAttr(1));
  EXPECT_EQ(width->getAttr("value"), builder.getI32IntegerAttr(32));
  EXPECT_EQ(shuffle.getOffset(), offset->getResult(0));
  EXPECT_EQ(shuffle.getWidth(), width->getResult(0));
  EXPECT_EQ(shuffle.getShuffleResult().getType(), v.getType());
  EXPECT_EQ(shuffle.getValid().getType(), i1());
  EXPECT_EQ(shuffle.getMode(), ShuffleMode::Down);
  EXPECT_TRUE(succeeded(verifyOp(shuffle)));
}

TEST_F(LaneOpsTest, ShuffleWithoutModeConvertsAndThenFails) {
  Value v = value(f32()), o = value(i32());
  // This generic form takes operands and a list of attributes, and creation succeeds although the
  // list is empty. The missing mode comes up on verification, with the same message from the
  // operation and from its adaptor.
  ShuffleOp shuffle = ShuffleOp::create(builder, loc, ValueRange{v, o, o}, ArrayRef<NamedAttribute>{});
  EXPECT_FALSE(shuffle.getModeAttr());
  EXPECT_TRUE(failed(verifyOp(shuffle)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.shuffle' op requires attribute 'mode'"});
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(failed(ShuffleOpAdaptor(shuffle).verify(loc)));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics()[0].message, "'gpu.shuffle' op requires attribute 'mode'");
}

TEST_F(LaneOpsTest, RotateBuildersStoreI32Attributes) {
  RotateOp rotate = RotateOp::create(builder, loc, value(f32()), 1u, 32u);
  EXPECT_EQ(rotate.getOffsetAttr(), builder.getI32IntegerAttr(1));
  EXPECT_EQ(rotate.getWidthAttr(), builder.getI32IntegerAttr(32));
  EXPECT_EQ(rotate.getRotateResult().getType(), f32());
  EXPECT_EQ(rotate.getValid().getType(), i1());
  EXPECT_TRUE(succeeded(verifyOp(rotate)));
  // Numbers of 2^31 and more wrap into the i32 attribute; the top bit alone is a power of two
  // that every non-negative offset lies below.
  RotateOp wide = RotateOp::create(builder, loc, value(f32()), 7u, 0x80000000u);
  // The accessor returns the bits as unsigned, so 2^31 comes back unchanged although the i32
  // attribute holds it as -2^31.
  EXPECT_EQ(wide.getWidth(), 0x80000000u);
  EXPECT_EQ(wide.getWidthAttr().getType(), i32());
  EXPECT_TRUE(succeeded(verifyOp(wide)));
  // As an offset the same bits count as -2147483648 and miss the minimum of 0. That is the single
  // error reported, so the attribute constraint stops verification before the offset is compared
  // with the width of 1.
  RotateOp wrapped = RotateOp::create(builder, loc, value(f32()), 0x80000000u, 1u);
  EXPECT_TRUE(failed(verifyOp(wrapped)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.rotate' op attribute 'offset' failed to satisfy constraint: "
                                             "32-bit signless integer attribute whose minimum value is 0"});
}

TEST_F(LaneOpsTest, RotateAdaptorChecksAttributesButNotTheRange) {
  // An offset of 40 lies outside a width of 32, but the adaptor checks each attribute by itself
  // and accepts the pair.
  RotateOp rotate = RotateOp::create(builder, loc, value(f32()), 40u, 32u);
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(succeeded(RotateOpAdaptor(rotate).verify(loc)));
  // Default properties leave both offset and width unset, and the offset is reported first. The
  // capture also spans the adaptor call above, so index 0 is right only if that call emitted
  // nothing.
  RotateOp missing = RotateOp::create(builder, loc, ValueRange{value(f32())}, RotateOp::Properties{});
  EXPECT_TRUE(failed(RotateOpAdaptor(missing).verify(loc)));
  ASSERT_FALSE(capture.getDiagnostics().empty());
  EXPECT_EQ(capture.getDiagnostics()[0].message, "'gpu.rotate' op requires attribute 'offset'");
}

TEST_F(LaneOpsTest, BallotTypedResultIsNullForANonInteger) {
  BallotOp ballot = BallotOp::create(builder, loc, i32(), value(i1()));
  EXPECT_EQ(ballot.getType(), i32());
  // The builder takes the result type as given. The typed accessor then yields null for f32
  // instead of failing, so callers that may see unverified operations have to test for null.
  BallotOp unverified = BallotOp::create(builder, loc, f32(), value(i1()));
  EXPECT_FALSE(unverified.getType());
  EXPECT_TRUE(failed(verifyOp(unverified)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.ballot' op result #0 must be signless integer, but got f32"});
}

TEST_F(LaneOpsTest, BroadcastBuildersAndLane) {
  Value src = value(f32()), lane = value(i32());
  // A null lane adds no operand, which leaves the source alone and the mutable lane range empty.
  auto first = SubgroupBroadcastOp::create(builder, loc, src, Value(), BroadcastType::FirstActiveLane);
  EXPECT_EQ(first->getNumOperands(), 1u);
  EXPECT_FALSE(first.getLane());
  EXPECT_EQ(first.getType(), f32());
  EXPECT_TRUE(first.getLaneMutable().empty());
  auto specific = SubgroupBroadcastOp::create(builder, loc, src, lane, BroadcastType::SpecificLane);
  EXPECT_EQ(specific.getLane(), lane);
  // Operand group 1 is the optional lane: it starts at index 1, after the source, and has length 1
  // when a lane is given.
  EXPECT_EQ(specific.getOperandGroupIndexAndLength(1), (std::pair<unsigned, unsigned>(1, 1)));
  EXPECT_TRUE(succeeded(verifyOp(first)));
  EXPECT_TRUE(succeeded(verifyOp(specific)));
}

TEST_F(LaneOpsTest, BroadcastWithoutSourceFailsCleanly) {
  SmallVector<Type, 1> types;
  // Inference reports failure both for an operand that is present but null and for an empty
  // operand list, so it has to check the count before it reads the source.
  EXPECT_TRUE(failed(SubgroupBroadcastOp::inferReturnTypes(&context, loc, ValueRange{Value()}, {}, {}, {}, types)));
  EXPECT_TRUE(failed(SubgroupBroadcastOp::inferReturnTypes(&context, loc, ValueRange{}, {}, {}, {}, types)));
  // create has no failure result to return, so failed inference ends the process. The death test
  // runs the call in a child process, and the parentheses are escaped because the expected text is
  // a regular expression.
  EXPECT_DEATH(SubgroupBroadcastOp::create(builder, loc, Value(), Value(), BroadcastType::FirstActiveLane),
               "Failed to infer result type\\(s\\):\n\"gpu.subgroup_broadcast\"\\(<<null value>>\\)");
}

TEST_F(LaneOpsTest, BroadcastSpeculatabilityFollowsTheBroadcastType) {
  Value src = value(f32()), lane = value(i32());
  auto first = SubgroupBroadcastOp::create(builder, loc, src, Value(), BroadcastType::FirstActiveLane);
  auto specific = SubgroupBroadcastOp::create(builder, loc, src, lane, BroadcastType::SpecificLane);
  // A value cast from 5 is treated like SpecificLane, so being not speculatable is tied to
  // FirstActiveLane and not to the lack of a known lane broadcast.
  auto other = SubgroupBroadcastOp::create(builder, loc, src, lane, static_cast<BroadcastType>(5));
  EXPECT_EQ(first.getSpeculatability(), Speculation::NotSpeculatable);
  EXPECT_EQ(specific.getSpeculatability(), Speculation::Speculatable);
  EXPECT_EQ(other.getSpeculatability(), Speculation::Speculatable);
  // A cleared broadcast type is read without dereferencing it.
  specific->setInherentAttr(builder.getStringAttr("broadcast_type"), builder.getUnitAttr());
  EXPECT_FALSE(specific.getBroadcastTypeAttr());
  // With the type cleared the answer falls back to the conservative one, although the same
  // operation was speculatable before.
  EXPECT_EQ(specific.getSpeculatability(), Speculation::NotSpeculatable);
  EXPECT_TRUE(failed(verifyOp(specific)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.subgroup_broadcast' op requires attribute 'broadcast_type'"});
}

TEST_F(LaneOpsTest, EffectsOfTheLaneOperations) {
  Value v = value(f32()), o = value(i32());
  // getEffects appends, so one vector serves all three operations: it is still empty after the
  // shuffle and the ballot, and the single entry found later must come from the named barrier's
  // initialization.
  SmallVector<MemoryEffects::EffectInstance, 2> effects;
  cast<MemoryEffectOpInterface>(ShuffleOp::create(builder, loc, v, o, o, ShuffleMode::Xor).getOperation())
      .getEffects(effects);
  cast<MemoryEffectOpInterface>(BallotOp::create(builder, loc, i32(), value(i1())).getOperation()).getEffects(effects);
  EXPECT_TRUE(effects.empty());
  InitializeNamedBarrierOp create = InitializeNamedBarrierOp::create(builder, loc, o);
  EXPECT_TRUE(isa<NamedBarrierType>(create.getType()));
  cast<MemoryEffectOpInterface>(create.getOperation()).getEffects(effects);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(isa<MemoryEffects::Allocate>(effects[0].getEffect()));
  EXPECT_EQ(effects[0].getResource(), SideEffects::DefaultResource::get());
  // The allocation is recorded on the default resource without being tied to a value, so the
  // effect does not point at the barrier result.
  EXPECT_FALSE(effects[0].getValue());
  EXPECT_EQ(effects[0].getStage(), 0);
  EXPECT_FALSE(effects[0].getEffectOnFullRegion());
}

} // namespace
