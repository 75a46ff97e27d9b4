#ifndef ZUVO_INTERFACES_VALUEBOUNDSOPINTERFACE_H
#define ZUVO_INTERFACES_VALUEBOUNDSOPINTERFACE_H

// Value bounds: linear constraints on `index` values and on the dimensions of shaped values,
// gathered from the operations that define them, and the queries answered from those
// constraints (a constant lower, upper or exact bound; a comparison of two quantities).
//
// A `ValueBoundsConstraintSet` has one column per quantity it has met (a value, or one dimension
// of a shaped value). Asking for the expression of a quantity (`getExpr`) gives a constant when
// the quantity is one (a constant operation's result, a static dimension) and otherwise the
// quantity's column, which is queued: its defining operation (for a block argument, the
// operation owning the block) is then asked, through `ValueBoundsOpInterface`, to add the
// constraints it knows. Coefficients and constants are kept in 128-bit integers with checked
// arithmetic, so bounds at the 64-bit extremes are exact; a derivation that would overflow is
// dropped, which only loosens the bounds.

#include "zuvo/IR/AffineExpr.h"
#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OpFoldResult.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zuvo {

class ValueBoundsConstraintSet;

/// The kind of bound a query asks for. Both ends are inclusive.
enum class BoundType {
  /// A value that is equal to the quantity.
  EQ,
  /// A value the quantity is at least.
  LB,
  /// A value the quantity is at most.
  UB,
};

namespace detail {
struct ValueBoundsOpInterfaceTraits {
  struct Concept {
    void (*populateBoundsForIndexValue)(const Concept *impl, Operation *op, Value value, ValueBoundsConstraintSet &cstr);
    void (*populateBoundsForShapedValueDim)(const Concept *impl, Operation *op, Value value, int64_t dim,
                                            ValueBoundsConstraintSet &cstr);
  };

  /// The class may define `populateBoundsForIndexValue(Value, ValueBoundsConstraintSet &)` and
  /// `populateBoundsForShapedValueDim(Value, int64_t, ValueBoundsConstraintSet &)`; what it does
  /// not define adds nothing.
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&indexValue, &shapedValueDim} {}
    static void indexValue(const Concept *, Operation *op, Value value, ValueBoundsConstraintSet &cstr) {
      if constexpr (requires(ConcreteOp c) { c.populateBoundsForIndexValue(value, cstr); })
        cast<ConcreteOp>(op).populateBoundsForIndexValue(value, cstr);
      else (void)op, (void)value, (void)cstr;
    }
    static void shapedValueDim(const Concept *, Operation *op, Value value, int64_t dim, ValueBoundsConstraintSet &cstr) {
      if constexpr (requires(ConcreteOp c) { c.populateBoundsForShapedValueDim(value, dim, cstr); })
        cast<ConcreteOp>(op).populateBoundsForShapedValueDim(value, dim, cstr);
      else (void)op, (void)value, (void)dim, (void)cstr;
    }
  };

  /// An external model may define the same two methods taking the operation first, `const`.
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&indexValue, &shapedValueDim} {}
    static const ConcreteModel *self(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
    static void indexValue(const Concept *impl, Operation *op, Value value, ValueBoundsConstraintSet &cstr) {
      if constexpr (requires { self(impl)->populateBoundsForIndexValue(op, value, cstr); })
        self(impl)->populateBoundsForIndexValue(op, value, cstr);
      else (void)impl, (void)op, (void)value, (void)cstr;
    }
    static void shapedValueDim(const Concept *impl, Operation *op, Value value, int64_t dim, ValueBoundsConstraintSet &cstr) {
      if constexpr (requires { self(impl)->populateBoundsForShapedValueDim(op, value, dim, cstr); })
        self(impl)->populateBoundsForShapedValueDim(op, value, dim, cstr);
      else (void)impl, (void)op, (void)value, (void)dim, (void)cstr;
    }
  };
};
} // namespace detail

/// An operation that knows constraints on the index values and shaped-value dimensions it
/// defines (its results, and the arguments of the blocks of its regions).
class ValueBoundsOpInterface : public OpInterface<ValueBoundsOpInterface, detail::ValueBoundsOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// Adds constraints on the `index` value `value`.
  void populateBoundsForIndexValue(Value value, ValueBoundsConstraintSet &cstr) {
    getImpl()->populateBoundsForIndexValue(getImpl(), getOperation(), value, cstr);
  }
  /// Adds constraints on dimension `dim` of the shaped value `value`.
  void populateBoundsForShapedValueDim(Value value, int64_t dim, ValueBoundsConstraintSet &cstr) {
    getImpl()->populateBoundsForShapedValueDim(getImpl(), getOperation(), value, dim, cstr);
  }
};

class ValueBoundsConstraintSet {
public:
  enum class ComparisonOperator { LT, LE, EQ, GT, GE };

  /// Answers true for a quantity (a value, with a dimension for a shaped value) whose defining
  /// operation should not be asked for constraints: the quantity then stays a free column.
  using StopConditionFn = std::function<bool(Value, std::optional<int64_t> dim, ValueBoundsConstraintSet &cstr)>;

  /// A quantity to ask about: an index value, a dimension of a shaped value, a constant, or the
  /// single result of an affine map applied to such quantities.
  class Variable {
  public:
    /// The `index` (or integer) value `indexValue`.
    Variable(Value indexValue);
    /// Dimension `dim` of the shaped value `shapedValue`.
    Variable(Value shapedValue, int64_t dim);
    /// An integer attribute (as a constant) or a value.
    Variable(OpFoldResult ofr);
    /// The single result of `map`, whose dimensions and then symbols stand for `operands`.
    Variable(AffineMap map, ArrayRef<Variable> operands);
    Variable(AffineMap map, ArrayRef<Value> operands);

    ZUVOContext *getContext() const { return map.getContext(); }
    AffineMap getMap() const { return map; }

  private:
    friend class ValueBoundsConstraintSet;
    struct Operand {
      Value value;
      std::optional<int64_t> dim;
    };
    /// A map with one result and one dimension per operand.
    AffineMap map;
    SmallVector<Operand, 2> operands;
  };

  /// Adds constraints on one quantity, formed by `bound(value)` (and `[dim]` for a shaped value).
  class BoundBuilder {
  public:
    BoundBuilder(ValueBoundsConstraintSet &cstr, Value value) : cstr(cstr), value(value) {}
    /// Selects dimension `dim` of the (shaped) value.
    BoundBuilder &operator[](int64_t dim) {
      this->dim = dim;
      return *this;
    }

    void operator<(AffineExpr expr);
    void operator<=(AffineExpr expr);
    void operator>(AffineExpr expr);
    void operator>=(AffineExpr expr);
    void operator==(AffineExpr expr);
    void operator<(int64_t value);
    void operator<=(int64_t value);
    void operator>(int64_t value);
    void operator>=(int64_t value);
    void operator==(int64_t value);
    void operator<(Value other);
    void operator<=(Value other);
    void operator>(Value other);
    void operator>=(Value other);
    void operator==(Value other);
    void operator<(OpFoldResult other);
    void operator<=(OpFoldResult other);
    void operator>(OpFoldResult other);
    void operator>=(OpFoldResult other);
    void operator==(OpFoldResult other);

  private:
    AffineExpr self();
    ValueBoundsConstraintSet &cstr;
    Value value;
    std::optional<int64_t> dim;
  };

  /// The builder of constraints on `value`.
  BoundBuilder bound(Value value) { return BoundBuilder(*this, value); }

  /// The expression standing for `value` (or for its dimension `dim`): a constant when it is
  /// one, else the quantity's column (created and queued on first use).
  AffineExpr getExpr(Value value, std::optional<int64_t> dim = std::nullopt);
  /// A constant for an integer attribute, else the expression of the value.
  AffineExpr getExpr(OpFoldResult ofr);
  AffineExpr getExpr(int64_t constant);

  /// Adds `lhs >= rhs` (or `lhs == rhs` when `equality`); non-linear parts of the expressions
  /// (products of quantities, divisions by non-constants) drop the constraint.
  void addConstraint(AffineExpr lhs, AffineExpr rhs, bool equality);

  ZUVOContext *getContext() const { return context; }

  //===--------------------------------------------------------------------===//
  // Queries
  //===--------------------------------------------------------------------===//

  /// A constant bound of `var`: the greatest lower bound (LB), the least upper bound (UB) or the
  /// value itself (EQ) that the constraints prove. Fails when none is proven or it does not fit
  /// in 64 bits.
  static FailureOr<int64_t> computeConstantBound(BoundType type, const Variable &var,
                                                 StopConditionFn stopCondition = nullptr);
  /// True when `lhs cmp rhs` is proven.
  static bool compare(const Variable &lhs, ComparisonOperator cmp, const Variable &rhs);
  /// True when proven equal, false when proven different, failure when unknown.
  static FailureOr<bool> areEqual(const Variable &lhs, const Variable &rhs);
  /// The constant `lhs - rhs`, when proven.
  static FailureOr<int64_t> computeConstantDelta(const Variable &lhs, const Variable &rhs);

  /// The integer value of `value` when a constant operation defines it (the operation is
  /// `ConstantLike` and folds to an integer attribute that fits in 64 bits).
  static std::optional<int64_t> getConstantIntValue(Value value);
  static std::optional<int64_t> getConstantIntValue(OpFoldResult ofr);

protected:
  ValueBoundsConstraintSet(ZUVOContext *context, StopConditionFn stopCondition);

private:
  /// A wide integer for coefficients: products of 64-bit values fit.
  using Wide = __int128;
  /// `sum(coefficient * column) + constant`, sorted by column.
  struct LinearExpr {
    std::map<unsigned, Wide> terms;
    Wide constant = 0;
  };
  /// `expr >= 0`, or `expr == 0` for an equality.
  struct Constraint {
    LinearExpr expr;
    bool equality;
  };
  struct Column {
    Value value; // null for a helper column (a query, a quotient)
    std::optional<int64_t> dim;
  };
  /// Lower and upper bounds proven for one column; empty ends are unknown.
  struct Bounds {
    std::optional<Wide> lower, upper;
  };

  unsigned addColumn(Value value, std::optional<int64_t> dim);
  /// `expr` as a linear combination; empty when it is not linear.
  std::optional<LinearExpr> linearize(AffineExpr expr);
  void addLinearConstraint(LinearExpr expr, bool equality);
  /// Asks the defining operations of the queued quantities until the queue is empty.
  void processWorklist();
  /// A helper column equal to `var`.
  std::optional<unsigned> insertVariable(const Variable &var);
  /// The bounds of `column` the constraints prove; empty when they are contradictory.
  std::optional<Bounds> computeBounds(unsigned column) const;
  /// The bounds of `lhs - rhs` after gathering the constraints of both.
  static std::optional<Bounds> computeDifferenceBounds(const Variable &lhs, const Variable &rhs);

  ZUVOContext *context;
  StopConditionFn stopCondition;
  std::vector<Column> columns;
  std::map<std::pair<const void *, int64_t>, unsigned> columnOf;
  std::deque<unsigned> worklist;
  std::vector<Constraint> constraints;
};

} // namespace zuvo

#endif // ZUVO_INTERFACES_VALUEBOUNDSOPINTERFACE_H
