// Properties in the file: what operations with their own bytecode encoding write at versions 5
// and 6 (segment sizes as dense arrays at their sorted place, then as sparse arrays after the
// fields), how the reader checks what it reads back through them, default-valued properties,
// and properties stored as a dictionary.

#include "BytecodeTestSupport.h"

#include "zuvo/Bytecode/DialectBytecodeWriter.h"
#include "zuvo/Bytecode/EncodingReader.h"
#include "zuvo/Bytecode/EncodingWriter.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Operation.h"

namespace zuvo::test_bytecode {
namespace {

using bytecode::BuiltinAttrKind;

constexpr StringRef kSegmentedIR = R"(
  %v:3 = "test.value"() : () -> (index, index, i32)
  %r:3 = "test_bytecode.segmented"(%v#0, %v#1, %v#2) <{callee = @k, flag, tag = "t",
      operandSegmentSizes = array<i32: 1, 1, 1>, resultSegmentSizes = array<i32: 1, 2>}>
      : (index, index, i32) -> (i32, i32, i32)
)";

uint64_t kindOf(BuiltinAttrKind kind) { return static_cast<uint64_t>(kind); }

class PropertiesTest : public BytecodeTest {
protected:
  template <typename OpT> OpT find(ModuleOp module) {
    OpT found;
    module.getOperation()->walk([&](OpT op) { found = op; });
    return found;
  }

  /// A version-5 file of the segmented operation, taken apart.
  BytecodeFileView segmentedAtVersion5() {
    module = parse(kSegmentedIR);
    std::optional<BytecodeFileView> view = BytecodeFileView::parse(write(module.get(), 5));
    EXPECT_TRUE(view && view->properties.size() == 1);
    return *view;
  }

  /// Makes the version-5 record of the segmented operation refer, for its dense array number
  /// `which` (0: operands, 1: results), to a new array of `values`.
  std::string withDenseArray(BytecodeFileView view, unsigned which, std::vector<int64_t> values) {
    std::vector<uint64_t> record = readVarInts(view.properties[0]);
    // The array's element type is the first reference of the array written there.
    uint64_t elementType = readVarInts(view.entries[record[2 + which]].payload)[1];
    EncodingWriter payload;
    payload.writeVarInt(kindOf(BuiltinAttrKind::DenseArray));
    payload.writeVarInt(elementType);
    payload.writeVarInt(values.size());
    for (int64_t value : values) payload.writeSignedVarInt(value);
    ArrayRef<uint8_t> bytes = payload.getBytes();
    uint64_t builtin = view.entries[record[0]].dialect;
    record[2 + which] = view.addEntry({builtin, false, true, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    view.properties[0] = writeVarInts(record);
    return view.serialize();
  }

  OwningOpRef<ModuleOp> module;
};

TEST_F(PropertiesTest, VersionFiveWritesDenseSegmentArraysAtTheirSortedPlace) {
  BytecodeFileView view = segmentedAtVersion5();
  // callee, flag (optional), operand segments, result segments, tag (optional): the arrays sit
  // where "operandSegmentSizes" and "resultSegmentSizes" sort among the attribute names.
  std::vector<uint64_t> record = readVarInts(view.properties[0]);
  ASSERT_EQ(record.size(), 5u);
  EXPECT_EQ(view.getBuiltinKind(record[0]), kindOf(BuiltinAttrKind::SymbolRef));
  ASSERT_NE(record[1], 0u);
  EXPECT_EQ(view.getBuiltinKind(record[1] - 1), kindOf(BuiltinAttrKind::Unit));
  EXPECT_EQ(view.getBuiltinKind(record[2]), kindOf(BuiltinAttrKind::DenseArray));
  EXPECT_EQ(view.getBuiltinKind(record[3]), kindOf(BuiltinAttrKind::DenseArray));
  ASSERT_NE(record[4], 0u);
  EXPECT_EQ(view.getBuiltinKind(record[4] - 1), kindOf(BuiltinAttrKind::String));
  // The arrays hold the sizes: kind, element type, count, then the zig-zag values.
  EXPECT_EQ(readVarInts(view.entries[record[2]].payload),
            (std::vector<uint64_t>{kindOf(BuiltinAttrKind::DenseArray), readVarInts(view.entries[record[2]].payload)[1],
                                   3, 2, 2, 2}));
  EXPECT_EQ(readVarInts(view.entries[record[3]].payload),
            (std::vector<uint64_t>{kindOf(BuiltinAttrKind::DenseArray), readVarInts(view.entries[record[3]].payload)[1],
                                   2, 2, 4}));

  OwningOpRef<ModuleOp> back = read(view.serialize());
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_TRUE(find<SegmentedOp>(back.get()).getProperties() == find<SegmentedOp>(module.get()).getProperties());
}

TEST_F(PropertiesTest, VersionSixWritesSparseSegmentArraysAfterTheFields) {
  module = parse(kSegmentedIR);
  std::string bytes = write(module.get(), 6);
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view && view->properties.size() == 1);
  // No dense array is written at all.
  for (size_t i = 0; i < view->entries.size(); ++i)
    if (view->entries[i].custom) {
      EXPECT_NE(view->getBuiltinKind(i), kindOf(BuiltinAttrKind::DenseArray));
    }

  auto onError = [](StringRef message, size_t) { ADD_FAILURE() << message.str(); };
  EncodingReader record(ArrayRef<uint8_t>(view->properties[0]), onError);
  uint64_t callee, flag, tag;
  std::array<int32_t, 3> operands{};
  std::array<int32_t, 2> results{};
  ASSERT_TRUE(succeeded(record.readVarInt(callee)) && succeeded(record.readVarInt(flag)) &&
              succeeded(record.readVarInt(tag)) && succeeded(record.readSparseArray(operands)) &&
              succeeded(record.readSparseArray(results)));
  EXPECT_TRUE(record.empty());
  EXPECT_EQ(view->getBuiltinKind(callee), kindOf(BuiltinAttrKind::SymbolRef));
  EXPECT_EQ(view->getBuiltinKind(flag - 1), kindOf(BuiltinAttrKind::Unit));
  EXPECT_EQ(view->getBuiltinKind(tag - 1), kindOf(BuiltinAttrKind::String));
  EXPECT_EQ(operands, (std::array<int32_t, 3>{1, 1, 1}));
  EXPECT_EQ(results, (std::array<int32_t, 2>{1, 2}));

  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_TRUE(find<SegmentedOp>(back.get()).getProperties() == find<SegmentedOp>(module.get()).getProperties());
}

/// The sparse-array form of `sizes`, as a reader expects it: the header (count << 1 | sparse),
/// then the signed values, each after its index in the sparse form, which is used when fewer
/// than half of the entries are not zero.
std::vector<uint8_t> sparseArrayBytes(const std::vector<int32_t> &sizes) {
  size_t nonZero = 0;
  for (int32_t size : sizes) nonZero += size != 0;
  bool sparse = 2 * nonZero < sizes.size();
  EncodingWriter out;
  out.writeVarInt((uint64_t(sparse ? nonZero : sizes.size()) << 1) | uint64_t(sparse));
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (sparse && sizes[i] == 0) continue;
    if (sparse) out.writeVarInt(i);
    out.writeSignedVarInt(sizes[i]);
  }
  return std::vector<uint8_t>(out.getBytes().begin(), out.getBytes().end());
}

/// A dialect-facing writer with nothing but its primitives: its sparse arrays are written one
/// varint at a time through them.
class PrimitiveWriter final : public DialectBytecodeWriter {
public:
  void writeAttribute(Attribute) override { ADD_FAILURE() << "no attribute expected"; }
  void writeOptionalAttribute(Attribute) override { ADD_FAILURE() << "no attribute expected"; }
  void writeType(Type) override { ADD_FAILURE() << "no type expected"; }
  void writeVarInt(uint64_t value) override { out.writeVarInt(value); }
  void writeOwnedString(StringRef) override { ADD_FAILURE() << "no string expected"; }
  void writeOwnedBlob(ArrayRef<char>) override { ADD_FAILURE() << "no blob expected"; }
  int64_t getBytecodeVersion() const override { return 6; }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(out.getBytes().begin(), out.getBytes().end()); }

private:
  EncodingWriter out;
};

TEST_F(PropertiesTest, SegmentArraysTakeTheirSparseOrDenseFormByTheirZeros) {
  // Operands: variadic, one, optional; results: optional, variadic. Sizes of two varint bytes
  // (their signed form is 128 or more) and arrays of zeros only are among them.
  struct Case {
    std::vector<int32_t> operands, results;
  };
  const Case cases[] = {
      {{0, 1, 0}, {0, 0}},   {{0, 1, 1}, {1, 0}},  {{2, 1, 0}, {0, 3}},
      {{70, 1, 1}, {1, 65}}, {{0, 1, 0}, {0, 64}}, {{64, 1, 0}, {1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("operands " + std::to_string(c.operands[0]) + ", results " + std::to_string(c.results[1]));
    int32_t numOperands = c.operands[0] + c.operands[1] + c.operands[2];
    int32_t numResults = c.results[0] + c.results[1];
    std::string operands, operandTypes, resultTypes;
    for (int32_t i = 0; i < numOperands; ++i) {
      operands += (i ? ", %v#" : "%v#") + std::to_string(i);
      operandTypes += i ? ", index" : "index";
    }
    for (int32_t i = 0; i < numResults; ++i) resultTypes += i ? ", i32" : "i32";
    auto list = [](const std::vector<int32_t> &sizes) {
      std::string text;
      for (int32_t size : sizes) text += (text.empty() ? "" : ", ") + std::to_string(size);
      return text;
    };
    std::string text = "%v:" + std::to_string(numOperands) + " = \"test.value\"() : () -> (" + operandTypes + ")\n" +
                       "\"test_bytecode.segmented\"(" + operands + ") <{callee = @k, operandSegmentSizes = array<i32: " +
                       list(c.operands) + ">, resultSegmentSizes = array<i32: " + list(c.results) + ">}> : (" +
                       operandTypes + ") -> (" + resultTypes + ")\n";
    module = parse(text);
    ASSERT_TRUE(module.get()) << takeErrors();
    std::optional<BytecodeFileView> view = BytecodeFileView::parse(write(module.get(), 6));
    ASSERT_TRUE(view && view->properties.size() == 1);

    // The record: the three field references (one byte each in a file this small), then the
    // arrays.
    const std::vector<uint8_t> &record = view->properties[0];
    ASSERT_GT(record.size(), 3u);
    std::vector<uint8_t> arrays(record.begin() + 3, record.end()), expected = sparseArrayBytes(c.operands);
    std::vector<uint8_t> results = sparseArrayBytes(c.results);
    expected.insert(expected.end(), results.begin(), results.end());
    EXPECT_EQ(arrays, expected);
    // The same bytes through the primitives alone.
    PrimitiveWriter primitives;
    primitives.writeSparseArray(ArrayRef<int32_t>(c.operands));
    primitives.writeSparseArray(ArrayRef<int32_t>(c.results));
    EXPECT_EQ(primitives.bytes(), expected);

    OwningOpRef<ModuleOp> back = read(write(module.get(), 6));
    ASSERT_TRUE(back.get()) << takeErrors();
    EXPECT_TRUE(find<SegmentedOp>(back.get()).getProperties() == find<SegmentedOp>(module.get()).getProperties());
  }
}

TEST_F(PropertiesTest, DenseSegmentArraysLongerThanTheRecordAreRejected) {
  BytecodeFileView view = segmentedAtVersion5();
  EXPECT_EQ(readError(withDenseArray(view, 0, {1, 1, 1, 0})), "size mismatch for operand/result_segment_size");
  EXPECT_EQ(readError(withDenseArray(view, 1, {1, 2, 0})), "size mismatch for operand/result_segment_size");
}

TEST_F(PropertiesTest, ShorterDenseSegmentArraysFillTheFront) {
  BytecodeFileView view = segmentedAtVersion5();
  OwningOpRef<ModuleOp> back = read(withDenseArray(view, 0, {2, 1}));
  ASSERT_TRUE(back.get()) << takeErrors();
  SegmentedOp op = find<SegmentedOp>(back.get());
  EXPECT_EQ(op.getProperties().operandSegmentSizes, (std::array<int32_t, 3>{2, 1, 0}));
  EXPECT_EQ(op.getProperties().resultSegmentSizes, (std::array<int32_t, 2>{1, 2}));

  back = read(withDenseArray(view, 1, {}));
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_EQ(find<SegmentedOp>(back.get()).getProperties().resultSegmentSizes, (std::array<int32_t, 2>{0, 0}));
}

TEST_F(PropertiesTest, SparseSegmentArraysLongerThanTheRecordAreRejected) {
  module = parse(kSegmentedIR);
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(write(module.get(), 6));
  ASSERT_TRUE(view);
  std::vector<uint8_t> &record = view->properties[0];
  // Keep the three field references; a dense form of four operand sizes follows.
  std::vector<uint64_t> fields = readVarInts(record);
  fields.resize(3);
  record = writeVarInts(fields);
  EncodingWriter arrays;
  arrays.writeVarInt(4 << 1);
  for (int i = 0; i < 4; ++i) arrays.writeSignedVarInt(1);
  record.insert(record.end(), arrays.getBytes().begin(), arrays.getBytes().end());
  EXPECT_EQ(readError(view->serialize()), "sparse array holds 4 entries, more than the 3 expected");
}

TEST_F(PropertiesTest, AttributesOfTheWrongKindOrMissingAreRejectedByTheReader) {
  BytecodeFileView view = segmentedAtVersion5();
  std::vector<uint64_t> record = readVarInts(view.properties[0]);
  uint64_t tag = record[4] - 1;

  // The callee refers to the tag's string.
  std::vector<uint64_t> changed = record;
  changed[0] = tag;
  BytecodeFileView wrongCallee = view;
  wrongCallee.properties[0] = writeVarInts(changed);
  EXPECT_EQ(readError(wrongCallee.serialize()), "expected attribute of type: builtin.symbol_ref, but got: \"t\"");

  // The optional flag refers to it too.
  changed = record;
  changed[1] = tag + 1;
  BytecodeFileView wrongFlag = view;
  wrongFlag.properties[0] = writeVarInts(changed);
  EXPECT_EQ(readError(wrongFlag.serialize()), "expected attribute of type: builtin.unit, but got: \"t\"");

  // The record ends before the callee.
  BytecodeFileView empty = view;
  empty.properties[0].clear();
  EXPECT_NE(readError(empty.serialize()).find("unexpected end of properties entry"), std::string::npos);

  // The record goes on after its last field.
  changed = record;
  changed.push_back(0);
  BytecodeFileView longer = view;
  longer.properties[0] = writeVarInts(changed);
  EXPECT_NE(readError(longer.serialize()).find("properties entry has 1 unread bytes"), std::string::npos);
}

TEST_F(PropertiesTest, AbsentDefaultValuedPropertiesAreFilledOnRead) {
  module = parse(R"("test_bytecode.mode"() <{label = "x"}> : () -> ())");
  ModeOp op = find<ModeOp>(module.get());
  EXPECT_EQ(op.getMode(), 7u);
  // A value of the wrong kind clears the field; the writer records it as absent.
  op.getOperation()->setInherentAttr(StringAttr::get(&context, "mode"), StringAttr::get(&context, "wrong"));
  ASSERT_FALSE(op.getModeAttr());
  std::string bytes = write(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view && view->properties.size() == 1);
  // label, then mode.
  std::vector<uint64_t> record = readVarInts(view->properties[0]);
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1], 0u);

  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  ModeOp readOp = find<ModeOp>(back.get());
  ASSERT_TRUE(readOp.getModeAttr());
  EXPECT_EQ(readOp.getMode(), 7u);
  EXPECT_EQ(readOp.getLabel(), std::optional<StringRef>("x"));
}

TEST_F(PropertiesTest, OperationsWithoutAnEncodingStoreTheirPropertiesAsADictionary) {
  module = parse(R"("test_bytecode.dict"() <{label = "d", count = 4 : i64}> : () -> ())");
  std::string bytes = write(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view && view->properties.size() == 1);
  std::vector<uint64_t> record = readVarInts(view->properties[0]);
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(view->getBuiltinKind(record[0]), kindOf(BuiltinAttrKind::Dictionary));
  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_EQ(print(back.get()), print(module.get()));

  // A dictionary that does not convert is reported with the operation's own message.
  for (size_t i = 0; i < view->entries.size(); ++i) {
    if (view->entries[i].custom && view->getBuiltinKind(i) == kindOf(BuiltinAttrKind::String)) {
      view->properties[0] = writeVarInts({i});
      break;
    }
  }
  EXPECT_EQ(readError(view->serialize()), "expected DictionaryAttr to set properties");
}

TEST_F(PropertiesTest, OperationsOfOneTemplateEachGetTheDictionaryTheirEntryHolds) {
  // The first two share a template, and so one properties entry, which is read once; the third
  // has an entry of its own. Each converts the dictionary into its own record.
  module = parse(R"(
    "test_bytecode.dict"() <{label = "d", count = 4 : i64}> : () -> ()
    "test_bytecode.dict"() <{label = "d", count = 4 : i64}> : () -> ()
    "test_bytecode.dict"() <{label = "e", count = 5 : i64}> : () -> ()
  )");
  std::string bytes = write(module.get());
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view && view->properties.size() == 2);
  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_EQ(print(back.get()), print(module.get()));
}

TEST_F(PropertiesTest, EntriesOfTheSameBytesAreOneEntryHoweverTheyAreEncoded) {
  // A dictionary stored as the properties, and an encoding of its own that writes a reference to
  // the same dictionary, are the same bytes: one entry, in either order. Another dictionary is
  // another entry.
  struct Case {
    const char *ir;
    size_t numEntries;
  };
  const Case cases[] = {
      {R"("test_bytecode.dict"() <{label = "d"}> : () -> ()
          "test_bytecode.wrap"() <{payload = {label = "d"}}> : () -> ())",
       1},
      {R"("test_bytecode.wrap"() <{payload = {label = "d"}}> : () -> ()
          "test_bytecode.dict"() <{label = "d"}> : () -> ())",
       1},
      {R"("test_bytecode.wrap"() <{payload = {label = "e"}}> : () -> ()
          "test_bytecode.dict"() <{label = "d"}> : () -> ()
          "test_bytecode.wrap"() <{payload = {label = "d"}}> : () -> ()
          "test_bytecode.dict"() <{label = "e"}> : () -> ())",
       2},
      {R"("test_bytecode.wrap"() <{payload = 5 : i64}> : () -> ()
          "test_bytecode.wrap"() <{payload = 6 : i64}> : () -> ()
          "test_bytecode.wrap"() <{payload = 5 : i64}> : () -> ())",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ir);
    module = parse(c.ir);
    ASSERT_TRUE(module.get());
    for (int64_t version : {5, 6, 7}) {
      std::string bytes = write(module.get(), version);
      std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
      ASSERT_TRUE(view);
      EXPECT_EQ(view->properties.size(), c.numEntries) << "version " << version;
      OwningOpRef<ModuleOp> back = read(bytes);
      ASSERT_TRUE(back.get()) << takeErrors();
      EXPECT_EQ(print(back.get()), print(module.get()));
    }
  }
}

TEST_F(PropertiesTest, OperationsOfOtherNamesSharingAnEntryKeepTheirOwnTemplates) {
  // Both names hold the one entry: each keeps a template of its own, which the later
  // operations of its name refer to rather than define again.
  constexpr const char *kPair = R"(
    "test_bytecode.dict"() <{label = "d"}> : () -> ()
    "test_bytecode.wrap"() <{payload = {label = "d"}}> : () -> ()
  )";
  auto irSize = [&](int pairs) {
    std::string text;
    for (int i = 0; i < pairs; ++i) text += kPair;
    module = parse(text);
    std::string bytes = write(module.get());
    std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
    EXPECT_TRUE(view && view->properties.size() == (pairs ? 1u : 0u));
    OwningOpRef<ModuleOp> back = read(bytes);
    EXPECT_TRUE(back.get()) << takeErrors();
    if (back.get()) {
      EXPECT_EQ(print(back.get()), print(module.get()));
    }
    return view ? view->ir.size() : 0;
  };
  size_t none = irSize(0), one = irSize(1), two = irSize(2), three = irSize(3);
  EXPECT_EQ(three - two, two - one);
  EXPECT_LT(two - one, one - none);
}

} // namespace
} // namespace zuvo::test_bytecode
