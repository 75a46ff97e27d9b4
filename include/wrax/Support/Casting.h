#ifndef WRAX_SUPPORT_CASTING_H
#define WRAX_SUPPORT_CASTING_H

#include <cassert>
#include <memory>
#include <type_traits>

namespace wrax {

/// How `isa`, `cast` and `dyn_cast` treat a pair of types. The default asks the target's own
/// `classof`, so that a class can decide membership itself (a view over another class's storage
/// included), and converts:
///  - a pointer to a pointer of the target class (`cast<Derived>(Base*)` gives `Derived*`),
///    unless the target is a value handle constructible from that pointer (operation classes
///    over `Operation*`), which it then constructs;
///  - a value handle through its opaque pointer (`getAsOpaquePointer`/`getFromOpaquePointer`)
///    when both sides offer it, else by construction from the source.
/// Specialise it for a pair that needs something else.
template <typename To, typename From, typename = void>
struct CastInfo {
  static bool isPossible(const From &from) {
    // A cast to the same class or to a base always holds; only downcasts ask the target.
    if constexpr (std::is_base_of_v<To, From>) return true;
    else return To::classof(from);
  }

  static auto doCast(const From &from) {
    if constexpr (std::is_pointer_v<From>) {
      using Pointee = std::remove_pointer_t<From>;
      if constexpr (std::is_base_of_v<std::remove_cv_t<Pointee>, To> || std::is_base_of_v<To, std::remove_cv_t<Pointee>>)
        return static_cast<std::conditional_t<std::is_const_v<Pointee>, const To *, To *>>(from);
      else
        return To(from);
    } else if constexpr (requires { To::getFromOpaquePointer(from.getAsOpaquePointer()); }) {
      return To::getFromOpaquePointer(from.getAsOpaquePointer());
    } else {
      return To(from);
    }
  }

  static bool isNull(const From &from) {
    if constexpr (std::is_pointer_v<From>) return from == nullptr;
    else if constexpr (requires { static_cast<bool>(from); }) return !static_cast<bool>(from);
    else return false;
  }

  using CastResult = decltype(doCast(std::declval<const From &>()));
  static CastResult nullValue() {
    if constexpr (std::is_pointer_v<CastResult>) return nullptr;
    else return CastResult();
  }
};

template <typename To, typename From> using cast_result_t = typename CastInfo<To, From>::CastResult;

/// True when `from` is an instance of `To` (and, for `isa<A, B...>`, of any of them). `from` must
/// not be null.
template <typename To, typename... More, typename From>
bool isa(const From &from) {
  assert((!CastInfo<To, From>::isNull(from)) && "isa<> used on a null value");
  if constexpr (sizeof...(More) == 0) return CastInfo<To, From>::isPossible(from);
  else return CastInfo<To, From>::isPossible(from) || isa<More...>(from);
}

/// Like `isa`, but false for a null value.
template <typename To, typename... More, typename From>
bool isa_and_nonnull(const From &from) {
  if (CastInfo<To, From>::isNull(from)) return false;
  return isa<To, More...>(from);
}
template <typename To, typename... More, typename From>
bool isa_and_present(const From &from) { return isa_and_nonnull<To, More...>(from); }

/// Converts `from` to `To`; it must be an instance of `To`.
template <typename To, typename From>
cast_result_t<To, From> cast(const From &from) {
  assert((isa<To>(from)) && "cast<> to an incompatible type");
  return CastInfo<To, From>::doCast(from);
}

/// Converts `from` to `To` when it is one, else gives a null value. A null input gives null.
template <typename To, typename From>
cast_result_t<To, From> dyn_cast(const From &from) {
  if (CastInfo<To, From>::isNull(from) || !CastInfo<To, From>::isPossible(from))
    return CastInfo<To, From>::nullValue();
  return CastInfo<To, From>::doCast(from);
}

template <typename To, typename From>
cast_result_t<To, From> dyn_cast_or_null(const From &from) { return dyn_cast<To>(from); }
template <typename To, typename From>
cast_result_t<To, From> dyn_cast_if_present(const From &from) { return dyn_cast<To>(from); }

template <typename To, typename From>
cast_result_t<To, From> cast_or_null(const From &from) {
  if (CastInfo<To, From>::isNull(from)) return CastInfo<To, From>::nullValue();
  return cast<To>(from);
}

} // namespace wrax

#endif // WRAX_SUPPORT_CASTING_H
