#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/OperationArena.h"
#include "zuvo/IR/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace zuvo;
using namespace zuvo::test;

namespace {

/// Operations carved out of an arena behave as any other: these build chains of them (each
/// using the one before, so that use lists cross operations and chunks), then tear them down in
/// the ways owners do. The arena keeps no record a sanitizer or a double free would not show.
class OperationArenaTest : public ::testing::Test {
protected:
  /// `count` "test.node" operations with one i32 result, each using the previous one's, made in
  /// `arena` and appended to `block`; the arena is told to expect `expected`.
  void makeChain(Block &block, OperationArena &arena, unsigned count) {
    OperationName name("test.node", &t.context);
    Type i32 = t.i32();
    Value previous;
    for (unsigned i = 0; i < count; ++i) {
      SmallVector<Value, 1> operands;
      if (previous) operands.push_back(previous);
      // Some have a region, so that sizes differ and chunks end at odd places.
      Operation *op = Operation::create(t.loc, name, TypeRange(i32), operands, DictionaryAttr(),
                                        OpaqueProperties(nullptr), {}, i % 7 == 0 ? 1u : 0u, &arena);
      block.push_back(op);
      previous = op->getResult(0);
    }
  }

  TestContext t;
};

TEST_F(OperationArenaTest, OperationsOutliveTheArenaAndGoWithTheirBlock) {
  // Expecting fewer than are made, many, none, or not knowing: the chunks are sized from the
  // guess only.
  for (size_t expected : {size_t(0), size_t(10), size_t(1000), size_t(100000), OperationArena::kUnknownCount}) {
    Block block;
    {
      OperationArena arena(expected);
      makeChain(block, arena, 600);
    }
    EXPECT_EQ(block.getOperations().size(), 600u);
    unsigned i = 0;
    for (Operation &op : block) {
      if (i++ == 0) continue;
      ASSERT_EQ(op.getNumOperands(), 1u);
      EXPECT_EQ(op.getOperand(0).getDefiningOp(), op.getPrevNode());
    }
  }
}

TEST_F(OperationArenaTest, OperationsAreErasedAndMovedOneByOne) {
  Block block, other;
  OperationArena arena(300);
  makeChain(block, arena, 300);
  // Users go before what they use; every third operation moves to another block first.
  std::vector<Operation *> ops;
  for (Operation &op : block) ops.push_back(&op);
  for (size_t i = 0; i < ops.size(); i += 3) ops[i]->moveBefore(&other, other.end());
  for (size_t i = ops.size(); i-- > 0;)
    if (i % 3 != 0) {
      ops[i]->dropAllUses();
      ops[i]->erase();
    }
  EXPECT_EQ(other.getOperations().size(), 100u);
  // Carving goes on in chunks whose earlier operations are gone.
  makeChain(block, arena, 50);
  EXPECT_EQ(block.getOperations().size(), 50u);
}

TEST_F(OperationArenaTest, OperationsAreDestroyedInAnyOrderOnAnyThread) {
  auto block = std::make_unique<Block>();
  {
    OperationArena arena(2000);
    makeChain(*block, arena, 2000);
  }
  std::vector<Operation *> ops;
  for (Operation &op : *block) ops.push_back(&op);
  for (Operation *op : ops) {
    op->dropAllReferences();
    op->remove();
  }
  std::shuffle(ops.begin(), ops.end(), std::mt19937(7));
  // Halves on two threads at once: operations of one chunk go on both.
  size_t half = ops.size() / 2;
  std::thread first([&] {
    for (size_t i = 0; i < half; ++i) ops[i]->destroy();
  });
  std::thread second([&] {
    for (size_t i = half; i < ops.size(); ++i) ops[i]->destroy();
  });
  first.join();
  second.join();
}

TEST_F(OperationArenaTest, AnOperationLargerThanAChunkGetsOneOfItsOwn) {
  Block block;
  OperationArena arena(1);
  OperationName name("test.node", &t.context);
  SmallVector<Type> types(5000, t.i32());
  Operation *big = Operation::create(t.loc, name, types, {}, DictionaryAttr(), OpaqueProperties(nullptr), {}, 0, &arena);
  block.push_back(big);
  makeChain(block, arena, 3);
  EXPECT_EQ(big->getNumResults(), 5000u);
  EXPECT_EQ(block.getOperations().size(), 4u);
}

TEST_F(OperationArenaTest, BlockArgumentsCarvedBesideOperationsGoInAnyOrder) {
  // Arguments share chunks with operations; each way of tearing them down must free every
  // chunk once, after the last thing carved out of it (a sanitizer shows any other outcome).
  enum class Teardown { ArgumentsFirst, OperationsFirst, WholeBlockOnAnotherThread };
  for (Teardown teardown : {Teardown::ArgumentsFirst, Teardown::OperationsFirst, Teardown::WholeBlockOnAnotherThread}) {
    auto block = std::make_unique<Block>();
    {
      OperationArena arena(40);
      for (unsigned i = 0; i < 300; ++i) {
        BlockArgument arg = block->addArgument(t.i32(), t.loc, arena);
        EXPECT_EQ(arg.getArgNumber(), i);
        EXPECT_EQ(arg.getOwner(), block.get());
        if (i % 50 == 0) makeChain(*block, arena, 20);
      }
    }
    // Arguments from the heap mix with them.
    block->insertArgument(1, t.i32(), t.loc);
    block->addArgument(t.i32(), t.loc);
    ASSERT_EQ(block->getNumArguments(), 302u);
    EXPECT_EQ(block->getArgument(2).getArgNumber(), 2u);
    switch (teardown) {
    case Teardown::ArgumentsFirst: {
      block->eraseArgument(0);
      SmallVector<bool> everyOther;
      for (unsigned i = 0; i < block->getNumArguments(); ++i) everyOther.push_back(i % 2 == 0);
      block->eraseArguments(everyOther);
      block->eraseArguments(0, block->getNumArguments());
      EXPECT_EQ(block->getNumArguments(), 0u);
      block.reset();
      break;
    }
    case Teardown::OperationsFirst:
      while (!block->empty()) {
        block->back().dropAllUses();
        block->back().erase();
      }
      EXPECT_EQ(block->getNumArguments(), 302u);
      block.reset();
      break;
    case Teardown::WholeBlockOnAnotherThread:
      std::thread([&] { block.reset(); }).join();
      break;
    }
  }
}

} // namespace
