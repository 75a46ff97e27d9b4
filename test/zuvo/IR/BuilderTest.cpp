/*
 * Checks the builders that create and place IR. The fixture's tagged() creates a "test.node"
 * carrying a string tag at the builder's current insertion point, and namesIn() reads the tags of
 * a block back in order, so most placement tests compare one list of strings. Insertion points,
 * guards, listeners, cloning, the builder with an implied location, the type and attribute
 * shortcuts and the creation of modules each have their own test. Operations that never enter a
 * block are destroyed by hand, because no block owns them.
 */
#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/IRMapping.h"
#include "zuvo/IR/ImplicitLocOpBuilder.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"

#include <gtest/gtest.h>

using namespace zuvo;
using namespace zuvo::test;

namespace {

// Falls back to the operation's own name when it has no "tag", so a "test.def" shows up in the
// list as "test.def".
std::vector<std::string> namesIn(Block &block) {
  std::vector<std::string> names;
  for (Operation &op : block) {
    auto tag = op.getAttrOfType<StringAttr>("tag");
    names.push_back(tag ? tag.getValue().str() : op.getName().getStringRef().str());
  }
  return names;
}

class BuilderTest : public ::testing::Test {
protected:
  Operation *tagged(StringRef tag) {
    OperationState state(t.loc, "test.node");
    state.addAttribute("tag", StringAttr::get(&t.context, tag));
    return builder.create(state);
  }

  // The order of these members matters: they are destroyed in reverse, so the region and its
  // operations go before the context that their types and attributes belong to.
  TestContext t;
  OpBuilder builder{&t.context};
  Region region;
};

TEST_F(BuilderTest, InsertionPointsPlaceOperations) {
  Block *block = &region.emplaceBlock();
  builder.setInsertionPointToEnd(block);
  Operation *a = tagged("a");
  Operation *c = tagged("c");
  // Inserting before c puts "b" between the two existing nodes: a, c becomes a, b, c. The later
  // steps add "start" in front and "after-c" behind.
  builder.setInsertionPoint(c);
  tagged("b");
  builder.setInsertionPointToStart(block);
  tagged("start");
  builder.setInsertionPointAfter(c);
  tagged("after-c");
  EXPECT_EQ(namesIn(*block), (std::vector<std::string>{"start", "a", "b", "c", "after-c"}));
  EXPECT_EQ(builder.getInsertionBlock(), block);
  (void)a;

  // After a value: its definition, or the start of the block of an argument.
  Operation *def = t.create("test.def", {}, {t.i32()});
  builder.setInsertionPointToEnd(block);
  builder.insert(def);
  builder.setInsertionPointAfterValue(def->getResult(0));
  tagged("after-def");
  EXPECT_EQ(namesIn(*block).back(), "after-def");
  BlockArgument arg = block->addArgument(t.i32(), t.loc);
  // An argument has no defining operation to follow, so the point falls before all operations,
  // ahead even of "start".
  builder.setInsertionPointAfterValue(arg);
  tagged("after-arg");
  EXPECT_EQ(namesIn(*block).front(), "after-arg");
}

TEST_F(BuilderTest, WithoutInsertionPointNothingIsInserted) {
  Operation *op = tagged("loose");
  EXPECT_EQ(op->getBlock(), nullptr);
  // Nothing owns a loose operation, so without this call it would leak.
  op->destroy();
}

TEST_F(BuilderTest, SaveRestoreAndGuard) {
  Block *first = &region.emplaceBlock();
  Block *second = &region.emplaceBlock();
  builder.setInsertionPointToEnd(first);
  // The saved point is the end of the block rather than a fixed index, so restoring it after
  // "in-first" was added still appends: "restored" comes second.
  OpBuilder::InsertPoint saved = builder.saveInsertionPoint();
  EXPECT_TRUE(saved.isSet());
  {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(second);
    tagged("in-second");
  }
  EXPECT_EQ(builder.getInsertionBlock(), first);
  tagged("in-first");
  builder.clearInsertionPoint();
  EXPECT_FALSE(builder.saveInsertionPoint().isSet());
  {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(first);
  }
  // The guard restores "no insertion point" too.
  EXPECT_EQ(builder.getInsertionBlock(), nullptr);
  builder.restoreInsertionPoint(saved);
  tagged("restored");
  EXPECT_EQ(namesIn(*first), (std::vector<std::string>{"in-first", "restored"}));
  EXPECT_EQ(namesIn(*second), (std::vector<std::string>{"in-second"}));
}

TEST_F(BuilderTest, CreateBlockMovesTheInsertionPoint) {
  Block *entry = &region.emplaceBlock();
  builder.setInsertionPointToEnd(entry);
  Type types[] = {t.i32(), t.i64()};
  Location locs[] = {t.loc, FileLineColLoc::get(&t.context, "f", 1, 2)};
  Block *created = builder.createBlock(&region, region.end(), types, locs);
  EXPECT_EQ(builder.getInsertionBlock(), created);
  EXPECT_EQ(created->getNumArguments(), 2u);
  EXPECT_EQ(created->getArgument(1).getType(), Type(t.i64()));
  EXPECT_EQ(created->getArgument(1).getLoc(), locs[1]);
  EXPECT_EQ(&region.back(), created);
  tagged("in-created");
  EXPECT_EQ(namesIn(*created), (std::vector<std::string>{"in-created"}));

  // Given a block instead of a region, the new block goes in front of it. Being the entry block is
  // a matter of position, so entry loses that role without being changed itself.
  Block *before = builder.createBlock(entry);
  EXPECT_EQ(&region.front(), before);
  EXPECT_TRUE(before->isEntryBlock());
  EXPECT_FALSE(entry->isEntryBlock());
}

TEST_F(BuilderTest, ListenerHearsOfInsertions) {
  // Keeps the raw pointers in the order of notification, so the test can check both which objects
  // were reported and that none was reported twice.
  struct Recorder : OpBuilder::Listener {
    std::vector<Operation *> ops;
    std::vector<Block *> blocks;
    void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint) override { ops.push_back(op); }
    void notifyBlockInserted(Block *block, Region *, Region::iterator) override { blocks.push_back(block); }
  } recorder;
  builder.setListener(&recorder);
  Block *block = builder.createBlock(&region);
  Operation *op = tagged("heard");
  EXPECT_EQ(recorder.blocks, (std::vector<Block *>{block}));
  EXPECT_EQ(recorder.ops, (std::vector<Operation *>{op}));
  // A clone is reported like a newly created operation, and it carries the tag along, hence
  // "heard" twice in the block.
  Operation *copy = builder.clone(*op);
  EXPECT_EQ(recorder.ops.back(), copy);
  EXPECT_EQ(namesIn(*block), (std::vector<std::string>{"heard", "heard"}));
}

TEST_F(BuilderTest, CloneThroughTheBuilderMapsValues) {
  Block *block = builder.createBlock(&region);
  Operation *def = builder.create(OperationState(t.loc, "test.def", {}, {t.i32()}));
  Operation *use = builder.create(OperationState(t.loc, "test.use", {def->getResult(0)}, {}));
  IRMapping mapper;
  // Cloning def first records its result in the mapper. The clone of use then finds that entry and
  // takes the copied result as its operand; in the opposite order there would be no entry to find.
  Operation *defCopy = builder.clone(*def, mapper);
  Operation *useCopy = builder.clone(*use, mapper);
  EXPECT_EQ(useCopy->getOperand(0), Value(defCopy->getResult(0)));
  // No mapper is passed here, so the operand still refers to the result of the original def.
  Operation *bare = builder.cloneWithoutRegions(*use);
  EXPECT_EQ(bare->getOperand(0), Value(def->getResult(0)));
  // Five operations: def, use, their two mapped copies and the bare copy.
  EXPECT_EQ(block->getOperations().size(), 5u);
}

TEST_F(BuilderTest, ImplicitLocBuilderUsesItsLocation) {
  Location here = FileLineColLoc::get(&t.context, "here.zv", 7, 1);
  Block *block = &region.emplaceBlock();
  ImplicitLocOpBuilder b = ImplicitLocOpBuilder::atBlockEnd(here, block);
  // No location is passed: the builder supplies the one it was made with, both to the operation
  // and to the error emitted below.
  auto props = b.create<PropsOp>(ValueRange{}, ValueRange{}, int64_t(2));
  ASSERT_TRUE(props);
  EXPECT_EQ(props.getLoc(), here);
  EXPECT_EQ(&block->back(), props.getOperation());
  (void)b.emitError("from the builder");
  std::vector<CapturedDiagnostic> diags = t.diagnostics.getDiagnostics();
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].location, here);
}

TEST_F(BuilderTest, TypesAndAttributes) {
  Builder b(&t.context);
  EXPECT_EQ(b.getI1Type(), IntegerType::get(&t.context, 1));
  EXPECT_EQ(b.getIntegerType(8, /*isSigned=*/true), IntegerType::get(&t.context, 8, IntegerType::Signed));
  EXPECT_TRUE(isa<IndexType>(b.getIndexType()));
  EXPECT_TRUE(isa<Float32Type>(b.getF32Type()));
  EXPECT_TRUE(isa<BFloat16Type>(b.getBF16Type()));
  Type inputs[] = {b.getI32Type()};
  FunctionType fn = b.getFunctionType(inputs, {});
  EXPECT_EQ(fn.getNumInputs(), 1u);
  EXPECT_EQ(b.getI64IntegerAttr(-3), IntegerAttr::get(b.getI64Type(), -3));
  EXPECT_EQ(b.getIndexAttr(4).getType(), Type(b.getIndexType()));
  EXPECT_EQ(b.getStringAttr("s"), StringAttr::get(&t.context, "s"));
  EXPECT_EQ(b.getNamedAttr("n", b.getUnitAttr()).getName(), b.getStringAttr("n"));
  int32_t sizes[] = {1, -1, 5};
  EXPECT_EQ(b.getDenseI32ArrayAttr(sizes).asArrayRef()[1], -1);
  EXPECT_EQ(b.getBoolAttr(true).getValue(), true);
  EXPECT_EQ(b.getSymbolRefAttr("sym").getValue(), "sym");
  EXPECT_EQ(b.getI32ArrayAttr(sizes).size(), 3u);
  EXPECT_TRUE(isa<IntegerAttr>(b.getZeroAttr(b.getIndexType())));
  // A type without a zero value gives a null attribute rather than an error.
  EXPECT_FALSE(b.getZeroAttr(b.getNoneType()));
  EXPECT_TRUE(isa<UnknownLoc>(b.getUnknownLoc()));
}

TEST_F(BuilderTest, ModuleOwnsItsBody) {
  ModuleOp module = ModuleOp::create(t.loc, StringRef("top"));
  ASSERT_TRUE(module);
  EXPECT_EQ(module.getSymName(), std::optional<StringRef>("top"));
  // The symbol name is also reachable as an ordinary attribute, under "sym_name".
  EXPECT_EQ(module->getAttr("sym_name"), Attribute(StringAttr::get(&t.context, "top")));
  ASSERT_NE(module.getBody(), nullptr);
  module.push_back(t.create("test.symbol"));
  EXPECT_EQ(module.getBody()->getOperations().size(), 1u);
  EXPECT_TRUE(succeeded(verify(module)));
  EXPECT_TRUE(module->hasTrait<OpTrait::SymbolTable>());
  EXPECT_TRUE(module->hasTrait<OpTrait::IsIsolatedFromAbove>());
  module.setSymName(std::nullopt);
  EXPECT_FALSE(module.getSymNameAttr());
  // The module was never inserted into a block, so the test has to destroy it, together with the
  // symbol operation in its body.
  module->destroy();

  ModuleOp unnamed = ModuleOp::create(t.loc);
  EXPECT_FALSE(unnamed.getSymName());
  // With no name set there is nothing to express as properties, so the attribute is null.
  EXPECT_FALSE(unnamed->getPropertiesAsAttribute());
  unnamed->destroy();
}

} // namespace
