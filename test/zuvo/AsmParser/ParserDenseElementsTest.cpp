// Dense element literals: every element type reads into the packed elements and prints back,
// each element reads as the scalar literal of its type would, and the plain spelling (read
// straight from the buffer) and any other spelling (read through the parser) agree, errors
// included.

#include "ParserTestSupport.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zuvo::test {
namespace {

// Parses dense element literals and checks them against two references: the attribute's own
// printed form, and the scalar attribute that each literal gives when it is read alone with the
// element type. The fixture turns text into a dense attribute and holds the element-by-element
// comparison, which the limit-value and random-float tests share. A second, parameterized fixture
// feeds malformed literals inside a whole operation and compares the first error with its
// position. All tests work on the base fixture's context and diagnostics, so loops clear the
// diagnostics before a parse to keep firstError() about the current input.
class ParserDenseElementsTest : public ParserTestBase {
protected:
  // A failed parse and an attribute of another kind both come back as null, so callers assert on
  // the result before they use it.
  DenseElementsAttr parseDense(StringRef text) {
    return dyn_cast_or_null<DenseElementsAttr>(parseAttribute(text, &context));
  }

  /// Checks that each element of `dense` is the attribute the scalar literal `literals[i]`
  /// reads as in the element type.
  void expectElementsMatchScalars(DenseElementsAttr dense, const std::vector<std::string> &literals) {
    // The type is taken from the parsed attribute and printed back to text, so the literal "1" in
    // an i32 tensor is read again as "1 : i32".
    std::string typeText = str(TypeAttr::get(dense.getElementType()));
    // A splat stores a single element however many literals were written, while the loop below
    // still asks for a value at each literal's index. A failed assertion here returns from this
    // helper, not from the test that called it.
    ASSERT_EQ(dense.isSplat() ? 1u : literals.size(), dense.getNumStoredElements());
    for (size_t i = 0; i < literals.size(); ++i) {
      // `true` and `false` are i1 values without a type.
      bool isBool = literals[i] == "true" || literals[i] == "false";
      Attribute scalar = parseAttribute(isBool ? literals[i] : literals[i] + " : " + typeText, &context);
      ASSERT_TRUE(scalar) << literals[i] << ": " << firstError();
      EXPECT_EQ(dense.getValue<Attribute>(static_cast<int64_t>(i)), scalar) << literals[i] << " : " << typeText;
    }
  }
};

// Each row goes from text to attribute to text and back to an attribute. A row whose second field
// is null expects its input to be printed unchanged.
TEST_F(ParserDenseElementsTest, EveryElementTypeReadsAndPrintsBack) {
  struct Case {
    const char *text;
    /// The printed text, when it differs from the input.
    const char *printed;
  };
  // Signless integers print as signed, so the bit pattern of 65535 in an i16 comes back as -1, and
  // 36893488147419103231, which is 2^65 - 1, comes back as -1 in an i65. Unsigned types keep the
  // large value. For i1, both 1 and -1 set the single bit and print as true. Equal elements
  // collapse to a splat, so [5, 5, 5] prints as 5.
  const Case cases[] = {
      {"dense<[true, false, true]> : tensor<3xi1>", nullptr},
      {"dense<[1, 0, -1]> : tensor<3xi1>", "dense<[true, false, true]> : tensor<3xi1>"},
      {"dense<[-64, 63, 0]> : tensor<3xi7>", nullptr},
      {"dense<[-1, 0]> : tensor<2xsi1>", nullptr},
      {"dense<[-128, 127, 0x7F]> : tensor<3xsi8>", "dense<[-128, 127, 127]> : tensor<3xsi8>"},
      {"dense<[255, 0]> : tensor<2xui8>", nullptr},
      {"dense<[-32768, 65535]> : tensor<2xi16>", "dense<[-32768, -1]> : tensor<2xi16>"},
      {"dense<[-2147483648, 2147483647]> : tensor<2xi32>", nullptr},
      {"dense<[-9223372036854775808, 18446744073709551615]> : tensor<2xi64>",
       "dense<[-9223372036854775808, -1]> : tensor<2xi64>"},
      {"dense<[18446744073709551615, 0]> : tensor<2xui64>", nullptr},
      {"dense<[0000000000000000000000000000000000000042, 7]> : tensor<2xi64>", "dense<[42, 7]> : tensor<2xi64>"},
      {"dense<[-9223372036854775808, 9223372036854775807]> : tensor<2xindex>", nullptr},
      {"dense<[36893488147419103231, 5]> : tensor<2xi65>", "dense<[-1, 5]> : tensor<2xi65>"},
      {"dense<[340282366920938463463374607431768211455, 1]> : tensor<2xui128>", nullptr},
      {"dense<[1.5, -2.0, 0x7E00]> : tensor<3xf16>", "dense<[1.5, -2.0, 0x7E00]> : tensor<3xf16>"},
      {"dense<[1.5, 3]> : tensor<2xbf16>", "dense<[1.5, 3.0]> : tensor<2xbf16>"},
      {"dense<[0.1, -0.0, 1.0e-45, 3.4028235e+38, 0x7FC00000]> : tensor<5xf32>", nullptr},
      {"dense<[0.1, -0.0, 4.9406564584124654e-324, 1.0e+300, 0xFFF0000000000000]> : tensor<5xf64>",
       "dense<[0.1, -0.0, 5.0e-324, 1.0e+300, 0xFFF0000000000000]> : tensor<5xf64>"},
      {"dense<[2.5, 1]> : tensor<2xf80>", "dense<[2.5, 1.0]> : tensor<2xf80>"},
      {"dense<[[[1, 2], [3, 4]], [[5, 6], [7, 8]]]> : tensor<2x2x2xi32>", nullptr},
      {"dense<[[1, 2, 3]]> : vector<1x3xi8>", nullptr},
      {"dense<[5, 5, 5]> : tensor<3xi32>", "dense<5> : tensor<3xi32>"},
      {"dense<[[2.0, 2.0], [2.0, 2.0]]> : tensor<2x2xf32>", "dense<2.0> : tensor<2x2xf32>"},
      {"dense<-3> : tensor<i8>", nullptr},
      {"dense<> : tensor<0x3xi32>", nullptr},
      {"dense<> : tensor<0xcomplex<f32>>", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    diagnostics.clear();
    Attribute attr = parseAttribute(c.text, &context);
    ASSERT_TRUE(attr) << firstError();
    std::string printed = str(attr);
    EXPECT_EQ(printed, c.printed ? c.printed : c.text);
    // Reading the printed form again must give the same attribute. This catches a printer that
    // loses information: the shortened 5.0e-324 still has to round to the same f64 as
    // 4.9406564584124654e-324.
    EXPECT_EQ(parseAttribute(printed, &context), attr);
  }
}

TEST_F(ParserDenseElementsTest, ElementsReadAsTheirScalarLiterals) {
  // Literals at the limits of their types, and spellings the direct path leaves to the general
  // one (hexadecimal, long runs of digits, `true` for an i1, integers for floats).
  struct Case {
    const char *elementType;
    std::vector<std::string> literals;
  };
  // No expected values are written here, because the scalar reading is the reference. Several
  // floats sit on or near rounding boundaries: 16777217 is 2^24 + 1, halfway between two f32
  // values, and 9007199254740993 is 2^53 + 1, the same for f64. 1.00000005960464477550 lies just
  // above the midpoint between 1 and the next f32; rounding it to f64 first would land on the
  // midpoint and then give 1, while rounding once gives the next value up.
  const Case cases[] = {
      {"i1", {"true", "false", "1", "0", "-1"}},
      {"si8", {"-128", "127", "0x7F", "-0"}},
      {"ui8", {"255", "0", "0xFF"}},
      {"i8", {"-128", "255", "0x80"}},
      {"i32", {"-2147483648", "4294967295", "0xFFFFFFFF", "0000000000000000000012"}},
      {"si64", {"-9223372036854775808", "9223372036854775807", "0x7FFFFFFFFFFFFFFF"}},
      {"ui64", {"18446744073709551615", "9999999999999999999", "0xFFFFFFFFFFFFFFFF"}},
      {"index", {"-9223372036854775808", "9223372036854775807", "0"}},
      {"i128", {"-170141183460469231731687303715884105728", "340282366920938463463374607431768211455"}},
      {"f32", {"1", "-1", "0.0", "-0.0", "1.0e-38", "1.0e-45", "1.4e-45", "7.0e-46", "3.4028235e+38", "3.4028236e+38",
               "1.0e+39", "16777217", "0.30000001192092896", "0x7F800000", "1.00000005960464477550"}},
      {"f64", {"0.1", "-2", "2.2250738585072014e-308", "4.9406564584124654e-324", "2.0e-324", "1.7976931348623157e+308",
               "1.7976931348623159e+308", "9007199254740993", "123456789012345678901234567890.5", "0x7FF8000000000001"}},
      {"f16", {"65504", "65520", "6.0e-8", "0x7C00"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elementType);
    std::string list;
    for (const std::string &literal : c.literals) list += (list.empty() ? "" : ", ") + literal;
    // The dimension comes from the number of literals, so the shape fits the list. The i8 row
    // becomes "dense<[-128, 255, 0x80]> : tensor<3xi8>".
    std::string text = "dense<[" + list + "]> : tensor<" + std::to_string(c.literals.size()) + "x" + c.elementType + ">";
    diagnostics.clear();
    DenseElementsAttr dense = parseDense(text);
    ASSERT_TRUE(dense) << text << ": " << firstError();
    expectElementsMatchScalars(dense, c.literals);
  }
}

// The generator has a fixed seed, so a failing literal turns up again in the next run. The same
// 400 literals are then read once as f32 and once as f64.
TEST_F(ParserDenseElementsTest, DecimalFloatsRoundAsScalarLiterals) {
  // Random decimal spellings of every magnitude, with up to 20 significant digits, read as
  // f32 and f64: the direct reading rounds as the general one does.
  std::mt19937_64 random(20261227);
  std::vector<std::string> literals;
  for (int i = 0; i < 400; ++i) {
    // Up to 11 digits followed by up to 9 more give at most 20. The parts are not padded with
    // zeros, so shorter runs occur too.
    std::string digits = std::to_string(random() % 100000000000ull) + std::to_string(random() % 1000000000ull);
    // The kept length is between 1 and the full size, so the run of digits cannot become empty.
    digits = digits.substr(0, 1 + random() % digits.size());
    // The point goes after at least one digit. With the digits "12345", a point of 2 gives
    // "12.345", and a point of 5 leaves no fraction and gives "12345.0".
    size_t point = 1 + random() % digits.size();
    std::string literal = digits.substr(0, point) + "." + (point < digits.size() ? digits.substr(point) : "0");
    // The exponent runs from -330 to 329, past both ends of the f64 range and far past those of
    // f32, so overflow and underflow are covered along with ordinary rounding. About a quarter of
    // the literals leave it out.
    int exponent = static_cast<int>(random() % 660) - 330;
    if (random() % 4 != 0) literal += "e" + std::to_string(exponent);
    if (random() % 2) literal = "-" + literal;
    literals.push_back(literal);
  }
  for (const char *elementType : {"f32", "f64"}) {
    SCOPED_TRACE(elementType);
    std::string list;
    for (const std::string &literal : literals) list += (list.empty() ? "" : ", ") + literal;
    diagnostics.clear();
    DenseElementsAttr dense = parseDense("dense<[" + list + "]> : tensor<" + std::to_string(literals.size()) + "x" +
                                         elementType + ">");
    ASSERT_TRUE(dense) << firstError();
    expectElementsMatchScalars(dense, literals);
  }
}

TEST_F(ParserDenseElementsTest, EverySpellingGivesTheSameAttribute) {
  // Comments, line breaks and spaces anywhere; the general reading gives what the direct one
  // gives.
  DenseElementsAttr plain = parseDense("dense<[[1, -2], [3, 4]]> : tensor<2x2xi32>");
  // This compact spelling is the reference for the loop below, so the test stops here if it cannot
  // be read.
  ASSERT_TRUE(plain) << firstError();
  const char *spellings[] = {
      "dense<[[1, -2], // first row\n [3, 4]]> : tensor<2x2xi32>",
      "dense< [ [ 1 ,\t- 2 ] ,\r\n[3,4]]   > : tensor<2x2xi32>",
      "dense<[[1, -2], [3, 4]] // the end\n> : tensor<2x2xi32>",
      "dense<[[0x1, -2], [3, 0x4]]> : tensor<2x2xi32>",
  };
  for (const char *text : spellings) {
    diagnostics.clear();
    EXPECT_EQ(parseDense(text), plain) << text << ": " << firstError();
  }
  // A large literal is one attribute, found again by its contents.
  std::string list;
  // The values run from -5000 to at most 5006 and so fit an i16. Since 10007 is prime and larger
  // than 5000, no value repeats and the literal cannot collapse to a splat. The first two are
  // -5000 and 2919.
  for (int i = 0; i < 5000; ++i) list += (i ? ", " : "") + std::to_string(i * 7919 % 10007 - 5000);
  std::string text = "dense<[" + list + "]> : tensor<5000xi16>";
  DenseElementsAttr large = parseDense(text);
  ASSERT_TRUE(large) << firstError();
  // 5000 elements of two bytes each, packed without padding.
  EXPECT_EQ(large.getRawData().size(), 10000u);
  EXPECT_EQ(parseDense(text), large);
  EXPECT_EQ(parseDense(str(large)), large);
  // The equality checks above would also pass if each reading went wrong in the same way, so one
  // element is checked against the formula: 39587081 % 10007 is 9396, which gives 4396.
  EXPECT_EQ(large.getValue<APInt>(4999).getSExtValue(), 4999 * 7919 % 10007 - 5000);
}

struct DenseErrorCase {
  // A whole operation, not just the literal, so columns count from its opening quote: the word
  // dense starts at column 17 and the first element inside the bracket at column 24.
  const char *input;
  /// The first error, as `line:col: message`.
  const char *expected;
};

class ParserDenseErrorTest : public ParserTestBase, public ::testing::WithParamInterface<DenseErrorCase> {};

TEST_P(ParserDenseErrorTest, ReportsTheFirstErrorWhereItIs) {
  const DenseErrorCase &c = GetParam();
  // Each input reads once as written (directly, when plain) and once with a comment up front,
  // which sends the whole literal through the parser: both report the same error at the same
  // place.
  for (bool commented : {false, true}) {
    diagnostics.clear();
    std::string input = c.input;
    if (commented) input = "// a comment\n" + input;
    OwningOpRef<ModuleOp> module = parse(input);
    EXPECT_FALSE(module);
    std::string expected = c.expected;
    // std::stoi stops at the first colon, so "1:27: ..." yields 1 and becomes "2:27: ...". The
    // comment adds one line and leaves the columns as they were.
    if (commented) expected = std::to_string(std::stoi(expected) + 1) + expected.substr(expected.find(':'));
    EXPECT_EQ(firstError(), expected) << "input:\n" << input;
  }
}

// Errors about an element point at that element, and at its minus sign when it has one, even with
// a space before the digits. A mismatch between the literal and its type as a whole points at the
// word dense, column 17. The integer rows lie outside what a signless type accepts: -129 is one
// below the least i8, and 18446744073709551616 is 2^64, one above the largest i64 spelling.
const DenseErrorCase kDenseErrorCases[] = {
    {"\"test.a\"() {a = dense<[1, 300, 2]> : tensor<3xi8>} : () -> ()",
     "1:27: integer constant out of range for attribute"},
    {"\"test.a\"() {a = dense<[1, -129]> : tensor<2xi8>} : () -> ()",
     "1:27: integer constant out of range for attribute"},
    {"\"test.a\"() {a = dense<[1, 18446744073709551616]> : tensor<2xi64>} : () -> ()",
     "1:27: integer constant out of range for attribute"},
    {"\"test.a\"() {a = dense<[1,\n  - 2]> : tensor<2xui8>} : () -> ()",
     "2:3: negative integer literal not valid for unsigned integer type"},
    {"\"test.a\"() {a = dense<[1, 2.5]> : tensor<2xi32>} : () -> ()",
     "1:27: floating point value not valid for specified type"},
    {"\"test.a\"() {a = dense<[1, true]> : tensor<2xi32>} : () -> ()",
     "1:27: expected i1 type for a 'true' or 'false' value"},
    {"\"test.a\"() {a = dense<[1.0, -0x7F800000]> : tensor<2xf32>} : () -> ()",
     "1:29: hexadecimal float literal should not have a leading minus"},
    {"\"test.a\"() {a = dense<[1, 2]> : tensor<2xcomplex<f32>>} : () -> ()",
     "1:24: integer literal not valid for specified type"},
    {"\"test.a\"() {a = dense<[1, 2> : tensor<2xi32>} : () -> ()", "1:28: expected ',' or ']' in a dense literal"},
    {"\"test.a\"() {a = dense<[1, x]> : tensor<2xi32>} : () -> ()",
     "1:27: expected an element literal of a dense attribute"},
    {"\"test.a\"() {a = dense<[1, 2]]> : tensor<2xi32>} : () -> ()", "1:29: expected '>' to close a dense literal"},
    {"\"test.a\"() {a = dense<[[1, 2], [3]]> : tensor<2x2xi32>} : () -> ()",
     "1:32: tensor literal is invalid; ranks are not consistent between elements"},
    {"\"test.a\"() {a = dense<[1, 2]> : tensor<3xi32>} : () -> ()",
     "1:17: inferred shape of elements literal ([2]) does not match type ([3])"},
    {"\"test.a\"() {a = dense<1> : tensor<0xi32>} : () -> ()", "1:17: dense elements of tensor<0xi32> take no values, got 1"},
    {"\"test.a\"() {a = dense<> : tensor<2xi32>} : () -> ()", "1:17: an empty dense literal needs a type without elements"},
};

// Without a name generator the cases are named by their index, so inserting a row renumbers the
// tests after it.
INSTANTIATE_TEST_SUITE_P(Cases, ParserDenseErrorTest, ::testing::ValuesIn(kDenseErrorCases));

} // namespace
} // namespace zuvo::test
