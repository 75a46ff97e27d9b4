#ifndef GPU_GPUENUMS_H
#define GPU_GPUENUMS_H

// The enumerations of the gpu dialect and their keyword conversions. Every enumeration is listed
// once in GPUEnums.def; the enum classes, the keyword tables and the stringify/symbolize functions
// below are all derived from that list.
//
// For each enumeration `E` with underlying type `U`:
//   StringRef stringifyE(E)                the keyword, or "" for a value that is no case
//   std::optional<E> symbolizeE(StringRef) the case whose keyword matches byte for byte
//   std::optional<E> symbolizeE(U)         the case with that value
//   constexpr U getMaxEnumValForE()        the largest case value
// plus the overloads `stringifyEnum(E)`, `symbolizeEnum<E>(StringRef)` and `symbolizeEnum<E>(U)`
// for generic code, and
// `GPUEnumInfo<E>` with the enumeration's name and its cases in declaration order.

#include "wrax/ADT/StringRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace zuvo::gpu {

#define GPU_ENUM(Name, Underlying) enum class Name : Underlying {
#define GPU_ENUM_CASE(Name, Enumerator, Keyword, Value) Enumerator = Value,
#define GPU_ENUM_END(Name) };
#include "gpu/GPUEnums.def"

/// One case of an enumeration: its value and its keyword.
template <typename EnumT> struct GPUEnumCase {
  EnumT value;
  wrax::StringRef keyword;
};

/// The description of one enumeration, specialized for each of GPUEnums.def.
template <typename EnumT> struct GPUEnumInfo;

#define GPU_ENUM(Name, Underlying)                                                                 \
  template <> struct GPUEnumInfo<Name> {                                                           \
    static constexpr wrax::StringRef name = #Name;                                                 \
    static constexpr GPUEnumCase<Name> cases[] = {
#define GPU_ENUM_CASE(Name, Enumerator, Keyword, Value) {Name::Enumerator, Keyword},
#define GPU_ENUM_END(Name)                                                                         \
    }                                                                                              \
    ;                                                                                              \
  };
#include "gpu/GPUEnums.def"

namespace detail {

/// Lookup tables computed at compile time from the cases of `EnumT`:
/// - the keywords indexed by value minus the smallest value, so that stringify and the integer
///   symbolize are one bound test and one load;
/// - the case indices ordered by keyword length with the start of each length's run, so that the
///   string symbolize compares only keywords of the argument's length.
/// The list is also checked here: keywords non-empty and distinct, values distinct, and the value
/// range small enough for a dense table.
template <typename EnumT> class GPUEnumTables {
  using Info = GPUEnumInfo<EnumT>;
  using Underlying = std::underlying_type_t<EnumT>;
  static constexpr auto &cases = Info::cases;
  static constexpr size_t numCases = std::size(Info::cases);

  static constexpr Underlying value(size_t index) { return static_cast<Underlying>(cases[index].value); }

  static constexpr Underlying computeMin() {
    Underlying result = value(0);
    for (size_t i = 1; i < numCases; ++i)
      if (value(i) < result) result = value(i);
    return result;
  }
  static constexpr Underlying computeMax() {
    Underlying result = value(0);
    for (size_t i = 1; i < numCases; ++i)
      if (value(i) > result) result = value(i);
    return result;
  }
  static constexpr size_t computeMaxLength() {
    size_t result = 0;
    for (size_t i = 0; i < numCases; ++i)
      if (cases[i].keyword.size() > result) result = cases[i].keyword.size();
    return result;
  }
  static constexpr bool isWellFormed() {
    for (size_t i = 0; i < numCases; ++i) {
      if (cases[i].keyword.empty()) return false;
      for (size_t j = i + 1; j < numCases; ++j)
        if (value(i) == value(j) || cases[i].keyword.view() == cases[j].keyword.view()) return false;
    }
    return true;
  }

public:
  static constexpr Underlying minValue = computeMin();
  static constexpr Underlying maxValue = computeMax();

private:
  static constexpr size_t maxDenseSize = 256;
  static_assert(numCases > 0, "an enumeration needs at least one case");
  static_assert(isWellFormed(), "keywords must be non-empty and distinct, values distinct");
  static_assert(maxValue - minValue < maxDenseSize, "case values too sparse for a dense table");

  static constexpr size_t denseSize = size_t(maxValue - minValue) + 1;
  static constexpr size_t maxLength = computeMaxLength();

  /// Keyword per value offset; empty where no case has that value.
  static constexpr std::array<wrax::StringRef, denseSize> byValue = [] {
    std::array<wrax::StringRef, denseSize> table{};
    for (size_t i = 0; i < numCases; ++i) table[size_t(value(i) - minValue)] = cases[i].keyword;
    return table;
  }();
  /// Case indices ordered by keyword length (stable within one length).
  static constexpr std::array<uint8_t, numCases> byLength = [] {
    std::array<uint8_t, numCases> order{};
    size_t next = 0;
    for (size_t length = 1; length <= maxLength; ++length)
      for (size_t i = 0; i < numCases; ++i)
        if (cases[i].keyword.size() == length) order[next++] = uint8_t(i);
    return order;
  }();
  /// lengthStart[n] .. lengthStart[n + 1] is the run of `byLength` whose keywords have length n.
  static constexpr std::array<uint8_t, maxLength + 2> lengthStart = [] {
    std::array<uint8_t, maxLength + 2> starts{};
    size_t next = 0;
    for (size_t length = 0; length <= maxLength + 1; ++length) {
      starts[length] = uint8_t(next);
      for (size_t i = 0; i < numCases; ++i)
        if (cases[i].keyword.size() == length) ++next;
    }
    return starts;
  }();
  static_assert(numCases < 256, "case indices are stored in bytes");

  /// The offset of `raw` in the dense table; values below the minimum wrap around in the unsigned
  /// type and fail the bound test like values above the maximum.
  static constexpr size_t offsetOf(Underlying raw) { return size_t(Underlying(raw - minValue)); }

public:
  static wrax::StringRef stringify(EnumT enumValue) {
    size_t offset = offsetOf(static_cast<Underlying>(enumValue));
    return offset < denseSize ? byValue[offset] : wrax::StringRef();
  }

  static std::optional<EnumT> symbolize(Underlying raw) {
    size_t offset = offsetOf(raw);
    if (offset >= denseSize || byValue[offset].empty()) return std::nullopt;
    return static_cast<EnumT>(raw);
  }

  static std::optional<EnumT> symbolize(wrax::StringRef keyword) {
    size_t length = keyword.size();
    if (length == 0 || length > maxLength) return std::nullopt;
    for (size_t i = lengthStart[length], e = lengthStart[length + 1]; i != e; ++i) {
      const GPUEnumCase<EnumT> &candidate = cases[byLength[i]];
      if (std::memcmp(candidate.keyword.data(), keyword.data(), length) == 0) return candidate.value;
    }
    return std::nullopt;
  }
};

} // namespace detail

template <typename EnumT> std::optional<EnumT> symbolizeEnum(wrax::StringRef keyword);
template <typename EnumT> std::optional<EnumT> symbolizeEnum(std::underlying_type_t<EnumT> value);

#define GPU_ENUM(Name, Underlying)                                                                 \
  wrax::StringRef stringify##Name(Name value);                                                     \
  std::optional<Name> symbolize##Name(wrax::StringRef keyword);                                    \
  std::optional<Name> symbolize##Name(Underlying value);                                           \
  constexpr Underlying getMaxEnumValFor##Name() { return detail::GPUEnumTables<Name>::maxValue; }  \
  inline wrax::StringRef stringifyEnum(Name value) { return stringify##Name(value); }              \
  template <> inline std::optional<Name> symbolizeEnum<Name>(wrax::StringRef keyword) {            \
    return symbolize##Name(keyword);                                                               \
  }                                                                                                \
  template <> inline std::optional<Name> symbolizeEnum<Name>(Underlying value) {                   \
    return symbolize##Name(value);                                                                 \
  }
#include "gpu/GPUEnums.def"

} // namespace zuvo::gpu

#endif // GPU_GPUENUMS_H
