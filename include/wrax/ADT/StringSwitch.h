#ifndef WRAX_ADT_STRINGSWITCH_H
#define WRAX_ADT_STRINGSWITCH_H

#include "wrax/ADT/StringRef.h"

#include <cassert>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

namespace wrax {

/// A switch over strings: `StringSwitch<Kind>(word).Case("add", Kind::Add).Cases("sub", "minus",
/// Kind::Sub).Default(Kind::Unknown)`. The first matching case wins.
template <typename T, typename R = T>
class StringSwitch {
public:
  explicit StringSwitch(StringRef str) : str(str) {}
  StringSwitch(const StringSwitch &) = delete;
  StringSwitch &operator=(const StringSwitch &) = delete;

  StringSwitch &Case(StringRef pattern, T value) { return matchIf(str == pattern, std::move(value)); }
  StringSwitch &CaseLower(StringRef pattern, T value) { return matchIf(str.equals_insensitive(pattern), std::move(value)); }
  StringSwitch &StartsWith(StringRef prefix, T value) { return matchIf(str.starts_with(prefix), std::move(value)); }
  StringSwitch &EndsWith(StringRef suffix, T value) { return matchIf(str.ends_with(suffix), std::move(value)); }

  /// `Cases("a", "b", ..., value)`: any of the patterns maps to the last argument.
  template <typename... Args>
    requires(sizeof...(Args) >= 2)
  StringSwitch &Cases(Args &&...args) {
    auto arguments = std::forward_as_tuple(std::forward<Args>(args)...);
    constexpr size_t count = sizeof...(Args);
    bool matches = [&]<size_t... I>(std::index_sequence<I...>) {
      return ((str == StringRef(std::get<I>(arguments))) || ...);
    }(std::make_index_sequence<count - 1>());
    return matchIf(matches, T(std::get<count - 1>(arguments)));
  }

  R Default(T value) { return result ? std::move(*result) : std::move(value); }
  /// The matched value; nullopt when no case matched.
  std::optional<T> tryGet() { return result; }
  /// The matched value; some case must have matched.
  operator R() {
    assert(result && "StringSwitch matched no case and has no default");
    return std::move(*result);
  }

private:
  StringSwitch &matchIf(bool matches, T value) {
    if (!result && matches) result = std::move(value);
    return *this;
  }

  StringRef str;
  std::optional<T> result;
};

} // namespace wrax

#endif // WRAX_ADT_STRINGSWITCH_H
