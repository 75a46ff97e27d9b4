// Types, attributes and locations: every spelling the printer writes reads back to the same
// uniqued object and prints the same text again.

#include "ParserTestSupport.h"

#include "zuvo/IR/AffineExpr.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Location.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace zuvo::test {
namespace {

class ParserAttrTypeTest : public ParserTestBase {
protected:
  /// Parses `text` as a type, checks that it prints as `expected` (the text itself when empty)
  /// and that the printed text reads back to the same type.
  void checkTypeRoundTrip(StringRef text, StringRef expected = {}) {
    SCOPED_TRACE(text.str());
    diagnostics.clear();
    Type type = parseType(text, &context);
    ASSERT_TRUE(type) << firstError();
    std::string printed = str(type);
    EXPECT_EQ(printed, expected.empty() ? text.str() : expected.str());
    EXPECT_EQ(parseType(printed, &context), type);
  }
  void checkAttrRoundTrip(StringRef text, StringRef expected = {}) {
    SCOPED_TRACE(text.str());
    diagnostics.clear();
    Attribute attr = parseAttribute(text, &context);
    ASSERT_TRUE(attr) << firstError();
    std::string printed = str(attr);
    EXPECT_EQ(printed, expected.empty() ? text.str() : expected.str());
    EXPECT_EQ(parseAttribute(printed, &context), attr);
  }
  /// Prints `attr` and checks that the text reads back to the identical attribute.
  void checkPrintedAttrReadsBack(Attribute attr) {
    std::string printed = str(attr);
    SCOPED_TRACE(printed);
    diagnostics.clear();
    EXPECT_EQ(parseAttribute(printed, &context), attr) << firstError();
  }

  /// Writes `spellings` in `order` as the types of an attribute of one operation each, and
  /// checks that each reads as a first reading of its spelling would; gives the text.
  std::string checkTypesReadAsWritten(const std::vector<std::string> &spellings, ArrayRef<size_t> order) {
    std::string text;
    for (size_t index : order) text += "\"test.a\"() {t = " + spellings[index] + "} : () -> ()\n";
    OwningOpRef<ModuleOp> module = parse(text, /*verify=*/false);
    EXPECT_TRUE(module) << firstError();
    if (!module) return text;
    std::vector<Type> read;
    for (Operation &op : module->getBody()->getOperations())
      if (auto attr = dyn_cast_or_null<TypeAttr>(op.getAttr("t"))) read.push_back(attr.getValue());
    EXPECT_EQ(read.size(), order.size());
    for (size_t i = 0; i < read.size() && i < order.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read[i], parseType(spellings[order[i]], &context));
      EXPECT_EQ(str(read[i]), spellings[order[i]]);
    }
    return text;
  }

  /// Parses `source`, which must fail, and gives its first error as `:col: message`: the same
  /// mistake on another line compares equal.
  std::string firstErrorWithoutLine(const std::string &source) {
    diagnostics.clear();
    EXPECT_FALSE(parse(source, /*verify=*/false));
    std::string error = firstError();
    size_t colon = error.find(':');
    return colon == std::string::npos ? error : error.substr(colon);
  }

  Builder b{&context};
};

TEST_F(ParserAttrTypeTest, BuiltinTypesRoundTrip) {
  const char *cases[] = {
      "i1", "i32", "si8", "ui32", "i128", "index", "f16", "bf16", "tf32", "f32", "f64", "f80", "f128", "none",
      "token", "() -> ()", "(i32, f32) -> index", "(i32) -> (i1, i1)", "() -> ((i32) -> i32)",
      "(() -> ()) -> ()", "memref<?x4xf32>", "memref<4xf32, strided<[1], offset: ?>>",
      "memref<4xf32, affine_map<(d0)[s0] -> (d0 + s0)>>", "memref<?xi8, 3>", "memref<*xf32>", "memref<*xf32, 1>",
      "memref<f32>", "memref<0x10xf32>", "memref<2x?x?xindex, strided<[?, ?, 1]>>", "memref<4xi8, \"space\">",
      "memref<4xi8, 2 : i32>", "vector<4xf16>", "vector<2x[4]xf32>", "vector<[8]xi1>", "vector<f32>",
      "tensor<4xvector<2xf32>>", "tensor<?x4xf32>", "tensor<*xf32>", "tensor<f64>", "tensor<4xf32, \"enc\">",
      "complex<f32>", "complex<i8>", "tuple<i32, f32>", "tuple<>", "tuple<tuple<i1>, memref<*xf32>>",
      "!ptd.async.token", "!ptd.shape<16x16xf16, \"AOp\">", "tensor<16x16x!ptd.async.token>",
  };
  for (const char *text : cases) checkTypeRoundTrip(text);
  EXPECT_TRUE(diagnostics.empty()) << firstError();
}

TEST_F(ParserAttrTypeTest, TypesReadToTheExpectedObjects) {
  EXPECT_EQ(parseType("si8", &context), IntegerType::get(&context, 8, IntegerType::Signed));
  EXPECT_EQ(parseType("memref<?x4xf32>", &context),
            MemRefType::get({ShapedType::kDynamic, 4}, b.getF32Type()));
  EXPECT_EQ(parseType("vector<2x[4]xf32>", &context), VectorType::get({2, 4}, b.getF32Type(), {false, true}));
  EXPECT_EQ(parseType("!ptd.shape<16x8xf16, \"B\">", &context),
            ptd::ShapeType::get(&context, {16, 8}, b.getF16Type(), "B"));
  // The identity layout is the default and is not kept apart.
  EXPECT_EQ(parseType("memref<4xf32, affine_map<(d0) -> (d0)>>", &context), MemRefType::get({4}, b.getF32Type()));
  // Trailing text is reported unless the caller asks how much was read.
  size_t numRead = 0;
  EXPECT_EQ(parseType("i32 tail", &context, &numRead), b.getI32Type());
  EXPECT_EQ(numRead, 3u);
  EXPECT_FALSE(parseType("i32 tail", &context));
  EXPECT_EQ(firstError(), "1:5: unexpected text after the end of the value");
}

// The parser knows the types it read last by their spelling: types written again in any order,
// some of them spelled as the start of another, read as written, and an error right after a
// known type is reported where it is without one read before.
TEST_F(ParserAttrTypeTest, RepeatedTypesReadAsWrittenInAnyOrder) {
  const std::vector<std::string> spellings = {"memref<2xf32>",   "memref<2xf32, 1>", "memref<2x2xf32>",
                                              "vector<2xf32>",   "memref<2xcomplex<f32>>",
                                              "complex<f32>",    "memref<2xf32, 1 : i32>"};
  const size_t order[] = {0, 1, 0, 2, 1, 0, 3, 3, 4, 0, 5, 5, 2, 6, 1, 6, 0, 4, 5};
  std::string text = checkTypesReadAsWritten(spellings, order);
  // One `>` too many after a type read just before: the same error at the same column.
  const std::string bad = "\"test.a\"() {t = memref<2xf32>>} : () -> ()\n";
  EXPECT_EQ(firstErrorWithoutLine(text + bad), firstErrorWithoutLine(bad));
}

// Function types read last are known by their spelling too: one spelled as the start of another
// (up to the middle of a word, or of a longer list), nested ones, and the operations' own
// `() -> ()` between them, read as written.
TEST_F(ParserAttrTypeTest, RepeatedFunctionTypesReadAsWritten) {
  const std::vector<std::string> spellings = {"(i32) -> i3",         "(i32) -> i32",        "(i32) -> i1",
                                              "(i32) -> (i32, i32)", "(i32) -> (i32, f32)", "((i32) -> i32) -> ()",
                                              "(i32, i32) -> i32",   "(i32) -> memref<2xf32>", "(i32) -> i16"};
  const size_t order[] = {0, 1, 0, 1, 1, 2, 8, 2, 3, 4, 3, 5, 1, 5, 6, 6, 1, 7, 8, 0, 2};
  std::string text = checkTypesReadAsWritten(spellings, order);
  // A type read just before with a letter more: the same error at the same column.
  const std::string bad = "\"test.a\"() {t = (i32) -> i3x} : () -> ()\n";
  EXPECT_EQ(firstErrorWithoutLine(text + bad), firstErrorWithoutLine(bad));
}

// The parser knows the numbers it read last by spelling, sign and type: the same digits with
// another type or sign, more numbers than it keeps, and a literal out of range for its type
// after the same digits in range, all read as if each were the first.
TEST_F(ParserAttrTypeTest, RepeatedNumbersReadAsWritten) {
  const std::vector<std::string> literals = {"0 : index", "0 : i32", "-1 : i32", "1 : i32", "0.0 : f32",
                                             "-0.0 : f32", "0", "255 : i8", "-255 : i16", "1 : index"};
  const size_t order[] = {0, 1, 0, 2, 3, 2, 4, 5, 4, 6, 0, 7, 8, 9, 1, 5, 3, 0, 9, 6, 7};
  std::string text;
  for (size_t index : order) text += "\"test.a\"() {v = " + literals[index] + "} : () -> ()\n";
  OwningOpRef<ModuleOp> module = parse(text, /*verify=*/false);
  ASSERT_TRUE(module) << firstError();
  std::vector<Attribute> read;
  for (Operation &op : module->getBody()->getOperations()) read.push_back(op.getAttr("v"));
  ASSERT_EQ(read.size(), std::size(order));
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i], parseAttribute(literals[order[i]], &context));
  }
  // 256 does not fit in i8 and -128 is no unsigned value, also right after the same digits of
  // another type.
  const std::string tooLarge = "\"test.a\"() {v = 256 : i8} : () -> ()\n";
  EXPECT_EQ(firstErrorWithoutLine("\"test.a\"() {v = 256 : i16} : () -> ()\n" + tooLarge),
            firstErrorWithoutLine(tooLarge));
  const std::string negativeUnsigned = "\"test.a\"() {v = -128 : ui8} : () -> ()\n";
  EXPECT_EQ(firstErrorWithoutLine("\"test.a\"() {v = -128 : i8} : () -> ()\n" + negativeUnsigned),
            firstErrorWithoutLine(negativeUnsigned));
}

TEST_F(ParserAttrTypeTest, BuiltinAttributesRoundTrip) {
  const char *cases[] = {
      "unit", "true", "false", "42 : i64", "-1 : i64", "3 : si64", "3 : ui64", "-128 : i8", "255 : ui8",
      "18446744073709551615 : ui64", "-9223372036854775808 : i64", "7 : index", "170141183460469231731687303715884105727 : i128",
      "-170141183460469231731687303715884105728 : si128", "340282366920938463463374607431768211455 : ui128", "1.5 : f32", "-0.0 : f64",
      "1.0e+300 : f64", "0.1 : f64", "3.4028235e+38 : f32", "1.0e-45 : f32", "0x7F800000 : f32",
      "0x7FC00000 : f32", "0xFF800000 : f32", "0x7FF0000000000000 : f64", "0x7E00 : f16", "\"escaped\\0A\"", "\"\"", "\"typed\" : i32", "@sym",
      "@\"quoted name\"", "@a::@b", "@a::@b::@\"c d\"", "[]", "[1 : i32, \"x\", [unit]]", "{}",
      "{a = 1 : i32, b, \"c d\" = \"e\"}", "array<i32>", "array<i32: 1, 2>", "array<i1: true, false>",
      "array<i8: -1>", "array<i16: 300>", "array<i64: -9223372036854775808>", "array<f32: 1.5, -2.0>",
      "array<f64: 0.1>", "dense<1> : vector<4xi32>", "dense<[1, 2]> : tensor<2xi32>",
      "dense<[[1.5, 2.0], [3.0, 4.0]]> : tensor<2x2xf32>", "dense<true> : vector<2xi1>",
      "dense<[true, false]> : tensor<2xi1>", "dense<-3> : tensor<i8>", "dense<> : tensor<0xi32>",
      "dense<> : tensor<2x0xf32>", "affine_map<(d0)[s0] -> (d0 + s0)>",
      "affine_map<() -> ()>", "affine_map<(d0, d1) -> (d0 * 2 - d1, d1 floordiv 4, d0 ceildiv 2, d1 mod 3)>",
      "strided<[4, 1], offset: 2>", "strided<[?, 1], offset: ?>", "strided<[]>", "i32", "(i32) -> f32",
      "memref<2xf32>", "!ptd.async.token", "#ptd.flag", "#ptd.space<workgroup>", "#ptd.space<\"two words\">",
      "#ptd<level 3>", "#ptd<level -7>", "loc(unknown)", "loc(\"file.zuvo\":1:2)", "loc(\"name\")",
      "loc(\"name\"(\"inner\":3:4))", "loc(callsite(\"f\":1:1 at \"g\":2:2))", "loc(fused[\"a\":1:1, unknown])",
      "loc(fused<\"meta\">[\"a\":1:1])",
  };
  for (const char *text : cases) checkAttrRoundTrip(text);
  EXPECT_TRUE(diagnostics.empty()) << firstError();
  // Escapes read in any accepted spelling and print in one.
  checkAttrRoundTrip("\"quote \\22 and \\\\\"", "\"quote \\\" and \\\\\"");
  checkAttrRoundTrip("\"tab\\t\"", "\"tab\\09\"");
  // Bit patterns of the narrow floats read exactly and print as the decimal that reads back.
  checkAttrRoundTrip("0x3C00 : f16", "1.0 : f16");
  checkAttrRoundTrip("0x3F80 : bf16", "1.0 : bf16");
  // An empty list names the values of a type without elements too.
  checkAttrRoundTrip("dense<[]> : tensor<0xi32>", "dense<> : tensor<0xi32>");
}

TEST_F(ParserAttrTypeTest, AttributesReadToTheExpectedObjects) {
  // A bare integer is an i64, a bare float an f64; a type alone is a TypeAttr.
  EXPECT_EQ(parseAttribute("42", &context), b.getI64IntegerAttr(42));
  EXPECT_EQ(parseAttribute("-2", &context), b.getI64IntegerAttr(-2));
  EXPECT_EQ(parseAttribute("2.5", &context), b.getF64FloatAttr(2.5));
  EXPECT_EQ(parseAttribute("0x2A", &context), b.getI64IntegerAttr(42));
  EXPECT_EQ(parseAttribute("f32", &context), TypeAttr::get(b.getF32Type()));
  EXPECT_EQ(parseAttribute("1 : i1", &context), b.getBoolAttr(true));
  // With an expected type the literal takes it and no suffix is read.
  EXPECT_EQ(parseAttribute("3", &context, b.getI32Type()), b.getI32IntegerAttr(3));
  EXPECT_EQ(parseAttribute("3", &context, b.getIndexType()), b.getIndexAttr(3));
  EXPECT_EQ(parseAttribute("\"s\"", &context), b.getStringAttr("s"));
  EXPECT_EQ(parseAttribute("\"\\00\\FF\"", &context), b.getStringAttr(StringRef("\0\xFF", 2)));
  EXPECT_EQ(parseAttribute("@a::@b", &context),
            SymbolRefAttr::get(&context, "a", {FlatSymbolRefAttr::get(&context, "b")}));
  EXPECT_EQ(parseAttribute("array<i32: 0, -1, 5>", &context), b.getDenseI32ArrayAttr({0, -1, 5}));
  EXPECT_EQ(parseAttribute("#ptd.space<global>", &context), ptd::SpaceAttr::get(&context, "global"));
  EXPECT_EQ(parseAttribute("#ptd<level 3>", &context), ptd::LevelAttr::get(&context, 3));
  Attribute splat = parseAttribute("dense<7> : tensor<3xi32>", &context);
  ASSERT_TRUE(isa<DenseElementsAttr>(splat));
  EXPECT_TRUE(cast<DenseElementsAttr>(splat).isSplat());
  EXPECT_EQ(parseAttribute("loc(\"f\":3:4)", &context), FileLineColLoc::get(&context, "f", 3, 4));
  // A dictionary keeps one entry per name, sorted.
  auto dict = dyn_cast_or_null<DictionaryAttr>(parseAttribute("{b = 1, a}", &context));
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict.getValue()[0].getName().getValue(), "a");
  EXPECT_TRUE(isa<UnitAttr>(dict.get("a")));
  EXPECT_TRUE(diagnostics.empty()) << firstError();
}

TEST_F(ParserAttrTypeTest, FloatsReadBackExactly) {
  const double doubles[] = {0.0, -0.0, 1.0, 0.1, 1.0 / 3.0, 1e-310, 5e-324, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 123456789.125, -2.5e-8};
  for (double value : doubles) checkPrintedAttrReadsBack(b.getF64FloatAttr(value));
  const float floats[] = {0.0f, -0.0f, 0.1f, 1.0f / 3.0f, 1e-45f, 1.17549435e-38f, 3.4028235e38f,
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 16777217.0f};
  for (float value : floats) checkPrintedAttrReadsBack(b.getF32FloatAttr(value));
  const double narrow[] = {0.0, -0.0, 1.0, 0.5, 65504.0, 6.1035156e-05, 5.9604645e-08, 0.333251953125,
                           std::numeric_limits<double>::infinity()};
  for (double value : narrow) {
    checkPrintedAttrReadsBack(FloatAttr::get(b.getF16Type(), value));
    checkPrintedAttrReadsBack(FloatAttr::get(b.getBF16Type(), value));
  }
}

TEST_F(ParserAttrTypeTest, IntegersAtTheEdgesOfTheirWidths) {
  struct Case {
    unsigned width;
    IntegerType::SignednessSemantics signedness;
    int64_t value;
  };
  const Case cases[] = {
      {1, IntegerType::Signless, 1},   {1, IntegerType::Signless, 0},    {7, IntegerType::Signless, -64},
      {7, IntegerType::Signless, 63},  {8, IntegerType::Signed, -128},   {8, IntegerType::Unsigned, 255},
      {32, IntegerType::Signed, -1},   {32, IntegerType::Unsigned, -1},  {63, IntegerType::Signless, -1},
      {64, IntegerType::Signless, std::numeric_limits<int64_t>::min()}, {64, IntegerType::Unsigned, -1},
      {64, IntegerType::Signless, std::numeric_limits<int64_t>::max()}, {100, IntegerType::Signless, -5},
  };
  for (const Case &c : cases) checkPrintedAttrReadsBack(IntegerAttr::get(IntegerType::get(&context, c.width, c.signedness), c.value));
  checkPrintedAttrReadsBack(b.getIndexAttr(std::numeric_limits<int64_t>::min()));
}

TEST_F(ParserAttrTypeTest, DecimalLiteralsAroundTheRangeOfTheirType) {
  // Each literal is read to the value of its type, or refused when it is out of the type's range:
  // signed and index values lie in [-2^(w-1), 2^(w-1)), unsigned ones in [0, 2^w), signless ones
  // in either. Short literals and long ones (past 18 digits), with leading zeros too, alike.
  struct Case {
    const char *type;
    unsigned width;
    bool isSigned, isUnsigned;
  };
  const Case types[] = {{"i1", 1, false, false},    {"i8", 8, false, false},    {"si8", 8, true, false},
                        {"ui8", 8, false, true},    {"i16", 16, false, false},  {"index", 64, true, false},
                        {"i64", 64, false, false},  {"si64", 64, true, false},  {"ui64", 64, false, true}};
  for (const Case &c : types) {
    Type type = parseType(c.type, &context);
    ASSERT_TRUE(type);
    __int128 half = __int128(1) << (c.width - 1);
    std::vector<__int128> values = {0, 1, -1, half - 1, half, 2 * half - 1, 2 * half, -half, -half - 1, 7, -7};
    for (__int128 value : values) {
      bool negative = value < 0;
      unsigned __int128 magnitude = negative ? (unsigned __int128)(-value) : (unsigned __int128)value;
      std::string digits;
      for (unsigned __int128 rest = magnitude; digits.empty() || rest; rest /= 10) digits.insert(digits.begin(), char('0' + int(rest % 10)));
      for (const std::string &spelling : {digits, "000" + digits}) {
        std::string text = (negative ? "-" : "") + spelling + " : " + c.type;
        SCOPED_TRACE(text);
        bool fits = c.isUnsigned ? !negative && value < 2 * half
                    : c.isSigned ? value >= -half && value < half
                                 : value >= -half && value < 2 * half;
        diagnostics.clear();
        Attribute attr = parseAttribute(text, &context);
        if (!fits) {
          EXPECT_FALSE(attr);
          const char *message = negative && c.isUnsigned ? "negative integer literal not valid for unsigned integer type"
                                                         : "integer constant out of range for attribute";
          EXPECT_EQ(firstError(), std::string("1:1: ") + message);
          continue;
        }
        EXPECT_EQ(attr, IntegerAttr::get(type, APInt(c.width, uint64_t(value)))) << firstError();
      }
    }
  }
}

TEST_F(ParserAttrTypeTest, AliasesStandForTheirValues) {
  OwningOpRef<ModuleOp> module = parse(R"(
    #space = #ptd.space<private>
    #list = [#space, 1]
    !token = !ptd.async.token
    !mem = memref<4xf32, #space>
    "test.op"() {a = #list, t = !token, m = !mem} : () -> ()
  )");
  ASSERT_TRUE(module) << firstError();
  Operation &op = module->getBody()->front();
  Attribute space = ptd::SpaceAttr::get(&context, "private");
  EXPECT_EQ(op.getAttr("a"), b.getArrayAttr({space, b.getI64IntegerAttr(1)}));
  EXPECT_EQ(op.getAttr("t"), TypeAttr::get(ptd::AsyncTokenType::get(&context)));
  EXPECT_EQ(op.getAttr("m"), TypeAttr::get(MemRefType::get({4}, b.getF32Type(), {}, space)));
}

TEST_F(ParserAttrTypeTest, AffineMapsReadToTheirExpressions) {
  auto read = [&](StringRef text) {
    auto attr = dyn_cast_or_null<AffineMapAttr>(parseAttribute(text, &context));
    return attr ? attr.getValue() : AffineMap();
  };
  AffineExpr d0 = getAffineDimExpr(0, &context), d1 = getAffineDimExpr(1, &context);
  AffineExpr s0 = getAffineSymbolExpr(0, &context);
  EXPECT_EQ(read("affine_map<(d0)[s0] -> (d0 + s0)>"), AffineMap::get(1, 1, {d0 + s0}, &context));
  // Precedence and associativity: `*` binds tighter, `-` associates to the left.
  EXPECT_EQ(read("affine_map<(x, y) -> (x - y - 1, x + y * 3)>"),
            AffineMap::get(2, 0, {d0 - d1 - 1, d0 + d1 * 3}, &context));
  EXPECT_EQ(read("affine_map<(d0, d1) -> ((d0 + d1) floordiv 2, -d0, d0 mod 4)>"),
            AffineMap::get(2, 0, {(d0 + d1).floorDiv(2), -d0, d0 % 4}, &context));
  EXPECT_EQ(read("affine_map<(d0)[s0] -> (d0 * s0)>"), AffineMap::get(1, 1, {d0 * s0}, &context));
  EXPECT_TRUE(diagnostics.empty()) << firstError();
}

} // namespace
} // namespace zuvo::test
