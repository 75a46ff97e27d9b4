/*
 * Lets a function accept any callable of a given signature without copying it: the callable's
 * address is kept as an integer, and a function instantiated for its type casts it back and calls
 * it.
 */
#ifndef WRAX_ADT_FUNCTION_REF_H
#define WRAX_ADT_FUNCTION_REF_H

#include <cstdint>
#include <type_traits>
#include <utility>

namespace wrax {

template <typename Fn> class function_ref;

/// A non-owning reference to a callable. It must not outlive the callable it refers to.
/// A default-constructed reference is empty and tests false.
template <typename Ret, typename... Params>
class function_ref<Ret(Params...)> {
  Ret (*callback)(intptr_t callable, Params... params) = nullptr;
  intptr_t callable = 0;

  template <typename Callable>
  static Ret callbackFn(intptr_t callable, Params... params) {
    return (*reinterpret_cast<Callable *>(callable))(std::forward<Params>(params)...);
  }

public:
  function_ref() = default;
  function_ref(std::nullptr_t) {}

  // Shutting out function_ref itself leaves copying to the implicit copy constructor; otherwise a
  // copy could refer to the function_ref it was made from.
  template <typename Callable,
            std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, function_ref>> * = nullptr,
            std::enable_if_t<std::is_invocable_r_v<Ret, Callable, Params...>> * = nullptr>
  function_ref(Callable &&fn)
      : callback(callbackFn<std::remove_reference_t<Callable>>),
        callable(reinterpret_cast<intptr_t>(&fn)) {
    // For a function pointer, &fn is the address of the pointer variable and is never null, so a
    // null pointer has to be caught here to make the reference empty.
    if constexpr (std::is_pointer_v<std::remove_cvref_t<Callable>> ||
                  std::is_member_pointer_v<std::remove_cvref_t<Callable>>)
      if (fn == nullptr) callback = nullptr;
  }

  Ret operator()(Params... params) const { return callback(callable, std::forward<Params>(params)...); }
  explicit operator bool() const { return callback != nullptr; }
};

} // namespace wrax

#endif // WRAX_ADT_FUNCTION_REF_H
