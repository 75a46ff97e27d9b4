// The rewriter: what each operation changes and what it announces to its listener.

#include "RewriteTestSupport.h"

#include "zuvo/IR/IRMapping.h"

namespace zuvo::testrewrite {
namespace {

using ::testing::ElementsAre;

// Checks an IRRewriter from two sides: the IR a call leaves behind and the event strings the
// listener gathers meanwhile. The test IR is built by helpers that insert through a separate
// builder, so setting it up records no events. The helpers insert at the builder's current point,
// which region() and createBlock move into the new block; tests move it back to the module body
// where later steps need that. Some tests use a second rewriter with a different listener, or with
// none, in place of the shared one.
class RewriterTest : public RewriteTestBase {
protected:
  RewriterTest() : rewriter(&context, &listener) {}

  // Declared before the rewriter that holds its address, so it is constructed first and destroyed
  // last.
  RecordingListener listener;
  IRRewriter rewriter;
};

TEST_F(RewriterTest, ReplaceOpRedirectsUsesAndErases) {
  Value a = opaque();
  Value b = opaque();
  AddOp sum = add(a, b);
  // Both operands use the same result, so this one sink accounts for two modified events: they
  // count uses, not operations.
  SinkOp user = sink({sum, sum});

  rewriter.replaceOp(sum, ValueRange{b});
  EXPECT_EQ(user->getOperand(0), b);
  EXPECT_EQ(user->getOperand(1), b);
  // The two pure operations produce a and b. The one behind a stays, although erasing the add
  // removed its last uses.
  EXPECT_THAT(bodyNames(), ElementsAre("test_rewrite.pure", "test_rewrite.pure", "test_rewrite.sink"));
  // The replacement first, then one modification per use, then the erasure.
  EXPECT_THAT(listener.events, ElementsAre("replaced test_rewrite.add", "modified test_rewrite.sink",
                                           "modified test_rewrite.sink", "erased test_rewrite.add"));
}

TEST_F(RewriterTest, ReplaceOpWithOperationAndWithNewOp) {
  Value a = opaque();
  PureOp first = pure({a}, TypeRange{i32(), i32()});
  PureOp second = pure({a}, TypeRange{i32(), i32()});
  SinkOp user = sink({first->getResult(0), first->getResult(1)});
  // Results are paired by position; with two of them, a swapped or repeated mapping would show in
  // the sink's operands.
  rewriter.replaceOp(first, second.getOperation());
  EXPECT_EQ(user->getOperand(0), second->getResult(0));
  EXPECT_EQ(user->getOperand(1), second->getResult(1));

  ForwardOp fwd = forward(a);
  SinkOp fwdUser = sink({fwd});
  listener.events.clear();
  // The shared rewriter was given no insertion point, so the place of the new add has to come from
  // the operation it replaces.
  AddOp created = rewriter.replaceOpWithNewOp<AddOp>(fwd, TypeRange{i32()}, ValueRange{a, a});
  ASSERT_TRUE(created);
  EXPECT_EQ(fwdUser->getOperand(0), created->getResult(0));
  // The new operation sits where the old one was.
  EXPECT_EQ(created->getNextNode(), fwdUser.getOperation());
  // Just the two ends of the sequence are pinned: the add must exist before any use can be
  // redirected to it, and the old operation goes last.
  EXPECT_EQ(listener.events.front(), "inserted test_rewrite.add");
  EXPECT_EQ(listener.events.back(), "erased test_rewrite.forward");
}

TEST_F(RewriterTest, ReplaceUsesSelectively) {
  Value a = opaque();
  Value b = opaque();
  SinkOp first = sink({a});
  SinkOp second = sink({a, a});

  // Starts as true so that the false expected below must have been written by the call: the use in
  // first is rejected and stays.
  bool all = true;
  rewriter.replaceUsesWithIf(a, b, [&](OpOperand &use) { return use.getOwner() == second.getOperation(); }, &all);
  EXPECT_FALSE(all);
  EXPECT_EQ(first->getOperand(0), a);
  EXPECT_EQ(second->getOperand(0), b);
  EXPECT_EQ(second->getOperand(1), b);

  // At this point b is used by second alone, which is the exception, so this call changes nothing
  // and announces nothing.
  rewriter.replaceAllUsesExcept(b, a, second);
  EXPECT_EQ(second->getOperand(0), b);

  rewriter.replaceAllUsesWith(a, b);
  EXPECT_EQ(first->getOperand(0), b);
  EXPECT_TRUE(a.use_empty());
  // Two uses in second plus the one in first; the call with the exception adds none.
  EXPECT_EQ(listener.filter("modified").size(), 3u);
}

TEST_F(RewriterTest, ReplaceAllOpUsesKeepsTheOperation) {
  Value a = opaque();
  PureOp producer = pure({}, TypeRange{i32()});
  SinkOp user = sink({producer->getResult(0)});
  rewriter.replaceAllOpUsesWith(producer, ValueRange{a});
  EXPECT_EQ(user->getOperand(0), a);
  EXPECT_EQ(producer->getBlock(), module.getBody());
  // The replaced event comes even though the producer stays in its block; what is missing compared
  // with replaceOp is the erasure.
  EXPECT_THAT(listener.events, ElementsAre("replaced test_rewrite.pure", "modified test_rewrite.sink"));
}

TEST_F(RewriterTest, ReplaceOpUsesWithinBlock) {
  PureOp producer = pure({}, TypeRange{i32()});
  Value a = opaque();
  SinkOp outside = sink({producer->getResult(0)});
  // The builder now stands inside the new operation's block, so the next sink lands there and not
  // beside the first one.
  RegionOp holder = region();
  SinkOp inside = sink({producer->getResult(0)});
  Block *body = &holder->getRegion(0).front();

  bool all = true;
  rewriter.replaceOpUsesWithinBlock(producer, ValueRange{a}, body, &all);
  EXPECT_FALSE(all);
  EXPECT_EQ(inside->getOperand(0), a);
  EXPECT_EQ(outside->getOperand(0), producer->getResult(0));
}

TEST_F(RewriterTest, EraseOpAnnouncesNestedOperationsUsersFirst) {
  RegionOp outer = region();
  Value inner = opaque();
  AddOp sum = add(inner, inner);
  sink({sum});
  // Takes the builder out of the block that is about to be erased, so it does not keep pointing
  // into it.
  builder.setInsertionPointToEnd(module.getBody());

  rewriter.eraseOp(outer);
  EXPECT_TRUE(module.getBody()->empty());
  // Inside the block from the back (users before the values they use), then the block, then the
  // operation holding it.
  EXPECT_THAT(listener.events, ElementsAre("erased test_rewrite.sink", "erased test_rewrite.add",
                                           "erased test_rewrite.pure", "block erased", "erased test_rewrite.region"));
}

TEST_F(RewriterTest, EraseOpAcrossBlocksErasesUsersBeforeDefinitions) {
  // The first block (in list order) uses a value of the second: whichever is erased first, the
  // other must still be intact when it is announced, and nothing may use freed memory.
  RegionOp outer = region();
  Block *first = &outer->getRegion(0).front();
  Block *second = builder.createBlock(&outer->getRegion(0), outer->getRegion(0).end());
  builder.setInsertionPointToEnd(second);
  Value defined = opaque();
  // Back to the first block, so that the use precedes its definition in block list order.
  builder.setInsertionPointToEnd(first);
  sink({defined});
  builder.setInsertionPointToEnd(module.getBody());
  listener.events.clear();

  rewriter.eraseOp(outer);
  EXPECT_TRUE(module.getBody()->empty());
  // The sink, the pure and the region. The two "block erased" events are not counted here,
  // although they contain the same word.
  EXPECT_EQ(listener.filter("erased").size(), 3u);
  EXPECT_EQ(listener.filter("block erased").size(), 2u);
}

TEST_F(RewriterTest, EraseOpWithoutListener) {
  IRRewriter plain(&context);
  RegionOp outer = region();
  Value v = opaque();
  sink({v});
  builder.setInsertionPointToEnd(module.getBody());
  plain.eraseOp(outer);
  EXPECT_TRUE(module.getBody()->empty());
}

TEST_F(RewriterTest, EraseBlock) {
  RegionOp outer = region();
  // The builder moves into the new block, so the sink that uses its argument is erased along with
  // it.
  Block *extra = builder.createBlock(&outer->getRegion(0), outer->getRegion(0).end(), TypeRange{i32()}, {loc});
  sink({extra->getArgument(0)});
  listener.events.clear();
  rewriter.eraseBlock(extra);
  EXPECT_EQ(outer->getRegion(0).size(), 1u);
  EXPECT_THAT(listener.events, ElementsAre("erased test_rewrite.sink", "block erased"));
}

TEST_F(RewriterTest, ModifyInPlaceAnnouncesOnceAfterTheChange) {
  Value a = opaque();
  Value b = opaque();
  SinkOp user = sink({a});
  rewriter.modifyOpInPlace(user, [&] {
    // Runs before the operand is set and shows that nothing was announced on entry.
    EXPECT_TRUE(listener.filter("modified").empty());
    user->setOperand(0, b);
  });
  EXPECT_EQ(user->getOperand(0), b);
  EXPECT_EQ(listener.modified, std::vector<Operation *>{user.getOperation()});

  // The same protocol in separate steps: a start is closed either by finalize, which announces, or
  // by cancel, which does not.
  rewriter.startOpModification(user);
  user->setOperand(0, a);
  rewriter.finalizeOpModification(user);
  EXPECT_EQ(listener.modified.size(), 2u);

  // A cancelled modification is not announced.
  rewriter.startOpModification(user);
  rewriter.cancelOpModification(user);
  EXPECT_EQ(listener.modified.size(), 2u);
}

TEST_F(RewriterTest, InlineBlockBeforeReplacesArguments) {
  Value a = opaque();
  SinkOp anchor = sink();
  RegionOp holder = region();
  Block *source = builder.createBlock(&holder->getRegion(0), holder->getRegion(0).end(), TypeRange{i32()}, {loc});
  AddOp sum = add(source->getArgument(0), source->getArgument(0));
  listener.events.clear();

  rewriter.inlineBlockBefore(source, anchor, ValueRange{a});
  EXPECT_EQ(holder->getRegion(0).size(), 1u);
  EXPECT_EQ(sum->getBlock(), module.getBody());
  EXPECT_EQ(sum->getNextNode(), anchor.getOperation());
  EXPECT_EQ(sum->getOperand(0), a);
  // The argument's two uses are redirected first, then the add moves, and the source block is
  // erased once it is empty.
  EXPECT_THAT(listener.events, ElementsAre("modified test_rewrite.add", "modified test_rewrite.add",
                                           "moved test_rewrite.add", "block erased"));
}

TEST_F(RewriterTest, MergeBlocksAppends) {
  RegionOp holder = region();
  Block *dest = &holder->getRegion(0).front();
  sink();
  Block *source = builder.createBlock(&holder->getRegion(0), holder->getRegion(0).end(), TypeRange{i32()}, {loc});
  pure({source->getArgument(0)});
  // Puts the producer of a ahead of the sink, which gives the expected order: a's pure, the sink,
  // then the merged pure.
  builder.setInsertionPointToStart(dest);
  Value a = opaque();

  rewriter.mergeBlocks(source, dest, ValueRange{a});
  EXPECT_EQ(holder->getRegion(0).size(), 1u);
  EXPECT_THAT(opNames(dest), ElementsAre("test_rewrite.pure", "test_rewrite.sink", "test_rewrite.pure"));
  EXPECT_EQ(dest->back().getOperand(0), a);
}

TEST_F(RewriterTest, SplitBlockMovesTheTail) {
  SinkOp first = sink();
  SinkOp second = sink();
  SinkOp third = sink();
  listener.events.clear();

  // The iterator names the first operation of the tail, so second moves and first stays.
  Block *tail = rewriter.splitBlock(module.getBody(), module.getBody()->getOperations().iteratorAt(second));
  EXPECT_EQ(first->getBlock(), module.getBody());
  EXPECT_EQ(second->getBlock(), tail);
  EXPECT_EQ(third->getBlock(), tail);
  EXPECT_EQ(second->getNextNode(), third.getOperation());
  // The new block is announced before the operations that move into it, one event for each of the
  // two.
  EXPECT_THAT(listener.events, ElementsAre("block inserted", "moved test_rewrite.sink", "moved test_rewrite.sink"));

  // Splitting at the end moves nothing.
  Block *empty = rewriter.splitBlock(tail, tail->end());
  EXPECT_TRUE(empty->empty());
}

TEST_F(RewriterTest, InlineAndCloneRegions) {
  RegionOp from = region();
  sink();
  builder.createBlock(&from->getRegion(0), from->getRegion(0).end());
  sink();
  builder.setInsertionPointToEnd(module.getBody());
  RegionOp to = builder.create<RegionOp>(loc, TypeRange{}, ValueRange{});
  // Created directly, the operation has an empty region, unlike one from region(). With this block
  // the clone gives 1 + 2 = 3 blocks, and the later inlining 3 + 2 = 5.
  to->getRegion(0).emplaceBlock();
  listener.events.clear();

  rewriter.cloneRegionBefore(from->getRegion(0), to->getRegion(0), to->getRegion(0).end());
  EXPECT_EQ(to->getRegion(0).size(), 3u);
  EXPECT_EQ(from->getRegion(0).size(), 2u);
  // One sink from each cloned block; "block inserted" events are counted separately below.
  EXPECT_EQ(listener.filter("inserted").size(), 2u);
  EXPECT_EQ(listener.filter("block inserted").size(), 2u);

  listener.events.clear();
  rewriter.inlineRegionBefore(from->getRegion(0), to->getRegion(0), to->getRegion(0).begin());
  EXPECT_TRUE(from->getRegion(0).empty());
  EXPECT_EQ(to->getRegion(0).size(), 5u);
  // Whole blocks change region, so the sinks inside them are not announced.
  EXPECT_THAT(listener.events, ElementsAre("block moved", "block moved"));
}

TEST_F(RewriterTest, MoveOperationsAnnounceThePreviousPlace) {
  SinkOp a = sink();
  SinkOp b = sink();
  SinkOp c = sink();
  // A move arrives through the same callback as an insertion, with the former place as a set
  // insertion point. The node kept here is the operation that used to follow the moved one, or
  // null at the end of the block.
  struct PlaceListener : RewriterBase::Listener {
    Operation *previousNext = nullptr;
    bool previousSet = false;
    void notifyOperationInserted(Operation *, OpBuilder::InsertPoint previous) override {
      previousSet = previous.isSet();
      previousNext = previous.getPoint().getNodePtr();
    }
  } place;
  IRRewriter mover(&context, &place);

  mover.moveOpBefore(c, a);
  EXPECT_EQ(&module.getBody()->front(), c.getOperation());
  EXPECT_TRUE(place.previousSet);
  EXPECT_EQ(place.previousNext, nullptr); // c was last

  // The order before this call is c, a, b, so a was next after c; afterwards it is a, b, c.
  mover.moveOpAfter(c, b);
  EXPECT_EQ(&module.getBody()->back(), c.getOperation());
  EXPECT_EQ(place.previousNext, a.getOperation());

  // Moving an operation to where it is already is no change and is not announced.
  place.previousSet = false;
  // With the order a, b, c, b already stands right after a and right before c. A notification from
  // either move would set the flag again.
  mover.moveOpAfter(b, a);
  mover.moveOpBefore(b, c);
  EXPECT_FALSE(place.previousSet);
  EXPECT_EQ(a->getNextNode(), b.getOperation());
}

TEST_F(RewriterTest, MatchFailuresReachTheListener) {
  SinkOp op = sink();
  // The result is a failure, so a caller can report the reason and return in one statement.
  EXPECT_TRUE(failed(rewriter.notifyMatchFailure(op, "no reason")));
  EXPECT_TRUE(failed(rewriter.notifyMatchFailure(loc, [](Diagnostic &diag) { diag << "computed " << 42; })));
  EXPECT_THAT(listener.events, ElementsAre("match failure: no reason", "match failure: computed 42"));

  // Without a listener the callback does not run.
  IRRewriter quiet(&context);
  bool ran = false;
  EXPECT_TRUE(failed(quiet.notifyMatchFailure(loc, [&](Diagnostic &) { ran = true; })));
  EXPECT_FALSE(ran);
}

TEST_F(RewriterTest, CreateThroughTheRewriterIsAnnounced) {
  // The rewriter has its own insertion point, independent of the builder's, which opaque() uses
  // below without causing an event.
  rewriter.setInsertionPointToEnd(module.getBody());
  Value a = opaque();
  rewriter.create<AddOp>(loc, TypeRange{i32()}, ValueRange{a, a});
  EXPECT_THAT(listener.events, ElementsAre("inserted test_rewrite.add"));
}

TEST_F(RewriterTest, ForwardingListenerPassesEverythingOn) {
  RewriterBase::ForwardingListener forwarding(&listener);
  // Events pass from this rewriter through the forwarding listener to the recording one, so the
  // list matches that of a direct connection.
  IRRewriter forwarded(&context, &forwarding);
  Value a = opaque();
  AddOp sum = add(a, a);
  sink({sum});
  forwarded.replaceOp(sum, ValueRange{a});
  (void)forwarded.notifyMatchFailure(loc, "why");
  EXPECT_THAT(listener.events, ElementsAre("replaced test_rewrite.add", "modified test_rewrite.sink",
                                           "erased test_rewrite.add", "match failure: why"));
}

} // namespace
} // namespace zuvo::testrewrite
