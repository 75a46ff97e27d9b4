/*
 * Tests the attribute describing one gpu kernel and the table attribute that keeps such
 * descriptions in name order, from construction, verification and lookup to appending metadata and
 * the textual form. Attributes are built in the context owned by the fixture, where equal
 * parameters are expected to give equal handles, so many checks simply compare handles. Failing
 * input is checked from two sides: the result must be null and the captured diagnostics must
 * match. Text is parsed, printed and parsed again, which ties the syntax tests to the same
 * equality.
 */
#include "GPUCoreTestSupport.h"

#include "gpu/GPUKernelMetadataAttrs.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::coretest;

namespace {

// GoogleTest creates a new fixture object for each test, so a test starts with its own context and
// sees no attributes or loaded dialects left by another.
class KernelMetadataAttrsTest : public GPUCoreTest {
protected:
  // The base class is constructed before the members of this class, so the context already exists
  // when the function type is created in it.
  KernelMetadataAttrsTest() : emptyFunction(FunctionType::get(&context, {}, {})) {}

  // Argument attributes are left null, and so is the metadata unless it is given. Null differs
  // from an empty dictionary: kernel("k") and kernel("k", DictionaryAttr::get(&context)) are two
  // attributes with the same name.
  KernelMetadataAttr kernel(StringRef name, DictionaryAttr metadata = {}) {
    return KernelMetadataAttr::get(&context, StringAttr::get(&context, name), emptyFunction, {}, metadata);
  }
  // Returns the names in the table's own iteration order and does not sort them, so that
  // comparisons see the stored order.
  static std::vector<std::string> namesOf(KernelTableAttr table) {
    std::vector<std::string> names;
    for (KernelMetadataAttr entry : table) names.push_back(entry.getName().str());
    return names;
  }
  // The value is a 32-bit integer attribute, which is why the expected texts below read like "a =
  // 1 : i32".
  NamedAttribute entry(StringRef name, int64_t value) {
    return NamedAttribute(StringAttr::get(&context, name), IntegerAttr::get(IntegerType::get(&context, 32), value));
  }

  Type emptyFunction;
};

using Names = std::vector<std::string>;

TEST_F(KernelMetadataAttrsTest, TablesAreKeptInNameOrderUnlessTheCallerPromisesIt) {
  KernelMetadataAttr a = kernel("a"), b = kernel("b");
  KernelTableAttr fromUnsorted = KernelTableAttr::get(&context, {b, a});
  KernelTableAttr fromSorted = KernelTableAttr::get(&context, {a, b});
  EXPECT_EQ(fromUnsorted, fromSorted);
  EXPECT_EQ(namesOf(fromUnsorted), (Names{"a", "b"}));

  // With the flag set the order is taken as given and not repaired, so the same two kernels make a
  // different attribute. A caller that sets it must have sorted the entries by name itself.
  KernelTableAttr promised = KernelTableAttr::get(&context, {b, a}, /*isSorted=*/true);
  EXPECT_NE(promised, fromSorted);
  EXPECT_EQ(namesOf(promised), (Names{"b", "a"}));
}

TEST_F(KernelMetadataAttrsTest, NamesAreOrderedByUnsignedBytes) {
  struct Row {
    Names input;
    Names expected;
  };
  // Bytes decide, not letters or numbers: "B" is 0x42 and precedes "a" at 0x61, and "k10" precedes
  // "k2" because "1" is below "2". Compared as signed characters, "\xff" would be -1 and come
  // first instead of last. A name that is a prefix of another goes before it.
  const Row rows[] = {
      {{"ab", "a"}, {"a", "ab"}},
      {{"a", "B"}, {"B", "a"}},
      {{"\xff", "a", "\x01"}, {"\x01", "a", "\xff"}},
      {{"k2", "k10", "k1"}, {"k1", "k10", "k2"}},
      {{"z", "y", "x", "w", "v"}, {"v", "w", "x", "y", "z"}},
  };
  for (const Row &row : rows) {
    SmallVector<KernelMetadataAttr, 4> entries;
    for (const std::string &name : row.input) entries.push_back(kernel(name));
    EXPECT_EQ(namesOf(KernelTableAttr::get(&context, entries)), row.expected);
  }
  // The operator must be a strict order, so a kernel is not less than itself. Sorting algorithms
  // rely on that.
  EXPECT_TRUE(kernel("a") < kernel("ab"));
  EXPECT_FALSE(kernel("ab") < kernel("a"));
  EXPECT_FALSE(kernel("a") < kernel("a"));
}

TEST_F(KernelMetadataAttrsTest, CheckedTablesRequireDistinctNames) {
  ScopedDiagnosticCapture capture(&context);
  // The checks have no source text behind them, so errors are reported at an unknown location. The
  // callable is handed to getChecked, which uses it to report a failed verification.
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  struct Row {
    const char *label;
    std::vector<KernelMetadataAttr> entries;
    bool valid;
  };
  // In the row with separated duplicates the last kernel carries an empty dictionary, so the two
  // "k" entries are unequal attributes. The table must be rejected all the same, because the name
  // alone has to be unique.
  const Row rows[] = {
      {"empty", {}, true},
      {"one", {kernel("k")}, true},
      {"distinct", {kernel("b"), kernel("a")}, true},
      {"adjacent duplicates", {kernel("k"), kernel("k")}, false},
      // Sorting first brings duplicates together.
      {"separated duplicates", {kernel("k"), kernel("a"), kernel("k", DictionaryAttr::get(&context))}, false},
      {"a null entry", {kernel("a"), KernelMetadataAttr()}, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    // Without clearing, errors from an earlier row would still be captured and a later valid row
    // would seem to have reported something.
    capture.clear();
    KernelTableAttr checked = KernelTableAttr::getChecked(emit, &context, row.entries);
    EXPECT_EQ(static_cast<bool>(checked), row.valid);
    EXPECT_EQ(capture.empty(), row.valid);
  }
  capture.clear();
  KernelTableAttr::getChecked(emit, &context, {kernel("k"), kernel("k")});
  // Comparing the whole list also checks that the failure is reported exactly once.
  EXPECT_EQ(capture.getErrors(), Names{"expected all kernels to be uniquely named"});
  // The unchecked form builds what it is given.
  EXPECT_EQ(KernelTableAttr::get(&context, {kernel("k"), kernel("k")}).size(), 2u);
}

TEST_F(KernelMetadataAttrsTest, LookupBelowAndAboveTheLinearSearchLimit) {
  // Sizes 16 and 17 stand on either side of the limit in the test's name, so both search methods
  // must give the same answers. Size 0 checks that lookup works on an empty table.
  for (size_t size : {0u, 1u, 2u, 16u, 17u, 40u}) {
    SCOPED_TRACE("table of " + std::to_string(size));
    SmallVector<KernelMetadataAttr, 8> entries;
    // Seven shares no factor with the nonzero sizes, so i * 7 modulo the size hits each index once
    // in scattered order: for 17 it runs 0, 7, 14, 4, 11 and so on. A size such as 14 would repeat
    // names and leave others out. For size 0 the body never runs, so nothing is divided by zero.
    for (size_t i = 0; i < size; ++i) entries.push_back(kernel("kernel" + std::to_string((i * 7) % size)));
    // For size 2 the loop produces kernel0 and then kernel1, which is already sorted. Reversing
    // makes sure that the table has sorting to do there too.
    std::reverse(entries.begin(), entries.end());
    KernelTableAttr table = KernelTableAttr::get(&context, entries);
    ASSERT_EQ(table.size(), size);
    for (size_t i = 0; i < size; ++i) {
      std::string name = "kernel" + std::to_string(i);
      KernelMetadataAttr byText = table.lookup(StringRef(name));
      KernelMetadataAttr byAttr = table.lookup(StringAttr::get(&context, name));
      ASSERT_TRUE(byText) << name;
      EXPECT_EQ(byText.getName().getValue(), name);
      EXPECT_EQ(byAttr, byText) << name;
    }
    // The misses fall in different places of the order: "a" before the kernel names, "zzz" after
    // them, "kernel" as their common prefix, and "kernel00" between kernel0 and kernel1. A search
    // that returned the nearest entry without comparing the full name would fail here.
    for (const char *missing : {"", "kernel", "kernel00", "kernel9x", "zzz", "a"}) {
      EXPECT_FALSE(table.lookup(StringRef(missing))) << missing;
      EXPECT_FALSE(table.lookup(StringAttr::get(&context, missing))) << missing;
    }
    // A null name attribute counts as not found.
    EXPECT_FALSE(table.lookup(StringAttr()));
  }
}

TEST_F(KernelMetadataAttrsTest, MetadataAttributesAreUniquedOnAllFourParameters) {
  StringAttr name = StringAttr::get(&context, "k");
  ArrayAttr args = ArrayAttr::get(&context, {DictionaryAttr::get(&context)});
  DictionaryAttr metadata = DictionaryAttr::get(&context, {entry("x", 1)});
  Type i32Function = FunctionType::get(&context, {IntegerType::get(&context, 32)}, {});
  KernelMetadataAttr full = KernelMetadataAttr::get(&context, name, i32Function, args, metadata);
  // This overload takes no context argument and must still arrive at the same attribute.
  EXPECT_EQ(full, KernelMetadataAttr::get(name, i32Function, args, metadata));
  EXPECT_EQ(full.getName(), name);
  EXPECT_EQ(full.getFunctionType(), i32Function);
  EXPECT_EQ(full.getArgAttrs(), args);
  EXPECT_EQ(full.getMetadata(), metadata);
  // Each of the next four lines changes one parameter and keeps the other three, so a parameter
  // left out of the comparison would make its line fail.
  EXPECT_NE(full, KernelMetadataAttr::get(name, i32Function, args, {}));
  EXPECT_NE(full, KernelMetadataAttr::get(name, i32Function, {}, metadata));
  EXPECT_NE(full, KernelMetadataAttr::get(name, emptyFunction, args, metadata));
  EXPECT_NE(full, KernelMetadataAttr::get(StringAttr::get(&context, "j"), i32Function, args, metadata));
  // Parameters that were not given stay null and are not replaced by an empty array or dictionary.
  EXPECT_FALSE(kernel("k").getArgAttrs());
  EXPECT_FALSE(kernel("k").getMetadata());
}

TEST_F(KernelMetadataAttrsTest, CheckedMetadataRequiresANameAndDictionaryArguments) {
  ScopedDiagnosticCapture capture(&context);
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  struct Row {
    const char *label;
    StringAttr name;
    ArrayAttr args;
    const char *error;
  };
  // A null argument array and an empty one are both valid. In the last row the integer follows a
  // proper dictionary, so checking only the first element would miss it.
  const Row rows[] = {
      {"plain", StringAttr::get(&context, "k"), {}, nullptr},
      {"dictionaries", StringAttr::get(&context, "k"),
       ArrayAttr::get(&context, {DictionaryAttr::get(&context), DictionaryAttr::get(&context, {entry("a", 1)})}),
       nullptr},
      {"no arguments", StringAttr::get(&context, "k"), ArrayAttr::get(&context, {}), nullptr},
      {"empty name", StringAttr::get(&context, ""), {}, "the kernel name can't be empty"},
      {"null name", StringAttr(), {}, "the kernel name can't be empty"},
      {"integer argument", StringAttr::get(&context, "k"),
       ArrayAttr::get(&context, {DictionaryAttr::get(&context), IntegerAttr::get(IntegerType::get(&context, 32), 1)}),
       "all attributes in the array must be a dictionary attribute"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    capture.clear();
    // Both overloads run on the same row with no clearing in between, so a bad row must leave the
    // same message twice. On failure both results are null, and the comparison of the two still
    // holds.
    KernelMetadataAttr withContext =
        KernelMetadataAttr::getChecked(emit, &context, row.name, emptyFunction, row.args, {});
    KernelMetadataAttr fromName = KernelMetadataAttr::getChecked(emit, row.name, emptyFunction, row.args, {});
    EXPECT_EQ(static_cast<bool>(withContext), row.error == nullptr);
    EXPECT_EQ(withContext, fromName);
    if (row.error) EXPECT_EQ(capture.getErrors(), (Names{row.error, row.error}));
    else EXPECT_TRUE(capture.empty());
  }
}

TEST_F(KernelMetadataAttrsTest, AppendingMetadata) {
  KernelMetadataAttr bare = kernel("k");
  // Appending nothing returns the same attribute, which means that the absent metadata does not
  // become an empty dictionary.
  EXPECT_EQ(bare.appendMetadata({}), bare);

  // The entries are passed as b, a and printed as a, b, because the resulting dictionary is
  // ordered by name.
  KernelMetadataAttr first = bare.appendMetadata({entry("b", 2), entry("a", 1)});
  EXPECT_FALSE(bare.getMetadata()) << "the receiver stays as it was";
  ASSERT_TRUE(first.getMetadata());
  EXPECT_EQ(printed(first.getMetadata()), "{a = 1 : i32, b = 2 : i32}");
  EXPECT_EQ(first.getName(), bare.getName());
  EXPECT_EQ(first.getFunctionType(), bare.getFunctionType());

  KernelMetadataAttr second = first.appendMetadata({entry("c", 3)});
  EXPECT_EQ(printed(second.getMetadata()), "{a = 1 : i32, b = 2 : i32, c = 3 : i32}");
  // Appending builds a new attribute, so the one it started from must print as before.
  EXPECT_EQ(printed(first.getMetadata()), "{a = 1 : i32, b = 2 : i32}");

  // A name already present takes the appended value.
  KernelMetadataAttr replaced = second.appendMetadata({entry("b", 20)});
  EXPECT_EQ(printed(replaced.getMetadata()), "{a = 1 : i32, b = 20 : i32, c = 3 : i32}");
}

TEST_F(KernelMetadataAttrsTest, BuiltFromAFunction) {
  // The dialect has to be loaded before parsing, since the source text uses func.func and
  // func.return.
  context.getOrLoadDialect<func::FuncDialect>();
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(R"(
    func.func @with_args(%a: i32 {gpu.marker}, %b: f32) { func.return }
    func.func @without_args() { func.return }
  )",
                                                   config);
  ASSERT_TRUE(module);
  DictionaryAttr metadata = DictionaryAttr::get(&context, {entry("regs", 32)});
  std::vector<std::string> texts;
  for (Operation &op : module->getBody()->getOperations()) {
    // The cast requires that the operations at the top of the module implement the function
    // interface, so the source above may hold nothing but functions there.
    auto function = cast<FunctionOpInterface>(&op);
    KernelMetadataAttr fromFunction = KernelMetadataAttr::get(function, metadata);
    EXPECT_EQ(fromFunction.getName(), function.getNameAttr());
    EXPECT_EQ(fromFunction.getFunctionType(), function.getFunctionType());
    EXPECT_EQ(fromFunction.getArgAttrs(), function.getArgAttrsAttr());
    auto emit = [&] { return op.emitError(); };
    EXPECT_EQ(KernelMetadataAttr::getChecked(emit, function, metadata), fromFunction);
    // Null metadata stays absent when the attribute is built from a function as well.
    EXPECT_FALSE(KernelMetadataAttr::get(function, {}).getMetadata());
    texts.push_back(printed(Attribute(fromFunction)));
  }
  // %b has no attributes of its own but appears as {} to keep the array aligned with the
  // arguments. The function without arguments has no array, so arg_attrs is not printed for it.
  EXPECT_EQ(texts, (Names{"#gpu.kernel_metadata<\"with_args\", (i32, f32) -> (), arg_attrs = [{gpu.marker}, {}], "
                          "metadata = {regs = 32 : i32}>",
                          "#gpu.kernel_metadata<\"without_args\", () -> (), metadata = {regs = 32 : i32}>"}));
}

TEST_F(KernelMetadataAttrsTest, SyntaxRoundTrips) {
  struct Row {
    const char *text;
    const char *expected; // null: prints as written
  };
  // A null second column marks text that is already in printed form. The other rows show what
  // printing normalizes: arg_attrs goes before metadata, a trailing comma is dropped, table
  // entries are sorted by name, and the short form <"k", ...> inside a table is written out in
  // full. An empty arg_attrs = [] is kept, since it differs from leaving it out.
  const Row rows[] = {
      {"#gpu.kernel_metadata<\"k\", () -> ()>", nullptr},
      {"#gpu.kernel_metadata<\"k\", (i32) -> (), arg_attrs = [{}]>", nullptr},
      {"#gpu.kernel_metadata<\"k\", () -> (), metadata = {x = 1 : i32}>", nullptr},
      {"#gpu.kernel_metadata<\"k\", (i32, memref<4xf32>) -> (), arg_attrs = [{}, {a}], metadata = {x = 1 : i32}>",
       nullptr},
      // Any type is accepted as the function type.
      {"#gpu.kernel_metadata<\"k\", i32>", nullptr},
      {"#gpu.kernel_metadata<\"k\", () -> (), metadata = {x = 1 : i32}, arg_attrs = []>",
       "#gpu.kernel_metadata<\"k\", () -> (), arg_attrs = [], metadata = {x = 1 : i32}>"},
      {"#gpu.kernel_metadata<\"k\", () -> (),>", "#gpu.kernel_metadata<\"k\", () -> ()>"},
      {"#gpu.kernel_metadata<\"quote\\\"d\\0A\", () -> ()>", nullptr},
      {"#gpu.kernel_table<>", nullptr},
      {"#gpu.kernel_table<[#gpu.kernel_metadata<\"b\", () -> ()>, #gpu.kernel_metadata<\"a\", () -> ()>]>",
       "#gpu.kernel_table<[#gpu.kernel_metadata<\"a\", () -> ()>, #gpu.kernel_metadata<\"b\", () -> ()>]>"},
      {"#gpu.kernel_table<[<\"k\", () -> ()>]>", "#gpu.kernel_table<[#gpu.kernel_metadata<\"k\", () -> ()>]>"},
      {"#gpu.kernel_table<[<\"b\", () -> ()>, #gpu.kernel_metadata<\"a\", (i32) -> (), arg_attrs = [{}]>]>",
       "#gpu.kernel_table<[#gpu.kernel_metadata<\"a\", (i32) -> (), arg_attrs = [{}]>, "
       "#gpu.kernel_metadata<\"b\", () -> ()>]>"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    ParseOutcome outcome;
    Attribute attr = parseAttr(row.text, &outcome);
    ASSERT_TRUE(attr) << (outcome.errors.empty() ? "" : outcome.errors.front());
    std::string text = printed(attr);
    EXPECT_EQ(text, row.expected ? row.expected : row.text);
    // Parsing the printed text must give back the same attribute, which also covers rows whose
    // text changed in printing.
    EXPECT_EQ(parseAttr(text), attr);
  }
}

TEST_F(KernelMetadataAttrsTest, SyntaxErrors) {
  const std::string nameMessage =
      "failed to parse GPU_KernelMetadataAttr parameter 'name' which is to be a `StringAttr`";
  const std::string tableMessage = "failed to parse GPU_KernelTableAttr parameter 'kernel_table' which is to be a "
                                   "`::wrax::ArrayRef<KernelMetadataAttr>`";
  struct Row {
    const char *text;
    std::string lastError;
  };
  // An empty table is written as kernel_table<>, so empty square brackets are an error. In the
  // last row the empty kernel name fails first inside the entry, and the message about the table
  // parameter follows it.
  const Row rows[] = {
      {"#gpu.kernel_metadata<\"\", () -> ()>", "the kernel name can't be empty"},
      {"#gpu.kernel_metadata<\"k\", () -> (), arg_attrs = [1]>",
       "all attributes in the array must be a dictionary attribute"},
      {"#gpu.kernel_metadata<1, () -> ()>", nameMessage},
      {"#gpu.kernel_metadata<\"k\", 7>",
       "failed to parse GPU_KernelMetadataAttr parameter 'function_type' which is to be a `Type`"},
      {"#gpu.kernel_metadata<\"k\", () -> (), arg_attrs = {}>",
       "failed to parse GPU_KernelMetadataAttr parameter 'arg_attrs' which is to be a `ArrayAttr`"},
      {"#gpu.kernel_metadata<\"k\", () -> (), metadata = [1]>",
       "failed to parse GPU_KernelMetadataAttr parameter 'metadata' which is to be a `DictionaryAttr`"},
      {"#gpu.kernel_metadata<\"k\", () -> (), arg_attrs = [], arg_attrs = []>",
       "duplicate or unknown struct parameter name: arg_attrs"},
      {"#gpu.kernel_metadata<\"k\", () -> (), metadata = {}, metadata = {}>",
       "duplicate or unknown struct parameter name: metadata"},
      {"#gpu.kernel_metadata<\"k\", () -> (), foo = 1>", "duplicate or unknown struct parameter name: foo"},
      {"#gpu.kernel_metadata<\"k\", () -> (), arg_attrs = [], 3>", "expected a parameter name in struct"},
      {"#gpu.kernel_table<[]>", tableMessage},
      {"#gpu.kernel_table<[#gpu<dim x>]>", tableMessage},
      {"#gpu.kernel_table<[<\"k\", () -> ()>, <\"k\", (i32) -> ()>]>", "expected all kernels to be uniquely named"},
      {"#gpu.kernel_table<[<\"a\", () -> ()>, <\"\", () -> ()>]>", tableMessage},
  };
  // lastParseError returns an empty string when the text parses. No row expects that, so text
  // accepted by mistake fails here too.
  for (const Row &row : rows) EXPECT_EQ(lastParseError(row.text), row.lastError) << row.text;

  ParseOutcome wrongKind;
  parseAttr("#gpu.kernel_table<[#gpu<dim x>]>", &wrongKind);
  // The rows above look at the last error only. This one checks that the specific cause is
  // reported ahead of the general message about the table parameter.
  EXPECT_EQ(wrongKind.errors.front(), "invalid kind of attribute specified");
}

TEST_F(KernelMetadataAttrsTest, VerificationErrorsPointAtTheOpeningBracket) {
  ParseOutcome metadata;
  parseAttr("#gpu.kernel_metadata<\"\", () -> ()>", &metadata);
  ParseOutcome table;
  parseAttr("#gpu.kernel_table<[<\"k\", () -> ()>, <\"k\", () -> ()>]>", &table);
  // The counts are asserted because front() needs an element, and they also show that a
  // verification failure adds no second message from the parser.
  ASSERT_EQ(metadata.locations.size(), 1u);
  ASSERT_EQ(table.locations.size(), 1u);
  // Both brackets stand right after the mnemonic.
  EXPECT_NE(metadata.locations.front().find(":21"), std::string::npos) << metadata.locations.front();
  // "#gpu.kernel_table" is 17 characters long, which puts its bracket in column 18.
  // "#gpu.kernel_metadata" has 20, hence column 21 above.
  EXPECT_NE(table.locations.front().find(":18"), std::string::npos) << table.locations.front();
}

} // namespace
