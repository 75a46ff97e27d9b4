// gpu.wait: builders, async dependencies, and the absence of declared effects.

#include "MemoryTestSupport.h"

#include "gpu/GPUAsyncOpInterface.h"

namespace zuvo::gpu::memorytest {
namespace {

class WaitOpTest : public MemoryTest {};

TEST_F(WaitOpTest, BuildersAndDependencies) {
  Value a = token(), b = token();
  WaitOp join = WaitOp::create(builder, loc(), tokenType(), ValueRange{a, b});
  ASSERT_TRUE(join);
  EXPECT_EQ(join.getAsyncDependencies().size(), 2u);
  EXPECT_EQ(join.getAsyncToken(), join->getResult(0));
  EXPECT_TRUE(succeeded(verifyOp(join))) << firstError();
  WaitOp host = WaitOp::create(builder, loc(), Type(), {});
  EXPECT_EQ(host->getNumResults(), 0u);
  EXPECT_EQ(host->getNumOperands(), 0u);

  auto async = cast<AsyncOpInterface>(join.getOperation());
  async.addAsyncDependency(a);
  EXPECT_EQ(join->getNumOperands(), 2u);
  Value c = token();
  async.addAsyncDependency(c);
  EXPECT_EQ(join->getOperand(0), c);
  EXPECT_EQ(join->getNumOperands(), 3u);

  // The generic builder keeps what it is given; verification counts the results.
  Type twoTokens[] = {tokenType(), tokenType()};
  WaitOp two = WaitOp::create(builder, loc(), TypeRange(twoTokens), ValueRange());
  EXPECT_TRUE(failed(verifyOp(two)));
  EXPECT_EQ(firstError(), "'gpu.wait' op result group starting at #0 requires 0 or 1 element, but found 2");

  // A wait declares no memory effects at all.
  EXPECT_FALSE(isa<MemoryEffectOpInterface>(join.getOperation()));
}

} // namespace
} // namespace zuvo::gpu::memorytest
