#ifndef ZUVO_IR_OPFOLDRESULT_H
#define ZUVO_IR_OPFOLDRESULT_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Value.h"

#include <type_traits>

namespace zuvo {

/// The outcome of folding one result: nothing (null), an existing value, or a constant
/// attribute.
class OpFoldResult {
public:
  OpFoldResult() = default;
  OpFoldResult(std::nullptr_t) {}
  OpFoldResult(Value value) : pointer(value.getAsOpaquePointer()), isValue(static_cast<bool>(value)) {}
  OpFoldResult(Attribute attr) : pointer(attr.getAsOpaquePointer()) {}
  /// Any attribute or value class converts.
  template <typename T, std::enable_if_t<std::is_base_of_v<Attribute, T> && !std::is_same_v<T, Attribute>> * = nullptr>
  OpFoldResult(T attr) : OpFoldResult(Attribute(attr)) {}
  template <typename T, std::enable_if_t<std::is_base_of_v<Value, T> && !std::is_same_v<T, Value>> * = nullptr>
  OpFoldResult(T value) : OpFoldResult(Value(value)) {}

  explicit operator bool() const { return pointer != nullptr; }
  bool isNull() const { return pointer == nullptr; }

  /// True when the result holds a `T` (`Value` or `Attribute`).
  template <typename T> bool is() const {
    static_assert(std::is_same_v<T, Value> || std::is_same_v<T, Attribute>, "OpFoldResult holds a Value or an Attribute");
    if (!pointer) return false;
    return std::is_same_v<T, Value> == isValue;
  }
  /// The held `T`, which must be there.
  template <typename T> T get() const {
    assert(is<T>() && "OpFoldResult holds the other kind");
    return T::getFromOpaquePointer(pointer);
  }
  /// The held `T`, or null.
  template <typename T> T dyn_cast() const { return is<T>() ? get<T>() : T(); }

  Value getValue() const { return dyn_cast<Value>(); }
  Attribute getAttribute() const { return dyn_cast<Attribute>(); }

  friend bool operator==(const OpFoldResult &a, const OpFoldResult &b) { return a.pointer == b.pointer; }
  const void *getAsOpaquePointer() const { return pointer; }

private:
  const void *pointer = nullptr;
  bool isValue = false;
};

} // namespace zuvo

namespace wrax {
/// `isa<Attribute>(r)`, `dyn_cast<Value>(r)` and friends on a fold result; an attribute class
/// (`isa<IntegerAttr>(r)`) tests the held attribute.
template <typename To>
struct CastInfo<To, zuvo::OpFoldResult> {
  static bool isPossible(const zuvo::OpFoldResult &from) {
    if constexpr (std::is_same_v<To, zuvo::Value>) return from.is<zuvo::Value>();
    else if constexpr (std::is_base_of_v<zuvo::Value, To>) return from.is<zuvo::Value>() && isa<To>(from.get<zuvo::Value>());
    else if constexpr (std::is_same_v<To, zuvo::Attribute>) return from.is<zuvo::Attribute>();
    else return from.is<zuvo::Attribute>() && isa<To>(from.get<zuvo::Attribute>());
  }
  static To doCast(const zuvo::OpFoldResult &from) {
    if constexpr (std::is_base_of_v<zuvo::Value, To>) return cast<To>(from.get<zuvo::Value>());
    else return cast<To>(from.get<zuvo::Attribute>());
  }
  static bool isNull(const zuvo::OpFoldResult &from) { return from.isNull(); }
  using CastResult = To;
  static To nullValue() { return To(); }
};
} // namespace wrax

#endif // ZUVO_IR_OPFOLDRESULT_H
