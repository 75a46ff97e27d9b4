// gpu.memcpy and gpu.memset: builders, effects, async dependencies and the in-place cast fold.

#include "MemoryTestSupport.h"

#include "gpu/GPUAsyncOpInterface.h"

namespace zuvo::gpu::memorytest {
namespace {

// Builds gpu.memcpy and gpu.memset directly through their builders and checks the operand layout,
// verification, declared effects and folding. The inputs are fresh values from the fixture, so a
// memref made without an element type holds f32. Creation does not verify, which lets a test build
// a bad operation and then read the message that verifyOp stored. Folding changes the operation
// itself: success shows in its operands, while the result list stays empty.
class CopyOpsTest : public MemoryTest {};

TEST_F(CopyOpsTest, BuildersPutDependenciesFirst) {
  Value t = token(), dst = value(memref({4})), src = value(memref({4})), v = value(builder.getF32Type());
  MemcpyOp copy = MemcpyOp::create(builder, loc(), tokenType(), ValueRange(t), dst, src);
  ASSERT_TRUE(copy);
  // The operands are laid out as token, dst, src, so one dependency moves dst to position 1 and
  // src to 2.
  EXPECT_EQ(copy->getNumOperands(), 3u);
  EXPECT_EQ(copy.getAsyncDependencies()[0], t);
  EXPECT_EQ(copy.getDst(), dst);
  EXPECT_EQ(copy.getSrc(), src);
  EXPECT_EQ(copy.getAsyncToken(), copy->getResult(0));
  EXPECT_TRUE(succeeded(verifyOp(copy))) << firstError();
  // A null result type selects the synchronous form, which has neither a token result nor
  // dependencies.
  MemcpyOp sync = MemcpyOp::create(builder, loc(), Type(), {}, dst, src);
  EXPECT_EQ(sync->getNumResults(), 0u);
  EXPECT_FALSE(sync.getAsyncToken());

  MemsetOp fill = MemsetOp::create(builder, loc(), TypeRange(tokenType()), ValueRange(t), dst, v);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill.getDst(), dst);
  EXPECT_EQ(fill.getValue(), v);
  EXPECT_EQ(fill->getNumResults(), 1u);
  EXPECT_TRUE(succeeded(verifyOp(fill))) << firstError();
  // dst holds f32 elements, so an index value breaks the element type rule.
  MemsetOp wrong = MemsetOp::create(builder, loc(), Type(), {}, dst, index());
  EXPECT_TRUE(failed(verifyOp(wrong)));
  EXPECT_EQ(firstError(), "'gpu.memset' op failed to verify that all of {dst, value} have same element type");

  // Added dependencies become operand 0; no segment array to adjust.
  auto async = cast<AsyncOpInterface>(sync.getOperation());
  Value added = token();
  async.addAsyncDependency(added);
  EXPECT_EQ(sync->getOperand(0), added);
  EXPECT_EQ(sync.getDst(), dst);
  EXPECT_EQ(sync.getSrc(), src);
  EXPECT_EQ(async.getAsyncDependencies().size(), 1u);
}

TEST_F(CopyOpsTest, EffectsWriteTheDestinationAndReadTheSource) {
  Value dst = value(memref({4})), src = value(memref({4}));
  MemcpyOp copy = MemcpyOp::create(builder, loc(), Type(), ValueRange(token()), dst, src);
  std::vector<MemoryEffects::EffectInstance> effects = effectsOf(copy);
  ASSERT_EQ(effects.size(), 2u);
  // The order is part of the expectation: the write on dst comes first, then the read on src.
  expectEffect<MemoryEffects::Write>(effects[0], dst, true);
  expectEffect<MemoryEffects::Read>(effects[1], src, true);

  MemsetOp fill = MemsetOp::create(builder, loc(), Type(), {}, dst, value(builder.getF32Type()));
  effects = effectsOf(fill);
  ASSERT_EQ(effects.size(), 1u);
  expectEffect<MemoryEffects::Write>(effects[0], dst, true);
}

TEST_F(CopyOpsTest, FoldReplacesCastsInPlaceWithoutResults) {
  Value src = value(memref({4})), dst = value(memref({ShapedType::kDynamic}));
  Value cast = memref::CastOp::create(builder, loc(), memref({ShapedType::kDynamic}), src)->getResult(0);
  MemcpyOp copy = MemcpyOp::create(builder, loc(), Type(), {}, dst, cast);
  SmallVector<OpFoldResult, 1> results;
  // The source goes from the memref<?xf32> cast result back to the memref<4xf32> value that was
  // cast.
  EXPECT_TRUE(succeeded(copy.fold(MemcpyOp::FoldAdaptor(ArrayRef<Attribute>(), copy), results)));
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(copy.getSrc(), src);
  // Nothing left to fold.
  EXPECT_TRUE(failed(copy.fold(MemcpyOp::FoldAdaptor(ArrayRef<Attribute>(), copy), results)));

  // Folding would pair 4 elements with 8: the cast stays.
  Value eight = value(memref({8}));
  MemcpyOp kept = MemcpyOp::create(builder, loc(), Type(), {}, eight, cast);
  EXPECT_TRUE(failed(kept.fold(MemcpyOp::FoldAdaptor(ArrayRef<Attribute>(), kept), results)));
  EXPECT_EQ(kept.getSrc(), cast);
  // memref<?xf32> against memref<8xf32> is still a valid pair, so leaving the cast in place keeps
  // the copy verifiable.
  EXPECT_TRUE(succeeded(verifyOp(kept))) << firstError();

  Value fillCast = memref::CastOp::create(builder, loc(), memref({ShapedType::kDynamic}), eight)->getResult(0);
  MemsetOp fill = MemsetOp::create(builder, loc(), Type(), {}, fillCast, value(builder.getF32Type()));
  // The other memset operand is a scalar, so no second shape can block this fold.
  EXPECT_TRUE(succeeded(fill.fold(MemsetOp::FoldAdaptor(ArrayRef<Attribute>(), fill), results)));
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(fill.getDst(), eight);
}

} // namespace
} // namespace zuvo::gpu::memorytest
