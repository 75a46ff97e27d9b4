// The operation folder: the fold outcomes, constant materialization, deduplication and hoisting.

#include "RewriteTestSupport.h"

#include "zuvo/Transforms/FoldUtils.h"

namespace zuvo::testrewrite {
namespace {

using ::testing::ElementsAre;

class FoldUtilsTest : public RewriteTestBase {
protected:
  FoldUtilsTest() : folder(&context, &listener) {}

  RecordingListener listener;
  OperationFolder folder;
};

TEST_F(FoldUtilsTest, ConstantFoldsAreMaterializedOnceAtTheFrontOfTheScope) {
  Value two = constant(2);
  Value three = constant(3);
  AddOp first = add(two, three);
  AddOp second = add(three, two);
  SinkOp user = sink({first, second});

  ASSERT_TRUE(succeeded(folder.tryToFold(first)));
  ASSERT_TRUE(succeeded(folder.tryToFold(second)));
  // Both uses now read one constant 5, made at the front of the module's body.
  EXPECT_EQ(user->getOperand(0), user->getOperand(1));
  EXPECT_EQ(constantValue(user->getOperand(0)), 5);
  Operation *five = user->getOperand(0).getDefiningOp();
  EXPECT_EQ(&module.getBody()->front(), five);
  EXPECT_TRUE(folder.isFolderOwnedConstant(five));
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.constant", "test_rewrite.constant", "test_rewrite.constant",
                                       "test_rewrite.sink"));
  EXPECT_EQ(listener.filter("inserted").size(), 1u);
  EXPECT_EQ(listener.filter("erased").size(), 2u);
}

TEST_F(FoldUtilsTest, SwappedTablesStartEmptyAndServeTheNextFolder) {
  Value two = constant(2);
  AddOp first = add(two, two);
  SinkOp firstUser = sink({first});
  ASSERT_TRUE(succeeded(folder.tryToFold(first)));
  Operation *four = firstUser->getOperand(0).getDefiningOp();
  ASSERT_TRUE(folder.isFolderOwnedConstant(four));

  // Handing the tables out forgets the constants; a folder that takes them knows none of them
  // and records its own, which the first folder does not see.
  OperationFolder::Tables tables;
  folder.swapTables(tables);
  EXPECT_FALSE(folder.isFolderOwnedConstant(four));
  OperationFolder next(&context);
  next.swapTables(tables);
  EXPECT_FALSE(next.isFolderOwnedConstant(four));
  AddOp second = add(two, two);
  SinkOp secondUser = sink({second});
  ASSERT_TRUE(succeeded(next.tryToFold(second)));
  Operation *again = secondUser->getOperand(0).getDefiningOp();
  EXPECT_NE(again, four);
  EXPECT_EQ(constantValue(secondUser->getOperand(0)), 4);
  EXPECT_TRUE(next.isFolderOwnedConstant(again));
  EXPECT_FALSE(folder.isFolderOwnedConstant(again));
  // Given back, the tables forget what the second folder recorded.
  next.swapTables(tables);
  EXPECT_FALSE(next.isFolderOwnedConstant(again));
}

TEST_F(FoldUtilsTest, ConstantsGoToTheNearestIsolatedRegionOrTheScope) {
  Value two = constant(2);
  RegionOp open = region();
  AddOp inOpen = add(two, two);
  SinkOp openUser = sink({inOpen});

  builder.setInsertionPointToEnd(module.getBody());
  ModuleOp nested = builder.create<ModuleOp>(loc);
  builder.setInsertionPointToEnd(nested.getBody());
  Value inner = constant(4);
  AddOp inNested = add(inner, inner);
  SinkOp nestedUser = sink({inNested});

  ASSERT_TRUE(succeeded(folder.tryToFold(inOpen)));
  ASSERT_TRUE(succeeded(folder.tryToFold(inNested)));
  // The open region is not isolated: its constant goes to the module's body. The nested module
  // is isolated: its constant stays inside.
  Operation *four = openUser->getOperand(0).getDefiningOp();
  EXPECT_EQ(four->getBlock(), module.getBody());
  EXPECT_EQ(&module.getBody()->front(), four);
  Operation *eight = nestedUser->getOperand(0).getDefiningOp();
  EXPECT_EQ(eight->getBlock(), nested.getBody());
  EXPECT_EQ(constantValue(nestedUser->getOperand(0)), 8);

  // With the open region as the scope, constants stay in it.
  OperationFolder scoped(&context);
  scoped.setScope(&open->getRegion(0));
  builder.setInsertionPointToEnd(&open->getRegion(0).front());
  AddOp again = add(two, two);
  SinkOp againUser = sink({again});
  ASSERT_TRUE(succeeded(scoped.tryToFold(again)));
  Operation *scopedFour = againUser->getOperand(0).getDefiningOp();
  EXPECT_EQ(scopedFour->getBlock(), &open->getRegion(0).front());
  EXPECT_NE(scopedFour, four);
}

TEST_F(FoldUtilsTest, FoldToAnExistingValue) {
  Value x = opaque();
  AddOp sum = add(x, constant(0));
  SinkOp user = sink({sum});
  bool inPlace = true;
  ASSERT_TRUE(succeeded(folder.tryToFold(sum, &inPlace)));
  EXPECT_FALSE(inPlace);
  EXPECT_EQ(user->getOperand(0), x);
  EXPECT_EQ(listener.filter("inserted").size(), 0u);
}

TEST_F(FoldUtilsTest, InPlaceFoldIsAnnouncedAndThenStops) {
  Value x = opaque();
  Value five = constant(5);
  AddOp sum = add(five, x);
  bool inPlace = false;
  ASSERT_TRUE(succeeded(folder.tryToFold(sum, &inPlace)));
  EXPECT_TRUE(inPlace);
  EXPECT_EQ(sum->getOperand(0), x);
  EXPECT_EQ(sum->getOperand(1), five);
  EXPECT_EQ(listener.modified, std::vector<Operation *>{sum.getOperation()});
  EXPECT_EQ(sum->getBlock(), module.getBody());
  // The second fold has nothing to do.
  EXPECT_TRUE(failed(folder.tryToFold(sum, &inPlace)));
  EXPECT_FALSE(inPlace);
}

TEST_F(FoldUtilsTest, MultiResultFolds) {
  DivRemOp byTwo = divrem(constant(7), constant(2));
  DivRemOp byZero = divrem(constant(7), constant(0));
  SinkOp user = sink({byTwo->getResult(0), byTwo->getResult(1), byZero->getResult(0)});
  ASSERT_TRUE(succeeded(folder.tryToFold(byTwo)));
  EXPECT_EQ(constantValue(user->getOperand(0)), 3);
  EXPECT_EQ(constantValue(user->getOperand(1)), 1);
  EXPECT_TRUE(failed(folder.tryToFold(byZero)));
  EXPECT_EQ(user->getOperand(2), byZero->getResult(0));
}

TEST_F(FoldUtilsTest, UnmaterializableAttributesLeaveTheOperation) {
  NameOp named = name("label");
  SinkOp user = sink({named});
  EXPECT_TRUE(failed(folder.tryToFold(named)));
  EXPECT_EQ(user->getOperand(0), named->getResult(0));
  EXPECT_TRUE(listener.events.empty());
  EXPECT_FALSE(folder.getOrCreateConstant(module.getBody(), named->getDialect(), builder.getStringAttr("x"),
                                          builder.getType<NoneType>()));
}

TEST_F(FoldUtilsTest, KnownConstantsAreDeduplicatedPerValueAndType) {
  SinkOp anchor = sink();
  ConstantOp first = constant(7);
  RegionOp open = region();
  ConstantOp duplicate = constant(7);
  ConstantOp otherType = constant(7, index());
  SinkOp user = sink({duplicate, otherType});

  EXPECT_TRUE(folder.insertKnownConstant(first));
  // Recorded constants move to the front of their scope.
  EXPECT_EQ(&module.getBody()->front(), first.getOperation());
  EXPECT_EQ(first->getNextNode(), anchor.getOperation());

  EXPECT_FALSE(folder.insertKnownConstant(duplicate));
  EXPECT_EQ(user->getOperand(0), first->getResult(0));
  EXPECT_TRUE(folder.insertKnownConstant(otherType));
  EXPECT_EQ(otherType->getBlock(), module.getBody());
  EXPECT_NE(user->getOperand(1), user->getOperand(0));
  EXPECT_EQ(open->getRegion(0).front().getOperations().size(), 1u);

  // A forgotten constant is not reused.
  folder.notifyRemoval(first);
  Value made = folder.getOrCreateConstant(module.getBody(), first->getDialect(), builder.getIntegerAttr(i32(), 7), i32());
  ASSERT_TRUE(made);
  EXPECT_NE(made.getDefiningOp(), first.getOperation());
}

TEST_F(FoldUtilsTest, ClearingForgetsTheConstantsAndKeepsTheOperations) {
  // Clearing a folder that holds nothing changes nothing: it still records what comes next.
  folder.clear();
  ConstantOp seven = constant(7);
  ASSERT_TRUE(folder.insertKnownConstant(seven));
  ASSERT_TRUE(folder.isFolderOwnedConstant(seven));

  // A cleared folder knows none of its constants, which stay where they are: an equal constant
  // is recorded anew rather than replaced by the forgotten one, and clearing again forgets it.
  folder.clear();
  EXPECT_FALSE(folder.isFolderOwnedConstant(seven));
  ConstantOp again = constant(7);
  SinkOp user = sink({again});
  EXPECT_TRUE(folder.insertKnownConstant(again));
  EXPECT_EQ(user->getOperand(0), again->getResult(0));
  EXPECT_EQ(seven->getBlock(), module.getBody());
  EXPECT_TRUE(folder.isFolderOwnedConstant(again));
  folder.clear();
  folder.clear();
  EXPECT_FALSE(folder.isFolderOwnedConstant(again));
  Value made = folder.getOrCreateConstant(module.getBody(), seven->getDialect(), builder.getIntegerAttr(i32(), 7), i32());
  ASSERT_TRUE(made);
  EXPECT_NE(made.getDefiningOp(), seven.getOperation());
  EXPECT_NE(made.getDefiningOp(), again.getOperation());
}

TEST_F(FoldUtilsTest, OwnedConstantsKeepDominatingTheirUsers) {
  AddOp sum = add(constant(2), constant(3));
  ASSERT_TRUE(succeeded(folder.tryToFold(sum)));
  Operation *five = &module.getBody()->front();
  ASSERT_EQ(constantValue(five->getResult(0)), 5);

  // An operation placed before the constant that folds to it: the constant moves in front.
  builder.setInsertionPointToStart(module.getBody());
  AddOp early = add(constant(1), constant(4));
  SinkOp user = sink({early});
  ASSERT_TRUE(succeeded(folder.tryToFold(early)));
  EXPECT_EQ(user->getOperand(0), five->getResult(0));
  EXPECT_EQ(&module.getBody()->front(), five);

  // Something inserted before an owned constant: folding the constant hoists it back.
  builder.setInsertionPointToStart(module.getBody());
  pure();
  EXPECT_NE(&module.getBody()->front(), five);
  EXPECT_TRUE(failed(folder.tryToFold(five)));
  EXPECT_EQ(&module.getBody()->front(), five);
}

} // namespace
} // namespace zuvo::testrewrite
