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

// Checks everything a block keeps about its operations: the links both ways, the size, the
// ends, each operation's block, and that order queries (numbered lazily or kept numbered)
// follow the list.
void expectOperations(Block &block, const std::vector<Operation *> &expected) {
  std::vector<Operation *> forward, backward;
  for (Operation &op : block) forward.push_back(&op);
  for (auto it = block.rbegin(); it != block.rend(); ++it) backward.insert(backward.begin(), &*it);
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
  EXPECT_EQ(block.getOperations().size(), expected.size());
  EXPECT_EQ(block.empty(), expected.empty());
  if (!expected.empty()) {
    EXPECT_EQ(&block.front(), expected.front());
    EXPECT_EQ(&block.back(), expected.back());
    EXPECT_EQ(expected.front()->getPrevNode(), nullptr);
    EXPECT_EQ(expected.back()->getNextNode(), nullptr);
  }
  for (Operation *op : expected) EXPECT_EQ(op->getBlock(), &block);
  for (size_t i = 0; i < expected.size(); ++i)
    for (size_t j = 0; j < expected.size(); ++j)
      EXPECT_EQ(expected[i]->isBeforeInBlock(expected[j]), i < j) << i << " " << j;
}

// Range splices between two blocks: the whole list, a middle part, an empty range, into the
// front, the middle and the end; the destination is numbered beforehand, so that a stale
// number would show in the order queries.
TEST_F(BlockTest, SpliceRangesBetweenBlocks) {
  struct Case {
    const char *name;
    size_t first, last; // the range of the source moved, by position
    size_t at;          // the destination position it goes before
  };
  const Case cases[] = {
      {"whole list at the end", 0, 4, 2}, {"whole list at the front", 0, 4, 0}, {"whole list in the middle", 0, 4, 1},
      {"middle part at the end", 1, 3, 2}, {"tail part at the front", 2, 4, 0}, {"head part in the middle", 0, 1, 1},
      {"empty range", 2, 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Region scratch;
    Block &src = scratch.emplaceBlock(), &dst = scratch.emplaceBlock();
    OpBuilder srcBuilder = OpBuilder::atBlockEnd(&src), dstBuilder = OpBuilder::atBlockEnd(&dst);
    std::vector<Operation *> srcOps, dstOps;
    for (int i = 0; i < 4; ++i) srcOps.push_back(srcBuilder.create(OperationState(t.loc, "test.src")));
    for (int i = 0; i < 2; ++i) dstOps.push_back(dstBuilder.create(OperationState(t.loc, "test.dst")));
    (void)dstOps.front()->isBeforeInBlock(dstOps.back());
    (void)srcOps.front()->isBeforeInBlock(srcOps.back());

    auto at = [](Block &block, size_t index) {
      auto it = block.begin();
      std::advance(it, index);
      return it;
    };
    dst.getOperations().splice(at(dst, c.at), src.getOperations(), at(src, c.first), at(src, c.last));

    std::vector<Operation *> moved(srcOps.begin() + c.first, srcOps.begin() + c.last);
    std::vector<Operation *> expectedDst = dstOps;
    expectedDst.insert(expectedDst.begin() + c.at, moved.begin(), moved.end());
    std::vector<Operation *> expectedSrc = srcOps;
    expectedSrc.erase(expectedSrc.begin() + c.first, expectedSrc.begin() + c.last);
    expectOperations(dst, expectedDst);
    expectOperations(src, expectedSrc);
  }
}

// Appending to a numbered block numbers what came and keeps the numbering valid, as appending
// one by one does; anything else leaves the numbering to the next query.
TEST_F(BlockTest, SpliceKeepsOrderWhenAppending) {
  Operation *a = append("test.a");
  Operation *b = append("test.b");
  EXPECT_TRUE(a->isBeforeInBlock(b));
  ASSERT_TRUE(block->isOpOrderValid());
  Block other;
  Operation *c = Operation::create(OperationState(t.loc, "test.c"));
  Operation *d = Operation::create(OperationState(t.loc, "test.d"));
  other.push_back(c);
  other.push_back(d);
  block->getOperations().splice(block->end(), other.getOperations());
  EXPECT_TRUE(block->isOpOrderValid());
  expectOperations(*block, {a, b, c, d});
  expectOperations(other, {});

  Operation *e = Operation::create(OperationState(t.loc, "test.e"));
  other.push_back(e);
  block->getOperations().splice(block->begin(), other.getOperations());
  EXPECT_FALSE(block->isOpOrderValid());
  expectOperations(*block, {e, a, b, c, d});
}

// Within one block a range moves to the front, to the end, or before itself (no change).
TEST_F(BlockTest, SpliceWithinOneBlock) {
  std::vector<Operation *> ops;
  for (int i = 0; i < 5; ++i) ops.push_back(append("test.node"));
  auto &list = block->getOperations();
  auto it = [&](size_t index) { return list.iteratorAt(ops[index]); };
  (void)ops[0]->isBeforeInBlock(ops[1]);
  list.splice(list.begin(), list, it(2), it(4));
  expectOperations(*block, {ops[2], ops[3], ops[0], ops[1], ops[4]});
  list.splice(list.end(), list, it(2), it(0));
  expectOperations(*block, {ops[0], ops[1], ops[4], ops[2], ops[3]});
  list.splice(it(4), list, it(0), it(4));
  expectOperations(*block, {ops[0], ops[1], ops[4], ops[2], ops[3]});
  list.splice(it(0), list, it(0), it(1));
  expectOperations(*block, {ops[0], ops[1], ops[4], ops[2], ops[3]});
}

// Blocks move between regions in ranges and name the region they went to.
TEST_F(BlockTest, SpliceBlocksBetweenRegions) {
  Region other;
  Block &x = other.emplaceBlock(), &y = other.emplaceBlock(), &z = other.emplaceBlock();
  auto blocksOf = [](Region &r) {
    std::vector<Block *> blocks;
    for (Block &b : r) blocks.push_back(&b);
    return blocks;
  };
  region.getBlocks().splice(region.getBlocks().begin(), other.getBlocks(), other.getBlocks().iteratorAt(&x),
                            other.getBlocks().iteratorAt(&z));
  EXPECT_EQ(blocksOf(region), (std::vector<Block *>{&x, &y, block}));
  EXPECT_EQ(blocksOf(other), (std::vector<Block *>{&z}));
  EXPECT_EQ(region.size(), 3u);
  EXPECT_EQ(other.size(), 1u);
  EXPECT_EQ(x.getParent(), &region);
  EXPECT_EQ(y.getParent(), &region);
  EXPECT_EQ(z.getParent(), &other);
  EXPECT_TRUE(x.isEntryBlock());
  EXPECT_TRUE(z.isEntryBlock());
}

// Operations made to name their block ahead move in as a whole and keep every invariant;
// runs placed at the same point keep their order when linked in from the last.
TEST_F(BlockTest, SpliceOperationsAdoptedAhead) {
  Operation *a = append("test.a");
  Operation *b = append("test.b");
  (void)a->isBeforeInBlock(b);
  std::vector<Operation *> first, second;
  Block runA, runB, empty;
  for (int i = 0; i < 3; ++i) {
    first.push_back(Operation::create(OperationState(t.loc, "test.first")));
    runA.push_back(first.back());
    second.push_back(Operation::create(OperationState(t.loc, "test.second")));
    runB.push_back(second.back());
  }
  (void)first.front()->isBeforeInBlock(first.back());
  runA.adoptAheadInto(block);
  runB.adoptAheadInto(block);
  empty.adoptAheadInto(block);
  for (Operation *op : first) EXPECT_EQ(op->getBlock(), block);
  auto pos = std::next(block->getOperations().iteratorAt(a));
  block->spliceAdopted(pos, runB);
  block->spliceAdopted(std::next(block->getOperations().iteratorAt(a)), runA);
  block->spliceAdopted(block->end(), empty);
  expectOperations(*block, {a, first[0], first[1], first[2], second[0], second[1], second[2], b});
  expectOperations(runA, {});
  expectOperations(runB, {});
}

} // namespace
