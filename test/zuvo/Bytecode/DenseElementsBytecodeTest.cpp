// Dense elements in bytecode: from the compact IR version on, a type and a blob of the packed
// elements, read back into the same attribute; the blob is checked against its type, so a
// truncated, oversized or malformed one is a diagnostic. Earlier versions keep the text.

#include "BytecodeTestSupport.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Operation.h"

#include <cstring>
#include <random>

namespace zuvo::test_bytecode {
namespace {

using bytecode::BuiltinAttrKind;
using bytecode::BuiltinTypeKind;

/// The first `count` varints of `payload` (which may go on with other data, a blob's bytes say).
std::vector<uint64_t> leadingVarInts(const std::vector<uint8_t> &payload, size_t count) {
  std::vector<uint64_t> values;
  size_t pos = 0;
  while (values.size() < count && pos < payload.size()) {
    uint64_t value = 0;
    for (unsigned shift = 0; pos < payload.size(); shift += 7) {
      uint8_t byte = payload[pos++];
      value |= uint64_t(byte & 0x7F) << shift;
      if (byte < 0x80) break;
    }
    values.push_back(value);
  }
  return values;
}

class DenseElementsBytecodeTest : public BytecodeTest {
protected:
  /// The module of one operation holding `text` as attribute `a` (and the type of its elements
  /// list as `t`, so that every version's table has that type).
  OwningOpRef<ModuleOp> holder(StringRef text, StringRef type) {
    return parse("\"u.holder\"() {a = " + text.str() + ", t = " + type.str() + "} : () -> ()");
  }
  Attribute held(ModuleOp module) {
    Operation *holderOp = &module.getBody()->front();
    return holderOp->getDiscardableAttr("a");
  }
  /// The index of the entry of `view` that holds builtin attribute kind `kind`, or of the
  /// builtin entry stored as `text`.
  std::optional<size_t> findEntry(const BytecodeFileView &view, std::optional<BuiltinAttrKind> kind,
                                  StringRef text = {}) {
    for (size_t i = 0; i < view.entries.size(); ++i) {
      const BytecodeFileView::Entry &entry = view.entries[i];
      if (entry.isType || view.getDialectName(entry.dialect) != "builtin") continue;
      if (kind ? entry.custom && leadingVarInts(entry.payload, 1) == std::vector<uint64_t>{uint64_t(*kind)}
               : !entry.custom && view.getText(i) == text)
        return i;
    }
    return std::nullopt;
  }
  /// The index of the (first) builtin type entry of kind `kind`.
  std::optional<uint64_t> findType(const BytecodeFileView &view, BuiltinTypeKind kind) {
    for (size_t i = 0; i < view.entries.size(); ++i)
      if (view.entries[i].isType && view.entries[i].custom && view.getBuiltinKind(i) == uint64_t(kind)) return i;
    return std::nullopt;
  }
};

/// The payload of a dense elements entry: its kind, the type entry, and a blob of `data`
/// declared `declaredSize` bytes long.
std::vector<uint8_t> denseEntry(uint64_t typeIndex, const std::string &data, uint64_t declaredSize) {
  std::vector<uint8_t> payload = writeVarInts({uint64_t(BuiltinAttrKind::DenseElements), typeIndex, 1, declaredSize});
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

TEST_F(DenseElementsBytecodeTest, ElementsRoundTripAsABlob) {
  const char *cases[][2] = {
      {"dense<[1, -2, 3, 2147483647]> : tensor<4xi32>", "tensor<4xi32>"},
      {"dense<7> : tensor<1000000000x1000000000xi8>", "tensor<2xi8>"},
      {"dense<[true, false, true]> : vector<3xi1>", "vector<3xi1>"},
      {"dense<[-64, 63]> : tensor<2xi7>", "tensor<2xi7>"},
      {"dense<[36893488147419103231, -5]> : tensor<2xi66>", "tensor<2xi66>"},
      {"dense<[[0.5, -0.0], [0x7FC00000, 1.0e-45]]> : tensor<2x2xf32>", "tensor<2x2xf32>"},
      {"dense<[0.1, 1.0e+300]> : tensor<2xf64>", "tensor<2xf64>"},
      {"dense<[1.5, 0x7E00]> : vector<2xf16>", "vector<2xf16>"},
      {"dense<[1.5, 2.0]> : tensor<2xbf16>", "tensor<2xbf16>"},
      {"dense<[-1, 9223372036854775807]> : tensor<2xindex>", "tensor<2xindex>"},
      {"dense<> : tensor<0x4xi32>", "tensor<0x4xi32>"},
  };
  for (const auto &[text, type] : cases) {
    SCOPED_TRACE(text);
    OwningOpRef<ModuleOp> module = holder(text, type);
    ASSERT_TRUE(module.get());
    Attribute expected = held(module.get());
    for (int64_t version : {5, 6, 7}) {
      SCOPED_TRACE(version);
      std::string bytes = write(module.get(), version);
      std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
      ASSERT_TRUE(view);
      bool blob = version >= int64_t(bytecode::kCompactIRVersion);
      EXPECT_EQ(findEntry(*view, BuiltinAttrKind::DenseElements).has_value(), blob);
      EXPECT_EQ(findEntry(*view, std::nullopt, text).has_value(), !blob);
      OwningOpRef<ModuleOp> back = read(bytes);
      ASSERT_TRUE(back.get()) << takeErrors();
      EXPECT_EQ(held(back.get()), expected);
    }
  }
}

TEST_F(DenseElementsBytecodeTest, ALargeConstantTakesItsRawSize) {
  std::mt19937 random(7);
  std::string list;
  for (int i = 0; i < 100000; ++i) list += (i ? ", " : "") + std::to_string(int32_t(random()));
  OwningOpRef<ModuleOp> module = holder("dense<[" + list + "]> : tensor<100000xi32>", "i32");
  ASSERT_TRUE(module.get());
  std::string bytes = write(module.get());
  EXPECT_LT(bytes.size(), 400000u + 200u) << "the elements' 400000 bytes and a little framing";
  OwningOpRef<ModuleOp> back = read(bytes);
  ASSERT_TRUE(back.get()) << takeErrors();
  EXPECT_EQ(held(back.get()), held(module.get()));
}

TEST_F(DenseElementsBytecodeTest, MalformedBlobsAreDiagnosed) {
  OwningOpRef<ModuleOp> module = holder("dense<[1, 2, 3, 4]> : tensor<4xi32>", "tensor<4xi32>");
  ASSERT_TRUE(module.get());
  std::optional<BytecodeFileView> v7 = BytecodeFileView::parse(write(module.get()));
  ASSERT_TRUE(v7);
  std::optional<size_t> dense = findEntry(*v7, BuiltinAttrKind::DenseElements);
  ASSERT_TRUE(dense);
  uint64_t tensorType = leadingVarInts(v7->entries[*dense].payload, 2).back();
  std::optional<uint64_t> i32 = findType(*v7, BuiltinTypeKind::Integer);
  ASSERT_TRUE(i32);
  int32_t values[] = {1, 2, 3, 4};
  std::string elements(reinterpret_cast<const char *>(values), sizeof(values));

  struct Case {
    const char *name;
    std::vector<uint8_t> payload;
    const char *message; // a part of the first error
  };
  const Case cases[] = {
      {"the blob as written reads", denseEntry(tensorType, elements, 16), nullptr},
      {"truncated blob", denseEntry(tensorType, elements.substr(0, 10), 16), "unexpected end of"},
      {"blob larger than the input", denseEntry(tensorType, elements, uint64_t(1) << 60), "unexpected end of"},
      {"blob of another number of elements", denseEntry(tensorType, elements.substr(0, 12), 12),
       "dense elements of tensor<4xi32> need 1 or 4 values, got 3"},
      {"blob of part of an element", denseEntry(tensorType, elements.substr(0, 6), 6),
       "dense elements of i32 take 4 bytes each, got 6 bytes"},
      {"elements of a scalar type", denseEntry(*i32, elements, 16), "have the type i32"},
      {"bad alignment", writeVarInts({uint64_t(BuiltinAttrKind::DenseElements), tensorType, 3, 0}), "alignment"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BytecodeFileView changed = *v7;
    changed.entries[*dense].payload = c.payload;
    std::string bytes = changed.serialize();
    if (!c.message) {
      OwningOpRef<ModuleOp> back = read(bytes);
      ASSERT_TRUE(back.get()) << takeErrors();
      EXPECT_EQ(held(back.get()), held(module.get()));
      continue;
    }
    EXPECT_NE(readError(bytes).find(c.message), std::string::npos);
  }

  // Bits above the width of the elements: an i1 is 0 or 1.
  OwningOpRef<ModuleOp> bools = holder("dense<[true, false]> : tensor<2xi1>", "tensor<2xi1>");
  ASSERT_TRUE(bools.get());
  std::optional<BytecodeFileView> boolView = BytecodeFileView::parse(write(bools.get()));
  ASSERT_TRUE(boolView);
  std::optional<size_t> boolEntry = findEntry(*boolView, BuiltinAttrKind::DenseElements);
  ASSERT_TRUE(boolEntry);
  std::vector<uint8_t> &payload = boolView->entries[*boolEntry].payload;
  ASSERT_EQ(payload.back(), 0);
  payload.back() = 2;
  EXPECT_NE(readError(boolView->serialize()).find("dense element 1 has bits set above the 1-bit width of i1"),
            std::string::npos);

  // Versions before the blob encoding do not know the kind.
  std::optional<BytecodeFileView> v6 = BytecodeFileView::parse(write(module.get(), 6));
  ASSERT_TRUE(v6);
  std::optional<size_t> text = findEntry(*v6, std::nullopt, "dense<[1, 2, 3, 4]> : tensor<4xi32>");
  std::optional<uint64_t> v6Tensor = findType(*v6, BuiltinTypeKind::RankedTensor);
  ASSERT_TRUE(text && v6Tensor);
  v6->entries[*text].custom = true;
  v6->entries[*text].payload = denseEntry(*v6Tensor, elements, 16);
  EXPECT_NE(readError(v6->serialize()).find("unknown builtin attribute kind 17"), std::string::npos);
}

} // namespace
} // namespace zuvo::test_bytecode
