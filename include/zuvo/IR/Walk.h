#ifndef ZUVO_IR_WALK_H
#define ZUVO_IR_WALK_H

#include "zuvo/Support/WRAX.h"

#include <type_traits>

namespace zuvo {

class Block;
class Operation;
class Region;

/// What a walk callback asks for: go on, stop the whole walk, or skip the children of the
/// current operation (meaningful in pre-order).
class WalkResult {
public:
  enum ResultEnum { Interrupt, Advance, Skip };
  WalkResult(ResultEnum result = Advance) : result(result) {}
  WalkResult(LogicalResult result) : result(failed(result) ? Interrupt : Advance) {}

  static WalkResult interrupt() { return {Interrupt}; }
  static WalkResult advance() { return {Advance}; }
  static WalkResult skip() { return {Skip}; }

  bool wasInterrupted() const { return result == Interrupt; }
  bool wasSkipped() const { return result == Skip; }
  friend bool operator==(WalkResult a, WalkResult b) { return a.result == b.result; }

private:
  ResultEnum result;
};

/// Whether a walk visits an operation before (pre-order) or after (post-order) what it holds.
enum class WalkOrder { PreOrder, PostOrder };

namespace detail {
// The type-erased walks. Operations are visited with their nested regions in order; erasing the
// visited operation from a post-order callback is allowed.
WalkResult walkOperations(Operation *op, function_ref<WalkResult(Operation *)> callback, WalkOrder order);
WalkResult walkBlocks(Operation *op, function_ref<WalkResult(Block *)> callback, WalkOrder order);
WalkResult walkRegions(Operation *op, function_ref<WalkResult(Region *)> callback, WalkOrder order);

template <typename Fn> struct FirstArgument;
template <typename Ret, typename Arg, typename... Rest> struct FirstArgument<Ret (*)(Arg, Rest...)> { using type = Arg; };
template <typename Ret, typename C, typename Arg, typename... Rest> struct FirstArgument<Ret (C::*)(Arg, Rest...)> { using type = Arg; };
template <typename Ret, typename C, typename Arg, typename... Rest> struct FirstArgument<Ret (C::*)(Arg, Rest...) const> { using type = Arg; };
template <typename Fn> struct FirstArgument : FirstArgument<decltype(&Fn::operator())> {};
template <typename Fn> using first_argument_t = typename FirstArgument<std::remove_cvref_t<Fn>>::type;

/// Runs `callback` on `arg`, turning a `void` result into "advance".
template <typename Fn, typename Arg> WalkResult invokeWalkCallback(Fn &callback, Arg arg) {
  if constexpr (std::is_void_v<decltype(callback(arg))>) {
    callback(arg);
    return WalkResult::advance();
  } else {
    return WalkResult(callback(arg));
  }
}

/// Walks `op` with a callback taking `Operation*`, `Region*`, `Block*` or an operation class
/// (called only for operations of that class) and returning `void` or `WalkResult`.
template <WalkOrder Order, typename Fn> auto walk(Operation *op, Fn &&callback) {
  using ArgT = first_argument_t<Fn>;
  using RetT = decltype(callback(std::declval<ArgT>()));
  WalkResult result;
  if constexpr (std::is_same_v<ArgT, Region *>) {
    result = walkRegions(op, [&](Region *region) { return invokeWalkCallback(callback, region); }, Order);
  } else if constexpr (std::is_same_v<ArgT, Block *>) {
    result = walkBlocks(op, [&](Block *block) { return invokeWalkCallback(callback, block); }, Order);
  } else if constexpr (std::is_same_v<ArgT, Operation *>) {
    result = walkOperations(op, [&](Operation *visited) { return invokeWalkCallback(callback, visited); }, Order);
  } else {
    result = walkOperations(op, [&](Operation *visited) -> WalkResult {
      if (auto typed = dyn_cast<ArgT>(visited)) return invokeWalkCallback(callback, typed);
      return WalkResult::advance();
    }, Order);
  }
  if constexpr (std::is_void_v<RetT>) return;
  else return result;
}
} // namespace detail
} // namespace zuvo

#endif // ZUVO_IR_WALK_H
