#ifndef ZUVO_IR_MATCHERS_H
#define ZUVO_IR_MATCHERS_H

// Small matchers over values, operations and attributes, for folds and patterns:
//
//   APInt size;
//   if (matchPattern(value, m_ConstantInt(&size)) && size.isOne()) ...
//   if (matchPattern(op, m_Op<AddOp>(m_Any(), m_Zero()))) ...
//
// A constant is the result of an operation with the `ConstantLike` trait whose fold (with no
// operand constants) gives an attribute. An integer constant is such a constant whose first
// result is an integer, index, vector or ranked tensor type and whose attribute is an
// `IntegerAttr` or a splat `DenseElementsAttr` of `IntegerAttr`s; its value is the `APInt` at
// the attribute's own width.

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OpFoldResult.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Value.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace zuvo {

namespace detail {

/// The attribute that `op`, known to be `ConstantLike`, folds to; null when it folds to none.
inline Attribute foldKnownConstant(Operation *op) {
  SmallVector<OpFoldResult, 1> folded;
  if (failed(op->fold(ArrayRef<Attribute>(), folded)) || folded.size() != 1) return Attribute();
  return folded.front().getAttribute();
}

/// The attribute that `op`, a `ConstantLike` operation, folds to; null when it is no constant.
inline Attribute foldConstantLike(Operation *op) {
  if (!op || !op->hasTrait<OpTrait::ConstantLike>()) return Attribute();
  return foldKnownConstant(op);
}

/// The integer of an `IntegerAttr` or of a splat `DenseElementsAttr` of `IntegerAttr`s.
inline bool getIntegerOrSplatValue(Attribute attr, APInt &value) {
  if (auto integer = dyn_cast_or_null<IntegerAttr>(attr)) {
    value = integer.getValue();
    return true;
  }
  if (auto elements = dyn_cast_or_null<DenseElementsAttr>(attr)) {
    if (!elements.isSplat()) return false;
    if (auto splat = dyn_cast_or_null<IntegerAttr>(elements.getSplatValue<Attribute>())) {
      value = splat.getValue();
      return true;
    }
  }
  return false;
}

/// Matches a constant whose attribute is an `AttrT`, binding it when asked.
template <typename AttrT> struct constant_op_binder {
  AttrT *bindValue;
  explicit constant_op_binder(AttrT *bindValue = nullptr) : bindValue(bindValue) {}

  bool match(Operation *op) const {
    Attribute folded = foldConstantLike(op);
    AttrT attr;
    if constexpr (std::is_same_v<AttrT, Attribute>) attr = folded;
    else attr = dyn_cast_or_null<AttrT>(folded);
    if (!attr) return false;
    if (bindValue) *bindValue = attr;
    return true;
  }
};

/// Matches an integer constant (see the file comment), binding its value when asked.
struct constant_int_value_binder {
  APInt *bindValue;
  explicit constant_int_value_binder(APInt *bindValue = nullptr) : bindValue(bindValue) {}

  bool match(Operation *op) const {
    if (!op || op->getNumResults() == 0) return false;
    Attribute attr = foldConstantLike(op);
    if (!attr) return false;
    Type type = op->getResult(0).getType();
    if (!isa<IntegerType, IndexType, VectorType, RankedTensorType>(type)) return false;
    return match(attr);
  }
  bool match(Attribute attr) const {
    APInt value;
    if (!getIntegerOrSplatValue(attr, value)) return false;
    if (bindValue) *bindValue = value;
    return true;
  }
};

/// Matches an integer constant whose value satisfies a predicate.
struct constant_int_predicate_matcher {
  bool (*predicate)(const APInt &);
  bool match(Operation *op) const {
    APInt value;
    return constant_int_value_binder(&value).match(op) && predicate(value);
  }
  bool match(Attribute attr) const {
    APInt value;
    return constant_int_value_binder(&value).match(attr) && predicate(value);
  }
};

/// Matches an operation of class `OpType`, whatever its operands.
template <typename OpType> struct op_matcher {
  bool match(Operation *op) const { return op && isa<OpType>(op); }
};

/// Matches any value, binding it when asked.
struct any_value_matcher {
  Value *bindValue = nullptr;
  bool match(Value value) const {
    if (bindValue) *bindValue = value;
    return static_cast<bool>(value);
  }
};

/// Matches one given value.
struct exact_value_matcher {
  Value expected;
  bool match(Value value) const { return value && value == expected; }
};

template <typename MatcherT>
concept ValueMatcher = requires(const MatcherT &matcher, Value value) {
  { matcher.match(value) } -> std::convertible_to<bool>;
};

/// Applies `matcher` to an operand: value matchers to the value itself, the others to its
/// defining operation (a block argument matches none of those).
template <typename MatcherT> bool matchOperand(Value operand, const MatcherT &matcher) {
  if constexpr (ValueMatcher<MatcherT>) {
    return matcher.match(operand);
  } else {
    Operation *def = operand ? operand.getDefiningOp() : nullptr;
    return def && matcher.match(def);
  }
}

/// Matches an operation of class `OpType` with exactly as many operands as matchers, each
/// operand matching its matcher.
template <typename OpType, typename... OperandMatchers> struct recursive_op_matcher {
  std::tuple<OperandMatchers...> operandMatchers;
  explicit recursive_op_matcher(OperandMatchers... matchers) : operandMatchers(std::move(matchers)...) {}

  bool match(Operation *op) const {
    if (!op || !isa<OpType>(op) || op->getNumOperands() != sizeof...(OperandMatchers)) return false;
    return matchAll(op, std::index_sequence_for<OperandMatchers...>());
  }

private:
  template <size_t... Indices> bool matchAll(Operation *op, std::index_sequence<Indices...>) const {
    return (matchOperand(op->getOperand(unsigned(Indices)), std::get<Indices>(operandMatchers)) && ...);
  }
};

} // namespace detail

//===----------------------------------------------------------------------===//
// Entry points
//===----------------------------------------------------------------------===//

/// Applies `pattern` to `value`: value matchers to the value, operation matchers to its defining
/// operation.
template <typename Pattern> bool matchPattern(Value value, const Pattern &pattern) {
  if (!value) return false;
  return detail::matchOperand(value, pattern);
}
template <typename Pattern> bool matchPattern(Operation *op, const Pattern &pattern) { return op && pattern.match(op); }
template <typename Pattern> bool matchPattern(Attribute attr, const Pattern &pattern) {
  return attr && pattern.match(attr);
}

/// A constant of any attribute.
inline detail::constant_op_binder<Attribute> m_Constant() { return detail::constant_op_binder<Attribute>(); }
/// A constant whose attribute is an `AttrT`, bound to `*bindValue`.
template <typename AttrT> detail::constant_op_binder<AttrT> m_Constant(AttrT *bindValue) {
  return detail::constant_op_binder<AttrT>(bindValue);
}
/// An integer constant, its value bound to `*bindValue` when given.
inline detail::constant_int_value_binder m_ConstantInt(APInt *bindValue = nullptr) {
  return detail::constant_int_value_binder(bindValue);
}
/// Integer constants with particular values (any width; splats included).
inline detail::constant_int_predicate_matcher m_Zero() {
  return {[](const APInt &value) { return value.isZero(); }};
}
inline detail::constant_int_predicate_matcher m_NonZero() {
  return {[](const APInt &value) { return !value.isZero(); }};
}
inline detail::constant_int_predicate_matcher m_One() {
  return {[](const APInt &value) { return value.isOne(); }};
}
inline detail::constant_int_predicate_matcher m_AllOnes() {
  return {[](const APInt &value) { return value.isAllOnes(); }};
}

/// An operation of class `OpType`; with matchers, one per operand.
template <typename OpType> detail::op_matcher<OpType> m_Op() { return {}; }
template <typename OpType, typename... OperandMatchers>
  requires(sizeof...(OperandMatchers) > 0)
detail::recursive_op_matcher<OpType, OperandMatchers...> m_Op(OperandMatchers... matchers) {
  return detail::recursive_op_matcher<OpType, OperandMatchers...>(std::move(matchers)...);
}
/// Any value; `m_Any(&v)` binds it.
inline detail::any_value_matcher m_Any(Value *bindValue = nullptr) { return {bindValue}; }
/// Exactly `value`.
inline detail::exact_value_matcher m_Val(Value value) { return {value}; }

} // namespace zuvo

#endif // ZUVO_IR_MATCHERS_H
