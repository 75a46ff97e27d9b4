/*
 * Checks the conversions between the gpu enumerations, their keywords and their integer values.
 * Two tests include the list gpu/GPUEnums.def with a macro that turns its entries into calls of a
 * checking template, so these cover what the list holds without naming the cases. The remaining
 * tests write expected maxima, case counts, keywords and boundary values out by hand, because a
 * wrong entry in the list could still agree with itself in the generated checks. The tests share
 * no state and can run in any order.
 */
#include "gpu/GPUEnums.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace zuvo::gpu;
using wrax::StringRef;

namespace {

// Widens a result to uint64_t so that rows about different enumerations fit in one table type. An
// empty optional stays empty and is not folded into 0, since 0 is a real case value: "xor" as a
// ShuffleMode gives 0, while "XOR" gives nothing.
template <typename EnumT> std::optional<uint64_t> raw(std::optional<EnumT> value) {
  if (!value) return std::nullopt;
  return static_cast<uint64_t>(*value);
}

/// Texts close to `keyword` that must not be taken for it: a prefix, extra bytes around it, the
/// keyword with one letter's case flipped, and an embedded NUL.
std::vector<std::string> nearMisses(StringRef keyword) {
  std::vector<std::string> probes;
  // The keyword must not be empty, because back() is called on the copy below. For "xor" the
  // result is "xo", "xor ", " xor", "xorr", "xor" plus a NUL byte, and then "Xor", "xOr" and
  // "xoR", eight probes in total.
  std::string text = keyword.str();
  probes.push_back(text.substr(0, text.size() - 1));
  probes.push_back(text + " ");
  probes.push_back(" " + text);
  probes.push_back(text + text.back());
  // The NUL is added through a counted string, because appending the literal "\0" would stop at
  // its first byte and add nothing.
  probes.push_back(text + std::string(1, '\0'));
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Flips ASCII letters by offset, without the locale. Digits and underscores have no other case
    // and are skipped, so "linear_dim_9" yields nine flipped probes, one for each letter.
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    else continue;
    std::string flipped = text;
    flipped[i] = c;
    probes.push_back(flipped);
  }
  return probes;
}

/// Checks one case of the list: both directions of every conversion, through the named functions
/// and through the generic overloads, and that near misses of its keyword are not accepted.
template <typename EnumT, typename Underlying>
void expectCaseRoundTrips(StringRef enumName, EnumT enumValue, StringRef keyword, Underlying value,
                          StringRef stringified, std::optional<EnumT> fromKeyword,
                          std::optional<EnumT> fromValue) {
  // The checks below sit in one template shared by the whole list, so a failure would point at the
  // same line for any case. The trace adds the enumeration and keyword to the message.
  SCOPED_TRACE(enumName.str() + " " + keyword.str());
  // Underlying is deduced from the argument, so this rejects a caller that passes the value in
  // another integer type instead of letting it convert silently.
  static_assert(std::is_same_v<Underlying, std::underlying_type_t<EnumT>>);
  EXPECT_EQ(static_cast<Underlying>(enumValue), value);
  EXPECT_EQ(stringified, keyword);
  EXPECT_EQ(fromKeyword, enumValue);
  EXPECT_EQ(fromValue, enumValue);
  EXPECT_EQ(stringifyEnum(enumValue), keyword);
  EXPECT_EQ(symbolizeEnum<EnumT>(keyword), enumValue);
  EXPECT_EQ(symbolizeEnum<EnumT>(value), enumValue);
  for (const std::string &probe : nearMisses(keyword)) {
    // A hit is not a failure in itself, since one keyword may differ from another by a single
    // byte. Turning the hit back into text and comparing it with the probe tells a real keyword
    // from a loose match, such as one that ignores case or trailing bytes.
    std::optional<EnumT> found = symbolizeEnum<EnumT>(probe);
    // A near miss may be another case's keyword, but then it must be exactly that keyword.
    if (found) {
      EXPECT_EQ(stringifyEnum(*found), StringRef(probe)) << "probe '" << probe << "'";
    }
  }
}

TEST(GPUEnumsTest, EveryCaseRoundTrips) {
// The arguments reach the helper already converted by the functions named after the enumeration,
// while the helper itself calls the generic overloads, so both routes are compared with the same
// keyword and value. The cast gives the value the exact underlying type that the helper's
// static_assert demands.
#define GPU_ENUM_CASE(Name, Enumerator, Keyword, Value)                                            \
  expectCaseRoundTrips(#Name, Name::Enumerator, Keyword, std::underlying_type_t<Name>(Value),      \
                       stringify##Name(Name::Enumerator), symbolize##Name(StringRef(Keyword)),      \
                       symbolize##Name(std::underlying_type_t<Name>(Value)));
#include "gpu/GPUEnums.def"
}

/// Over every value from 0 to a little past the largest case, the integer symbolize accepts
/// exactly the case values and stringify answers "" for the others; the extremes of the
/// underlying type and values that only differ in their high bits are rejected too.
template <typename EnumT>
void expectOnlyCaseValuesAccepted(StringRef enumName, std::optional<EnumT> (*symbolizeValue)(
                                                          std::underlying_type_t<EnumT>)) {
  using Underlying = std::underlying_type_t<EnumT>;
  SCOPED_TRACE(enumName.str());
  const auto &cases = GPUEnumInfo<EnumT>::cases;
  // The maximum is computed again from the case list and compared with the one stored in the
  // tables, so the loop bound below does not depend on the constant under test. Zero is a valid
  // start because the underlying types are unsigned.
  Underlying maxValue = 0;
  for (const auto &c : cases) maxValue = std::max(maxValue, static_cast<Underlying>(c.value));
  EXPECT_EQ(maxValue, detail::GPUEnumTables<EnumT>::maxValue);

  size_t accepted = 0;
  // Going two past the maximum catches an upper bound that is off by one. For AddressSpace, with
  // cases 1 to 4, the loop tries 0 to 6 and expects 0, 5 and 6 to be rejected. The sum must not
  // wrap around, which holds for maxima as small as the ones here.
  for (Underlying value = 0; value <= maxValue + 2; ++value) {
    bool isCase = false;
    for (const auto &c : cases) isCase |= static_cast<Underlying>(c.value) == value;
    std::optional<EnumT> found = symbolizeValue(value);
    EXPECT_EQ(found.has_value(), isCase) << "value " << uint64_t(value);
    EXPECT_EQ(stringifyEnum(static_cast<EnumT>(value)).empty(), !isCase) << "value " << uint64_t(value);
    accepted += found.has_value();
  }
  // Each number is tried once, so this also fails when two cases share a value: the list would
  // then be longer than the count of accepted numbers.
  EXPECT_EQ(accepted, std::size(cases));

  std::vector<Underlying> outside = {std::numeric_limits<Underlying>::max(),
                                     Underlying(std::numeric_limits<Underlying>::max() - 1)};
  if constexpr (sizeof(Underlying) > 4) {
    // Cut down to 32 bits these two become 0 and 1, which are cases of MappingId and Processor.
    // They would therefore be accepted if a lookup narrowed its argument before checking the
    // range.
    outside.push_back(Underlying(uint64_t(1) << 32));
    outside.push_back(Underlying((uint64_t(1) << 32) | 1));
  } else {
    // With only the top bit set this is negative as a signed 32-bit number, so a signed comparison
    // with the maximum would let it through.
    outside.push_back(Underlying(uint32_t(1) << 31));
  }
  for (Underlying value : outside) {
    EXPECT_FALSE(symbolizeValue(value).has_value()) << "value " << uint64_t(value);
    EXPECT_TRUE(stringifyEnum(static_cast<EnumT>(value)).empty()) << "value " << uint64_t(value);
  }
  EXPECT_FALSE(symbolizeEnum<EnumT>(StringRef()).has_value());
  EXPECT_FALSE(symbolizeEnum<EnumT>("").has_value());
}

TEST(GPUEnumsTest, OnlyCaseValuesAreAccepted) {
// symbolize##Name is overloaded for text and for integers, so its address alone is ambiguous.
// Naming the template argument fixes the parameter to a pointer to the integer overload, and that
// selects it.
#define GPU_ENUM(Name, Underlying) expectOnlyCaseValuesAccepted<Name>(#Name, &symbolize##Name);
#include "gpu/GPUEnums.def"
}

TEST(GPUEnumsTest, UnderlyingTypesAndLargestValues) {
  static_assert(std::is_same_v<std::underlying_type_t<AddressSpace>, uint32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<MMAElementwiseOp>, uint32_t>);
  // The 64-bit width matters to the range check above, which tries values beyond 32 bits for these
  // types.
  static_assert(std::is_same_v<std::underlying_type_t<MappingId>, uint64_t>);
  static_assert(std::is_same_v<std::underlying_type_t<Processor>, uint64_t>);

  struct Row {
    const char *enumName;
    uint64_t largest;
    uint64_t expected;
    size_t numCases;
    size_t expectedCases;
  };
  // The two numbers together show where an enumeration starts. A count one above the maximum fits
  // cases from 0, as in MappingId with 12 and 13. Equal numbers, as in AddressSpace, BarrierScope
  // and CompilationTarget, fit cases from 1. Adding a case to the list means updating its row
  // here.
  const Row rows[] = {
      {"AddressSpace", getMaxEnumValForAddressSpace(), 4, std::size(GPUEnumInfo<AddressSpace>::cases), 4},
      {"AllReduceOperation", getMaxEnumValForAllReduceOperation(), 12,
       std::size(GPUEnumInfo<AllReduceOperation>::cases), 13},
      {"BarrierScope", getMaxEnumValForBarrierScope(), 3, std::size(GPUEnumInfo<BarrierScope>::cases), 3},
      {"BroadcastType", getMaxEnumValForBroadcastType(), 1, std::size(GPUEnumInfo<BroadcastType>::cases), 2},
      {"CompilationTarget", getMaxEnumValForCompilationTarget(), 4,
       std::size(GPUEnumInfo<CompilationTarget>::cases), 4},
      {"Dimension", getMaxEnumValForDimension(), 2, std::size(GPUEnumInfo<Dimension>::cases), 3},
      {"DimensionKind", getMaxEnumValForDimensionKind(), 3, std::size(GPUEnumInfo<DimensionKind>::cases), 4},
      {"Prune2To4SpMatFlag", getMaxEnumValForPrune2To4SpMatFlag(), 2,
       std::size(GPUEnumInfo<Prune2To4SpMatFlag>::cases), 3},
      {"ShuffleMode", getMaxEnumValForShuffleMode(), 3, std::size(GPUEnumInfo<ShuffleMode>::cases), 4},
      {"SpGEMMWorkEstimationOrComputeKind", getMaxEnumValForSpGEMMWorkEstimationOrComputeKind(), 1,
       std::size(GPUEnumInfo<SpGEMMWorkEstimationOrComputeKind>::cases), 2},
      {"TransposeMode", getMaxEnumValForTransposeMode(), 2, std::size(GPUEnumInfo<TransposeMode>::cases), 3},
      {"MMAElementwiseOp", getMaxEnumValForMMAElementwiseOp(), 14,
       std::size(GPUEnumInfo<MMAElementwiseOp>::cases), 15},
      {"MappingId", getMaxEnumValForMappingId(), 12, std::size(GPUEnumInfo<MappingId>::cases), 13},
      {"Processor", getMaxEnumValForProcessor(), 6, std::size(GPUEnumInfo<Processor>::cases), 7},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(row.largest, row.expected) << row.enumName;
    EXPECT_EQ(row.numCases, row.expectedCases) << row.enumName;
  }
  EXPECT_EQ(GPUEnumInfo<SpGEMMWorkEstimationOrComputeKind>::name, "SpGEMMWorkEstimationOrComputeKind");
}

TEST(GPUEnumsTest, StringifyEdgeCases) {
  struct Row {
    const char *what;
    StringRef actual;
    StringRef expected;
  };
  // Rows sit on both sides of a boundary where possible: AllReduceOperation 12 has a keyword and
  // 13 does not. MappingId 2^32 would read as case 0 if its high bits were dropped.
  const Row rows[] = {
      {"AddressSpace 0", stringifyAddressSpace(AddressSpace(0)), ""},
      {"AddressSpace 2", stringifyAddressSpace(AddressSpace(2)), "workgroup"},
      {"AddressSpace 5", stringifyAddressSpace(AddressSpace(5)), ""},
      {"AllReduceOperation 12", stringifyAllReduceOperation(AllReduceOperation(12)), "maximumf"},
      {"AllReduceOperation 13", stringifyAllReduceOperation(AllReduceOperation(13)), ""},
      {"MMAElementwiseOp 14", stringifyMMAElementwiseOp(MMAElementwiseOp(14)), "truncf"},
      {"MMAElementwiseOp 15", stringifyMMAElementwiseOp(MMAElementwiseOp(15)), ""},
      {"BarrierScope 0", stringifyBarrierScope(BarrierScope(0)), ""},
      {"CompilationTarget 0", stringifyCompilationTarget(CompilationTarget(0)), ""},
      {"CompilationTarget 4", stringifyCompilationTarget(CompilationTarget::Fatbin), "fatbin"},
      {"MappingId 12", stringifyMappingId(MappingId(12)), "linear_dim_9"},
      {"MappingId 2^32", stringifyMappingId(MappingId(uint64_t(1) << 32)), ""},
      {"Processor 7", stringifyProcessor(Processor(7)), ""},
      {"TransposeMode 2", stringifyTransposeMode(TransposeMode(2)), "CONJUGATE_TRANSPOSE"},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(row.actual, row.expected) << row.what;
    EXPECT_EQ(row.actual.size(), row.expected.size()) << row.what;
  }
}

TEST(GPUEnumsTest, SymbolizeEdgeCases) {
  struct Row {
    const char *what;
    std::optional<uint64_t> actual;
    std::optional<uint64_t> expected;
  };
  const std::optional<uint64_t> none;
  // The argument type picks the overload: a string literal goes to the keyword lookup, while 0u
  // and uint64_t(12) match the 32-bit and 64-bit integer lookups. That is why "2" yields nothing
  // for AddressSpace although the number 2 is one of its cases.
  const Row rows[] = {
      // A keyword shared by two enumerations with different values.
      {"ShuffleMode xor", raw(symbolizeShuffleMode("xor")), 0},
      {"AllReduceOperation xor", raw(symbolizeAllReduceOperation("xor")), 10},
      {"ShuffleMode XOR", raw(symbolizeShuffleMode("XOR")), none},
      {"ShuffleMode 'xor '", raw(symbolizeShuffleMode("xor ")), none},
      // The sparse keywords are upper case.
      {"TransposeMode transpose", raw(symbolizeTransposeMode("transpose")), none},
      {"TransposeMode TRANSPOSE", raw(symbolizeTransposeMode("TRANSPOSE")), 1},
      {"Prune2To4SpMatFlag none", raw(symbolizePrune2To4SpMatFlag("none")), none},
      {"Prune2To4SpMatFlag NONE", raw(symbolizePrune2To4SpMatFlag("NONE")), 0},
      // Keywords shared with the same value.
      {"BarrierScope workgroup", raw(symbolizeBarrierScope("workgroup")), 2},
      {"AddressSpace workgroup", raw(symbolizeAddressSpace("workgroup")), 2},
      {"BarrierScope global", raw(symbolizeBarrierScope("global")), none},
      {"BarrierScope cluster", raw(symbolizeBarrierScope("cluster")), 3},
      {"DimensionKind cluster", raw(symbolizeDimensionKind("cluster")), 3},
      {"Dimension x", raw(symbolizeDimension("x")), 0},
      {"MappingId z", raw(symbolizeMappingId("z")), 2},
      // Integer ranges, including the ones starting at 1.
      {"AddressSpace int 0", raw(symbolizeAddressSpace(0u)), none},
      {"AddressSpace int 4", raw(symbolizeAddressSpace(4u)), 4},
      {"CompilationTarget int 0", raw(symbolizeCompilationTarget(0u)), none},
      {"CompilationTarget int 1", raw(symbolizeCompilationTarget(1u)), 1},
      {"BarrierScope int 0", raw(symbolizeBarrierScope(0u)), none},
      {"BarrierScope int 4", raw(symbolizeBarrierScope(4u)), none},
      {"Dimension int 3", raw(symbolizeDimension(3u)), none},
      // No numeric form of a keyword.
      {"AddressSpace text 2", raw(symbolizeAddressSpace("2")), none},
      // The last MappingId case and its neighbours.
      {"MappingId linear_dim_9", raw(symbolizeMappingId("linear_dim_9")), 12},
      {"MappingId linear_dim_10", raw(symbolizeMappingId("linear_dim_10")), none},
      {"MappingId linear_dim", raw(symbolizeMappingId("linear_dim")), none},
      {"MappingId linear_dim_", raw(symbolizeMappingId("linear_dim_")), none},
      {"MappingId int 12", raw(symbolizeMappingId(uint64_t(12))), 12},
      {"MappingId int 13", raw(symbolizeMappingId(uint64_t(13))), none},
      {"Processor sequential", raw(symbolizeProcessor("sequential")), 6},
      {"Processor block", raw(symbolizeProcessor("block")), none},
      {"Processor int 2^32+1", raw(symbolizeProcessor((uint64_t(1) << 32) | 1)), none},
  };
  for (const Row &row : rows) EXPECT_EQ(row.actual, row.expected) << row.what;

  EXPECT_EQ(stringifyMappingId(*symbolizeMappingId("linear_dim_9")), "linear_dim_9");
  // The rows above compare plain numbers, so this ties 12 to the named enumerator as well.
  EXPECT_EQ(symbolizeMappingId(uint64_t(12)), MappingId::LinearDim9);
}

TEST(GPUEnumsTest, SymbolizeReadsOnlyTheGivenBytes) {
  // The argument is a view into a longer buffer: only its own bytes count.
  const char buffer[] = "workgroupXYZ";
  // "workgroup" is nine bytes long. Length 8 cuts off the "p" and length 10 takes in the "X", so
  // both must fail although they start at the same address.
  EXPECT_EQ(symbolizeAddressSpace(StringRef(buffer, 9)), AddressSpace::Workgroup);
  EXPECT_FALSE(symbolizeAddressSpace(StringRef(buffer, 8)).has_value());
  EXPECT_FALSE(symbolizeAddressSpace(StringRef(buffer, 10)).has_value());
  // A comparison that stopped at the first NUL would accept the four-byte view as "xor". With the
  // length counted, only the three-byte view matches.
  const char withNul[] = {'x', 'o', 'r', '\0'};
  EXPECT_FALSE(symbolizeShuffleMode(StringRef(withNul, 4)).has_value());
  EXPECT_EQ(symbolizeShuffleMode(StringRef(withNul, 3)), ShuffleMode::Xor);
}

} // namespace
