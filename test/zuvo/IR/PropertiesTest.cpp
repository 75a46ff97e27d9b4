/*
 * Tests how an operation keeps its inherent attributes in a typed properties record, next to a
 * dictionary of discardable ones. The fixture builds a block with three i32 values; the tests then
 * create operations on them, or free-standing ones from an OperationState, and inspect both stores
 * through typed accessors, lookups by name and the merged dictionary. The record is followed
 * through creation, conversion to and from attributes, comparison, hashing, cloning and edits of
 * operand segments. Operations created outside the block belong to the test, which destroys them
 * itself.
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

// Members are destroyed in reverse order, so the region and its operations go before the builder
// and the context in t. Keep t first when adding members that hold IR.
class PropertiesTest : public ::testing::Test {
protected:
  void SetUp() override {
    region = std::make_unique<Region>();
    block = &region->emplaceBlock();
    builder.setInsertionPointToEnd(block);
    // The loop goes over pointers so that the results land in the members themselves. Each value
    // comes from its own operation, placed in the block ahead of what a test adds later.
    for (Value *v : {&a, &b, &c}) *v = builder.create(OperationState(t.loc, "test.def", {}, {t.i32()}))->getResult(0);
  }

  // The default of 3 differs from the record's own default of 7, so an explicit count can be told
  // from a filled one. The operation goes into the block, so tests do not destroy it.
  PropsOp makeProps(ValueRange first, ValueRange second, int64_t count = 3) {
    return builder.create<PropsOp>(t.loc, first, second, count);
  }
  DenseI32ArrayAttr segments(ArrayRef<int32_t> sizes) { return DenseI32ArrayAttr::get(&t.context, sizes); }
  // Equal text in the same context gives equal attributes, which is what the comparisons in the
  // tests rely on.
  StringAttr str(StringRef text) { return StringAttr::get(&t.context, text); }
  IntegerAttr int64(int64_t value) { return IntegerAttr::get(t.i64(), value); }

  TestContext t;
  OpBuilder builder{&t.context};
  std::unique_ptr<Region> region;
  // The region owns this block; the pointer is just a shortcut to it.
  Block *block = nullptr;
  Value a, b, c;
};

TEST_F(PropertiesTest, RecordIsCopiedFromTheStateAndDefaultsAreFilled) {
  OperationState state(t.loc, PropsOp::getOperationName());
  // The record lives in the state. Its count stays null, so creation has a default to fill in.
  PropsOp::Properties &record = state.getOrAddProperties<PropsOp::Properties>();
  record.label = str("x");
  Operation *op = Operation::create(state);
  auto props = cast<PropsOp>(op);
  // The default "count" was filled, the label copied; the state's record is untouched.
  EXPECT_EQ(props.getProperties().count, int64(7));
  EXPECT_EQ(props.getProperties().label, str("x"));
  // The default went into the operation's copy and not back into the source record.
  EXPECT_FALSE(record.count);
  EXPECT_EQ(op->getPropertiesStorageSize(), int(sizeof(PropsOp::Properties)));
  op->destroy();

  // A caller-owned record is used without ownership and copied.
  PropsOp::Properties mine;
  mine.count = int64(11);
  OperationState borrowed(t.loc, PropsOp::getOperationName());
  // The state merely refers to the record, so it must stay alive until the operation has been
  // created.
  borrowed.useProperties(mine);
  EXPECT_TRUE(borrowed.hasProperties());
  Operation *copy = Operation::create(borrowed);
  EXPECT_EQ(cast<PropsOp>(copy).getProperties().count, int64(11));
  copy->destroy();
}

TEST_F(PropertiesTest, StateAttributesAreSplitIntoInherentAndDiscardable) {
  OperationState state(t.loc, PropsOp::getOperationName());
  state.addOperands({a});
  state.addAttribute("label", str("name"));
  state.addAttribute("other", str("kept"));
  // One operand in the first segment and none in the second, matching the single operand added
  // above.
  state.addAttribute("operandSegmentSizes", segments({1, 0}));
  Operation *op = Operation::create(state);
  auto props = cast<PropsOp>(op);
  EXPECT_EQ(props.getProperties().label, str("name"));
  EXPECT_EQ(props.getProperties().operandSegmentSizes[0], 1);
  // Three attributes went in and two were moved to the record, which leaves "other".
  EXPECT_EQ(op->getDiscardableAttrDictionary().size(), 1u);
  EXPECT_EQ(op->getDiscardableAttr("other"), Attribute(str("kept")));
  EXPECT_FALSE(op->getDiscardableAttr("label"));
  // A wrong-kind value under an inherent name clears the field (the class's setInherentAttr).
  OperationState wrong(t.loc, PropsOp::getOperationName());
  wrong.addAttribute("count", str("not an integer"));
  Operation *cleared = Operation::create(wrong);
  // The field ends up null and not at 7, so the default is not filled in again after the attribute
  // has been applied.
  EXPECT_FALSE(cast<PropsOp>(cleared).getProperties().count);
  cleared->destroy();
  op->destroy();
}

TEST_F(PropertiesTest, PropertiesAttributeIsConvertedAtCreation) {
  OperationState state(t.loc, PropsOp::getOperationName());
  NamedAttrList dict;
  dict.append("label", str("from-dict"));
  // Neither 7 nor 3, so the value can have come from the dictionary alone.
  dict.append("count", int64(9));
  state.propertiesAttr = dict.getDictionary(&t.context);
  Operation *op = Operation::create(state);
  EXPECT_EQ(cast<PropsOp>(op).getProperties().label, str("from-dict"));
  EXPECT_EQ(cast<PropsOp>(op).getProperties().count, int64(9));
  op->destroy();

  OperationState bad(t.loc, PropsOp::getOperationName());
  bad.propertiesAttr = int64(1);
  // A failed conversion is reported as an error, but creation still returns an operation, which
  // has to be destroyed.
  Operation *badOp = Operation::create(bad);
  EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"expected DictionaryAttr to set properties"}));
  badOp->destroy();
}

TEST_F(PropertiesTest, InherentAttributesComeFirstAndSetAttrRoutes) {
  PropsOp op = makeProps({a}, {b, c});
  Operation *raw = op.getOperation();
  // The lookup has three outcomes: a value, null for an inherent name that is unset, and no
  // optional at all for a name the class does not know.
  EXPECT_EQ(raw->getInherentAttr("count"), std::optional<Attribute>(int64(3)));
  // Inherent but unset: an engaged optional holding null.
  std::optional<Attribute> label = raw->getInherentAttr("label");
  ASSERT_TRUE(label.has_value());
  EXPECT_FALSE(*label);
  EXPECT_FALSE(raw->getInherentAttr("nope").has_value());
  // The snake_case spelling also reaches the segment sizes; 1 and 2 are the lengths of the two
  // operand lists passed above.
  EXPECT_EQ(raw->getInherentAttr("operand_segment_sizes"), std::optional<Attribute>(segments({1, 2})));

  // setAttr picks the store by name: "label" is inherent and goes to the record, so the dictionary
  // stays empty, while "extra" goes to the dictionary.
  raw->setAttr("label", str("routed"));
  EXPECT_EQ(op.getProperties().label, str("routed"));
  EXPECT_TRUE(raw->getDiscardableAttrDictionary().empty());
  raw->setAttr("extra", str("discardable"));
  EXPECT_EQ(raw->getDiscardableAttr("extra"), Attribute(str("discardable")));
  EXPECT_EQ(raw->getAttr("label"), Attribute(str("routed")));
  EXPECT_EQ(raw->getAttr("extra"), Attribute(str("discardable")));

  // An inherent name hides a discardable attribute of the same name, even when unset.
  raw->setDiscardableAttr("tag", str("hidden"));
  // setDiscardableAttr bypassed the routing, so the value is in the dictionary. getAttr settles on
  // the record's unset "tag" and does not fall back.
  EXPECT_FALSE(raw->getAttr("tag"));
  EXPECT_EQ(raw->getDiscardableAttr("tag"), Attribute(str("hidden")));

  // Removal is routed the same way and returns the old value; for an inherent name it resets the
  // field to null.
  EXPECT_EQ(raw->removeAttr("label"), Attribute(str("routed")));
  EXPECT_FALSE(op.getProperties().label);
  EXPECT_EQ(raw->removeAttr("extra"), Attribute(str("discardable")));
  EXPECT_FALSE(raw->getDiscardableAttr("extra"));
}

TEST_F(PropertiesTest, AttrDictionaryMergesInherentAndDiscardable) {
  PropsOp op = makeProps({a}, {});
  Operation *raw = op.getOperation();
  raw->setAttr("label", str("l"));
  raw->setAttr("zzz", UnitAttr::get(&t.context));
  DictionaryAttr all = raw->getAttrDictionary();
  EXPECT_EQ(all.get("count"), Attribute(int64(3)));
  EXPECT_EQ(all.get("label"), Attribute(str("l")));
  EXPECT_EQ(all.get("operandSegmentSizes"), Attribute(segments({1, 0})));
  EXPECT_EQ(all.get("zzz"), Attribute(UnitAttr::get(&t.context)));
  // Three set fields plus "zzz". The unset inherent "tag" is left out and not listed as null.
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(raw->getDiscardableAttrDictionary().size(), 1u);

  // Setting the whole dictionary splits it again.
  NamedAttrList replacement;
  replacement.append("label", str("m"));
  replacement.append("fresh", str("f"));
  raw->setAttrs(replacement.getDictionary(&t.context));
  EXPECT_EQ(op.getProperties().label, str("m"));
  // A size of one, with "fresh" present, shows that the old "zzz" was dropped and not merged.
  EXPECT_EQ(raw->getDiscardableAttrDictionary().size(), 1u);
  EXPECT_EQ(raw->getDiscardableAttr("fresh"), Attribute(str("f")));
}

TEST_F(PropertiesTest, CompareHashAndCopy) {
  PropsOp first = makeProps({a}, {b});
  PropsOp second = makeProps({a}, {b});
  OperationName name = first->getName();
  // The comparison works on raw storage and takes the record type from the name, so both
  // operations must be of the same kind.
  EXPECT_TRUE(name.compareOpProperties(first->getPropertiesStorage(), second->getPropertiesStorage()));
  EXPECT_EQ(first->hashProperties(), second->hashProperties());

  second->setAttr("label", str("different"));
  EXPECT_FALSE(name.compareOpProperties(first->getPropertiesStorage(), second->getPropertiesStorage()));
  // Unequal records may in general share a hash; the test expects these two labels to give
  // different ones.
  EXPECT_NE(first->hashProperties(), second->hashProperties());

  // The whole record is overwritten, so the hashes agree again.
  first->copyProperties(second->getPropertiesStorage());
  EXPECT_EQ(first.getProperties().label, str("different"));
  EXPECT_EQ(first->hashProperties(), second->hashProperties());
}

TEST_F(PropertiesTest, ConversionInBothDirections) {
  PropsOp op = makeProps({a, b}, {c});
  op->setAttr("label", str("l"));
  Attribute asAttr = op->getPropertiesAsAttribute();
  auto dict = dyn_cast<DictionaryAttr>(asAttr);
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict.get("operandSegmentSizes"), Attribute(segments({2, 1})));

  // The count of 100 and the missing label make the records differ beforehand, so equality
  // afterwards shows that the conversion overwrote both.
  PropsOp other = makeProps({a, b}, {c}, 100);
  ASSERT_TRUE(succeeded(other->setPropertiesFromAttribute(asAttr, nullptr)));
  EXPECT_TRUE(op->getName().compareOpProperties(op->getPropertiesStorage(), other->getPropertiesStorage()));

  // A failing conversion reports through the callback; without one it fails silently.
  NamedAttrList wrongKind;
  // The label field takes a string, so an integer makes the conversion fail.
  wrongKind.append("label", int64(1));
  DictionaryAttr wrong = wrongKind.getDictionary(&t.context);
  EXPECT_TRUE(failed(other->setPropertiesFromAttribute(wrong, nullptr)));
  EXPECT_TRUE(t.takeErrors().empty());
  EXPECT_TRUE(failed(other->setPropertiesFromAttribute(wrong, [&] { return emitError(t.loc); })));
  EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"Invalid attribute `label` in property conversion: 1 : i64"}));

  NamedAttrList badSegments;
  // Three sizes for an operation with two operand segments.
  badSegments.append("operandSegmentSizes", segments({1, 2, 3}));
  EXPECT_TRUE(failed(other->setPropertiesFromAttribute(badSegments.getDictionary(&t.context),
                                                         [&] { return emitError(t.loc); })));
  std::vector<std::string> errors = t.takeErrors();
  // An assertion, because the next line reads the first element. The count of one also shows that
  // the earlier takeErrors call drained its message.
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 tests for a prefix, so the rest of the message may change freely.
  EXPECT_EQ(errors[0].rfind("for `operandSegmentSizes`: ", 0), 0u) << errors[0];
}

TEST_F(PropertiesTest, EmptyPropertiesRefuseConversionThroughTheFramework) {
  Operation *op = t.create("test.zero_operands");
  EXPECT_FALSE(op->getPropertiesStorage());
  EXPECT_FALSE(op->getPropertiesAsAttribute());
  DictionaryAttr empty = DictionaryAttr::get(&t.context);
  // Even an empty dictionary is refused, because there is no record to convert into.
  EXPECT_TRUE(failed(op->setPropertiesFromAttribute(empty, [&] { return emitError(t.loc); })));
  EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"this operation has empty properties"}));
  // No inherent attributes: everything is discardable.
  op->setAttr("label", str("x"));
  EXPECT_EQ(op->getDiscardableAttr("label"), Attribute(str("x")));
  EXPECT_FALSE(op->getInherentAttr("label").has_value());
  op->destroy();
}

TEST_F(PropertiesTest, AttributeNamesAreRegisteredUniqued) {
  OperationName name(PropsOp::getOperationName(), &t.context);
  ArrayRef<StringAttr> names = name.getAttributeNames();
  // Stops the test before index 3 is read if the list is shorter. The checks below also pin the
  // order of the names.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], str("count"));
  EXPECT_EQ(names[3], str("operandSegmentSizes"));
  EXPECT_TRUE(OperationName(ZeroOperandsOp::getOperationName(), &t.context).getAttributeNames().empty());
}

TEST_F(PropertiesTest, MutableOperandRangeKeepsSegmentSizesInStep) {
  PropsOp op = makeProps({a}, {b});
  MutableOperandRange first = op.getFirstMutable();
  // The operands go from a, b to a, c, c, b. The recorded sizes must become 3 and 1, or getSecond
  // would start at the wrong operand.
  first.append({c, c});
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(op.getProperties().operandSegmentSizes[0], 3);
  EXPECT_EQ(op.getProperties().operandSegmentSizes[1], 1);
  EXPECT_EQ((std::vector<Value>(op.getFirst())), (std::vector<Value>{a, c, c}));
  EXPECT_EQ((std::vector<Value>(op.getSecond())), (std::vector<Value>{b}));

  // The arguments are a start and a length: both c operands go, leaving a, b with sizes 1 and 1.
  first.erase(1, 2);
  EXPECT_EQ(op.getProperties().operandSegmentSizes[0], 1);
  // Inserting at the front gives b, a, b with sizes 2 and 1.
  first.insert(0, {b});
  EXPECT_EQ((std::vector<Value>(op.getFirst())), (std::vector<Value>{b, a}));
  EXPECT_EQ(op.getProperties().operandSegmentSizes[0], 2);

  // Fetched after the edits to the first segment, so it covers the operand at index 2.
  MutableOperandRange second = op.getSecondMutable();
  // The segment grows from one operand to three, giving b, a, a, a, a in total, and the first
  // segment is untouched.
  second.assign({a, a, a});
  EXPECT_EQ(op.getProperties().operandSegmentSizes[1], 3);
  EXPECT_EQ((std::vector<Value>(op.getSecond())), (std::vector<Value>{a, a, a}));
  second.clear();
  EXPECT_EQ(op.getProperties().operandSegmentSizes[1], 0);
  EXPECT_EQ(op->getNumOperands(), 2u);
  // The sizes 2 and 0 add up to the two operands that remain, so the trait's own check accepts
  // them.
  EXPECT_TRUE(succeeded(OpTrait::impl::verifyOperandSizeAttr(op, "operandSegmentSizes")));

  // A plain range over all operands carries no segment.
  MutableOperandRange all(op.getOperation());
  // The recorded sizes do not follow this edit, so the result is read through the range and not
  // through getFirst.
  all.assign({c});
  EXPECT_EQ(op->getNumOperands(), 1u);
  EXPECT_EQ(static_cast<OperandRange>(all)[0], c);
}

TEST_F(PropertiesTest, ClonesCopyTheRecord) {
  PropsOp op = makeProps({a}, {b});
  op->setAttr("label", str("orig"));
  // The clone is not inserted into the block, so the test has to destroy it.
  Operation *copy = op->clone();
  EXPECT_TRUE(op->getName().compareOpProperties(op->getPropertiesStorage(), copy->getPropertiesStorage()));
  // Changing the clone after the comparison shows that the two records have separate storage.
  copy->setAttr("label", str("changed"));
  EXPECT_EQ(op.getProperties().label, str("orig"));
  copy->destroy();
}

} // namespace
