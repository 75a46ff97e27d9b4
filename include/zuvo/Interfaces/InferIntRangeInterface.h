#ifndef ZUVO_INTERFACES_INFERINTRANGEINTERFACE_H
#define ZUVO_INTERFACES_INFERINTRANGEINTERFACE_H

// Integer-range inference: an operation tells, from the ranges of its operands, the ranges of
// its integer results and of the integer arguments of its regions' blocks.

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/Interfaces/ConstantIntRanges.h"

#include <optional>

namespace zuvo {

/// The lattice value of range analyses: either nothing known yet (uninitialized, the start of
/// an analysis) or a range.
class IntegerValueRange {
public:
  /// The range of every value of `value`'s type: the integer width of the type (or of its
  /// element type for a shaped type), 64 bits for `index`, width 0 (a range that says nothing)
  /// for any other type.
  static IntegerValueRange getMaxRange(Value value);
  /// The bit width ranges of values of `type` have (see `getMaxRange`).
  static unsigned getBitWidthFor(Type type);

  IntegerValueRange() = default;
  IntegerValueRange(ConstantIntRanges value) : value(std::move(value)) {}
  IntegerValueRange(std::optional<ConstantIntRanges> value) : value(std::move(value)) {}

  bool isUninitialized() const { return !value.has_value(); }
  /// The range; the value must be initialized.
  const ConstantIntRanges &getValue() const {
    assert(value && "uninitialized range");
    return *value;
  }

  /// The least upper bound: the union of the ranges, an uninitialized side contributing nothing.
  static IntegerValueRange join(const IntegerValueRange &lhs, const IntegerValueRange &rhs);
  /// The greatest lower bound: the intersection of the ranges, an uninitialized side giving the
  /// other.
  static IntegerValueRange meet(const IntegerValueRange &lhs, const IntegerValueRange &rhs);

  friend bool operator==(const IntegerValueRange &a, const IntegerValueRange &b) { return a.value == b.value; }

  /// Writes the range, or `<uninitialized>`.
  void print(raw_ostream &os) const;

private:
  std::optional<ConstantIntRanges> value;
};

raw_ostream &operator<<(raw_ostream &os, const IntegerValueRange &range);

/// Receives a result or region block argument and its range.
using SetIntRangeFn = function_ref<void(Value, const ConstantIntRanges &)>;
/// Receives a result or region block argument and its lattice value.
using SetIntLatticeFn = function_ref<void(Value, const IntegerValueRange &)>;

class InferIntRangeInterface;

namespace intrange::detail {
/// The default of `inferResultRangesFromOptional`: when every operand range is initialized, the
/// operation's `inferResultRanges` on them; otherwise nothing is inferred (every value the
/// operation would set stays uninitialized).
void defaultInferResultRanges(InferIntRangeInterface interface, ArrayRef<IntegerValueRange> argRanges,
                              SetIntLatticeFn setResultRange);
} // namespace intrange::detail

namespace detail {
struct InferIntRangeInterfaceTraits {
  struct Concept {
    void (*inferResultRanges)(const Concept *impl, Operation *op, ArrayRef<ConstantIntRanges> argRanges,
                              SetIntRangeFn setResultRange);
    void (*inferResultRangesFromOptional)(const Concept *impl, Operation *op, ArrayRef<IntegerValueRange> argRanges,
                                          SetIntLatticeFn setResultRange);
  };

  static void defaultFromOptional(Operation *op, ArrayRef<IntegerValueRange> argRanges, SetIntLatticeFn setResultRange);

  /// The class defines `void inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn)` and
  /// may define `inferResultRangesFromOptional(ArrayRef<IntegerValueRange>, SetIntLatticeFn)`.
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&ranges, &optionalRanges} {}
    static void ranges(const Concept *, Operation *op, ArrayRef<ConstantIntRanges> argRanges, SetIntRangeFn setResultRange) {
      cast<ConcreteOp>(op).inferResultRanges(argRanges, setResultRange);
    }
    static void optionalRanges(const Concept *, Operation *op, ArrayRef<IntegerValueRange> argRanges,
                               SetIntLatticeFn setResultRange) {
      if constexpr (requires(ConcreteOp c) { c.inferResultRangesFromOptional(argRanges, setResultRange); })
        cast<ConcreteOp>(op).inferResultRangesFromOptional(argRanges, setResultRange);
      else defaultFromOptional(op, argRanges, setResultRange);
    }
  };
  /// An external model defines `inferResultRanges(Operation *, ArrayRef<ConstantIntRanges>,
  /// SetIntRangeFn) const` and may define the optional form taking the operation first.
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&ranges, &optionalRanges} {}
    static const ConcreteModel *self(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
    static void ranges(const Concept *impl, Operation *op, ArrayRef<ConstantIntRanges> argRanges, SetIntRangeFn setResultRange) {
      self(impl)->inferResultRanges(op, argRanges, setResultRange);
    }
    static void optionalRanges(const Concept *impl, Operation *op, ArrayRef<IntegerValueRange> argRanges,
                               SetIntLatticeFn setResultRange) {
      if constexpr (requires { self(impl)->inferResultRangesFromOptional(op, argRanges, setResultRange); })
        self(impl)->inferResultRangesFromOptional(op, argRanges, setResultRange);
      else defaultFromOptional(op, argRanges, setResultRange);
    }
  };
};
} // namespace detail

/// An operation that infers the integer ranges of its results and region arguments.
class InferIntRangeInterface : public OpInterface<InferIntRangeInterface, detail::InferIntRangeInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// Given one range per operand (width 0 for operands of non-integer types), calls
  /// `setResultRange` for results of the operation and arguments of blocks of its regions;
  /// values it does not set are left unknown.
  void inferResultRanges(ArrayRef<ConstantIntRanges> argRanges, SetIntRangeFn setResultRange) {
    getImpl()->inferResultRanges(getImpl(), getOperation(), argRanges, setResultRange);
  }
  /// The same over lattice values, where operands may be uninitialized.
  void inferResultRangesFromOptional(ArrayRef<IntegerValueRange> argRanges, SetIntLatticeFn setResultRange) {
    getImpl()->inferResultRangesFromOptional(getImpl(), getOperation(), argRanges, setResultRange);
  }
};

} // namespace zuvo

#endif // ZUVO_INTERFACES_INFERINTRANGEINTERFACE_H
