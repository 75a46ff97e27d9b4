// How attributes, types and locations are stored: builtin ones in their compact encodings (and
// the few without one as text), dialect ones in the dialect's own encoding or as text; and the
// tables holding each string, entry and properties record once.

#include "BytecodeTestSupport.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Operation.h"

#include <set>
#include <tuple>

namespace zuvo::test_bytecode {
namespace {

// Every test here parses module text, writes it to bytes and inspects the raw tables through
// BytecodeFileView. All but the last also read the bytes back. Both halves matter: a round trip
// alone would succeed whichever encoding was chosen, and the view alone would not show that the
// value survives.
class EncodingsTest : public BytecodeTest {
protected:
  /// The texts of the builtin entries stored as text.
  std::set<std::string> getBuiltinTexts(const BytecodeFileView &view) {
    // A set drops order and repeats, so a test states which builtin entries are text, not how many
    // there are or where they sit.
    std::set<std::string> texts;
    // The index i addresses the entry table and is also what getText takes. Entries flagged custom
    // are skipped before their text is asked for.
    for (size_t i = 0; i < view.entries.size(); ++i)
      if (!view.entries[i].custom && view.getDialectName(view.entries[i].dialect) == "builtin")
        texts.insert(view.getText(i));
    return texts;
  }

  /// The operation `name` in `module` (the first one).
  Operation *find(ModuleOp module, StringRef name) {
    // The walk is not stopped at a match; the null check keeps the first hit. The result is null
    // when no operation has the name, and callers dereference it directly, so the name must exist
    // in the module.
    Operation *found = nullptr;
    module.getOperation()->walk([&](Operation *op) {
      if (!found && op->getName().getStringRef() == name) found = op;
    });
    return found;
  }
};

// One row of a table-driven test. The text is spliced into a one-operation module, as an attribute
// value or as a result type depending on the test.
struct EncodingCase {
  std::string text;
  /// The builtin parts stored as text; empty when everything has a compact encoding.
  std::set<std::string> textual;
};

TEST_F(EncodingsTest, BuiltinAttributesTakeTheirCompactEncoding) {
  // Many rows sit on limits: i65 is one bit wider than a 64-bit word, the i128 value is 2^127 - 1,
  // and 0x7FC00001 is a NaN with extra payload bits that must survive. In the last row the array
  // itself is compact and only the affine map inside it becomes text, so just the map is expected.
  const EncodingCase cases[] = {
      {"unit", {}},
      {"true", {}},
      {"false", {}},
      {"0 : i1", {}},
      {"-128 : i8", {}},
      {"65535 : ui16", {}},
      {"-7 : si32", {}},
      {"-9223372036854775808 : i64", {}},
      {"18446744073709551615 : ui64", {}},
      {"-1 : index", {}},
      {"170141183460469231731687303715884105727 : i128", {}},
      {"-2 : i65", {}},
      {"12345678901234567890123456789 : i1000", {}},
      {"1.5 : f16", {}},
      {"-2.0 : bf16", {}},
      {"3.0 : tf32", {}},
      {"0.1 : f32", {}},
      {"-0.0 : f64", {}},
      {"0x7FC00001 : f32", {}},
      {"0xFFF0000000000000 : f64", {}},
      {"4.0 : f80", {}},
      {"\"\"", {}},
      {"\"with \\00 and \\FF bytes\"", {}},
      {"\"typed\" : i32", {}},
      {"i32", {}},
      {"[]", {}},
      {"[1 : i8, [\"x\", unit]]", {}},
      {"{}", {}},
      {"{a = 1 : i64, \"b c\" = {d}}", {}},
      {"@flat", {}},
      {"@root::@a::@b", {}},
      {"array<i1: true, false>", {}},
      {"array<i8: -128, 127>", {}},
      {"array<i16: -32768>", {}},
      {"array<i32>", {}},
      {"array<i64: -9223372036854775808, 9223372036854775807>", {}},
      {"array<f32: 1.5, -0.0>", {}},
      {"array<f64: 1.0e-300>", {}},
      {"strided<[4, 1]>", {}},
      {"strided<[?, 1], offset: ?>", {}},
      {"dense<[1, 2]> : tensor<2xi32>", {"dense<[1, 2]> : tensor<2xi32>"}},
      {"dense<> : tensor<0xi32>", {"dense<> : tensor<0xi32>"}},
      {"affine_map<(d0) -> (d0 + 1)>", {"affine_map<(d0) -> (d0 + 1)>"}},
      {"[affine_map<(d0) -> (d0)>, 5 : i8]", {"affine_map<(d0) -> (d0)>"}},
  };
  for (const EncodingCase &c : cases) {
    // Names the failing row in the output. A failed ASSERT leaves the whole test, so later rows do
    // not run.
    SCOPED_TRACE(c.text);
    OwningOpRef<ModuleOp> module = parse("\"u.holder\"() {a = " + c.text + "} : () -> ()");
    ASSERT_TRUE(module.get());
    Attribute expected = find(module.get(), "u.holder")->getDiscardableAttr("a");
    // The same expectations hold for both requested format versions, so neither may fall back to
    // text where the other does not.
    for (int64_t version : {5, 6}) {
      std::string bytes = write(module.get(), version);
      std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
      ASSERT_TRUE(view);
      // Equality checks both directions: an entry that unexpectedly falls back to text fails, and
      // so does a listed one that gains a compact encoding. Such a change must update the row.
      EXPECT_EQ(getBuiltinTexts(*view), c.textual);
      // The same context uniques the read attribute to the written one.
      OwningOpRef<ModuleOp> back = read(bytes);
      ASSERT_TRUE(back.get()) << takeErrors();
      EXPECT_EQ(find(back.get(), "u.holder")->getDiscardableAttr("a"), expected);
    }
  }
}

TEST_F(EncodingsTest, BuiltinTypesTakeTheirCompactEncoding) {
  // Fallback applies per entry: the memref with a permutation map stays compact while its map is
  // text, whereas the scalable vector<[4]xf32> is text as a whole, unlike vector<4x2xf32>. The
  // width in i16777215 is 2^24 - 1.
  const EncodingCase cases[] = {
      {"i1", {}},
      {"si8", {}},
      {"ui64", {}},
      {"i16777215", {}},
      {"index", {}},
      {"bf16", {}},
      {"f16", {}},
      {"tf32", {}},
      {"f32", {}},
      {"f64", {}},
      {"f80", {}},
      {"f128", {}},
      {"none", {}},
      {"() -> ()", {}},
      {"(i32, f32) -> (i1, index)", {}},
      {"memref<4x?xf32>", {}},
      {"memref<f32>", {}},
      {"memref<2x3xf32, strided<[3, 1], offset: ?>>", {}},
      {"memref<8xi8, 3>", {}},
      {"memref<8xi8, \"shared\">", {}},
      {"memref<4x4xf32, affine_map<(d0, d1) -> (d1, d0)>>", {"affine_map<(d0, d1) -> (d1, d0)>"}},
      {"memref<*xf32>", {}},
      {"memref<*xf32, 5>", {}},
      {"vector<4x2xf32>", {}},
      {"vector<i1>", {}},
      {"vector<[4]xf32>", {"vector<[4]xf32>"}},
      {"tensor<?x3xi8>", {}},
      {"tensor<4xf32, \"encoding\">", {}},
      {"tensor<*xf64>", {}},
      {"complex<f32>", {}},
      {"tuple<>", {}},
      {"tuple<i32, tuple<f16>>", {}},
  };
  for (const EncodingCase &c : cases) {
    SCOPED_TRACE(c.text);
    // The parentheses around the result type let a function type such as () -> () stand as a
    // single result.
    OwningOpRef<ModuleOp> module = parse("%0 = \"u.holder\"() : () -> (" + c.text + ")");
    ASSERT_TRUE(module.get());
    Type expected = find(module.get(), "u.holder")->getResult(0).getType();
    std::string bytes = write(module.get());
    std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
    ASSERT_TRUE(view);
    EXPECT_EQ(getBuiltinTexts(*view), c.textual);
    OwningOpRef<ModuleOp> back = read(bytes);
    ASSERT_TRUE(back.get()) << takeErrors();
    EXPECT_EQ(find(back.get(), "u.holder")->getResult(0).getType(), expected);
  }
}

TEST_F(EncodingsTest, LocationsTakeTheirCompactEncoding) {
  // Covers unknown, file, named, nested call-site and fused locations, plus one on a block
  // argument. 4294967295 is 2^32 - 1, the largest unsigned 32-bit line and column.
  OwningOpRef<ModuleOp> module = parse(R"(
    "u.a"() : () -> () loc(unknown)
    "u.b"() : () -> () loc("f.zuvo":4294967295:4294967295)
    "u.c"() : () -> () loc("n"("f.zuvo":1:2))
    "u.d"() : () -> () loc(callsite("a":1:1 at callsite("b":2:2 at "c":3:3)))
    "u.e"() : () -> () loc(fused<{key = "meta"}>["a":1:1, "n"])
    "u.f"() ({
    ^bb0(%x: i32 loc(fused["x":1:1])):
    }) : () -> ()
  )");
  std::string bytes = write(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view);
  EXPECT_TRUE(getBuiltinTexts(*view).empty());
  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_EQ(print(back.get()), print(module.get()));
}

TEST_F(EncodingsTest, DialectEntriesUseTheDialectEncodingOrTheirText) {
  OwningOpRef<ModuleOp> module = parse(R"(
    %0:2 = "u.holder"() {level = #test_bytecode.level<-5>, note = #test_bytecode.note<"n">}
        : () -> (!test_bytecode.box<i8>, !test_bytecode.handle)
  )");
  std::string bytes = write(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view);
  std::set<std::string> texts;
  unsigned numCustom = 0;
  for (size_t i = 0; i < view->entries.size(); ++i) {
    // Builtin entries, such as the i8 inside the box, belong to another dialect and must not
    // affect the counts.
    if (view->getDialectName(view->entries[i].dialect) != "test_bytecode") continue;
    if (view->entries[i].custom) ++numCustom;
    else texts.insert(view->getText(i));
  }
  // The level and the box are the dialect's own; the note and the handle go by their text.
  EXPECT_EQ(numCustom, 2u);
  EXPECT_EQ(texts, (std::set<std::string>{"#test_bytecode.note<\"n\">", "!test_bytecode.handle"}));

  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  Operation *holder = find(back.get(), "u.holder");
  // The expected values are built directly in the context, so this check does not depend on the
  // parser having understood the text.
  EXPECT_EQ(holder->getDiscardableAttr("level"), LevelAttr::get(&context, -5));
  EXPECT_EQ(holder->getResult(0).getType(), BoxType::get(IntegerType::get(&context, 8)));
  EXPECT_EQ(print(back.get()), print(module.get()));
}

TEST_F(EncodingsTest, TablesHoldEachStringEntryAndRecordOnce) {
  // The repeats are deliberate: the first two operations are identical down to their location, the
  // third differs in label and line, and "same" appears both as a property and as a plain
  // attribute.
  OwningOpRef<ModuleOp> module = parse(R"(
    "test_bytecode.mode"() <{label = "same"}> : () -> () loc("f":1:1)
    "test_bytecode.mode"() <{label = "same"}> : () -> () loc("f":1:1)
    "test_bytecode.mode"() <{label = "other"}> : () -> () loc("f":2:1)
    %0 = "u.x"() {a = "same", b = [i32, i32]} : () -> i32
    %1 = "u.x"() {a = "same", b = [i32, i32]} : () -> i32
  )");
  std::string bytes = write(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view);
  EXPECT_EQ(std::set<std::string>(view->strings.begin(), view->strings.end()).size(), view->strings.size());
  // The key joins all four fields because equal payload bytes may still mean different entries,
  // for instance a type and an attribute. Any full duplicate would leave the set smaller than the
  // table.
  std::set<std::tuple<uint64_t, bool, bool, std::vector<uint8_t>>> distinct;
  for (const BytecodeFileView::Entry &entry : view->entries)
    distinct.insert({entry.dialect, entry.isType, entry.custom, entry.payload});
  EXPECT_EQ(distinct.size(), view->entries.size());
  // Two records: "same" (shared by two operations) and "other".
  EXPECT_EQ(view->properties.size(), 2u);
  // The count alone would also accept two equal records; the set shows that they differ.
  EXPECT_EQ(std::set<std::vector<uint8_t>>(view->properties.begin(), view->properties.end()).size(), 2u);
}

} // namespace
} // namespace zuvo::test_bytecode
