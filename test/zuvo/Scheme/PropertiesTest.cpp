// The property hooks of generated operations: dictionary conversion both ways, inherent
// attributes by name (with the legacy segment names), hashing, defaults, and the parsed form.

#include "SchemeTestSupport.h"

#include "zuvo/IR/BuiltinOps.h"

namespace zuvo::test_scheme {
namespace {

using PropertiesTest = SchemeTest;

// Copies the views into strings, so that a list of names can be compared with a literal one and
// printed when it differs.
std::vector<std::string> namesOf(ArrayRef<StringRef> names) { return std::vector<std::string>(names.begin(), names.end()); }

// The order is plain byte order, not declaration order: `signature` comes before `sizes` because
// the two first differ at their third byte and g is below z.
TEST_F(PropertiesTest, AttributeNamesAreInByteOrderThenOperandSegments) {
  EXPECT_EQ(namesOf(AttrsOp::getAttributeNames()),
            (std::vector<std::string>{"callee", "count", "flag", "label", "objects", "payload", "signature", "sizes",
                                      "sym_name", "target", "width"}));
  // Result segments are not listed; operand segments come last.
  EXPECT_EQ(namesOf(SegmentedOp::getAttributeNames()),
            (std::vector<std::string>{"cooperative", "kernel", "module", "tag", "operandSegmentSizes"}));
  EXPECT_TRUE(EmptyOp::getAttributeNames().empty());

  // The registered copy holds the same names, uniqued.
  OperationName segmented = opName(SegmentedOp::getOperationName());
  // Four attributes and the operand segments make 5. This has to hold before `back()` is read
  // below.
  ASSERT_EQ(segmented.getAttributeNames().size(), 5u);
  // Both sides are handles of strings uniqued in the same context, so equality shows that the
  // registered list holds the very same attribute.
  EXPECT_EQ(SegmentedOp::getKernelAttrName(segmented), name("kernel"));
  EXPECT_EQ(segmented.getAttributeNames().back(), name("operandSegmentSizes"));
}

// The static hooks and the hook on the operation differ for an operation without properties: the
// static one takes a dictionary and ignores its content, while the one reached through the
// operation fails even for an empty dictionary.
TEST_F(PropertiesTest, EmptyPropertiesAcceptAnyDictionaryButTheFrameworkHookRefuses) {
  EmptyOp::Properties properties;
  EXPECT_TRUE(succeeded(EmptyOp::setPropertiesFromAttr(properties, dict({}), errorEmitter())));
  EXPECT_TRUE(succeeded(EmptyOp::setPropertiesFromAttr(properties, dict({named("x", UnitAttr::get(&context))}),
                                                       errorEmitter())));
  // Reading the errors also clears them, so the text checked after the next call can come only
  // from that call.
  EXPECT_EQ(takeError(), "");
  // The keys do not matter, but the kind of attribute does: an integer attribute is not a
  // dictionary.
  EXPECT_TRUE(failed(EmptyOp::setPropertiesFromAttr(properties, builder.getI64IntegerAttr(3), errorEmitter())));
  EXPECT_EQ(takeError(), "expected DictionaryAttr to set properties");

  // With no field to convert, the result is a null attribute and not an empty dictionary.
  EXPECT_FALSE(EmptyOp::getPropertiesAsAttr(&context, properties));
  // The hash of a record without fields is the hash of an empty argument list.
  EXPECT_EQ(size_t(EmptyOp::computePropertiesHash(properties)), size_t(hash_combine()));
  // A disengaged optional says that the name is not inherent at all, which differs from an
  // inherent name without a value.
  EXPECT_FALSE(EmptyOp::getInherentAttr(&context, properties, "x").has_value());
  NamedAttrList none;
  EXPECT_TRUE(succeeded(EmptyOp::verifyInherentAttrs(opName(EmptyOp::getOperationName()), none, errorEmitter())));

  EmptyOp op = EmptyOp::create(builder, loc, TypeRange{}, ValueRange{});
  // This is the same empty dictionary that the static hook accepted above.
  EXPECT_TRUE(failed(op->setPropertiesFromAttribute(dict({}), errorEmitter())));
  EXPECT_EQ(takeError(), "this operation has empty properties");
}

TEST_F(PropertiesTest, ConversionFillsTypedAndPlainFields) {
  StringAttr symName = builder.getStringAttr("f");
  Attribute payload = UnitAttr::get(&context);  // a plain field takes any attribute
  SymbolRefAttr target = SymbolRefAttr::get(&context, "m", {FlatSymbolRefAttr::get(&context, "k")});
  AttrsOp::Properties properties;
  // The entries are given out of byte order here, which has no effect because a dictionary is
  // looked up by key.
  ASSERT_TRUE(succeeded(AttrsOp::setPropertiesFromAttr(
      properties, dict({named("sym_name", symName), named("payload", payload), named("target", target)}),
      errorEmitter())));
  EXPECT_EQ(properties.sym_name, symName);
  EXPECT_EQ(properties.payload, payload);
  EXPECT_EQ(properties.target, target);
  // No entry was given for `count`, so its handle stays null and the conversion still succeeds.
  // Missing required attributes are not reported at this stage either.
  EXPECT_FALSE(properties.count);

  // Converting back gives the same dictionary (only the set fields), which is uniqued.
  Attribute back = AttrsOp::getPropertiesAsAttr(&context, properties);
  EXPECT_EQ(back, Attribute(dict({named("payload", payload), named("sym_name", symName), named("target", target)})));

  // A dictionary without any of the keys leaves the record as it was.
  AttrsOp::Properties before = properties;
  // An unknown key is ignored here. The conversion of a parsed dictionary is stricter and rejects
  // it, as ParsedDictionaryFollowsDeclarationOrder shows.
  EXPECT_TRUE(succeeded(AttrsOp::setPropertiesFromAttr(properties, dict({named("other", symName)}), errorEmitter())));
  EXPECT_TRUE(properties == before);
  EXPECT_EQ(takeError(), "");
}

// A failed conversion is not rolled back, so a caller must not take the record to be unchanged
// after a failure.
TEST_F(PropertiesTest, ConversionRejectsAnAttributeOfAnotherClass) {
  AttrsOp::Properties properties;
  Attribute wrong = builder.getI64IntegerAttr(7);
  FlatSymbolRefAttr callee = FlatSymbolRefAttr::get(&context, "g");
  // Only `sym_name` has a value of the wrong class. `callee` is valid and is converted before it.
  EXPECT_TRUE(failed(AttrsOp::setPropertiesFromAttr(properties, dict({named("callee", callee), named("sym_name", wrong)}),
                                                    errorEmitter())));
  // The expected tail comes from the attribute's own printer, so the test does not fix how an
  // integer attribute is spelled.
  EXPECT_EQ(takeError(), "Invalid attribute `sym_name` in property conversion: " + printed(wrong));
  // Fields converted before the failure stay stored.
  EXPECT_EQ(properties.callee, callee);

  // Without a diagnostic function the conversion fails silently.
  EXPECT_TRUE(failed(AttrsOp::setPropertiesFromAttr(properties, dict({named("sym_name", wrong)}), nullptr)));
  // A null diagnostic function is also accepted when the attribute is not a dictionary at all.
  EXPECT_TRUE(failed(AttrsOp::setPropertiesFromAttr(properties, wrong, nullptr)));
  EXPECT_EQ(takeError(), "");

  SegmentedOp::Properties segmented;
  StringAttr text = builder.getStringAttr("foo");
  // The name of the symbol has to come as a symbol reference; a string attribute is not converted
  // into one.
  EXPECT_TRUE(failed(SegmentedOp::setPropertiesFromAttr(segmented, dict({named("kernel", text)}), errorEmitter())));
  EXPECT_EQ(takeError(), "Invalid attribute `kernel` in property conversion: " + printed(text));
}

// Each segment array can arrive under two names. The record has one field for both, and its size
// is fixed: 5 operand groups and 2 result groups.
TEST_F(PropertiesTest, SegmentSizesConvertUnderTheCamelOrTheLegacyName) {
  struct Case {
    const char *what;
    std::vector<NamedAttribute> entries;
    std::array<int32_t, 5> operands;
    std::array<int32_t, 2> results;
  };
  // The last case fills the legacy array with nines, so reading it by mistake would show at once.
  // It gives no result sizes, and these stay at {0, 0}.
  std::vector<Case> cases = {
      {"camel-case names", {named("operandSegmentSizes", i32Array({1, 1, 1, 0, 2})), named("resultSegmentSizes", i32Array({1, 3}))},
       {1, 1, 1, 0, 2}, {1, 3}},
      {"legacy names alone", {named("operand_segment_sizes", i32Array({2, 1, 1, 1, 0})), named("result_segment_sizes", i32Array({0, 1}))},
       {2, 1, 1, 1, 0}, {0, 1}},
      {"both: the camel-case one wins",
       {named("operandSegmentSizes", i32Array({0, 1, 1, 0, 0})), named("operand_segment_sizes", i32Array({9, 9, 9, 9, 9}))},
       {0, 1, 1, 0, 0}, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SegmentedOp::Properties properties;
    EXPECT_TRUE(succeeded(SegmentedOp::setPropertiesFromAttr(properties, dict(c.entries), errorEmitter())));
    // The fields are plain arrays and not attribute handles, so the values themselves are
    // compared.
    EXPECT_EQ(properties.operandSegmentSizes, c.operands);
    EXPECT_EQ(properties.resultSegmentSizes, c.results);
    EXPECT_EQ(takeError(), "");
  }

  // A bad array fails with the framework's conversion text behind the name of the array.
  struct BadCase {
    const char *what;
    NamedAttribute entry;
    const char *prefix;
  };
  // The message names the camel-case array even when the entry used the legacy name: a bad
  // `operand_segment_sizes` is reported as `operandSegmentSizes`. In the last case 3 values are
  // given for the 2 result groups.
  std::vector<BadCase> bad = {
      {"another element type", named("operandSegmentSizes", DenseI64ArrayAttr::get(&context, {1, 1, 1, 1, 1})),
       "for `operandSegmentSizes`: "},
      {"not an array", named("operand_segment_sizes", builder.getI64IntegerAttr(5)), "for `operandSegmentSizes`: "},
      {"too long", named("result_segment_sizes", i32Array({1, 1, 1})), "for `resultSegmentSizes`: "},
  };
  for (const BadCase &c : bad) {
    SCOPED_TRACE(c.what);
    SegmentedOp::Properties properties;
    EXPECT_TRUE(failed(SegmentedOp::setPropertiesFromAttr(properties, dict({c.entry}), errorEmitter())));
    std::string error = takeError();
    // `rfind` with position 0 can match only at the very start, so this tests for a prefix without
    // searching the whole text.
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
    // Some text has to follow the prefix, or the reason for the failure would be lost.
    EXPECT_GT(error.size(), std::string(c.prefix).size());
  }
}

// Null means that there is nothing to write down. Segment arrays always have a value, even when
// each entry is zero, so a record that holds them converts to a dictionary in any state.
TEST_F(PropertiesTest, PropertiesAsAttrIsNullOnlyWithoutSegments) {
  EXPECT_FALSE(AttrsOp::getPropertiesAsAttr(&context, AttrsOp::Properties()));
  Attribute segmented = SegmentedOp::getPropertiesAsAttr(&context, SegmentedOp::Properties());
  EXPECT_EQ(segmented, Attribute(dict({named("operandSegmentSizes", i32Array({0, 0, 0, 0, 0})),
                                       named("resultSegmentSizes", i32Array({0, 0}))})));
}

// One field is changed at a time, and the earlier change is undone first, so each difference in
// the hash has a single cause.
TEST_F(PropertiesTest, EqualRecordsHashEqual) {
  SegmentedOp::Properties a, b;
  a.kernel = b.kernel = SymbolRefAttr::get(&context, "k", {});
  a.operandSegmentSizes = b.operandSegmentSizes = {1, 1, 1, 0, 0};
  EXPECT_EQ(size_t(SegmentedOp::computePropertiesHash(a)), size_t(SegmentedOp::computePropertiesHash(b)));
  // Only the last entry changes, from 0 to 1, which shows that the hash covers the array to its
  // end.
  b.operandSegmentSizes[4] = 1;
  EXPECT_NE(size_t(SegmentedOp::computePropertiesHash(a)), size_t(SegmentedOp::computePropertiesHash(b)));
  // Both records are equal again after this, so the next difference can come only from
  // `cooperative`.
  b.operandSegmentSizes[4] = 0;
  b.cooperative = UnitAttr::get(&context);
  EXPECT_NE(size_t(SegmentedOp::computePropertiesHash(a)), size_t(SegmentedOp::computePropertiesHash(b)));
}

// A lookup by name has three answers: a value, an engaged null for an inherent name without a
// value, and a disengaged optional for a name that is not inherent.
TEST_F(PropertiesTest, InherentAttributesByName) {
  SegmentedOp::Properties properties;
  properties.operandSegmentSizes = {1, 1, 1, 1, 1};
  SymbolRefAttr kernel = SymbolRefAttr::get(&context, "k", {});
  properties.kernel = kernel;

  EXPECT_EQ(SegmentedOp::getInherentAttr(&context, properties, "kernel"), std::optional<Attribute>(kernel));
  // An inherent name whose field is empty answers an engaged null.
  std::optional<Attribute> cooperative = SegmentedOp::getInherentAttr(&context, properties, "cooperative");
  // This has to hold before the optional is dereferenced in the next check.
  ASSERT_TRUE(cooperative.has_value());
  EXPECT_FALSE(*cooperative);
  // The legacy name reads the same field, and the array is turned into a dense i32 attribute for
  // the answer.
  EXPECT_EQ(SegmentedOp::getInherentAttr(&context, properties, "operand_segment_sizes"),
            std::optional<Attribute>(i32Array({1, 1, 1, 1, 1})));
  EXPECT_EQ(SegmentedOp::getInherentAttr(&context, properties, "resultSegmentSizes"),
            std::optional<Attribute>(i32Array({0, 0})));
  // Names are compared with their case, so `Kernel` is not `kernel`.
  EXPECT_FALSE(SegmentedOp::getInherentAttr(&context, properties, "Kernel").has_value());
  EXPECT_FALSE(SegmentedOp::getInherentAttr(&context, properties, "other").has_value());

  // A value of another class clears the field; a plain field keeps anything.
  SegmentedOp::setInherentAttr(properties, "kernel", builder.getStringAttr("k"));
  // The setter has no way to report an error. A string is not a symbol reference, so the old value
  // is replaced by null and not kept.
  EXPECT_FALSE(properties.kernel);
  AttrsOp::Properties attrs;
  AttrsOp::setInherentAttr(attrs, "payload", builder.getI64IntegerAttr(1));
  EXPECT_EQ(attrs.payload, Attribute(builder.getI64IntegerAttr(1)));
  // No field has this name, so the test asks no more than that the call returns.
  AttrsOp::setInherentAttr(attrs, "unknown", builder.getI64IntegerAttr(1));

  // Segment arrays take only a dense i32 array of their own length, under either name.
  SegmentedOp::setInherentAttr(properties, "operandSegmentSizes", i32Array({0, 1, 1, 0}));
  // Four entries were given for five groups, so the old sizes remain. This is unlike `kernel`
  // above, which a bad value clears.
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 5>{1, 1, 1, 1, 1}));
  SegmentedOp::setInherentAttr(properties, "operandSegmentSizes", DenseI64ArrayAttr::get(&context, {0, 1, 1, 0, 0}));
  // The length is right this time, but the elements are 64 bits wide, and they are not narrowed.
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 5>{1, 1, 1, 1, 1}));
  SegmentedOp::setInherentAttr(properties, "operand_segment_sizes", i32Array({0, 1, 1, 0, 2}));
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 5>{0, 1, 1, 0, 2}));
  SegmentedOp::setInherentAttr(properties, "result_segment_sizes", i32Array({1, 2}));
  EXPECT_EQ(properties.resultSegmentSizes, (std::array<int32_t, 2>{1, 2}));
}

// Fields without a value are left out, while both segment arrays are listed even when they hold
// zeros.
TEST_F(PropertiesTest, PopulateInherentAttrsListsSetFieldsThenSegments) {
  SegmentedOp::Properties properties;
  properties.tag = builder.getStringAttr("t");
  NamedAttrList list;
  SegmentedOp::populateInherentAttrs(&context, properties, list);
  // One set field and two arrays make 3 entries. The indexing below depends on this count.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.getAttrs()[0], named("tag", builder.getStringAttr("t")));
  EXPECT_EQ(list.getAttrs()[1], named("operandSegmentSizes", i32Array({0, 0, 0, 0, 0})));
  EXPECT_EQ(list.getAttrs()[2], named("resultSegmentSizes", i32Array({0, 0})));
}

// A default replaces an empty field and never a value that is already there, so filling the
// defaults twice is harmless.
TEST_F(PropertiesTest, DefaultsFillOnlyEmptyFields) {
  AttrsOp::Properties properties;
  properties.label = builder.getStringAttr("kept");
  AttrsOp::populateDefaultProperties(opName(AttrsOp::getOperationName()), properties);
  EXPECT_EQ(properties.width, builder.getI32IntegerAttr(4));
  EXPECT_EQ(properties.label, builder.getStringAttr("kept"));
  // Emptying the field makes it eligible again: the second call writes "none" where the first one
  // kept "kept".
  properties.label = StringAttr();
  AttrsOp::populateDefaultProperties(opName(AttrsOp::getOperationName()), properties);
  EXPECT_EQ(properties.label, builder.getStringAttr("none"));
  // `count` has no default, so it stays empty after both calls.
  EXPECT_FALSE(properties.count);
}

// This check works on a list of named attributes before they are in a record. It reports the first
// bad one and does not ask for missing ones: the `width` case passes no `sym_name`, yet only
// `width` is reported.
TEST_F(PropertiesTest, VerifyInherentAttrsChecksInStorageOrder) {
  // This local variable hides the fixture's `name` function for the rest of the test; `named`
  // still works.
  OperationName name = opName(AttrsOp::getOperationName());
  struct Case {
    const char *what;
    std::vector<NamedAttribute> entries;
    std::string error;
  };
  // In the third case both values are wrong and `sym_name` comes first in the list, but `count` is
  // reported because it sorts first in storage order. The messages have no operation prefix, since
  // the emitter starts an error at a bare location.
  std::vector<Case> cases = {
      {"all good", {named("sym_name", builder.getStringAttr("s")), named("count", builder.getI64IntegerAttr(2))}, ""},
      {"negative count",
       {named("count", builder.getI64IntegerAttr(-1))},
       "attribute 'count' failed to satisfy constraint: 64-bit signless integer attribute whose value is non-negative"},
      {"count before sym_name whatever the list order",
       {named("sym_name", builder.getI64IntegerAttr(1)), named("count", builder.getI32IntegerAttr(1))},
       "attribute 'count' failed to satisfy constraint: 64-bit signless integer attribute whose value is non-negative"},
      {"a kind's own constraint",
       {named("width", builder.getI64IntegerAttr(1))},
       "attribute 'width' failed to satisfy constraint: 32-bit signless integer attribute"},
      {"a plain field's constraint",
       {named("payload", UnitAttr::get(&context))},
       "attribute 'payload' failed to satisfy constraint: any attribute but a unit attribute"},
      {"discardable names are not looked at", {named("other", UnitAttr::get(&context))}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    NamedAttrList list(c.entries);
    LogicalResult result = AttrsOp::verifyInherentAttrs(name, list, errorEmitter());
    // An empty expected text stands for success, so the result and the reported error have to
    // agree.
    EXPECT_EQ(succeeded(result), c.error.empty());
    EXPECT_EQ(takeError(), c.error);
  }
}

// The parsed form demands more than the plain conversion: required keys have to be present and
// unknown keys are errors.
TEST_F(PropertiesTest, ParsedDictionaryFollowsDeclarationOrder) {
  StringAttr symName = builder.getStringAttr("s");
  SymbolRefAttr target = SymbolRefAttr::get(&context, "t", {});
  struct Case {
    const char *what;
    std::vector<NamedAttribute> entries;
    std::string error;
  };
  // In the last case `callee` and `count` both hold a string. Storage order would report `callee`,
  // since it sorts first; the expected `count` shows that the declaration order decides. With an
  // empty dictionary `sym_name` is reported and not `target`, for the same reason.
  std::vector<Case> cases = {
      {"complete", {named("sym_name", symName), named("target", target)}, ""},
      {"the first missing required key in declaration order", {},
       "expected key entry for sym_name in DictionaryAttr to set Properties."},
      {"a later required key", {named("sym_name", symName)},
       "expected key entry for target in DictionaryAttr to set Properties."},
      {"an unknown key", {named("sym_name", symName), named("target", target), named("bogus", symName)},
       "unknown key 'bogus' when parsing properties dictionary"},
      {"a wrong class in declaration order",
       {named("sym_name", symName), named("target", target), named("callee", symName), named("count", symName)},
       "Invalid attribute `count` in property conversion: " + printed(symName)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for each case keeps the fields stored before a failure from reaching the next
    // case.
    AttrsOp::Properties properties;
    LogicalResult result = AttrsOp::setPropertiesFromParsedAttr(properties, dict(c.entries), errorEmitter());
    EXPECT_EQ(succeeded(result), c.error.empty());
    EXPECT_EQ(takeError(), c.error);
  }
  AttrsOp::Properties properties;
  EXPECT_TRUE(failed(AttrsOp::setPropertiesFromParsedAttr(properties, symName, errorEmitter())));
  EXPECT_EQ(takeError(), "expected DictionaryAttr to set properties");
}

// An integer attribute of any width is read into 64 bits. The unsigned reading fills the upper
// bits with zeros and the signed one repeats the top bit of the stored width.
TEST_F(PropertiesTest, IntegerAccessorsReadTheLowBitsOfEveryWidth) {
  // What an accessor of an integer attribute gives as a signed and as an unsigned C++ value.
  struct Case {
    Type type;
    int64_t stored;
    uint64_t asUnsigned;
    int64_t asSigned;
  };
  IntegerType i1 = IntegerType::get(&context, 1), i8 = IntegerType::get(&context, 8);
  IntegerType i64 = IntegerType::get(&context, 64), i128 = IntegerType::get(&context, 128);
  IntegerType ui16 = IntegerType::get(&context, 16, IntegerType::Unsigned);
  // For i8, -2 is stored as 0xfe, which reads as 254 unsigned and as -2 signed. The signedness of
  // the type plays no part: 0xffff in a ui16 still reads as -1 when a signed value is asked for.
  // Of an i128 just the low 64 bits are taken.
  const Case cases[] = {
      {i1, -1, 1, -1},
      {i8, -2, 0xfe, -2},
      {i8, 127, 127, 127},
      {i32Type, -5, 0xfffffffbu, -5},
      {i32Type, 0, 0, 0},
      {ui16, 0xffff, 0xffff, -1},
      {i64, -7, uint64_t(-7), -7},
      {i128, -3, uint64_t(-3), -3},
      {indexType, -9, uint64_t(-9), -9},
  };
  for (const Case &c : cases) {
    IntegerAttr attr = IntegerAttr::get(c.type, c.stored);
    EXPECT_EQ(opgen::integerValue<uint64_t>(attr), c.asUnsigned) << c.stored;
    EXPECT_EQ(opgen::integerValue<int64_t>(attr), c.asSigned) << c.stored;
  }
}

// The typed accessors, the attribute handles and the access by name all reach one record, so a
// change made through one of them has to show through the others.
TEST_F(PropertiesTest, AccessorsReadAndWriteTheRecord) {
  // `discardable` is not an inherent name of this operation, so it ends up outside the record.
  AttrsOp op = AttrsOp::create(builder, loc, TypeRange{}, ValueRange{},
                               {named("sym_name", builder.getStringAttr("f")),
                                named("target", SymbolRefAttr::get(&context, "t", {})),
                                named("discardable", UnitAttr::get(&context))});
  // `create` can answer null, so the handle is checked before it is used.
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getSymName(), "f");
  EXPECT_EQ(op.getSymNameAttr(), builder.getStringAttr("f"));
  EXPECT_EQ(op.getSymNameAttrName(), name("sym_name"));
  // An optional attribute without a value reads as a disengaged optional, while a unit attribute
  // reads as a bool that says whether it is present.
  EXPECT_FALSE(op.getCount().has_value());
  EXPECT_FALSE(op.getFlag());
  EXPECT_EQ(op.getWidth(), 4u);  // filled in when the operation was created
  EXPECT_EQ(op.getLabel(), "none");
  EXPECT_FALSE(op.getCallee().has_value());
  EXPECT_FALSE(op.getPayload().has_value());
  EXPECT_FALSE(op.getSizes().has_value());
  EXPECT_FALSE(op.getSignature());

  op.setSymName("g");
  op.setCount(uint64_t(9));
  op.setFlag(true);
  op.setWidth(3000000000u);  // above the signed range: kept as its 32-bit pattern
  op.setCallee(StringRef("callee"));
  op.setPayload(Attribute(builder.getI64IntegerAttr(5)));
  op.setSizes(ArrayRef<int32_t>({1, 2, 3}));
  op.setSignature(builder.getFunctionType({i32Type}, {}));
  EXPECT_EQ(op.getSymName(), "g");
  EXPECT_EQ(op.getCount(), std::optional<uint64_t>(9));
  EXPECT_TRUE(op.getFlag());
  // A true flag is stored as a unit attribute, so its handle is no longer null.
  EXPECT_TRUE(op.getFlagAttr());
  // 3000000000 is above 2147483647, the largest signed 32-bit value, but it comes back unchanged
  // because the accessor reads the 32 stored bits as unsigned.
  EXPECT_EQ(op.getWidth(), 3000000000u);
  EXPECT_EQ(op.getCallee(), std::optional<StringRef>("callee"));
  EXPECT_EQ(op.getPayload(), std::optional<Attribute>(builder.getI64IntegerAttr(5)));
  ASSERT_TRUE(op.getSizes().has_value());
  // `begin` and `end` come from two separate calls, so both views have to point at the same stored
  // array.
  EXPECT_EQ(std::vector<int32_t>(op.getSizes()->begin(), op.getSizes()->end()), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(op.getSignature(), builder.getFunctionType({i32Type}, {}));

  // False and `std::nullopt` remove the attribute. Nothing is stored in its place, which the null
  // handles below confirm.
  op.setFlag(false);
  op.setCallee(std::nullopt);
  op.setCount(std::nullopt);
  EXPECT_FALSE(op.getFlagAttr());
  EXPECT_FALSE(op.getCalleeAttr());
  EXPECT_FALSE(op.getCountAttr());

  // The operation routes inherent names to the record and keeps the rest discardable.
  EXPECT_EQ(op->getAttr("sym_name"), Attribute(builder.getStringAttr("g")));
  EXPECT_EQ(op->getDiscardableAttr("discardable"), Attribute(UnitAttr::get(&context)));
  // An inherent name is not found among the discardable attributes, so no attribute is kept in two
  // places.
  EXPECT_FALSE(op->getDiscardableAttr("sym_name"));
  // Setting an inherent attribute by name writes to the record, which is why the typed accessor
  // sees the new value at once.
  op->setAttr("sym_name", builder.getStringAttr("h"));
  EXPECT_EQ(op.getSymName(), "h");
  EXPECT_EQ(op->getInherentAttr("sym_name"), std::optional<Attribute>(builder.getStringAttr("h")));

  // The handle setters store the attribute as given; a null handle clears the field.
  op.setSymNameAttr(builder.getStringAttr("k"));
  op.setFlagAttr(UnitAttr::get(&context));
  op.setWidthAttr(builder.getI32IntegerAttr(7));
  EXPECT_EQ(op.getSymName(), "k");
  EXPECT_TRUE(op.getFlag());
  EXPECT_EQ(op.getWidth(), 7u);
  op.setFlagAttr(UnitAttr());
  // The default reaches the caller in two ways: it is stored when the operation is created, and
  // the accessor supplies it when the field has been emptied later, as here.
  op.setWidthAttr(IntegerAttr());
  EXPECT_FALSE(op.getFlag());
  EXPECT_EQ(op.getWidth(), 4u);  // an empty field reads as the default
}

// The adaptor holds its own copy of the properties and the operation's name, so it can be read
// independently of what happens to the operation.
TEST_F(PropertiesTest, AdaptorBaseCopiesTheOperationState) {
  // The required `target` is left out. Creating the operation does not verify it, so this is
  // enough for reading accessors.
  AttrsOp op = AttrsOp::create(builder, loc, TypeRange{}, ValueRange{},
                               {named("sym_name", builder.getStringAttr("f")), named("extra", UnitAttr::get(&context))});
  AttrsOp::Adaptor adaptor(op);
  EXPECT_EQ(adaptor.getSymName(), "f");
  EXPECT_EQ(adaptor.getWidth(), 4u);
  // This dictionary holds `extra` but not `sym_name`, which is read from the properties.
  EXPECT_EQ(adaptor.getAttributes(), op->getDiscardableAttrDictionary());
  ASSERT_TRUE(adaptor.getOperationNameIfKnown().has_value());
  EXPECT_EQ(*adaptor.getOperationNameIfKnown(), op->getName());
  // A copy: later changes of the operation do not show through.
  op.setSymName("g");
  EXPECT_EQ(adaptor.getSymName(), "f");
}

// The builtin module goes through the same generated hooks as the test operations, so the order of
// names and the error texts match those above.
TEST_F(PropertiesTest, BuiltinModuleIsDeclaredThroughTheScheme) {
  EXPECT_EQ(namesOf(ModuleOp::getAttributeNames()), (std::vector<std::string>{"sym_name", "sym_visibility"}));
  ModuleOp::Properties properties;
  Attribute wrong = builder.getI64IntegerAttr(1);
  EXPECT_TRUE(failed(ModuleOp::setPropertiesFromAttr(properties, dict({named("sym_visibility", wrong)}), errorEmitter())));
  EXPECT_EQ(takeError(), "Invalid attribute `sym_visibility` in property conversion: " + printed(wrong));

  // The module is created without a builder and is in no block, so the test has to destroy it
  // itself.
  ModuleOp module = ModuleOp::create(loc, StringRef("m"));
  EXPECT_EQ(module.getSymName(), std::optional<StringRef>("m"));
  module.setSymVisibility(StringRef("private"));
  // Both fields are set by now, one at creation and one by the setter, and there are no segment
  // arrays to add.
  EXPECT_EQ(module->getPropertiesAsAttribute(),
            Attribute(dict({named("sym_name", builder.getStringAttr("m")),
                            named("sym_visibility", builder.getStringAttr("private"))})));
  // The addresses are compared, because the accessor has to give the operation's own region and
  // not a copy.
  EXPECT_EQ(&module.getBodyRegion(), &module->getRegion(0));
  EXPECT_TRUE(succeeded(module.verifyInvariants()));
  module->destroy();
}

} // namespace
} // namespace zuvo::test_scheme
