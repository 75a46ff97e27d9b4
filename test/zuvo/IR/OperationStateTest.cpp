/*
 * Checks the two holders an operation is put together from before it exists: the list of named
 * attributes, and the creation state with its operands, types, attributes, regions and properties.
 * The attribute tests work on lists and dictionaries alone and leave no operation to clean up.
 * Where a state test creates an operation, the result is detached, so the test destroys it by
 * hand, users before what they use.
 */
#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"

#include <gtest/gtest.h>

using namespace zuvo;
using namespace zuvo::test;

namespace {

class NamedAttrListTest : public ::testing::Test {
protected:
  StringAttr str(StringRef text) { return StringAttr::get(&t.context, text); }
  // Gives the names in the order the range holds them, duplicates included, so a test can compare
  // order without looking at values.
  std::vector<std::string> names(ArrayRef<NamedAttribute> attrs) {
    std::vector<std::string> result;
    for (const NamedAttribute &attr : attrs) result.push_back(attr.getName().getValue().str());
    return result;
  }
  TestContext t;
};

TEST_F(NamedAttrListTest, KeepsInsertionOrderUntilSorted) {
  NamedAttrList list;
  // "b" goes in before "a" so that insertion order and sorted order differ.
  list.append("b", str("1"));
  list.append("a", str("2"));
  EXPECT_EQ(names(list.getAttrs()), (std::vector<std::string>{"b", "a"}));
  DictionaryAttr dict = list.getDictionary(&t.context);
  EXPECT_EQ(names(dict.getValue()), (std::vector<std::string>{"a", "b"}));
  // The dictionary is cached until the next change.
  EXPECT_EQ(list.getDictionary(&t.context), dict);
  list.append("c", str("3"));
  EXPECT_NE(list.getDictionary(&t.context), dict);
  EXPECT_EQ(list.getDictionary(&t.context).size(), 3u);
}

TEST_F(NamedAttrListTest, LaterDuplicatesOverrideEarlierOnes) {
  NamedAttrList list;
  list.append("k", str("first"));
  list.append("other", str("o"));
  list.append("k", str("second"));
  // The list keeps both "k" entries, 3 in all, and lookups answer the later one. Only the
  // dictionary merges them, down to "k" and "other".
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.get("k"), Attribute(str("second")));
  EXPECT_EQ(list.getNamed("k")->getValue(), Attribute(str("second")));
  DictionaryAttr dict = list.getDictionary(&t.context);
  EXPECT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.get("k"), Attribute(str("second")));

  // `set` leaves one entry of the name.
  EXPECT_EQ(list.set("k", str("third")), Attribute(str("second")));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.get("k"), Attribute(str("third")));
  // A null return tells that the name was new; for a name already there, `set` returns the value
  // it replaced.
  EXPECT_FALSE(list.set("new", str("n")));
  EXPECT_EQ(list.size(), 3u);

  EXPECT_EQ(list.erase("k"), Attribute(str("third")));
  EXPECT_FALSE(list.contains("k"));
  // Erasing an absent name returns null and leaves the list alone: "other" and "new" remain.
  EXPECT_FALSE(list.erase("k"));
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(NamedAttrListTest, BuildsFromDictionariesAndArrays) {
  NamedAttrList source;
  source.append("x", str("1"));
  source.append("y", str("2"));
  DictionaryAttr dict = source.getDictionary(&t.context);
  NamedAttrList fromDict(dict);
  EXPECT_EQ(fromDict.getDictionary(&t.context), dict);
  NamedAttrList fromArray(dict.getValue());
  EXPECT_TRUE(fromArray == fromDict);
  fromArray.clear();
  EXPECT_TRUE(fromArray.empty());
  EXPECT_TRUE(fromArray.getDictionary(&t.context).empty());
  // A null dictionary counts as an empty list.
  EXPECT_EQ(NamedAttrList(DictionaryAttr()).size(), 0u);
}

class OperationStateTest : public ::testing::Test {
protected:
  TestContext t;
};

TEST_F(OperationStateTest, CollectsWhatAnOperationIsMadeOf) {
  Operation *def = t.create("test.def", {}, {t.i32()});
  Value v = def->getResult(0);
  OperationState state(t.loc, "test.node");
  EXPECT_EQ(state.getContext(), &t.context);
  state.addOperands({v, v});
  Type types[] = {t.i32(), t.i64()};
  state.addTypes(types);
  state.addAttribute("a", UnitAttr::get(&t.context));
  Region *first = state.addRegion();
  EXPECT_TRUE(first->empty());
  // Only the first region gets a block, so the checks after the move can tell the two regions
  // apart.
  first->emplaceBlock();
  state.addRegion();
  EXPECT_FALSE(state.hasProperties());

  // Moving the state keeps everything, the regions included.
  OperationState moved(std::move(state));
  Operation *op = Operation::create(moved);
  EXPECT_EQ(op->getNumOperands(), 2u);
  EXPECT_EQ(op->getNumResults(), 2u);
  EXPECT_EQ(op->getResult(1).getType(), Type(t.i64()));
  EXPECT_TRUE(op->getDiscardableAttr("a"));
  ASSERT_EQ(op->getNumRegions(), 2u);
  EXPECT_TRUE(op->getRegion(0).hasOneBlock());
  EXPECT_EQ(op->getRegion(0).getParentOp(), op);
  EXPECT_EQ(op->getRegion(1).getRegionNumber(), 1u);
  // The state's regions gave their blocks away.
  EXPECT_TRUE(moved.regions[0]->empty());
  // `op` holds two uses of the result of `def`, so it has to go first.
  op->destroy();
  def->destroy();
}

TEST_F(OperationStateTest, PropertiesRecordOwnedOrBorrowed) {
  OperationState state(t.loc, PropsOp::getOperationName());
  PropsOp::Properties &owned = state.getOrAddProperties<PropsOp::Properties>();
  EXPECT_TRUE(state.hasProperties());
  // The first call made the record and this one finds it again, hence the same address.
  EXPECT_EQ(&state.getOrAddProperties<PropsOp::Properties>(), &owned);
  EXPECT_EQ(state.getPropertiesTypeID(), TypeID::get<PropsOp::Properties>());
  NamedAttrList dict;
  dict.append("label", StringAttr::get(&t.context, "converted"));
  // The conversion writes into the record the state already holds, so the new label shows through
  // `owned`.
  ASSERT_TRUE(succeeded(state.setProperties(dict.getDictionary(&t.context), nullptr)));
  EXPECT_EQ(owned.label, StringAttr::get(&t.context, "converted"));

  PropsOp::Properties borrowed;
  // From here on the state points at the caller's record itself, not at a copy of it.
  state.useProperties(borrowed);
  EXPECT_EQ(state.getRawProperties().get(), static_cast<void *>(&borrowed));
}

TEST_F(OperationStateTest, RegionRanges) {
  OperationState state(t.loc, "test.node");
  state.addRegion();
  state.addRegion();
  // One range type reads three layouts: the owning pointers of a state, the regions of an
  // operation, and a plain array of pointers.
  RegionRange fromState(state.regions);
  EXPECT_EQ(fromState.size(), 2u);
  EXPECT_EQ(fromState[1], state.regions[1].get());
  Operation *op = Operation::create(state);
  RegionRange fromOp(op->getRegions());
  EXPECT_EQ(fromOp[1], &op->getRegion(1));
  // Dropping the front shifts the indexes: element 0 is now region 1.
  EXPECT_EQ(fromOp.drop_front()[0], &op->getRegion(1));
  Region *pointers[] = {&op->getRegion(1)};
  EXPECT_EQ(RegionRange(ArrayRef<Region *>(pointers))[0], &op->getRegion(1));
  op->destroy();
}

} // namespace
