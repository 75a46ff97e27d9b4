#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/Interfaces/RegionKindInterface.h"

#include <gtest/gtest.h>

using namespace zuvo;
using namespace zuvo::test;

namespace {

class VerifierTest : public ::testing::Test {
protected:
  /// An operation `name` with `numRegions` regions of one block each, at the insertion point.
  Operation *build(StringRef name, unsigned numRegions = 0, ValueRange operands = {}, TypeRange types = {}) {
    OperationState state(t.loc, name, operands, types);
    for (unsigned i = 0; i < numRegions; ++i) state.addRegion()->push_back(new Block());
    return builder.create(state);
  }
  Block *body(Operation *op, unsigned index = 0) { return &op->getRegion(index).front(); }
  /// Verifies `op`, destroys it, and returns the errors reported.
  std::vector<std::string> verifyAndTake(Operation *op, bool expectSuccess) {
    EXPECT_EQ(succeeded(verify(op)), expectSuccess);
    op->destroy();
    return t.takeErrors();
  }

  TestContext t;
  OpBuilder builder{&t.context};
};

TEST_F(VerifierTest, WellFormedNestingPasses) {
  Operation *root = build(RegionOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(root));
  Operation *def = build("test.def", 0, {}, {t.i32()});
  Operation *inner = build(RegionOp::getOperationName(), 1);
  build(TerminatorOp::getOperationName());
  builder.setInsertionPointToEnd(body(inner));
  build("test.use", 0, {def->getResult(0)});
  build(TerminatorOp::getOperationName());
  EXPECT_TRUE(verifyAndTake(root, true).empty());
}

TEST_F(VerifierTest, MissingTerminator) {
  Operation *root = build(RegionOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(root));
  build(ZeroOperandsOp::getOperationName());
  EXPECT_EQ(verifyAndTake(root, false),
            (std::vector<std::string>{"the block ends in 'test.zero_operands', which is not a terminator (region #0 "
                                      "of 'test.region_op' needs one)"}));
}

TEST_F(VerifierTest, EmptyBlockInARegionThatNeedsTerminators) {
  // Reported at the region's owner, for a later empty block as well as for the entry block.
  Operation *empty = build(RegionOp::getOperationName(), 1);
  EXPECT_EQ(verifyAndTake(empty, false),
            (std::vector<std::string>{"a block is empty, but region #0 of 'test.region_op' needs a terminator in "
                                      "each block"}));
  Operation *later = build(RegionOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(later));
  build(TerminatorOp::getOperationName());
  later->getRegion(0).emplaceBlock();
  EXPECT_EQ(verifyAndTake(later, false),
            (std::vector<std::string>{"a block is empty, but region #0 of 'test.region_op' needs a terminator in "
                                      "each block"}));
}

TEST_F(VerifierTest, EmptyBlocksAndNoTerminatorOperationsNeedNoTerminator) {
  Operation *emptyNoTerm = build(NoTerminatorOp::getOperationName(), 1);
  EXPECT_TRUE(verifyAndTake(emptyNoTerm, true).empty());
  Operation *noTerm = build(NoTerminatorOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(noTerm));
  build(ZeroOperandsOp::getOperationName());
  EXPECT_TRUE(verifyAndTake(noTerm, true).empty());
}

TEST_F(VerifierTest, UseBeforeDefinitionInABlock) {
  Operation *root = build(NoTerminatorOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(root));
  Operation *user = build("test.use");
  Operation *def = build("test.def", 0, {}, {t.i32()});
  user->insertOperands(0, {def->getResult(0)});
  EXPECT_EQ(verifyAndTake(root, false),
            (std::vector<std::string>{"'test.use' op operand #0 is used before it is defined"}));
}

TEST_F(VerifierTest, ValueFromASiblingRegion) {
  Operation *root = build(NoTerminatorOp::getOperationName(), 2);
  builder.setInsertionPointToEnd(body(root, 0));
  Operation *def = build("test.def", 0, {}, {t.i32()});
  builder.setInsertionPointToEnd(body(root, 1));
  build("test.use", 0, {def->getResult(0)});
  EXPECT_EQ(verifyAndTake(root, false),
            (std::vector<std::string>{"'test.use' op operand #0 is defined in a region that does not enclose this use"}));
}

// The verifier finds the regions around a use in a different way once they are many: values of
// every level reach the innermost one, a value of a sibling region does not, and a value defined
// after the operation that holds the use does not dominate it, whatever the depth.
TEST_F(VerifierTest, ValuesAcrossManyLevelsOfRegions) {
  for (unsigned depth : {2u, 7u, 8u, 9u, 10u, 24u}) {
    SCOPED_TRACE(depth);
    builder.clearInsertionPoint();
    // Each level defines a value, then opens the next level.
    Operation *root = build(NoTerminatorOp::getOperationName(), 1);
    std::vector<Value> defined;
    std::vector<Operation *> levels{root};
    for (unsigned level = 0; level < depth; ++level) {
      builder.setInsertionPointToEnd(body(levels.back()));
      defined.push_back(build("test.def", 0, {}, {t.i32()})->getResult(0));
      levels.push_back(build(NoTerminatorOp::getOperationName(), 2));
    }
    builder.setInsertionPointToEnd(body(levels.back(), 0));
    for (Value value : defined) build("test.use", 0, {value});
    Operation *siblingUser = build("test.use");
    // A value of the innermost operation's other region.
    builder.setInsertionPointToEnd(body(levels.back(), 1));
    Value sibling = build("test.def", 0, {}, {t.i32()})->getResult(0);
    EXPECT_TRUE(succeeded(verify(root)));
    EXPECT_TRUE(t.takeErrors().empty());
    siblingUser->insertOperands(0, {sibling});
    EXPECT_EQ(verifyAndTake(root, false),
              (std::vector<std::string>{
                  "'test.use' op operand #0 is defined in a region that does not enclose this use"}));
  }
}

// A region whose verification is over is no longer around anything, at any depth: neither the
// earlier region of the same operation (whose place the next one takes), nor a region nested
// in the one of the use and verified before it.
TEST_F(VerifierTest, ValuesOfRegionsVerifiedBeforeTheUse) {
  const std::vector<std::string> notEnclosing{
      "'test.use' op operand #0 is defined in a region that does not enclose this use"};
  for (unsigned depth : {2u, 7u, 8u, 9u, 10u, 24u})
    for (bool fromNested : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (fromNested ? " nested" : " earlier region"));
      builder.clearInsertionPoint();
      std::vector<Operation *> levels{build(NoTerminatorOp::getOperationName(), 1)};
      for (unsigned i = 0; i < depth; ++i) {
        builder.setInsertionPointToEnd(body(levels.back()));
        levels.push_back(build(NoTerminatorOp::getOperationName(), 2));
      }
      // The innermost operation's first region defines a value and holds an operation whose
      // region defines another; a use of one follows, in the first region or the second.
      builder.setInsertionPointToEnd(body(levels.back(), 0));
      Value first = build("test.def", 0, {}, {t.i32()})->getResult(0);
      Operation *nested = build(NoTerminatorOp::getOperationName(), 1);
      builder.setInsertionPointToEnd(body(nested));
      Value inner = build("test.def", 0, {}, {t.i32()})->getResult(0);
      builder.setInsertionPointToEnd(body(levels.back(), fromNested ? 0 : 1));
      build("test.use", 0, {fromNested ? inner : first});
      EXPECT_EQ(verifyAndTake(levels.front(), false), notEnclosing);
    }
}

TEST_F(VerifierTest, ValueDefinedAfterTheOperationAroundADeepUse) {
  for (unsigned depth : {2u, 8u, 9u, 10u, 24u}) {
    SCOPED_TRACE(depth);
    builder.clearInsertionPoint();
    std::vector<Operation *> levels{build(NoTerminatorOp::getOperationName(), 1)};
    for (unsigned i = 0; i < depth; ++i) {
      builder.setInsertionPointToEnd(body(levels.back()));
      levels.push_back(build(NoTerminatorOp::getOperationName(), 1));
    }
    // Defined in the region around the innermost operation, after it, and used inside it; then
    // likewise in the outermost region.
    for (size_t around : {levels.size() - 2, size_t(0)}) {
      builder.setInsertionPointToEnd(body(levels[around]));
      Value later = build("test.def", 0, {}, {t.i32()})->getResult(0);
      builder.setInsertionPointToEnd(body(levels.back()));
      Operation *use = build("test.use", 0, {later});
      EXPECT_FALSE(succeeded(verify(levels.front())));
      EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"'test.use' op operand #0 does not dominate this use"}));
      use->erase();
    }
    EXPECT_TRUE(verifyAndTake(levels.front(), true).empty());
  }
}

/// entry: x, branch to left or right; left: y, branch to join; right: branch to join; join.
class DominanceTest : public VerifierTest {
protected:
  void SetUp() override {
    root = build(NoTerminatorOp::getOperationName(), 1);
    Region &region = root->getRegion(0);
    entry = &region.front();
    left = &region.emplaceBlock();
    right = &region.emplaceBlock();
    join = &region.emplaceBlock();
    builder.setInsertionPointToEnd(entry);
    x = build("test.def", 0, {}, {t.i32()})->getResult(0);
    branch(TwoSuccessorsOp::getOperationName(), {left, right});
    builder.setInsertionPointToEnd(left);
    y = build("test.def", 0, {}, {t.i32()})->getResult(0);
    branch(OneSuccessorOp::getOperationName(), {join});
    builder.setInsertionPointToEnd(right);
    branch(OneSuccessorOp::getOperationName(), {join});
    builder.setInsertionPointToEnd(join);
  }
  void branch(StringRef name, ArrayRef<Block *> targets) {
    builder.create(OperationState(t.loc, name, {}, {}, {}, targets));
  }

  Operation *root = nullptr;
  Block *entry = nullptr, *left = nullptr, *right = nullptr, *join = nullptr;
  Value x, y;
};

TEST_F(DominanceTest, DominatingBlocksMayBeUsedFrom) {
  build("test.use", 0, {x});
  builder.setInsertionPoint(&left->back());
  build("test.use", 0, {x, y});
  EXPECT_TRUE(verifyAndTake(root, true).empty());
}

TEST_F(DominanceTest, ABlockOnOnePathDoesNotDominateTheJoin) {
  build("test.use", 0, {y});
  EXPECT_EQ(verifyAndTake(root, false),
            (std::vector<std::string>{"'test.use' op operand #0 is defined in a block that does not dominate this use"}));
}

TEST_F(DominanceTest, NestedUsesAreCheckedAtTheirHolder) {
  // A region nested in `left` may use `y`, defined before its holder, but not `z`, after it.
  builder.setInsertionPoint(&left->back());
  Operation *holder = build(NoTerminatorOp::getOperationName(), 1);
  Value z = build("test.def", 0, {}, {t.i32()})->getResult(0);
  OpBuilder inner = OpBuilder::atBlockEnd(&holder->getRegion(0).front());
  inner.create(OperationState(t.loc, "test.use", {y}, {}));
  EXPECT_TRUE(succeeded(verify(root)));
  inner.create(OperationState(t.loc, "test.use", {z}, {}));
  EXPECT_EQ(verifyAndTake(root, false), (std::vector<std::string>{"'test.use' op operand #0 does not dominate this use"}));
}

TEST_F(DominanceTest, UsesInRegionsOfTheJoinAreCheckedAgainstTheBlocksAround) {
  // The tree of the region around is asked from inside one nested region and, once that has
  // ended, from inside the next.
  for (Value used : {x, y}) {
    Operation *holder = build(NoTerminatorOp::getOperationName(), 1);
    OpBuilder::atBlockEnd(&holder->getRegion(0).front()).create(OperationState(t.loc, "test.use", {used}, {}));
  }
  EXPECT_EQ(verifyAndTake(root, false),
            (std::vector<std::string>{"'test.use' op operand #0 is defined in a block that does not dominate this use"}));
}

TEST_F(DominanceTest, UnreachableBlocksAreDominatedByAll) {
  Block *dead = &root->getRegion(0).emplaceBlock();
  builder.setInsertionPointToEnd(dead);
  build("test.use", 0, {y});
  EXPECT_TRUE(verifyAndTake(root, true).empty());
}

TEST_F(DominanceTest, LoopsConverge) {
  // join loops back to left: left still does not dominate join (reached through right).
  branch(OneSuccessorOp::getOperationName(), {left});
  builder.setInsertionPoint(&join->back());
  build("test.use", 0, {x});
  EXPECT_TRUE(succeeded(verify(root)));
  build("test.use", 0, {y});
  EXPECT_FALSE(verifyAndTake(root, false).empty());
}

// A block reached through blocks of one predecessor each is dominated by every block on the way,
// but the way stops at the entry, which nothing dominates, and at a cycle the entry does not reach.
TEST_F(DominanceTest, SinglePredecessorWays) {
  // left -> a -> b: b is dominated by left and by a.
  Block *a = &root->getRegion(0).emplaceBlock();
  Block *b = &root->getRegion(0).emplaceBlock();
  left->back().setSuccessor(a, 0);
  builder.setInsertionPointToEnd(a);
  Value inA = build("test.def", 0, {}, {t.i32()})->getResult(0);
  branch(OneSuccessorOp::getOperationName(), {b});
  builder.setInsertionPointToEnd(b);
  build("test.use", 0, {y, inA});
  branch(OneSuccessorOp::getOperationName(), {join});
  EXPECT_TRUE(succeeded(verify(root)));
  // `right` has the entry as its only predecessor, which `a` is not.
  builder.setInsertionPoint(&right->back());
  build("test.use", 0, {inA});
  EXPECT_EQ(verifyAndTake(root, false),
            (std::vector<std::string>{"'test.use' op operand #0 is defined in a block that does not dominate this use"}));
}

TEST_F(DominanceTest, TheEntryIsNotDominatedByItsOnlyPredecessor) {
  // join branches back to the entry, its only predecessor: neither the entry nor `left` (whose
  // only predecessor is the entry) is dominated by join.
  Value inJoin = build("test.def", 0, {}, {t.i32()})->getResult(0);
  branch(OneSuccessorOp::getOperationName(), {entry});
  for (Block *user : {entry, left}) {
    builder.setInsertionPoint(&user->back());
    build("test.use", 0, {inJoin});
  }
  EXPECT_EQ(verifyAndTake(root, false),
            (std::vector<std::string>{"'test.use' op operand #0 is defined in a block that does not dominate this use",
                                      "'test.use' op operand #0 is defined in a block that does not dominate this use"}));
}

TEST_F(DominanceTest, ACycleOfSinglePredecessorsTheEntryDoesNotReachIsDominatedByAll) {
  Block *a = &root->getRegion(0).emplaceBlock();
  Block *b = &root->getRegion(0).emplaceBlock();
  builder.setInsertionPointToEnd(a);
  build("test.use", 0, {y});
  branch(OneSuccessorOp::getOperationName(), {b});
  builder.setInsertionPointToEnd(b);
  branch(OneSuccessorOp::getOperationName(), {a});
  EXPECT_TRUE(verifyAndTake(root, true).empty());
}

TEST_F(VerifierTest, RegionsOfUnregisteredOperationsKeepDominance) {
  // Of a namespace without a loaded dialect and of the loaded test dialect; two of each, so
  // that the second of a name is judged as the first.
  for (StringRef name : {"nowhere.holder", "test.unregistered_holder"}) {
    SCOPED_TRACE(name.str());
    // The last round's operations are gone: build the new root where nothing is.
    builder.clearInsertionPoint();
    Operation *root = build(NoTerminatorOp::getOperationName(), 1);
    for (int i = 0; i < 2; ++i) {
      builder.setInsertionPointToEnd(body(root));
      Operation *holder = build(name, 1);
      builder.setInsertionPointToEnd(body(holder));
      Operation *user = build("test.use");
      Operation *def = build("test.def", 0, {}, {t.i32()});
      user->insertOperands(0, {def->getResult(0)});
    }
    EXPECT_EQ(verifyAndTake(root, false), (std::vector<std::string>{"'test.use' op operand #0 is used before it is defined",
                                                                     "'test.use' op operand #0 is used before it is defined"}));
  }
}

TEST_F(VerifierTest, GraphRegionsSkipDominance) {
  Operation *graph = build(GraphOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(graph));
  Operation *user = build("test.use");
  Operation *def = build("test.def", 0, {}, {t.i32()});
  user->insertOperands(0, {def->getResult(0)});
  EXPECT_TRUE(verifyAndTake(graph, true).empty());
}

/// Makes region #0 of `test.no_terminator` a graph region and keeps SSA dominance in the others.
struct FirstRegionIsAGraphModel : RegionKindInterface::ExternalModel<FirstRegionIsAGraphModel, NoTerminatorOp> {
  static RegionKind getRegionKind(unsigned index) { return index == 0 ? RegionKind::Graph : RegionKind::SSACFG; }
};

TEST_F(VerifierTest, RegionKindsAreAskedPerRegion) {
  // The kind comes from the interface region by region, whatever the verifier keeps per name:
  // a use before its definition passes in the graph region and is reported in the other, of
  // the outer operation and of one nested in it alike.
  NoTerminatorOp::attachInterface<FirstRegionIsAGraphModel>(&t.context);
  Operation *root = build(NoTerminatorOp::getOperationName(), 2);
  builder.setInsertionPointToEnd(body(root, 1));
  Operation *nested = build(NoTerminatorOp::getOperationName(), 2);
  for (Operation *holder : {root, nested})
    for (unsigned index : {0u, 1u}) {
      builder.setInsertionPointToEnd(body(holder, index));
      Operation *user = build("test.use");
      Operation *def = build("test.def", 0, {}, {t.i32()});
      user->insertOperands(0, {def->getResult(0)});
    }
  EXPECT_EQ(verifyAndTake(root, false), (std::vector<std::string>{"'test.use' op operand #0 is used before it is defined",
                                                                   "'test.use' op operand #0 is used before it is defined"}));
}

TEST_F(VerifierTest, IsolatedFromAbove) {
  Operation *root = build(NoTerminatorOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(root));
  Operation *def = build("test.def", 0, {}, {t.i32()});
  Operation *isolated = build(IsolatedOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(isolated));
  Operation *nested = build(NoTerminatorOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(nested));
  build("test.use", 0, {def->getResult(0)});
  EXPECT_TRUE(failed(verify(root)));
  std::vector<CapturedDiagnostic> diags = t.diagnostics.getDiagnostics();
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "'test.use' op uses a value defined outside the isolated region of 'test.isolated'");
  ASSERT_EQ(diags[0].notes.size(), 1u);
  EXPECT_EQ(diags[0].notes[0].message, "the isolated operation is here");
  t.diagnostics.clear();

  // Values defined inside the isolated operation are fine.
  def->getResult(0).replaceAllUsesWith(Value());
  builder.setInsertionPointToStart(body(isolated));
  Operation *innerDef = build("test.def", 0, {}, {t.i32()});
  body(nested)->front().setOperand(0, innerDef->getResult(0));
  EXPECT_TRUE(verifyAndTake(root, true).empty());
}

// The verifier notes on its way whether a value crosses into an operation isolated from above,
// and the operation's own check walks only then: each crossing is still reported by the
// innermost isolated operation it enters, and the same IR checked by the trait alone agrees.
TEST_F(VerifierTest, IsolationCrossingsAreReportedByTheOperationTheyEnter) {
  // root { %outer = def; X { %inX = def; nested { Z { %inZ = def } } } }: the use takes
  // `from`, in Z or else in `nested`.
  enum From { Root, InsideX, InsideZ };
  struct Case {
    From from;
    bool inZ;
    const char *reporter; // the location of the isolated operation that reports, or none
  };
  const Case cases[] = {{Root, true, "z.zv"},     {InsideX, true, "z.zv"}, {InsideZ, true, nullptr},
                        {Root, false, "x.zv"},    {InsideX, false, nullptr}};
  for (const Case &c : cases) {
    builder.clearInsertionPoint();
    Operation *root = build(NoTerminatorOp::getOperationName(), 1);
    builder.setInsertionPointToEnd(body(root));
    Operation *outerDef = build("test.def", 0, {}, {t.i32()});
    Operation *x = build(IsolatedOp::getOperationName(), 1);
    x->setLoc(FileLineColLoc::get(&t.context, "x.zv", 1, 1));
    builder.setInsertionPointToEnd(body(x));
    Operation *xDef = build("test.def", 0, {}, {t.i32()});
    Operation *nested = build(NoTerminatorOp::getOperationName(), 1);
    builder.setInsertionPointToEnd(body(nested));
    Operation *z = build(IsolatedOp::getOperationName(), 1);
    z->setLoc(FileLineColLoc::get(&t.context, "z.zv", 1, 1));
    builder.setInsertionPointToEnd(body(z));
    Operation *zDef = build("test.def", 0, {}, {t.i32()});
    Value used = c.from == Root ? outerDef->getResult(0) : c.from == InsideX ? xDef->getResult(0) : zDef->getResult(0);
    if (!c.inZ) builder.setInsertionPointToEnd(body(nested));
    build("test.use", 0, {used});
    bool verified = succeeded(verify(root));
    std::vector<CapturedDiagnostic> diags = t.diagnostics.getDiagnostics();
    t.diagnostics.clear();
    EXPECT_EQ(verified, c.reporter == nullptr);
    ASSERT_EQ(diags.size(), c.reporter ? 1u : 0u);
    if (c.reporter) {
      ASSERT_EQ(diags[0].notes.size(), 1u);
      EXPECT_EQ(diags[0].notes[0].getLocationText().substr(0, 4), c.reporter);
    }
    // The trait alone, on each isolated operation, inner first as the verifier goes.
    bool checked = succeeded(OpTrait::impl::verifyIsIsolatedFromAbove(z)) &&
                   succeeded(OpTrait::impl::verifyIsIsolatedFromAbove(x));
    EXPECT_EQ(checked, verified);
    t.diagnostics.clear();
    // Verified from X itself, a value of the root comes from above everything verified.
    EXPECT_EQ(succeeded(verify(x)), verified);
    t.diagnostics.clear();
    root->destroy();
  }
}

TEST_F(VerifierTest, DeepIsolationCheckIsIterative) {
  Operation *root = build(IsolatedOp::getOperationName(), 1);
  Operation *current = root;
  for (int depth = 0; depth < 2000; ++depth) {
    builder.setInsertionPointToEnd(body(current));
    current = build(NoTerminatorOp::getOperationName(), 1);
  }
  EXPECT_TRUE(succeeded(OpTrait::impl::verifyIsIsolatedFromAbove(root)));
  root->destroy();
}

TEST_F(VerifierTest, SuccessorsStayInTheirRegion) {
  Operation *root = build(NoTerminatorOp::getOperationName(), 2);
  builder.setInsertionPointToEnd(body(root, 0));
  Block *foreign = body(root, 1);
  builder.create(OperationState(t.loc, OneSuccessorOp::getOperationName(), {}, {}, {}, ArrayRef<Block *>(foreign)));
  EXPECT_EQ(verifyAndTake(root, false), (std::vector<std::string>{"successor #0 is a block of another region"}));
}

// The block of a symbol table is listed and checked from both ends at once: of several operations
// with a successor in another region, the first in order is the one reported.
TEST_F(VerifierTest, TheFirstForeignSuccessorOfAListedBlockIsReported) {
  struct Case {
    unsigned numOps;
    std::vector<unsigned> failing; // places, in order
  };
  for (const Case &c : {Case{1, {0}}, Case{5, {3, 4}}, Case{5, {2, 4}}, Case{6, {1, 3, 5}}, Case{6, {4}}}) {
    SCOPED_TRACE(testing::PrintToString(c.failing));
    builder.clearInsertionPoint();
    Operation *holder = build(NoTerminatorOp::getOperationName(), 1);
    builder.setInsertionPointToEnd(body(holder));
    Operation *table = build(SymbolTableOp::getOperationName(), 1);
    Block *foreign = body(holder);
    builder.setInsertionPointToEnd(body(table));
    for (unsigned place = 0; place < c.numOps; ++place) {
      Location loc = FileLineColLoc::get(&t.context, "f", place + 1, 1);
      if (std::count(c.failing.begin(), c.failing.end(), place))
        builder.create(OperationState(loc, OneSuccessorOp::getOperationName(), {}, {}, {}, ArrayRef<Block *>(foreign)));
      else
        builder.create(OperationState(loc, "test.def", {}, {}));
    }
    EXPECT_TRUE(failed(verify(holder)));
    // (Each branch before the end is then reported by its own check as well.)
    std::vector<std::string> reported;
    for (const CapturedDiagnostic &diag : t.diagnostics.getDiagnostics())
      if (diag.message == "successor #0 is a block of another region") reported.push_back(diag.getLocationText());
    EXPECT_EQ(reported, std::vector<std::string>{"f:" + std::to_string(c.failing.front() + 1) + ":1"});
    t.diagnostics.clear();
    holder->destroy();
  }
}

TEST_F(VerifierTest, UnregisteredOperations) {
  ZUVOContext strict;
  ScopedDiagnosticCapture capture(&strict);
  strict.getOrLoadDialect<TestDialect>();
  Location loc = UnknownLoc::get(&strict);
  Operation *unknownDialect = Operation::create(OperationState(loc, "nowhere.op"));
  EXPECT_TRUE(failed(verify(unknownDialect)));
  Operation *unknownOp = Operation::create(OperationState(loc, "test.not_registered"));
  EXPECT_TRUE(failed(verify(unknownOp)));
  EXPECT_EQ(capture.getErrors(),
            (std::vector<std::string>{
                "operation 'nowhere.op' belongs to no loaded dialect, and unregistered dialects are not allowed",
                "operation 'test.not_registered' is not registered by dialect 'test'"}));
  strict.allowUnregisteredDialects();
  EXPECT_TRUE(succeeded(verify(unknownDialect)));
  unknownDialect->destroy();
  unknownOp->destroy();
}

TEST_F(VerifierTest, DialectAttributesAreCheckedByTheirDialect) {
  Operation *op = build(ZeroOperandsOp::getOperationName());
  op->setAttr("test.good", UnitAttr::get(&t.context));
  op->setAttr("other.bad", UnitAttr::get(&t.context));
  EXPECT_TRUE(succeeded(verify(op)));
  op->setAttr("test.bad", UnitAttr::get(&t.context));
  EXPECT_EQ(verifyAndTake(op, false), (std::vector<std::string>{"the attribute 'test.bad' is rejected"}));
}

TEST_F(VerifierTest, NonRecursiveVerificationStopsAtTheOperation) {
  Operation *root = build(RegionOp::getOperationName(), 1);
  builder.setInsertionPointToEnd(body(root));
  build(ZeroOperandsOp::getOperationName());
  EXPECT_TRUE(succeeded(verify(root, /*verifyRecursively=*/false)));
  root->destroy();
}

} // namespace
