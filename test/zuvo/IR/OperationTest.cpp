/*
 * Exercises operations as linked IR: creation from different ranges, walks, parent queries,
 * cloning, folding, successor edges, and what unregistered operations answer. The fixture's
 * builder places operations at its current insertion point and leaves them detached when it has
 * none, so the order in which a test moves that point decides the nesting. `makeTree` gives the
 * walk and ancestor tests one common nest, and `tagOf` turns visited operations into strings to
 * compare. A detached root is destroyed by its test and takes its nested operations along;
 * operations in a local region go with that region.
 */
#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/IRMapping.h"
#include "zuvo/IR/Region.h"

#include <gtest/gtest.h>

using namespace zuvo;
using namespace zuvo::test;

namespace {

// The "tag" string if there is one, else the operation name, so that an operation built without a
// tag still reads well in a failed comparison.
std::string tagOf(Operation *op) {
  auto tag = op->getAttrOfType<StringAttr>("tag");
  return tag ? tag.getValue().str() : op->getName().getStringRef().str();
}

class OperationTest : public ::testing::Test {
protected:
  /// Builds `tag` as an operation named "test.node" with `numRegions` regions, each with one
  /// block, at the builder's insertion point.
  Operation *node(StringRef tag, unsigned numRegions = 0, ValueRange operands = {}, TypeRange types = {}) {
    OperationState state(t.loc, "test.node", operands, types);
    state.addAttribute("tag", StringAttr::get(&t.context, tag));
    // The region takes ownership of the new block, and creation hands the block on to the
    // operation's own region, where callers then set their insertion points.
    for (unsigned i = 0; i < numRegions; ++i) state.addRegion()->push_back(new Block());
    return builder.create(state);
  }
  /// root (one region, one block) holding a{a1, a2} and b{b1}; root is detached.
  struct Tree {
    Operation *root, *a, *a1, *a2, *b, *b1;
  };
  Tree makeTree() {
    Tree tree;
    // With no insertion point `root` comes out detached, wherever the builder stood before.
    builder.clearInsertionPoint();
    tree.root = node("root", 1);
    // A parent has to exist before its children, since the insertion point moves into its block.
    // The builder ends up in the block of `b`, so a test that adds more must set the point again.
    builder.setInsertionPointToEnd(&tree.root->getRegion(0).front());
    tree.a = node("a", 1);
    tree.b = node("b", 1);
    builder.setInsertionPointToEnd(&tree.a->getRegion(0).front());
    tree.a1 = node("a1");
    tree.a2 = node("a2");
    builder.setInsertionPointToEnd(&tree.b->getRegion(0).front());
    tree.b1 = node("b1");
    return tree;
  }

  TestContext t;
  // Declared after `t`, whose context it is built from, and so destroyed before it.
  OpBuilder builder{&t.context};
};

TEST_F(OperationTest, EmitOpErrorHasThePrefixAndEmitErrorNone) {
  Operation *op = t.create("test.zero_operands");
  (void)op->emitOpError("went wrong");
  (void)op->emitOpError();
  (void)op->emitError("plain");
  // The messages come back in the order they were emitted. A call without text still leaves the
  // prefix with its trailing space.
  EXPECT_EQ(t.takeErrors(),
            (std::vector<std::string>{"'test.zero_operands' op went wrong", "'test.zero_operands' op ", "plain"}));
  op->destroy();
}

TEST_F(OperationTest, CreationTakesOperandsAndTypesFromEveryKindOfRange) {
  // Two values of different types, held as block arguments and as results of an operation.
  Block block;
  BlockArgument arg0 = block.addArgument(t.i32(), t.loc), arg1 = block.addArgument(t.i64(), t.loc);
  Operation *source = t.create("test.node", {}, {t.i32(), t.i64()});
  // Needed for its operand list, which the last case below reads.
  Operation *user = t.create("test.node", {arg0, arg1});
  std::vector<Value> args{arg0, arg1};
  ArrayRef<BlockArgument> argHandles = block.getArguments();
  std::vector<OpResult> resultHandles{source->getResult(0), source->getResult(1)};
  struct Case {
    const char *name;
    ValueRange operands;
    std::vector<Value> expected;
  };
  // Each case wraps a different storage of two values, and `expected` spells the same values out
  // one by one. The ranges are views, so the vectors and both operations must outlive the loop.
  const Case cases[] = {
      {"array", ValueRange(args), args},
      {"block arguments", ValueRange(argHandles), args},
      {"result handles", ValueRange(ArrayRef<OpResult>(resultHandles)), {source->getResult(0), source->getResult(1)}},
      {"results", ValueRange(source->getResults()), {source->getResult(0), source->getResult(1)}},
      {"operands", ValueRange(user->getOperands()), args},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The result types come from the operands, through a range of values, and as an array.
    std::vector<Type> types{t.i32(), t.i64()};
    for (TypeRange resultTypes : {TypeRange(c.operands), TypeRange(types)}) {
      Operation *op = Operation::create(t.loc, OperationName("test.node", &t.context), resultTypes, c.operands,
                                        DictionaryAttr(), nullptr, {}, 0u);
      ASSERT_EQ(op->getNumOperands(), 2u);
      ASSERT_EQ(op->getNumResults(), 2u);
      for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(op->getOperand(i), c.expected[i]);
        EXPECT_EQ(op->getResult(i).getType(), types[i]);
        // The operand is on its value's use list.
        bool used = false;
        // Owner and number must both match, because a value can have other uses at the same time:
        // `arg0` is also operand 0 of `user`.
        for (OpOperand &use : c.expected[i].getUses()) used |= use.getOwner() == op && use.getOperandNumber() == i;
        EXPECT_TRUE(used);
      }
      // This also takes the uses off the lists, so `source` has no users left when it is
      // destroyed.
      op->destroy();
    }
  }
  // Ends the last uses of the arguments before `block` goes out of scope.
  user->destroy();
  source->destroy();
}

TEST_F(OperationTest, WalkOrders) {
  Tree tree = makeTree();
  std::vector<std::string> post, pre;
  // The callback's parameter type picks what is walked: operations here, blocks and regions
  // further down. Without a template argument the order is post-order, nested operations before
  // their parent.
  tree.root->walk([&](Operation *op) { post.push_back(tagOf(op)); });
  tree.root->walk<WalkOrder::PreOrder>([&](Operation *op) { pre.push_back(tagOf(op)); });
  EXPECT_EQ(post, (std::vector<std::string>{"a1", "a2", "a", "b1", "b", "root"}));
  EXPECT_EQ(pre, (std::vector<std::string>{"root", "a", "a1", "a2", "b", "b1"}));

  unsigned blocks = 0, regions = 0;
  tree.root->walk([&](Block *) { ++blocks; });
  tree.root->walk([&](Region *) { ++regions; });
  // Only `root`, `a` and `b` have a region, each with one block; the leaves add nothing.
  EXPECT_EQ(blocks, 3u);
  EXPECT_EQ(regions, 3u);
  tree.root->destroy();
}

TEST_F(OperationTest, WalkInterruptAndSkip) {
  Tree tree = makeTree();
  std::vector<std::string> seen;
  // Post-order reaches `a` after `a1` and `a2`, so the interrupt there cuts off `b1`, `b` and
  // `root`.
  WalkResult result = tree.root->walk([&](Operation *op) {
    seen.push_back(tagOf(op));
    return tagOf(op) == "a" ? WalkResult::interrupt() : WalkResult::advance();
  });
  EXPECT_TRUE(result.wasInterrupted());
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "a"}));

  seen.clear();
  // Skipping needs pre-order, where `a` is seen before its children: `a1` and `a2` are left out,
  // the walk goes on with `b`, and the result does not count as interrupted.
  result = tree.root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    seen.push_back(tagOf(op));
    return tagOf(op) == "a" ? WalkResult::skip() : WalkResult::advance();
  });
  EXPECT_FALSE(result.wasInterrupted());
  EXPECT_EQ(seen, (std::vector<std::string>{"root", "a", "b", "b1"}));
  tree.root->destroy();
}

TEST_F(OperationTest, WalkByOperationClassAndErasingInPostOrder) {
  Tree tree = makeTree();
  builder.setInsertionPointToEnd(&tree.b->getRegion(0).front());
  builder.create(OperationState(t.loc, "test.zero_operands"));
  unsigned typed = 0;
  // The callback takes an operation class, so the "test.node" operations are passed over and only
  // the one just added counts.
  tree.root->walk([&](ZeroOperandsOp) { ++typed; });
  EXPECT_EQ(typed, 1u);

  // Erasing the visited leaves from a post-order callback is safe.
  tree.root->walk([&](Operation *op) {
    // The test is the number of regions, not their content, so `a` and `b` stay even once their
    // blocks are empty.
    if (op->getNumRegions() == 0) op->erase();
  });
  EXPECT_TRUE(tree.a->getRegion(0).front().empty());
  EXPECT_TRUE(tree.b->getRegion(0).front().empty());
  tree.root->destroy();
}

TEST_F(OperationTest, ParentsAndAncestors) {
  Tree tree = makeTree();
  EXPECT_EQ(tree.a1->getParentOp(), tree.a);
  EXPECT_EQ(tree.a->getParentOp(), tree.root);
  EXPECT_EQ(tree.root->getParentOp(), nullptr);
  EXPECT_EQ(tree.a1->getParentRegion(), &tree.a->getRegion(0));
  // `b1` lies two levels below `root`, so the query looks through any depth. The proper form
  // leaves out the operation itself, the plain one includes it.
  EXPECT_TRUE(tree.root->isProperAncestor(tree.b1));
  EXPECT_FALSE(tree.a->isProperAncestor(tree.b1));
  EXPECT_TRUE(tree.a->isAncestor(tree.a));
  EXPECT_FALSE(tree.a->isProperAncestor(tree.a));
  EXPECT_EQ(tree.a->getRegion(0).getRegionNumber(), 0u);
  EXPECT_TRUE(tree.root->getRegion(0).isAncestor(&tree.b->getRegion(0)));
  // Climbs from `b1` to the operation that lies directly in the region of `root`, which is `b`.
  EXPECT_EQ(tree.root->getRegion(0).findAncestorOpInRegion(*tree.b1), tree.b);

  // getParentOfType by class.
  builder.setInsertionPointToEnd(&tree.a->getRegion(0).front());
  OperationState regionState(t.loc, RegionOp::getOperationName());
  regionState.addRegion()->push_back(new Block());
  Operation *regionOp = builder.create(regionState);
  builder.setInsertionPointToEnd(&regionOp->getRegion(0).front());
  Operation *inner = node("inner");
  // The search starts at the parent and goes up. Above `inner` are `regionOp`, `a` and `root`;
  // none is an IsolatedOp, so the second query gives a null handle.
  EXPECT_EQ(inner->getParentOfType<RegionOp>().getOperation(), regionOp);
  EXPECT_FALSE(inner->getParentOfType<IsolatedOp>());
  tree.root->destroy();
}

TEST_F(OperationTest, CloneWithRegionsAndMapping) {
  // outer(%x) { ^bb0(%arg): %v = use(%arg, %x); use(%v) }
  Operation *def = node("def", 0, {}, {t.i32()});
  Value x = def->getResult(0);
  // `x` is used at two depths, as an operand of `outer` and inside its body, so that cloning has
  // to resolve an outside value in both places.
  OperationState outerState(t.loc, "test.node", {x}, {t.i64()});
  Region *body = outerState.addRegion();
  Block *entry = new Block();
  body->push_back(entry);
  BlockArgument arg = entry->addArgument(t.i32(), t.loc);
  Operation *outer = builder.create(outerState);
  {
    // Puts the builder back to having no insertion point, so that `other` further down comes out
    // detached, as `def` and `outer` do.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(entry);
    Operation *v = node("v", 0, {arg, x}, {t.i32()});
    node("use", 0, {v->getResult(0)});
  }

  IRMapping mapper;
  // The mapper works both ways: entries made beforehand redirect operands, and the call adds the
  // copies of operations, results, blocks and arguments.
  Operation *copy = outer->clone(mapper);
  EXPECT_EQ(mapper.lookup(outer), copy);
  EXPECT_EQ(mapper.lookup(Value(outer->getResult(0))), Value(copy->getResult(0)));
  // Values from outside stay; values inside are the copies.
  EXPECT_EQ(copy->getOperand(0), x);
  Block &copiedEntry = copy->getRegion(0).front();
  ASSERT_EQ(copiedEntry.getNumArguments(), 1u);
  EXPECT_EQ(mapper.lookup(Value(arg)), Value(copiedEntry.getArgument(0)));
  EXPECT_EQ(mapper.lookup(entry), &copiedEntry);
  Operation &copiedV = copiedEntry.front();
  EXPECT_EQ(copiedV.getOperand(0), Value(copiedEntry.getArgument(0)));
  EXPECT_EQ(copiedV.getOperand(1), x);
  // The result of `v` was mapped when `v` was copied, so the operation after it refers to the copy
  // and not to the original.
  EXPECT_EQ(copiedEntry.back().getOperand(0), Value(copiedV.getResult(0)));
  EXPECT_EQ(tagOf(&copiedV), "v");

  // A value mapped beforehand replaces the outside value.
  Operation *other = node("other", 0, {}, {t.i32()});
  IRMapping replacing;
  replacing.map(x, Value(other->getResult(0)));
  Operation *rebound = outer->clone(replacing);
  EXPECT_EQ(rebound->getOperand(0), Value(other->getResult(0)));
  EXPECT_EQ(rebound->getRegion(0).front().front().getOperand(1), Value(other->getResult(0)));

  // The number of regions is kept; only their contents are left out.
  Operation *bare = outer->cloneWithoutRegions();
  EXPECT_EQ(bare->getNumRegions(), 1u);
  EXPECT_TRUE(bare->getRegion(0).empty());

  // Users go before what they use: `rebound` holds uses of the result of `other`, while `copy`,
  // `bare` and `outer` use `x` from `def`.
  copy->destroy();
  rebound->destroy();
  bare->destroy();
  outer->erase();
  other->erase();
  def->erase();
}

TEST_F(OperationTest, FoldDispatchesToTheClassHook) {
  // Owns the block and so every operation built in this test; none is destroyed by hand.
  Region holder;
  Block &block = holder.emplaceBlock();
  builder.setInsertionPointToEnd(&block);
  auto constant = [&](int64_t value) {
    OperationState state(t.loc, FoldableConstantOp::getOperationName(), {}, {t.i32()});
    state.addAttribute("value", IntegerAttr::get(t.i32(), value));
    return builder.create(state)->getResult(0);
  };
  Value two = constant(2), zero = constant(0);
  // Unregistered, so its result has no constant the fold could find.
  Value unknown = builder.create(OperationState(t.loc, "test.def", {}, {t.i32()}))->getResult(0);

  Operation *sum = builder.create(OperationState(t.loc, AddOp::getOperationName(), {two, two}, {t.i32()}));
  SmallVector<OpFoldResult, 1> results;
  // No operand constants are passed in, so they have to come from the operations that define the
  // operands: 2 + 2 gives the attribute 4.
  ASSERT_TRUE(succeeded(sum->fold(results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getAttribute(), Attribute(IntegerAttr::get(t.i32(), 4)));
  EXPECT_TRUE(isa<IntegerAttr>(results[0]));

  Operation *identity = builder.create(OperationState(t.loc, AddOp::getOperationName(), {unknown, zero}, {t.i32()}));
  results.clear();
  ASSERT_TRUE(succeeded(identity->fold(results)));
  // `x + 0` folds to the existing value `x`, so the result holds a value here and not an
  // attribute.
  EXPECT_EQ(results[0].getValue(), unknown);
  EXPECT_TRUE(isa<Value>(results[0]));

  // `unknown + 2` fits neither rule: one side is not constant and the other is not zero.
  Operation *stuck = builder.create(OperationState(t.loc, AddOp::getOperationName(), {unknown, two}, {t.i32()}));
  results.clear();
  EXPECT_TRUE(failed(stuck->fold(results)));
  // No fold hook, and unregistered operations: no folding.
  Operation *plain = builder.create(OperationState(t.loc, ZeroOperandsOp::getOperationName()));
  // This form takes the operand constants from the caller. The list is empty because neither
  // operation here has operands.
  EXPECT_TRUE(failed(plain->fold({}, results)));
  // The block starts with the constants 2 and 0, so two steps from its front reach "test.def".
  EXPECT_TRUE(failed(block.front().getNextNode()->getNextNode()->fold({}, results)));
}

TEST_F(OperationTest, SuccessorsAndPredecessors) {
  Region region;
  Block &first = region.emplaceBlock();
  Block &second = region.emplaceBlock();
  Block &third = region.emplaceBlock();
  builder.setInsertionPointToEnd(&first);
  // The edges are `first` to `second` and `third`, then `second` to `third`. Predecessors are not
  // set anywhere; they follow from the successor lists.
  Operation *branch = builder.create(OperationState(t.loc, TwoSuccessorsOp::getOperationName(), {}, {}, {},
                                                    {&second, &third}));
  builder.setInsertionPointToEnd(&second);
  builder.create(OperationState(t.loc, OneSuccessorOp::getOperationName(), {}, {}, {}, {&third}));
  EXPECT_EQ(branch->getNumSuccessors(), 2u);
  EXPECT_EQ(branch->getSuccessor(1), &third);
  EXPECT_EQ(first.getSuccessors(), (SmallVector<Block *, 2>{&second, &third}));
  EXPECT_EQ(second.getSinglePredecessor(), &first);
  SmallVector<Block *, 4> preds = third.getPredecessors();
  EXPECT_EQ(preds.size(), 2u);
  // Null covers the case of several predecessors too, here `first` and `second`.
  EXPECT_EQ(third.getSinglePredecessor(), nullptr);
  EXPECT_TRUE(first.hasNoPredecessors());
  // Moves the second edge of `branch` away from `third`, which leaves `third` with the edge from
  // `second` alone.
  branch->setSuccessor(&second, 1);
  EXPECT_EQ(third.getSinglePredecessor(), &second);
  // The successor slot keeps its number although it now points at another block.
  EXPECT_EQ(branch->getBlockOperands()[1].getOperandNumber(), 1u);
}

TEST_F(OperationTest, UnregisteredOperationsAnswerNeutrally) {
  // The test context allows unregistered operations, so creating one under an unknown dialect name
  // works.
  Operation *op = t.create("other.thing", {}, {t.i32()});
  EXPECT_FALSE(op->isRegistered());
  EXPECT_FALSE(op->getRegisteredInfo().has_value());
  // Nothing is known about the traits. `hasTrait` needs the trait to be declared and says no;
  // `mightHaveTrait` cannot rule it out and says yes.
  EXPECT_FALSE(op->hasTrait<OpTrait::ZeroOperands>());
  EXPECT_TRUE(op->mightHaveTrait<OpTrait::IsTerminator>());
  EXPECT_EQ(op->getDialect(), nullptr);
  EXPECT_EQ(op->getName().getDialectNamespace(), "other");
  EXPECT_EQ(op->getName().stripDialect(), "thing");
  // A name built anew from the same text in the same context compares equal.
  EXPECT_EQ(op->getName(), OperationName("other.thing", &t.context));
  op->setAttr("x", UnitAttr::get(&t.context));
  // With no registered inherent attributes, "x" is discardable and both dictionaries are the same.
  EXPECT_EQ(op->getAttrDictionary(), op->getDiscardableAttrDictionary());
  op->destroy();
}

} // namespace
