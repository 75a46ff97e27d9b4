// Builtin attributes: values, uniquing rules, dictionaries, views with their own classof, dense
// arrays and elements, and the textual form of every attribute kind, dialect wrapping included.

#include "TypeTestDialect.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DiagnosticCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::attrtest;

namespace {

// Creates builtin attributes in a fresh context per test and checks that equal contents give equal
// attributes while a different type or value doesn't. The same attributes are then read back
// through typed accessors, views and casts. Checked constructors are given bad input with a
// diagnostic handler or capture installed first, so the expected errors are collected or silenced.
// The printing tests compare exact text, once through the stream operator used by this helper and
// once through the printer's individual methods.
std::string toString(Attribute attr) {
  std::string text;
  raw_string_ostream os(text);
  os << attr;
  return text;
}

class AttrTest : public ::testing::Test {
protected:
  // The dialect is loaded before any test body runs, because the printing tests create attributes
  // that belong to it.
  AttrTest() { context.getOrLoadDialect<TestAttrDialect>(); }
  // Signless unless told otherwise, so i(8) and the signed or unsigned 8-bit types are three
  // different types.
  Type i(unsigned width, IntegerType::SignednessSemantics s = IntegerType::Signless) {
    return IntegerType::get(&context, width, s);
  }
  StringAttr str(StringRef s) { return StringAttr::get(&context, s); }
  NamedAttribute named(StringRef name, Attribute value) { return NamedAttribute(str(name), value); }
  ZUVOContext context;
};

TEST_F(AttrTest, IntegerValues) {
  IntegerAttr three = IntegerAttr::get(i(64), 3);
  EXPECT_EQ(three, IntegerAttr::get(i(64), 3));
  // The type is part of the identity: the same 3 at another width or signedness is another
  // attribute.
  EXPECT_NE(three, IntegerAttr::get(i(32), 3));
  EXPECT_NE(three, IntegerAttr::get(i(64, IntegerType::Signed), 3));
  EXPECT_EQ(three.getInt(), 3);
  EXPECT_EQ(three.getType(), i(64));
  EXPECT_EQ(IntegerAttr::get(i(8), -1).getInt(), -1);
  EXPECT_EQ(IntegerAttr::get(i(8), -1).getUInt(), 0xFFu) << "values are kept at the type's width";
  // Both inputs leave eight one bits, so they meet in a single attribute.
  EXPECT_EQ(IntegerAttr::get(i(8), 255), IntegerAttr::get(i(8), -1));
  // 1 << 31 sets only the top bit of the 32-bit pattern, which reads as -2147483648 when signed.
  EXPECT_EQ(IntegerAttr::get(i(32), int64_t(1) << 31).getInt(), std::numeric_limits<int32_t>::min())
      << "values wrap into the 32-bit pattern";
  EXPECT_EQ(IntegerAttr::get(IndexType::get(&context), -5).getInt(), -5);
  // The type is wider than the return value of getInt, but -2 still fits in 64 signed bits.
  EXPECT_EQ(IntegerAttr::get(i(200), -2).getInt(), -2);
  EXPECT_TRUE(isa<TypedAttr>(three));
  EXPECT_EQ(cast<TypedAttr>(three).getType(), i(64));

  EXPECT_TRUE(BoolAttr::get(&context, true).getValue());
  // A bool attribute is an i1 integer attribute seen through another class, so both ways of
  // building it must agree. An 8-bit 1 doesn't qualify.
  EXPECT_EQ(BoolAttr::get(&context, false), IntegerAttr::get(i(1), 0));
  EXPECT_TRUE(isa<BoolAttr>(IntegerAttr::get(i(1), 1)));
  EXPECT_FALSE(isa<BoolAttr>(IntegerAttr::get(i(8), 1)));
}

TEST_F(AttrTest, IntegerValuesAsAPInt) {
  IntegerAttr fromInt = IntegerAttr::get(i(64), 3);
  EXPECT_EQ(IntegerAttr::get(i(64), APInt(64, 3)), fromInt) << "both constructors give one uniqued attribute";
  EXPECT_EQ(fromInt.getValue(), APInt(64, 3));
  EXPECT_EQ(fromInt.getValue().getBitWidth(), 64u);
  // 200 has the top bit of eight set, so the signed reading is 200 - 256 = -56. The unsigned type
  // on the next line keeps 200.
  EXPECT_EQ(IntegerAttr::get(i(8), APInt(8, 200)).getInt(), -56);
  EXPECT_EQ(IntegerAttr::get(i(8, IntegerType::Unsigned), APInt(8, 200)).getUInt(), 200u);
  // The value is brought to the type's width: sign-extended, zero-extended for unsigned, truncated.
  EXPECT_EQ(IntegerAttr::get(IndexType::get(&context), APInt(32, -2, true)).getInt(), -2);
  EXPECT_EQ(IntegerAttr::get(IndexType::get(&context), APInt(32, -2, true)).getValue().getBitWidth(), 64u);
  // The 32-bit pattern of -2 is 0xFFFFFFFE. Zero extension keeps that number in 64 bits, where
  // sign extension to index gave -2 above.
  EXPECT_EQ(IntegerAttr::get(i(64, IntegerType::Unsigned), APInt(32, -2, true)).getUInt(), 0xFFFFFFFEu);
  // Truncation drops bit 8 of 0x1FF and leaves 0xFF, which is -1 in eight bits.
  EXPECT_EQ(IntegerAttr::get(i(8), APInt(32, 0x1FF)).getInt(), -1);
  // This is -2^199, far outside int64_t, so only the APInt constructor and accessor can carry it.
  APInt wide = APInt::getSignedMinValue(200);
  IntegerAttr big = IntegerAttr::get(i(200), wide);
  EXPECT_EQ(big.getValue(), wide);
  EXPECT_EQ(big, IntegerAttr::get(i(200), wide));
  EXPECT_NE(big, IntegerAttr::get(i(200), APInt(200, 0)));
  // Returning success marks the diagnostic as handled, which keeps the expected error for the
  // float type out of the test output.
  ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) { return success(); });
  EXPECT_TRUE(failed(IntegerAttr::verify(getDefaultDiagnosticEmitFn(&context), Float32Type::get(&context), APInt(32, 1))));
  EXPECT_TRUE(succeeded(IntegerAttr::verify(getDefaultDiagnosticEmitFn(&context), i(32), APInt(32, 1))));
}

// Membership in this class depends on both the type and the value: it takes an i64 integer that is
// even. The odd value, the 32-bit value and the string "4" each break one of those conditions.
TEST_F(AttrTest, ViewWithItsOwnClassof) {
  Attribute even = IntegerAttr::get(i(64), 4);
  Attribute odd = IntegerAttr::get(i(64), 5);
  Attribute evenI32 = IntegerAttr::get(i(32), 4);
  EXPECT_TRUE(isa<EvenI64Attr>(even));
  EXPECT_FALSE(isa<EvenI64Attr>(odd));
  EXPECT_FALSE(isa<EvenI64Attr>(evenI32));
  EXPECT_FALSE(isa<EvenI64Attr>(Attribute(str("4"))));
  EvenI64Attr view = dyn_cast<EvenI64Attr>(even);
  ASSERT_TRUE(view);
  EXPECT_EQ(view.getInt(), 4);
  EXPECT_EQ(Attribute(view), even) << "a view is the same uniqued attribute";
  // A failed dyn_cast yields a null view, which tests as false.
  EXPECT_FALSE(dyn_cast<EvenI64Attr>(odd));
  EXPECT_EQ(EvenI64Attr::get(&context, 8), IntegerAttr::get(i(64), 8));
}

TEST_F(AttrTest, CastsToTheSameClassOrABaseAlwaysHold) {
  // The base handle has no classof of its own: such casts must not ask for one.
  Attribute attr = IntegerAttr::get(i(64), 4);
  EXPECT_TRUE(isa<Attribute>(attr));
  EXPECT_EQ(cast<Attribute>(attr), attr);
  IntegerAttr integer = cast<IntegerAttr>(attr);
  // Casting from the derived class up to the base must give back the same attribute.
  EXPECT_EQ(dyn_cast<Attribute>(integer), attr);
  EXPECT_EQ(cast<IntegerAttr>(integer), integer);
  Type type = i(8);
  EXPECT_TRUE(isa<Type>(type));
  EXPECT_EQ(cast<Type>(cast<IntegerType>(type)), type);
  // The if_present form accepts a null handle and passes the null on; a plain dyn_cast requires a
  // non-null one.
  EXPECT_FALSE(dyn_cast_if_present<Attribute>(Attribute()));
}

TEST_F(AttrTest, StringsKeepAnyBytes) {
  // The length is given because the literal contains a zero byte, where the constructor from a
  // plain C string would stop. The nine bytes are three letters, the zero, three letters, the tab
  // and 0xff.
  std::string bytes("nul\0tab\t\xff", 9);
  StringAttr attr = str(bytes);
  EXPECT_EQ(attr.getValue(), StringRef(bytes));
  EXPECT_EQ(attr.size(), 9u);
  EXPECT_EQ(attr, str(bytes));
  // Equal up to the zero byte isn't equal: the comparison covers the full length.
  EXPECT_NE(attr, str("nul"));
  EXPECT_TRUE(str("").empty());
  EXPECT_EQ(str("").getValue(), "");
  EXPECT_TRUE(isa<NoneType>(attr.getType()));
  // A plain string has the none type. Giving it i8 makes a different attribute even though the
  // text is the same.
  StringAttr typed = StringAttr::get("x", i(8));
  EXPECT_NE(typed, str("x"));
  EXPECT_TRUE(str("a") < str("b"));
}

TEST_F(AttrTest, DictionarySortsAndLooksUp) {
  Attribute one = IntegerAttr::get(i(32), 1), two = IntegerAttr::get(i(32), 2);
  // The names are out of order on purpose, so that the iteration below shows the sorting.
  std::vector<NamedAttribute> entries = {named("b", one), named("a", two), named("c", UnitAttr::get(&context))};
  DictionaryAttr dict = DictionaryAttr::get(&context, entries);
  std::vector<std::string> order;
  for (const NamedAttribute &entry : dict) order.push_back(entry.getName().str());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(dict.get("a"), two);
  EXPECT_EQ(dict.get(str("b")), one);
  // An absent name yields the null attribute and not an error.
  EXPECT_EQ(dict.get("missing"), Attribute());
  EXPECT_TRUE(dict.contains("c"));
  EXPECT_FALSE(dict.contains("d"));
  EXPECT_EQ(dict.getAs<IntegerAttr>("a").getInt(), 2);
  // The entry exists but holds an integer, so asking for a string gives null, as a missing name
  // would.
  EXPECT_FALSE(dict.getAs<StringAttr>("a"));
  ASSERT_TRUE(dict.getNamed("b"));
  EXPECT_EQ(dict.getNamed("b")->getValue(), one);
  EXPECT_EQ(dict, DictionaryAttr::get(&context, std::vector<NamedAttribute>{named("a", two), named("b", one),
                                                                              named("c", UnitAttr::get(&context))}))
      << "the order of the input does not matter";

  DictionaryAttr empty = DictionaryAttr::get(&context);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, DictionaryAttr::get(&context, {}));
  EXPECT_NE(Attribute(empty), Attribute()) << "the empty dictionary is not the null attribute";
  // The lookup needs a range sorted by name, which the dictionary's own entries are.
  EXPECT_TRUE(findAttrSorted(dict.getValue(), "b"));
  // The name bb falls between b and c, so a search ends inside the list and must still report a
  // miss.
  EXPECT_FALSE(findAttrSorted(dict.getValue(), "bb"));
}

TEST_F(AttrTest, DictionaryFindsEveryNameAtEverySize) {
  // Small dictionaries are scanned and larger ones searched: both find every entry, among names
  // of one length that differ in their text, and nothing for absent prefixes and extensions.
  for (size_t size : {1u, 2u, 8u, 9u, 20u}) {
    std::vector<NamedAttribute> entries;
    for (size_t k = 0; k < size; ++k)
      entries.push_back(named(std::string(1, char('a' + k)) + std::string(k / 2, 'x'), IntegerAttr::get(i(32), int64_t(k))));
    DictionaryAttr dict = DictionaryAttr::get(&context, entries);
    ASSERT_EQ(dict.size(), size);
    for (const NamedAttribute &entry : entries) {
      StringRef name = entry.getName().getValue();
      EXPECT_EQ(dict.get(name), entry.getValue()) << name.str() << " of " << size;
      EXPECT_EQ(dict.get(name.str() + "x"), Attribute()) << "an extension of " << name.str();
      EXPECT_EQ(dict.get(name.drop_back()), Attribute()) << "a prefix of " << name.str();
    }
    // The empty name sorts before all entries and ~ after them. The letters only reach t at the
    // largest size, so z is absent too.
    for (StringRef missing : {"", "z", "zz", "b!", "~"}) EXPECT_FALSE(dict.get(missing)) << missing.str();
  }
}

TEST_F(AttrTest, DictionaryKeepsTheLastOfDuplicateNames) {
  Attribute one = IntegerAttr::get(i(32), 1), two = IntegerAttr::get(i(32), 2);
  // The two x entries aren't adjacent, so a duplicate is found only once the sort has brought them
  // together.
  std::vector<NamedAttribute> entries = {named("x", one), named("y", one), named("x", two)};
  DictionaryAttr dict = DictionaryAttr::get(&context, entries);
  EXPECT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.get("x"), two);
  // Sorting in place modifies its argument, so it works on a copy. The list shrinks from three
  // entries to two, and a caller has to use the new size.
  SmallVector<NamedAttribute, 4> list(entries.begin(), entries.end());
  EXPECT_TRUE(DictionaryAttr::sortInPlace(list));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(DictionaryAttr::isSorted(list));
}

TEST_F(AttrTest, ArraysAndSymbolReferences) {
  Attribute one = IntegerAttr::get(i(32), 1);
  std::vector<Attribute> elements = {one, str("x")};
  ArrayAttr array = ArrayAttr::get(&context, elements);
  EXPECT_EQ(array, ArrayAttr::get(&context, elements));
  EXPECT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0], one);
  EXPECT_TRUE(ArrayAttr::get(&context, {}).empty());

  FlatSymbolRefAttr flat = FlatSymbolRefAttr::get(&context, "kernel");
  EXPECT_EQ(flat.getValue(), "kernel");
  EXPECT_TRUE(isa<FlatSymbolRefAttr>(flat));
  std::vector<FlatSymbolRefAttr> nested = {flat};
  // A symbol reference is a root name plus a path of nested ones. With a path, the leaf is the
  // last name, kernel; a flat reference has no path, which is why this one fails the flat test
  // below.
  SymbolRefAttr ref = SymbolRefAttr::get(&context, "module", nested);
  EXPECT_EQ(ref.getRootReference().getValue(), "module");
  EXPECT_EQ(ref.getLeafReference().getValue(), "kernel");
  EXPECT_EQ(ref.getNestedReferences().size(), 1u);
  EXPECT_FALSE(isa<FlatSymbolRefAttr>(ref));
  EXPECT_TRUE(isa<SymbolRefAttr>(flat));
  // Without nested names the general constructor gives the very attribute the flat class gives.
  EXPECT_EQ(Attribute(SymbolRefAttr::get(str("kernel"))), Attribute(flat));
}

TEST_F(AttrTest, DenseArraysDistinguishTheirElementTypes) {
  std::vector<int32_t> i32Values = {0, -1, 5};
  std::vector<int64_t> i64Values = {0, -1, 5};
  DenseI32ArrayAttr a32 = DenseI32ArrayAttr::get(&context, i32Values);
  DenseI64ArrayAttr a64 = DenseI64ArrayAttr::get(&context, i64Values);
  EXPECT_EQ(a32.size(), 3);
  EXPECT_EQ(a32[1], -1);
  EXPECT_EQ(a32.asArrayRef(), ArrayRef<int32_t>(i32Values));
  EXPECT_EQ(a32, DenseI32ArrayAttr::get(&context, i32Values));
  EXPECT_TRUE(isa<DenseI32ArrayAttr>(Attribute(a32)));
  // The numbers are the same in both arrays, so only the element type can tell the two classes
  // apart.
  EXPECT_FALSE(isa<DenseI32ArrayAttr>(Attribute(a64)));
  EXPECT_TRUE(isa<DenseI64ArrayAttr>(Attribute(a64)));
  EXPECT_TRUE(isa<DenseArrayAttr>(Attribute(a64)));
  EXPECT_FALSE(isa<DenseI32ArrayAttr>(Attribute(IntegerAttr::get(i(32), 1))));
  EXPECT_EQ(a64.getElementType(), i(64));

  DenseI32ArrayAttr empty = DenseI32ArrayAttr::get(&context, {});
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.asArrayRef().empty());
  // Two arrays without elements still differ by element type.
  EXPECT_NE(Attribute(empty), Attribute(DenseI64ArrayAttr::get(&context, {})));

  std::vector<double> doubles = {1.5, -0.0};
  DenseF64ArrayAttr f64 = DenseF64ArrayAttr::get(&context, doubles);
  // The sign bit is checked because -0.0 == 0.0 holds, so a plain comparison would miss a lost
  // sign.
  EXPECT_TRUE(std::signbit(f64[1]));
  bool flags[] = {true, false};
  DenseBoolArrayAttr bools = DenseBoolArrayAttr::get(&context, flags);
  EXPECT_TRUE(bools[0]);
  EXPECT_FALSE(bools[1]);
  EXPECT_EQ(bools.getElementType(), i(1));
}

TEST_F(AttrTest, DenseArrayChecks) {
  // Collects the messages in the order they are emitted, so they can be compared as one list after
  // the four calls.
  ScopedDiagnosticCapture capture(&context);
  auto emit = getDefaultDiagnosticEmitFn(&context);
  char bytes[8] = {};
  // Two i32 elements take exactly the 8 bytes given. Three would need 12, a negative count is
  // refused, and i7 isn't among the allowed element types.
  EXPECT_TRUE(DenseArrayAttr::getChecked(emit, &context, i(32), 2, ArrayRef<char>(bytes, 8)));
  EXPECT_FALSE(DenseArrayAttr::getChecked(emit, &context, i(32), 3, ArrayRef<char>(bytes, 8)));
  EXPECT_FALSE(DenseArrayAttr::getChecked(emit, &context, i(32), -1, ArrayRef<char>(bytes, 8)));
  EXPECT_FALSE(DenseArrayAttr::getChecked(emit, &context, i(7), 1, ArrayRef<char>(bytes, 1)));
  EXPECT_EQ(capture.getMessages(),
            (std::vector<std::string>{"dense array of 3 elements of i32 needs 12 bytes, got 8",
                                      "dense array of -1 elements of i32 needs 0 bytes, got 8",
                                      "dense array elements must be i1, i8, i16, i32, i64, f32 or f64"}));
  // An unchecked attribute whose size disagrees with its bytes prints only the bytes it holds.
  std::string text;
  raw_string_ostream os(text);
  // The claimed count is 5, but 8 bytes hold 8 / 4 = 2 elements, so two zeros are printed.
  os << DenseArrayAttr::get(&context, i(32), 5, ArrayRef<char>(bytes, 8));
  EXPECT_EQ(text, "array<i32: 0, 0>");
}

TEST_F(AttrTest, DenseElementsSplatsAndLists) {
  auto type = RankedTensorType::get({4}, i(32));
  Attribute one = IntegerAttr::get(i(32), 1), two = IntegerAttr::get(i(32), 2);
  // One value for a type of four elements stands for all of them.
  std::vector<Attribute> single = {one};
  DenseElementsAttr splat = DenseElementsAttr::get(cast<ShapedType>(type), single);
  EXPECT_TRUE(splat.isSplat());
  EXPECT_EQ(splat.getSplatValue<Attribute>(), one);
  EXPECT_EQ(splat.getSplatValue<IntegerAttr>().getInt(), 1);
  // Reading the values expands the splat again to one per element of the type.
  EXPECT_EQ(splat.getValues().size(), 4u);
  std::vector<Attribute> same = {one, one, one, one};
  EXPECT_EQ(DenseElementsAttr::get(cast<ShapedType>(type), same), splat) << "equal elements make a splat";
  std::vector<Attribute> list = {one, two, one, two};
  DenseElementsAttr elements = DenseElementsAttr::get(cast<ShapedType>(type), list);
  EXPECT_FALSE(elements.isSplat());
  EXPECT_EQ(elements.getValues()[1], two);
  EXPECT_TRUE(isa<TypedAttr>(elements));

  ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) { return success(); });
  auto emit = getDefaultDiagnosticEmitFn(&context);
  // A type of four elements takes one value or four, so three can't be spread over it.
  std::vector<Attribute> three = {one, two, one};
  EXPECT_FALSE(DenseElementsAttr::getChecked(emit, cast<ShapedType>(type), three));
  std::vector<Attribute> wrongType = {IntegerAttr::get(i(8), 1)};
  EXPECT_FALSE(DenseElementsAttr::getChecked(emit, cast<ShapedType>(type), wrongType));
  // A dynamic dimension leaves the number of elements unknown, so even a single value is refused.
  EXPECT_FALSE(DenseElementsAttr::getChecked(emit, cast<ShapedType>(Type(RankedTensorType::get({ShapedType::kDynamic}, i(32)))), single));
  EXPECT_TRUE(DenseElementsAttr::getChecked(emit, cast<ShapedType>(type), single));
  EXPECT_FALSE(DenseElementsAttr::getChecked(emit, cast<ShapedType>(type), {})) << "elements need values";

  // A type without elements takes no values: no splat, no values, and none to list.
  auto empty = cast<ShapedType>(Type(RankedTensorType::get({0}, i(32))));
  DenseElementsAttr none = DenseElementsAttr::getChecked(emit, empty, {});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.isSplat());
  EXPECT_EQ(none.getNumElements(), 0);
  EXPECT_TRUE(none.getValues().empty());
  // With zero elements there is nothing to repeat, so the single value that made a splat above is
  // an error here.
  EXPECT_FALSE(DenseElementsAttr::getChecked(emit, empty, single));
}

TEST_F(AttrTest, DenseElementsArePackedBits) {
  // The tensor type is converted to the general Type first and then cast to the shaped interface
  // that the constructors take.
  auto shaped = [&](std::vector<int64_t> shape, Type elementType) {
    return cast<ShapedType>(Type(RankedTensorType::get(shape, elementType)));
  };
  // The packed data: one element per element of the type, each in its storage width with the
  // bits above the element's width clear, whether built from attributes or from bytes.
  struct Case {
    Type elementType;
    std::vector<Attribute> values;
    size_t bytesPerElement;
  };
  Type f16 = Float16Type::get(&context), f64 = Float64Type::get(&context);
  // The last number is the storage of one element: i7 fills a whole byte, and i65 takes 16 bytes,
  // two 64-bit words, where nine bytes would hold its bits. The i65 row sets bit 64 to exercise
  // the second word, and the f64 row has -0.0 to check that the sign is kept.
  Case cases[] = {
      {i(1), {IntegerAttr::get(i(1), 1), IntegerAttr::get(i(1), 0)}, 1},
      {i(7), {IntegerAttr::get(i(7), -1), IntegerAttr::get(i(7), 5)}, 1},
      {i(16, IntegerType::Unsigned), {IntegerAttr::get(i(16, IntegerType::Unsigned), APInt(16, 65535)), IntegerAttr::get(i(16, IntegerType::Unsigned), 1)}, 2},
      {IndexType::get(&context), {IntegerAttr::get(IndexType::get(&context), -2), IntegerAttr::get(IndexType::get(&context), 3)}, 8},
      {i(65), {IntegerAttr::get(i(65), APInt::getOneBitSet(65, 64)), IntegerAttr::get(i(65), -1)}, 16},
      {f16, {FloatAttr::get(f16, 0.5), FloatAttr::get(f16, -2.0)}, 2},
      {f64, {FloatAttr::get(f64, 0.1), FloatAttr::get(f64, -0.0)}, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(toString(TypeAttr::get(c.elementType)));
    ShapedType type = shaped({2}, c.elementType);
    EXPECT_EQ(DenseElementsAttr::getElementStorageBytes(c.elementType), c.bytesPerElement);
    DenseElementsAttr attr = DenseElementsAttr::get(type, c.values);
    // The two values in each row differ, so no row collapses into a splat and both elements are
    // stored.
    ASSERT_EQ(attr.getRawData().size(), 2 * c.bytesPerElement);
    EXPECT_EQ(attr.getNumStoredElements(), 2u);
    EXPECT_EQ(attr.getValues(), SmallVector<Attribute>(c.values.begin(), c.values.end()));
    EXPECT_EQ(attr.getValue<Attribute>(1), c.values[1]);
    EXPECT_EQ(DenseElementsAttr::getFromRawBuffer(type, attr.getRawData()), attr) << "same data, same attribute";
    // The first value of the row decides whether the elements are read as integers or floats.
    if (auto integer = dyn_cast<IntegerAttr>(c.values[0])) {
      EXPECT_EQ(attr.getValue<APInt>(0), integer.getValue());
      EXPECT_EQ(attr.getValues<APInt>().size(), 2u);
    } else {
      EXPECT_TRUE(attr.getValue<APFloat>(0).bitwiseIsEqual(cast<FloatAttr>(c.values[0]).getValue()));
    }
  }
  // Two elements of one i1 byte each, 0 or 1; an i7 value keeps its top bit clear.
  DenseElementsAttr bools = DenseElementsAttr::get(shaped({2}, i(1)), cases[0].values);
  // The expected string needs its length, because its second byte is zero.
  EXPECT_EQ(std::string(bools.getRawData().begin(), bools.getRawData().end()), std::string("\x01\x00", 2));
  // All seven bits of -1 are set, giving 0x7F, and the unused eighth bit stays zero.
  EXPECT_EQ(static_cast<unsigned char>(DenseElementsAttr::get(shaped({2}, i(7)), cases[1].values).getRawData()[0]), 0x7Fu);

  // Equal bytes make a splat, whatever the number of elements; different bytes differ.
  int32_t sevens[] = {7, 7, 7, 7}, mixed[] = {7, 7, 7, 8};
  // The parameter accepts only arrays of four int32_t, so 4 * 4 = 16 bytes is right for each call.
  // The result refers to the caller's array and doesn't own the bytes.
  auto bytesOf = [](const int32_t (&values)[4]) { return ArrayRef<char>(reinterpret_cast<const char *>(values), 16); };
  DenseElementsAttr splat = DenseElementsAttr::getFromRawBuffer(shaped({4}, i(32)), bytesOf(sevens));
  EXPECT_TRUE(splat.isSplat());
  // A splat stores one element: 4 bytes remain of the 16 that were passed in.
  EXPECT_EQ(splat.getRawData().size(), 4u);
  EXPECT_EQ(splat, DenseElementsAttr::get(shaped({4}, i(32)), {IntegerAttr::get(i(32), 7)}));
  // Index 3 is past the single stored element, so the accessor has to map each index of a splat to
  // it.
  EXPECT_EQ(splat.getValue<APInt>(3).getZExtValue(), 7u);
  DenseElementsAttr list = DenseElementsAttr::getFromRawBuffer(shaped({4}, i(32)), bytesOf(mixed));
  EXPECT_FALSE(list.isSplat());
  EXPECT_NE(list, splat);
  EXPECT_EQ(list.getValue<APInt>(3).getZExtValue(), 8u);
  // The same 16 bytes serve both shapes, so here only the type can separate the attributes.
  EXPECT_EQ(DenseElementsAttr::getFromRawBuffer(shaped({2, 2}, i(32)), bytesOf(mixed)).getType(), shaped({2, 2}, i(32)))
      << "the type is part of the identity";

  // Checked construction from bytes rejects data that no value list could make.
  ScopedDiagnosticCapture diagnostics(&context);
  auto emit = getDefaultDiagnosticEmitFn(&context);
  struct BadCase {
    ShapedType type;
    std::string bytes;
    const char *message;
  };
  // Each row breaks one rule. Twelve bytes make three i32 values where one or four are needed, and
  // six bytes aren't a multiple of four. The byte 0x02 sets bit 1 of an i1. For i65, 0x02 in the
  // last of 16 bytes is bit 15 * 8 + 1 = 121 on a little-endian host, well above bit 64.
  BadCase bad[] = {
      {shaped({4}, i(32)), std::string(12, '\0'), "dense elements of tensor<4xi32> need 1 or 4 values, got 3"},
      {shaped({4}, i(32)), std::string(6, '\0'), "dense elements of i32 take 4 bytes each, got 6 bytes"},
      {shaped({0}, i(32)), std::string(4, '\0'), "dense elements of tensor<0xi32> take no values, got 1"},
      {shaped({2}, i(1)), std::string("\x01\x02", 2), "dense element 1 has bits set above the 1-bit width of i1"},
      {shaped({1}, i(65)), std::string(15, '\0') + "\x02", "dense element 0 has bits set above the 65-bit width of i65"},
      {shaped({1}, ComplexType::get(f64)), std::string(8, '\0'),
       "dense element values must be integer or float attributes of type complex<f64>"},
      {cast<ShapedType>(Type(RankedTensorType::get({ShapedType::kDynamic}, i(8)))), std::string(1, '\0'),
       "dense elements need a statically shaped vector or tensor type"},
  };
  for (const BadCase &c : bad) {
    // The capture is shared by all rows, so it is emptied first; otherwise front() would return
    // the message of an earlier row.
    diagnostics.clear();
    EXPECT_FALSE(DenseElementsAttr::getCheckedFromRawBuffer(emit, c.type, ArrayRef<char>(c.bytes.data(), c.bytes.size())));
    // Reading front() needs at least one diagnostic, so a silent failure ends the test here.
    ASSERT_FALSE(diagnostics.getDiagnostics().empty()) << c.message;
    EXPECT_EQ(diagnostics.getDiagnostics().front().message, c.message);
  }
  // A type whose elements hold no values still takes the empty list.
  EXPECT_TRUE(DenseElementsAttr::getCheckedFromRawBuffer(emit, shaped({0}, ComplexType::get(f64)), {}));
}

TEST_F(AttrTest, FloatValuesAsAPFloat) {
  Type f16 = Float16Type::get(&context);
  FloatAttr fromDouble = FloatAttr::get(f16, 0.5);
  EXPECT_EQ(FloatAttr::get(f16, APFloat(0.5)), fromDouble) << "the value is rounded to the type first";
  // Each float format has one semantics object, so comparing addresses tells whether the format is
  // the same.
  EXPECT_EQ(&fromDouble.getValue().getSemantics(), &APFloat::IEEEhalf());
  // The pattern 0x3800 has sign 0, exponent field 14 and an empty fraction. With the
  // half-precision bias of 15 that is 2^(14 - 15) = 0.5.
  EXPECT_TRUE(fromDouble.getValue().bitwiseIsEqual(APFloat(APFloat::IEEEhalf(), APInt(16, 0x3800))));
  EXPECT_EQ(&cast<FloatType>(f16).getFloatSemantics(), &APFloat::IEEEhalf());
  EXPECT_EQ(&cast<FloatType>(Type(BFloat16Type::get(&context))).getFloatSemantics(), &APFloat::BFloat());
  FloatAttr nan = FloatAttr::get(Float32Type::get(&context), APFloat::getNaN(APFloat::IEEEsingle()));
  EXPECT_TRUE(nan.getValue().isNaN());
  // A NaN never equals itself as a number, so uniquing has to go by the bits for these two to be
  // one attribute.
  EXPECT_EQ(nan, FloatAttr::get(Float32Type::get(&context), APFloat::getNaN(APFloat::IEEEsingle())));
}

TEST_F(AttrTest, FloatValues) {
  FloatAttr half = FloatAttr::get(Float32Type::get(&context), 1.5);
  EXPECT_EQ(half.getValueAsDouble(), 1.5);
  EXPECT_EQ(half, FloatAttr::get(Float32Type::get(&context), 1.5));
  EXPECT_NE(half, FloatAttr::get(Float64Type::get(&context), 1.5));
  // The two zeros compare equal as numbers but differ in the sign bit, and have to stay separate
  // attributes.
  EXPECT_NE(FloatAttr::get(Float64Type::get(&context), 0.0), FloatAttr::get(Float64Type::get(&context), -0.0));
  // Half precision spaces its values by 2^-14 near 0.1, and the nearest one is 1638 / 16384 =
  // 0.0999755859375.
  EXPECT_EQ(FloatAttr::get(Float16Type::get(&context), 0.1).getValueAsDouble(), 0.0999755859375);
  EXPECT_EQ(FloatAttr::get(BFloat16Type::get(&context), 3.0).getValueAsDouble(), 3.0);
  // The largest finite half is 65504 and the next step would be 65536. The value 65520 lies
  // midway, and the tie rounds to infinity.
  EXPECT_EQ(FloatAttr::get(Float16Type::get(&context), 65520.0).getValueAsDouble(),
            std::numeric_limits<double>::infinity());
  // The smallest positive half is 2^-24, about 5.96e-8, so 6.0e-8 rounds to it and not to zero.
  EXPECT_EQ(FloatAttr::get(Float16Type::get(&context), 6.0e-8).getValueAsDouble(), std::ldexp(1.0, -24));
}

TEST_F(AttrTest, Printing) {
  const int64_t dyn = ShapedType::kDynamic;
  Attribute one32 = IntegerAttr::get(i(32), 1);
  // Each row holds a function, so a value can take several statements to build. Signless integers
  // print as signed, so the bits of -1 give 255 only for ui8. Infinity has no decimal form and
  // prints as its bits; 1.0e6 is too large for f16 and ends up as the same kind of text. A decimal
  // such as 0.1 is printed at its type's precision, without the rounding error showing. In
  // strings, a newline becomes a backslash and the two hex digits 0A.
  std::vector<std::pair<std::function<Attribute()>, std::string>> cases = {
      {[&] { return UnitAttr::get(&context); }, "unit"},
      {[&] { return BoolAttr::get(&context, true); }, "true"},
      {[&] { return BoolAttr::get(&context, false); }, "false"},
      {[&] { return IntegerAttr::get(i(64), 3); }, "3 : i64"},
      {[&] { return IntegerAttr::get(i(64), -1); }, "-1 : i64"},
      {[&] { return IntegerAttr::get(i(64, IntegerType::Signed), 3); }, "3 : si64"},
      {[&] { return IntegerAttr::get(i(64, IntegerType::Unsigned), 3); }, "3 : ui64"},
      {[&] { return IntegerAttr::get(i(8, IntegerType::Unsigned), -1); }, "255 : ui8"},
      {[&] { return IntegerAttr::get(IndexType::get(&context), 32); }, "32 : index"},
      {[&] { return IntegerAttr::get(i(128), -1); }, "-1 : i128"},
      {[&] { return IntegerAttr::get(i(128, IntegerType::Unsigned), -1); },
       "340282366920938463463374607431768211455 : ui128"},
      {[&] { return IntegerAttr::get(i(64), std::numeric_limits<int64_t>::min()); }, "-9223372036854775808 : i64"},
      {[&] { return IntegerAttr::get(i(100), APInt::getSignedMinValue(100)); },
       "-633825300114114700748351602688 : i100"},
      {[&] { return FloatAttr::get(Float32Type::get(&context), 1.5); }, "1.5 : f32"},
      {[&] { return FloatAttr::get(Float64Type::get(&context), 0.1); }, "0.1 : f64"},
      {[&] { return FloatAttr::get(Float32Type::get(&context), 0.1); }, "0.1 : f32"},
      {[&] { return FloatAttr::get(Float64Type::get(&context), 2.0); }, "2.0 : f64"},
      {[&] { return FloatAttr::get(Float64Type::get(&context), -0.0); }, "-0.0 : f64"},
      {[&] { return FloatAttr::get(Float64Type::get(&context), std::numeric_limits<double>::infinity()); },
       "0x7FF0000000000000 : f64"},
      {[&] { return FloatAttr::get(Float16Type::get(&context), 1.0); }, "1.0 : f16"},
      {[&] { return FloatAttr::get(Float16Type::get(&context), 0.1); }, "0.1 : f16"},
      {[&] { return FloatAttr::get(BFloat16Type::get(&context), -3.0); }, "-3.0 : bf16"},
      {[&] { return FloatAttr::get(Float16Type::get(&context), 1.0e6); }, "0x7C00 : f16"},
      {[&] { return FloatAttr::get(Float64Type::get(&context), 1.0e300); }, "1.0e+300 : f64"},
      {[&] { return StringAttr::get(&context, "escaped\nstring"); }, "\"escaped\\0Astring\""},
      {[&] { return StringAttr::get(&context, "q\"b\\"); }, "\"q\\\"b\\\\\""},
      {[&] { return StringAttr::get("typed", i(8)); }, "\"typed\" : i8"},
      {[&] { return TypeAttr::get(Float32Type::get(&context)); }, "f32"},
      {[&] { return ArrayAttr::get(&context, {}); }, "[]"},
      {[&] {
         std::vector<Attribute> elements = {one32, StringAttr::get(&context, "x")};
         return ArrayAttr::get(&context, elements);
       },
       "[1 : i32, \"x\"]"},
      {[&] { return DictionaryAttr::get(&context); }, "{}"},
      {[&] {
         // The entries print in name order and not as given. A unit value shows only its name, and
         // a name with a space needs quotes.
         std::vector<NamedAttribute> entries = {named("b", UnitAttr::get(&context)), named("a", one32),
                                                named("odd name", one32)};
         return DictionaryAttr::get(&context, entries);
       },
       "{a = 1 : i32, b, \"odd name\" = 1 : i32}"},
      {[&] { return FlatSymbolRefAttr::get(&context, "a"); }, "@a"},
      {[&] {
         std::vector<FlatSymbolRefAttr> nested = {FlatSymbolRefAttr::get(&context, "b")};
         return SymbolRefAttr::get(&context, "a", nested);
       },
       "@a::@b"},
      {[&] { return FlatSymbolRefAttr::get(&context, "with space"); }, "@\"with space\""},
      {[&] { return DenseI32ArrayAttr::get(&context, std::vector<int32_t>{0, -1, 5}); }, "array<i32: 0, -1, 5>"},
      {[&] { return DenseI64ArrayAttr::get(&context, {}); }, "array<i64>"},
      {[&] { return DenseF32ArrayAttr::get(&context, std::vector<float>{1.5f, 2.0f}); }, "array<f32: 1.5, 2.0>"},
      {[&] {
         // A plain bool array is used because std::vector<bool> packs its bits and can't be viewed
         // as a range of bool.
         bool values[] = {true, false};
         return DenseBoolArrayAttr::get(&context, values);
       },
       "array<i1: true, false>"},
      {[&] {
         // The single value is a splat of four elements, so it prints once and without brackets.
         std::vector<Attribute> values = {one32};
         return DenseElementsAttr::get(cast<ShapedType>(Type(RankedTensorType::get({4}, i(32)))), values);
       },
       "dense<1> : tensor<4xi32>"},
      {[&] {
         std::vector<Attribute> values;
         // The values are listed in row-major order: 1 and 2 fill the first row and 3 and 4 the
         // second, and the brackets follow the shape.
         for (int v = 1; v <= 4; ++v) values.push_back(IntegerAttr::get(i(32), v));
         return DenseElementsAttr::get(cast<ShapedType>(Type(RankedTensorType::get({2, 2}, i(32)))), values);
       },
       "dense<[[1, 2], [3, 4]]> : tensor<2x2xi32>"},
      {[&] {
         AffineExpr d0 = getAffineDimExpr(0, &context), s0 = getAffineSymbolExpr(0, &context);
         return AffineMapAttr::get(AffineMap::get(1, 1, std::vector<AffineExpr>{d0 + s0}, &context));
       },
       "affine_map<(d0)[s0] -> (d0 + s0)>"},
      {[&] { return StridedLayoutAttr::get(&context, 0, std::vector<int64_t>{4, 1}); }, "strided<[4, 1]>"},
      {[&] { return StridedLayoutAttr::get(&context, dyn, std::vector<int64_t>{dyn, 1}); },
       "strided<[?, 1], offset: ?>"},
      {[&] { return UnknownLoc::get(&context); }, "loc(unknown)"},
      {[&] { return TestFlagAttr::get(&context); }, "#testattr.flag"},
      {[&] { return TestNumberAttr::get(&context, 3); }, "#testattr.number<3>"},
      {[&] { return TestKeywordAttr::get(&context, "x"); }, "#testattr<keyword x>"},
      {[&] { return TestKeywordAttr::get(&context, ""); }, "#testattr<keyword >"},
  };
  for (auto &[make, expected] : cases) EXPECT_EQ(toString(make()), expected);
  // A null handle prints a marker, so it can appear in debug output without a check beforehand.
  EXPECT_EQ(toString(Attribute()), "<<NULL ATTRIBUTE>>");
}

TEST_F(AttrTest, PrinterForms) {
  std::string text;
  raw_string_ostream os(text);
  AsmPrinter::Impl impl(os);
  AsmPrinter printer(impl);
  // Returns what was written since the last call and empties the buffer, so each check below sees
  // the output of its own step. It reads the string without flushing the stream, so writes must
  // reach it directly.
  auto take = [&] {
    std::string result = text;
    text.clear();
    return result;
  };

  // The full form would be 128 : i32. Here the type is left for the surrounding syntax to supply.
  printer.printAttributeWithoutType(IntegerAttr::get(i(32), 128));
  EXPECT_EQ(take(), "128");
  printer.printAttributeWithoutType(ArrayAttr::get(&context, {}));
  EXPECT_EQ(take(), "[]");
  printer.printAttributeWithoutType(StringAttr::get(&context, "s\x01"));
  EXPECT_EQ(take(), "\"s\\01\"");
  printer.printAttributeWithoutType(TypeAttr::get(i(8)));
  EXPECT_EQ(take(), "i8");

  // The class's own print when it writes something; the full form when it writes nothing.
  printer.printStrippedAttrOrType(TestNumberAttr::get(&context, 4));
  EXPECT_EQ(take(), "<4>");
  // Zero is the value for which this class prints nothing of its own.
  printer.printStrippedAttrOrType(TestNumberAttr::get(&context, 0));
  EXPECT_EQ(take(), "#testattr.number");
  printer.printStrippedAttrOrType(TestFlagAttr::get(&context));
  EXPECT_EQ(take(), "#testattr.flag");
  // No alias is available here. The next check compares the whole buffer, so it would also notice
  // any text written by the failed call.
  EXPECT_TRUE(failed(printer.printAlias(Attribute(TestFlagAttr::get(&context)))));

  // Underscores and dots are allowed in a bare keyword, while the space in the next example forces
  // quotes.
  printer.printKeywordOrString("bare_word.x");
  EXPECT_EQ(take(), "bare_word.x");
  printer.printKeywordOrString("two words");
  EXPECT_EQ(take(), "\"two words\"");
  printer.printSymbolName("fn");
  EXPECT_EQ(take(), "@fn");
  // The separator stands only between sizes; none follows the last one.
  printer.printDimensionList(std::vector<int64_t>{16, ShapedType::kDynamic, 4});
  EXPECT_EQ(take(), "16x?x4");
  std::vector<Type> inputs = {i(32)}, results = {i(1)};
  // A single result prints without parentheses, while the input list has them even for one type.
  printer.printFunctionalType(inputs, results);
  EXPECT_EQ(take(), "(i32) -> i1");
  // The optional form writes nothing for an empty list, not even the arrow. With types present,
  // the arrow carries its own leading space.
  printer.printOptionalArrowTypeList({});
  EXPECT_EQ(take(), "");
  printer.printArrowTypeList(inputs);
  EXPECT_EQ(take(), " -> i32");
  // Chains the overloads for text, numbers, types, attributes and type lists. The attribute brings
  // its type along, which gives 2 : i8.
  printer << "x" << 3 << ' ' << i(8) << " " << IntegerAttr::get(i(8), 2) << " " << ArrayRef<Type>(inputs);
  EXPECT_EQ(take(), "x3 i8 2 : i8 i32");
  EXPECT_EQ(&printer.getStream(), &os);
}

} // namespace
