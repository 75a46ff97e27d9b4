/*
 * Changes operands or redirects uses, then reads both sides back: the operands from the operation
 * and the use list from the value, which have to agree. The fixture gives each test a new block
 * with three defining operations, and `user` appends operations that consume their results. Since
 * the order of a use list is free, expected and actual uses are both sorted before they are
 * compared. The later tests use the same block for result and operand ranges, value identity,
 * types and locations, and the order of operations.
 */
#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuvo;
using namespace zuvo::test;

namespace {

/// The owners of `value`'s uses with their operand numbers, sorted (the list order is free).
std::vector<std::pair<Operation *, unsigned>> usesOf(Value value) {
  std::vector<std::pair<Operation *, unsigned>> uses;
  for (OpOperand &use : value.getUses()) uses.push_back({use.getOwner(), use.getOperandNumber()});
  std::sort(uses.begin(), uses.end());
  return uses;
}
using Uses = std::vector<std::pair<Operation *, unsigned>>;
// Puts an expected list in the order usesOf returns: by owner address, then operand number.
// Addresses differ between runs, so a list written out by hand can't be relied on to be in that
// order.
Uses sorted(Uses uses) {
  std::sort(uses.begin(), uses.end());
  return uses;
}

class ValueUseListTest : public ::testing::Test {
protected:
  /// A block holding three defining operations whose results `a`, `b`, `c` are i32.
  void SetUp() override {
    region = std::make_unique<Region>();
    block = &region->emplaceBlock();
    // Goes through the members' addresses so that one loop body fills all three. The definitions
    // land in the block before anything `user` appends.
    for (Value *v : {&a, &b, &c}) {
      Operation *def = t.create("test.def", {}, {t.i32()});
      block->push_back(def);
      *v = def->getResult(0);
    }
  }
  void TearDown() override { region.reset(); }

  // Appends to the end of the block, so the new operation follows the definitions of its operands.
  // Tests leave the result in the block and don't destroy it themselves.
  Operation *user(ValueRange operands) {
    Operation *op = t.create("test.user", operands);
    block->push_back(op);
    return op;
  }

  // Declared before `region`, so the context outlives the IR built in it even without TearDown.
  TestContext t;
  std::unique_ptr<Region> region;
  Block *block = nullptr;
  Value a, b, c;
};

TEST_F(ValueUseListTest, UsesAreRecordedPerOperand) {
  Operation *u1 = user({a, b});
  Operation *u2 = user({a});
  EXPECT_EQ(usesOf(a), sorted({{u1, 0}, {u2, 0}}));
  EXPECT_EQ(usesOf(b), sorted({{u1, 1}}));
  EXPECT_TRUE(c.use_empty());
  EXPECT_TRUE(b.hasOneUse());
  EXPECT_FALSE(a.hasOneUse());
  std::vector<Operation *> users(a.user_begin(), a.user_end());
  EXPECT_EQ(users.size(), 2u);
}

TEST_F(ValueUseListTest, ReplaceAllUsesWithCoversTwoUsesByOneOperation) {
  // One operation appears twice in the use list of `a`, so replacement has to work per operand and
  // not per owner.
  Operation *twice = user({a, a});
  Operation *other = user({b, a});
  a.replaceAllUsesWith(c);
  EXPECT_TRUE(a.use_empty());
  EXPECT_EQ(twice->getOperand(0), c);
  EXPECT_EQ(twice->getOperand(1), c);
  EXPECT_EQ(other->getOperand(0), b);
  EXPECT_EQ(other->getOperand(1), c);
  EXPECT_EQ(usesOf(c), sorted({{twice, 0}, {twice, 1}, {other, 1}}));
}

TEST_F(ValueUseListTest, ReplaceAllUsesExceptAndIf) {
  Operation *keep = user({a});
  Operation *change = user({a, a});
  // The exception goes by owner: `keep` retains its use of `a`, while both operands of `change`
  // become `b`.
  a.replaceAllUsesExcept(b, keep);
  EXPECT_EQ(keep->getOperand(0), a);
  EXPECT_EQ(change->getOperand(0), b);
  EXPECT_EQ(change->getOperand(1), b);

  // The predicate sees the two uses of `b`, operands #0 and #1 of `change`, and accepts only #1,
  // which leaves (b, c).
  b.replaceUsesWithIf(c, [](OpOperand &use) { return use.getOperandNumber() == 1; });
  EXPECT_EQ(change->getOperand(0), b);
  EXPECT_EQ(change->getOperand(1), c);
  // The one use of `a` left is in `keep`, which lies outside `change` but not outside `keep`
  // itself.
  EXPECT_TRUE(a.isUsedOutsideOf(change));
  EXPECT_FALSE(a.isUsedOutsideOf(keep));
}

TEST_F(ValueUseListTest, InsertOperandsShiftsAndKeepsUseLists) {
  Operation *op = user({a, b});
  // (a, b) becomes (a, c, c, b), so the existing use of `b` must be renumbered from 1 to 3.
  op->insertOperands(1, {c, c});
  ASSERT_EQ(op->getNumOperands(), 4u);
  EXPECT_EQ(op->getOperand(0), a);
  EXPECT_EQ(op->getOperand(1), c);
  EXPECT_EQ(op->getOperand(2), c);
  EXPECT_EQ(op->getOperand(3), b);
  EXPECT_EQ(usesOf(b), sorted({{op, 3}}));
  EXPECT_EQ(usesOf(c), sorted({{op, 1}, {op, 2}}));

  // Growing far beyond the first allocation moves every operand; the use lists follow.
  for (int i = 0; i < 40; ++i) op->insertOperands(0, {a});
  // 4 operands plus 40 insertions at the front make 44. `a` has its first use and 40 new ones, and
  // `b` moves from 3 to 43.
  EXPECT_EQ(op->getNumOperands(), 44u);
  EXPECT_EQ(usesOf(a).size(), 41u);
  EXPECT_EQ(usesOf(b), sorted({{op, 43}}));
}

TEST_F(ValueUseListTest, InsertOperandsOfItsOwnOperands) {
  Operation *op = user({a, b});
  // The inserted range views the operands of the operation being changed, so their values must
  // survive the shift or move that the insertion causes.
  op->insertOperands(0, op->getOperands());
  ASSERT_EQ(op->getNumOperands(), 4u);
  EXPECT_EQ((std::vector<Value>(op->getOperands())), (std::vector<Value>{a, b, a, b}));
}

TEST_F(ValueUseListTest, EraseOperandsUnlinksOnlyTheErased) {
  Operation *op = user({a, b, c, a});
  // The arguments are a start and a count: `b` and `c` go, and the last `a` is renumbered from 3
  // to 1.
  op->eraseOperands(1, 2);
  EXPECT_EQ((std::vector<Value>(op->getOperands())), (std::vector<Value>{a, a}));
  EXPECT_TRUE(b.use_empty());
  EXPECT_TRUE(c.use_empty());
  EXPECT_EQ(usesOf(a), sorted({{op, 0}, {op, 1}}));

  Operation *flags = user({a, b, c});
  // A true flag erases the operand at its position, so only `b` stays, and moves from 1 to 0.
  flags->eraseOperands(ArrayRef<bool>({true, false, true}));
  EXPECT_EQ((std::vector<Value>(flags->getOperands())), (std::vector<Value>{b}));
  EXPECT_EQ(usesOf(b), sorted({{flags, 0}}));
}

TEST_F(ValueUseListTest, SetOperandsGrowsAndShrinks) {
  Operation *op = user({a});
  op->setOperands({b, c, b});
  EXPECT_EQ((std::vector<Value>(op->getOperands())), (std::vector<Value>{b, c, b}));
  EXPECT_TRUE(a.use_empty());
  // Replaces two operands from index 1 with a single one: (b, c, b) becomes (b, a), and `c` loses
  // its only use.
  op->setOperands(1, 2, {a});
  EXPECT_EQ((std::vector<Value>(op->getOperands())), (std::vector<Value>{b, a}));
  EXPECT_TRUE(c.use_empty());
  op->setOperands({});
  EXPECT_EQ(op->getNumOperands(), 0u);
  EXPECT_TRUE(b.use_empty() && a.use_empty());
}

TEST_F(ValueUseListTest, ResultRangesAndTheirUses) {
  Operation *multi = t.create("test.multi", {}, {t.i32(), t.i64(), t.i32()});
  block->push_back(multi);
  ResultRange results = multi->getResults();
  ASSERT_EQ(results.size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i].getResultNumber(), i);
    EXPECT_EQ(results[i].getOwner(), multi);
    EXPECT_EQ(results[i].getDefiningOp(), multi);
  }
  EXPECT_EQ(results.getTypes()[1], Type(t.i64()));
  EXPECT_EQ(results.slice(1, 2)[0], multi->getResult(1));
  EXPECT_TRUE(multi->use_empty());

  // Result 2 is used twice, result 0 once and result 1 not at all, so the walk over the uses of
  // all results must count 3.
  Operation *u = user({multi->getResult(2), multi->getResult(0), multi->getResult(2)});
  EXPECT_FALSE(multi->use_empty());
  size_t uses = 0;
  for (OpOperand &use : multi->getUses()) {
    EXPECT_EQ(use.getOwner(), u);
    ++uses;
  }
  EXPECT_EQ(uses, 3u);

  Operation *replacement = t.create("test.multi", {}, {t.i32(), t.i64(), t.i32()});
  block->push_back(replacement);
  // Results are paired by number, so operand #1, which was result 0 of `multi`, becomes result 0
  // of `replacement`.
  multi->replaceAllUsesWith(replacement);
  EXPECT_TRUE(multi->use_empty());
  EXPECT_EQ(u->getOperand(1), replacement->getResult(0));
}

TEST_F(ValueUseListTest, ValueRangesOverEveryKindOfSequence) {
  Operation *op = user({a, b, c});
  block->addArgument(t.i64(), t.loc);
  std::vector<Value> array = {c, a};
  ValueRange fromArray(array), fromOperands(op->getOperands()), fromArgs(block->getArguments());
  EXPECT_EQ((std::vector<Value>(fromArray)), (std::vector<Value>{c, a}));
  EXPECT_EQ((std::vector<Value>(fromOperands.slice(1, 2))), (std::vector<Value>{b, c}));
  EXPECT_EQ(fromArgs.size(), 1u);
  EXPECT_EQ(fromArgs[0].getType(), Type(t.i64()));
  TypeRange types = fromOperands.getTypes();
  EXPECT_EQ(types.size(), 3u);
  EXPECT_TRUE(types == TypeRange(ArrayRef<Type>({t.i32(), t.i32(), t.i32()})));
  EXPECT_EQ(op->getOperands().getBeginOperandIndex(), 0u);
  // A slice keeps its position within the operation's operands instead of counting from zero
  // again.
  EXPECT_EQ(op->getOperands().slice(2, 1).getBeginOperandIndex(), 2u);
}

TEST_F(ValueUseListTest, ValueIdentityAndOpaquePointers) {
  Value copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_NE(a, b);
  EXPECT_EQ(Value::getFromOpaquePointer(a.getAsOpaquePointer()), a);
  EXPECT_TRUE(isa<OpResult>(a));
  EXPECT_FALSE(isa<BlockArgument>(a));
  BlockArgument arg = block->addArgument(t.i64(), t.loc);
  Value asValue = arg;
  EXPECT_TRUE(isa<BlockArgument>(asValue));
  EXPECT_EQ(dyn_cast<BlockArgument>(asValue).getOwner(), block);
  // A block argument has no defining operation, so its block and region are reached through its
  // owner.
  EXPECT_EQ(asValue.getDefiningOp(), nullptr);
  EXPECT_EQ(asValue.getParentBlock(), block);
  EXPECT_EQ(asValue.getParentRegion(), region.get());
  EXPECT_EQ(std::hash<Value>()(a), std::hash<Value>()(copy));
  EXPECT_FALSE(Value());
}

TEST_F(ValueUseListTest, SetTypeAndLocations) {
  Location fileLoc = FileLineColLoc::get(&t.context, "x.zv", 3, 4);
  a.setType(t.i64());
  EXPECT_EQ(a.getType(), Type(t.i64()));
  // A result reports the location of its defining operation, whereas the block argument below has
  // its own set directly.
  a.getDefiningOp()->setLoc(fileLoc);
  EXPECT_EQ(a.getLoc(), fileLoc);
  BlockArgument arg = block->addArgument(t.i32(), t.loc);
  arg.setLoc(fileLoc);
  EXPECT_EQ(Value(arg).getLoc(), fileLoc);
}

TEST_F(ValueUseListTest, IsBeforeInBlockAfterInsertions) {
  std::vector<Operation *> ops;
  for (int i = 0; i < 5; ++i) ops.push_back(user({}));
  EXPECT_TRUE(ops[0]->isBeforeInBlock(ops[4]));
  EXPECT_FALSE(ops[3]->isBeforeInBlock(ops[1]));
  // Inserting in the middle invalidates the numbering; the next query renumbers.
  Operation *middle = t.create("test.user");
  // Inserts before ops[2], giving 0, 1, middle, 2, 3, 4.
  block->getOperations().insert(block->getOperations().iteratorAt(ops[2]), middle);
  EXPECT_TRUE(ops[1]->isBeforeInBlock(middle));
  EXPECT_TRUE(middle->isBeforeInBlock(ops[2]));
  // ops[4] goes to the front of the five and then back behind ops[3], which makes it the last
  // operation of the block again.
  ops[4]->moveBefore(ops[0]);
  EXPECT_TRUE(ops[4]->isBeforeInBlock(ops[0]));
  ops[4]->moveAfter(ops[3]);
  EXPECT_TRUE(ops[3]->isBeforeInBlock(ops[4]));
  EXPECT_EQ(&block->back(), ops[4]);
}

} // namespace
