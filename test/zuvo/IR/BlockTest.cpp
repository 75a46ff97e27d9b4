#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/Region.h"

#include <gtest/gtest.h>

using namespace zuvo;
using namespace zuvo::test;

namespace {

class BlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    block = &region.emplaceBlock();
    builder.setInsertionPointToEnd(block);
  }
  Operation *append(StringRef name, ValueRange operands = {}) {
    return builder.create(OperationState(t.loc, name, operands, {}));
  }

  TestContext t;
  Region region;
  Block *block = nullptr;
  OpBuilder builder{&t.context};
};

std::vector<unsigned> argNumbers(Block &block) {
  std::vector<unsigned> numbers;
  for (BlockArgument arg : block.getArguments()) numbers.push_back(arg.getArgNumber());
  return numbers;
}

TEST_F(BlockTest, ArgumentsInsertAndErase) {
  BlockArgument a = block->addArgument(t.i32(), t.loc);
  BlockArgument c = block->addArgument(t.i64(), t.loc);
  BlockArgument b = block->insertArgument(1, t.i64(), FileLineColLoc::get(&t.context, "b", 1, 1));
  EXPECT_EQ((std::vector<Value>(ValueRange(block->getArguments()))), (std::vector<Value>{a, b, c}));
  EXPECT_EQ(argNumbers(*block), (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(b.getOwner(), block);
  EXPECT_EQ(block->getArgumentTypes()[1], Type(t.i64()));

  block->eraseArgument(0);
  EXPECT_EQ(block->getArgument(0), b);
  EXPECT_EQ(argNumbers(*block), (std::vector<unsigned>{0, 1}));

  block->addArgument(t.i32(), t.loc);
  bool flags[] = {false, true, false};
  block->eraseArguments(ArrayRef<bool>(flags));
  EXPECT_EQ(block->getNumArguments(), 2u);
  EXPECT_EQ(block->getArgument(0), b);
  EXPECT_EQ(argNumbers(*block), (std::vector<unsigned>{0, 1}));
}

// The list read from both ends meets in the middle for every count, odd and even, and goes
// after what the vector already holds.
TEST_F(BlockTest, ListOperationsFromBothEnds) {
  std::vector<Operation *> expected;
  for (unsigned count = 0; count < 6; ++count) {
    SmallVector<Operation *, 0> listed{nullptr};
    block->listOperations(listed);
    std::vector<Operation *> withHead{nullptr};
    withHead.insert(withHead.end(), expected.begin(), expected.end());
    EXPECT_EQ(std::vector<Operation *>(listed.begin(), listed.end()), withHead) << count;
    expected.push_back(append("test.node"));
  }
}

TEST_F(BlockTest, OperationListAndTerminator) {
  Operation *first = append("test.node");
  Operation *term = append(TerminatorOp::getOperationName());
  EXPECT_EQ(&block->front(), first);
  EXPECT_EQ(block->getTerminator(), term);
  EXPECT_TRUE(block->mightHaveTerminator());
  std::vector<Operation *> body;
  for (Operation &op : block->without_terminator()) body.push_back(&op);
  EXPECT_EQ(body, (std::vector<Operation *>{first}));
  EXPECT_EQ(first->getBlock(), block);
  EXPECT_EQ(block->getParentOp(), nullptr);
  EXPECT_EQ(block->getParent(), &region);

  // A registered non-terminator at the end is no terminator.
  term->erase();
  append(ZeroOperandsOp::getOperationName());
  EXPECT_FALSE(block->mightHaveTerminator());
  EXPECT_EQ(block->getTerminator(), nullptr);
}

TEST_F(BlockTest, EmptyBlockHasNoTerminator) {
  EXPECT_FALSE(block->mightHaveTerminator());
  EXPECT_EQ(block->getTerminator(), nullptr);
  // Building "at the terminator" of a block without one appends to it.
  OpBuilder atTerminator = OpBuilder::atBlockTerminator(block);
  OperationState state(t.loc, ZeroOperandsOp::getOperationName());
  Operation *op = atTerminator.create(state);
  EXPECT_EQ(&block->back(), op);
}

TEST_F(BlockTest, ErasingWhileIterating) {
  for (int i = 0; i < 6; ++i) append(i % 2 ? "test.odd" : "test.even");
  for (Operation &op : early_inc(block->getOperations()))
    if (op.getName().getStringRef() == "test.odd") op.erase();
  EXPECT_EQ(block->getOperations().size(), 3u);
  for (Operation &op : *block) EXPECT_EQ(op.getName().getStringRef(), "test.even");
}

TEST_F(BlockTest, SplitBlockMovesTheTail) {
  Operation *a = append("test.a");
  Operation *b = append("test.b");
  Operation *c = append("test.c");
  Block *tail = block->splitBlock(b);
  EXPECT_EQ(block->getOperations().size(), 1u);
  EXPECT_EQ(&block->front(), a);
  EXPECT_EQ(tail->getOperations().size(), 2u);
  EXPECT_EQ(b->getBlock(), tail);
  EXPECT_EQ(c->getBlock(), tail);
  EXPECT_EQ(tail->getParent(), &region);
  EXPECT_EQ(block->getNextNode(), tail);
  EXPECT_TRUE(b->isBeforeInBlock(c));
}

TEST_F(BlockTest, RegionsTakeBodiesAndEraseBlocks) {
  append("test.a");
  Region other;
  Block &otherBlock = other.emplaceBlock();
  OpBuilder otherBuilder = OpBuilder::atBlockEnd(&otherBlock);
  otherBuilder.create(OperationState(t.loc, "test.b"));
  region.takeBody(other);
  EXPECT_TRUE(other.empty());
  ASSERT_TRUE(region.hasOneBlock());
  EXPECT_EQ(&region.front(), &otherBlock);
  EXPECT_EQ(otherBlock.getParent(), &region);
  EXPECT_EQ(region.front().front().getName().getStringRef(), "test.b");

  Block &extra = region.emplaceBlock();
  EXPECT_EQ(region.size(), 2u);
  extra.erase();
  EXPECT_EQ(region.size(), 1u);
  EXPECT_EQ(region.findAncestorBlockInRegion(otherBlock), &otherBlock);
}

TEST_F(BlockTest, DestroyingABlockWithCrossUses) {
  // Uses that point backwards and forwards between operations of the block, and arguments in
  // use, are all dropped when the region goes.
  BlockArgument arg = block->addArgument(t.i32(), t.loc);
  Operation *def = builder.create(OperationState(t.loc, "test.def", {arg}, {t.i32()}));
  Operation *user = append("test.use", {def->getResult(0)});
  Operation *later = builder.create(OperationState(t.loc, "test.def", {}, {t.i32()}));
  user->insertOperands(0, {later->getResult(0)});
  def->moveAfter(user);
  SUCCEED();
}

} // namespace
