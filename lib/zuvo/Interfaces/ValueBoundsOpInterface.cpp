/*
 * Answers questions about index values and shaped dimensions by solving a system of linear integer
 * constraints. A query turns its variables into columns, which queues the values they mention;
 * processWorklist then asks the operations behind those values for bounds, and each bound may
 * bring in further columns. computeBounds finally eliminates all columns except the one asked
 * about and reads its range. Variables must therefore be inserted before the worklist runs, and
 * the worklist must run before solving. Whatever cannot be expressed or overflows is left out,
 * which can only widen the answer.
 */
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>

namespace zuvo {

namespace {
using Wide = __int128;

/// The 64-bit value of an integer attribute, when it has one.
std::optional<int64_t> getIntegerAttrValue(Attribute attr) {
  // A null attribute is accepted and yields no value, as does an integer too wide for 64 signed
  // bits.
  auto integer = dyn_cast_or_null<IntegerAttr>(attr);
  if (!integer) return std::nullopt;
  return integer.getValue().trySExtValue();
}

// True means success, the inverse of what the builtin returns.
bool checkedAdd(Wide a, Wide b, Wide &result) { return !__builtin_add_overflow(a, b, &result); }
bool checkedMul(Wide a, Wide b, Wide &result) { return !__builtin_mul_overflow(a, b, &result); }

Wide absolute(Wide value) { return value < 0 ? -value : value; }
// The result is non-negative, and gcd(0, x) is |x|, which lets normalize start its fold from 0.
Wide gcd(Wide a, Wide b) {
  a = absolute(a);
  b = absolute(b);
  while (b != 0) {
    Wide t = a % b;
    a = b;
    b = t;
  }
  return a;
}
/// Division rounding towards negative infinity (`divisor` > 0).
Wide floorDiv(Wide dividend, Wide divisor) {
  // C++ division truncates towards zero, so only negative inexact quotients need correcting: -7 /
  // 2 gives -3 with a remainder and becomes -4, while 7 / 2 stays 3.
  Wide quotient = dividend / divisor;
  return (dividend % divisor != 0 && dividend < 0) ? quotient - 1 : quotient;
}
// Rounds towards positive infinity and also needs `divisor` > 0: 7 by 2 becomes 4, while -7 by 2
// stays at the truncated -3.
Wide ceilDiv(Wide dividend, Wide divisor) {
  Wide quotient = dividend / divisor;
  return (dividend % divisor != 0 && dividend > 0) ? quotient + 1 : quotient;
}

// Solving is done in 128 bits; the public queries narrow through here and fail rather than wrap
// when a bound does not fit.
std::optional<int64_t> toInt64(Wide value) {
  if (value < Wide(std::numeric_limits<int64_t>::min()) || value > Wide(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  return static_cast<int64_t>(value);
}

/// A constraint over a dense row of columns: `sum(row[i] * x_i) + constant >= 0` (or `== 0`).
struct Row {
  // One entry per column of the set, zeros included, so two rows can be combined index by index.
  std::vector<Wide> coefficients;
  Wide constant = 0;
  bool equality = false;
  // A total order over all three fields, needed by the std::set that filters duplicate rows during
  // elimination. It carries no mathematical meaning.
  friend bool operator<(const Row &a, const Row &b) {
    if (a.equality != b.equality) return a.equality < b.equality;
    if (a.coefficients != b.coefficients) return a.coefficients < b.coefficients;
    return a.constant < b.constant;
  }
};

// Keep means the row still constrains some column, Drop that it holds whatever the columns are,
// and Infeasible that no integer assignment satisfies it, which makes the whole system
// contradictory.
enum class RowState { Keep, Drop, Infeasible };

/// Divides a row by the greatest common divisor of its coefficients (rounding an inequality's
/// constant down, which is exact for integer columns) and classifies rows without columns.
RowState normalize(Row &row) {
  // Stays 0 only when every coefficient is 0; the row is then a plain statement about its
  // constant, such as 3 >= 0 or -1 >= 0.
  Wide divisor = 0;
  for (Wide coefficient : row.coefficients) divisor = gcd(divisor, coefficient);
  if (divisor == 0) {
    bool holds = row.equality ? row.constant == 0 : row.constant >= 0;
    return holds ? RowState::Drop : RowState::Infeasible;
  }
  // The left side is a multiple of the divisor for any integers, so 2x + 4y + 1 == 0 has no
  // solution.
  if (row.equality && row.constant % divisor != 0) return RowState::Infeasible;
  if (divisor != 1) {
    for (Wide &coefficient : row.coefficients) coefficient /= divisor;
    // Rounding down tightens an inequality to the integers: 2x - 3 >= 0 becomes x - 2 >= 0,
    // because floorDiv(-3, 2) is -2. For an equality the division is exact, as checked above.
    row.constant = row.equality ? row.constant / divisor : floorDiv(row.constant, divisor);
  }
  return RowState::Keep;
}

/// `scaleA * a + scaleB * b`, or empty on overflow.
std::optional<Row> combine(const Row &a, Wide scaleA, const Row &b, Wide scaleB, bool equality) {
  // Both rows must have the same number of coefficients. The caller chooses the scales: an
  // inequality may only be scaled by a positive factor, or its sense would flip.
  Row result;
  result.equality = equality;
  result.coefficients.resize(a.coefficients.size());
  for (size_t i = 0; i < a.coefficients.size(); ++i) {
    Wide left, right;
    if (!checkedMul(a.coefficients[i], scaleA, left) || !checkedMul(b.coefficients[i], scaleB, right) ||
        !checkedAdd(left, right, result.coefficients[i]))
      return std::nullopt;
  }
  Wide left, right;
  if (!checkedMul(a.constant, scaleA, left) || !checkedMul(b.constant, scaleB, right) ||
      !checkedAdd(left, right, result.constant))
    return std::nullopt;
  return result;
}

/// Beyond this many inequalities an elimination step keeps only the first ones: dropping
/// constraints only loosens the bounds, and it keeps pathological systems cheap.
constexpr size_t kMaxRows = 4096;
} // namespace

//===----------------------------------------------------------------------===//
// Variables
//===----------------------------------------------------------------------===//

ValueBoundsConstraintSet::Variable::Variable(Value indexValue)
    : map(AffineMap::getMultiDimIdentityMap(1, indexValue.getContext())) {
  // The missing dimension marks the operand as the index value itself rather than the size of one
  // of its dimensions.
  operands.push_back({indexValue, std::nullopt});
}

ValueBoundsConstraintSet::Variable::Variable(Value shapedValue, int64_t dim)
    : map(AffineMap::getMultiDimIdentityMap(1, shapedValue.getContext())) {
  operands.push_back({shapedValue, dim});
}

ValueBoundsConstraintSet::Variable::Variable(OpFoldResult ofr) {
  if (Value value = ofr.getValue()) {
    *this = Variable(value);
    // An OpFoldResult holds either a value or an attribute, so the attribute code below is only
    // for the second case.
    return;
  }
  Attribute attr = ofr.getAttribute();
  ZUVOContext *ctx = attr.getContext();
  // A non-integer attribute has no value: a map without results makes every query fail.
  if (std::optional<int64_t> constant = getIntegerAttrValue(attr)) map = AffineMap::getConstantMap(*constant, ctx);
  else map = AffineMap::get(0, 0, ctx);
}

ValueBoundsConstraintSet::Variable::Variable(AffineMap map, ArrayRef<Variable> mapOperands) {
  ZUVOContext *ctx = map.getContext();
  // The map must have one result and one operand per input. Otherwise the variable gets a map
  // without results, which insertVariable rejects, so the error surfaces as a failed query.
  if (map.getNumResults() != 1 || mapOperands.size() != map.getNumInputs()) {
    this->map = AffineMap::get(0, 0, ctx);
    return;
  }
  // Each operand contributes its own expression, renumbered after the operands before it.
  SmallVector<AffineExpr, 4> replacements;
  for (const Variable &operand : mapOperands) {
    // An operand that is itself invalid makes the whole composition invalid.
    if (operand.map.getNumResults() != 1) {
      this->map = AffineMap::get(0, 0, ctx);
      return;
    }
    SmallVector<AffineExpr, 4> shifted;
    // The offset is the number of operands gathered so far, so they may only be appended after
    // this loop. For two operands with one value each, d0 of the second becomes d1.
    for (unsigned i = 0; i < operand.operands.size(); ++i)
      shifted.push_back(getAffineDimExpr(unsigned(operands.size()) + i, ctx));
    replacements.push_back(operand.map.getResult(0).replaceDimsAndSymbols(shifted, {}));
    operands.append(operand.operands.begin(), operand.operands.end());
  }
  ArrayRef<AffineExpr> all(replacements);
  // Operands are ordered dimensions first, then symbols. Both are replaced by expressions over
  // dimensions only, so the composed map has no symbols; insertVariable relies on this when it
  // passes no symbol replacements.
  AffineExpr result = map.getResult(0).replaceDimsAndSymbols(all.take_front(map.getNumDims()),
                                                             all.drop_front(map.getNumDims()));
  this->map = AffineMap::get(unsigned(operands.size()), 0, {result}, ctx);
}

namespace {
SmallVector<ValueBoundsConstraintSet::Variable, 4> toVariables(ArrayRef<Value> values) {
  SmallVector<ValueBoundsConstraintSet::Variable, 4> variables;
  for (Value value : values) variables.push_back(ValueBoundsConstraintSet::Variable(value));
  return variables;
}
} // namespace

// The temporary vector lives until the delegated constructor returns, so the view of it stays
// valid for as long as it is read.
ValueBoundsConstraintSet::Variable::Variable(AffineMap map, ArrayRef<Value> operands)
    : Variable(map, ArrayRef<Variable>(toVariables(operands))) {}

//===----------------------------------------------------------------------===//
// Building the set
//===----------------------------------------------------------------------===//

ValueBoundsConstraintSet::ValueBoundsConstraintSet(ZUVOContext *context, StopConditionFn stopCondition)
    : context(context), stopCondition(std::move(stopCondition)) {}

// A null value, or one not defined by a constant-like operation, has no known constant. Otherwise
// the operation is folded without operand attributes and the entry for this particular result is
// read.
std::optional<int64_t> ValueBoundsConstraintSet::getConstantIntValue(Value value) {
  Operation *definer = value ? value.getDefiningOp() : nullptr;
  if (!definer || !definer->hasTrait<OpTrait::ConstantLike>()) return std::nullopt;
  SmallVector<OpFoldResult, 1> folded;
  // The result number indexes `folded` below, so a fold that does not give one entry per result
  // cannot be used.
  if (failed(definer->fold(ArrayRef<Attribute>(), folded)) || folded.size() != definer->getNumResults())
    return std::nullopt;
  auto result = cast<OpResult>(value);
  return getIntegerAttrValue(folded[result.getResultNumber()].getAttribute());
}

std::optional<int64_t> ValueBoundsConstraintSet::getConstantIntValue(OpFoldResult ofr) {
  if (Value value = ofr.getValue()) return getConstantIntValue(value);
  return getIntegerAttrValue(ofr.getAttribute());
}

// A column with a value is registered for lookup and queued for processWorklist. One without a
// value is an auxiliary unknown: nothing can find it by key, and no operation is asked about it.
unsigned ValueBoundsConstraintSet::addColumn(Value value, std::optional<int64_t> dim) {
  unsigned column = unsigned(columns.size());
  columns.push_back({value, dim});
  if (value) {
    // Dimension -1 in the key stands for the index value itself, keeping it apart from dimension 0
    // of a shaped value.
    columnOf[{value.getAsOpaquePointer(), dim.value_or(-1)}] = column;
    worklist.push_back(column);
  }
  return column;
}

// Static dimensions and constants become constant expressions and need no column. Anything else is
// represented by the dimension expression whose position is its column number.
AffineExpr ValueBoundsConstraintSet::getExpr(Value value, std::optional<int64_t> dim) {
  if (dim) {
    if (auto shaped = dyn_cast<ShapedType>(value.getType()); shaped && shaped.hasRank() && *dim >= 0 &&
                                                             *dim < shaped.getRank() && !shaped.isDynamicDim(*dim))
      return getAffineConstantExpr(shaped.getDimSize(*dim), context);
  } else if (std::optional<int64_t> constant = getConstantIntValue(value)) {
    return getAffineConstantExpr(*constant, context);
  }
  // Reusing the column keeps all facts about a value on one unknown. It also queues each value and
  // dimension pair once, so values that refer to each other in a cycle do not keep the worklist
  // running.
  auto found = columnOf.find({value.getAsOpaquePointer(), dim.value_or(-1)});
  unsigned column = found != columnOf.end() ? found->second : addColumn(value, dim);
  return getAffineDimExpr(column, context);
}

AffineExpr ValueBoundsConstraintSet::getExpr(OpFoldResult ofr) {
  if (Value value = ofr.getValue()) return getExpr(value);
  if (std::optional<int64_t> constant = getIntegerAttrValue(ofr.getAttribute()))
    return getAffineConstantExpr(*constant, context);
  // A non-integer attribute stands for nothing known: a fresh free column.
  return getAffineDimExpr(addColumn(Value(), std::nullopt), context);
}

AffineExpr ValueBoundsConstraintSet::getExpr(int64_t constant) { return getAffineConstantExpr(constant, context); }

// Rewrites an expression over columns as a sum of scaled columns plus a constant, or gives up on
// symbols, unknown positions, products of columns and overflow. Division and remainder add a
// column and two constraints as a side effect. These may stay behind when an enclosing expression
// fails, but they restrict nothing else, since a fitting quotient exists for any dividend.
std::optional<ValueBoundsConstraintSet::LinearExpr> ValueBoundsConstraintSet::linearize(AffineExpr expr) {
  LinearExpr result;
  switch (expr.getKind()) {
  case AffineExprKind::Constant:
    result.constant = cast<AffineConstantExpr>(expr).getValue();
    return result;
  case AffineExprKind::DimId: {
    unsigned position = cast<AffineDimExpr>(expr).getPosition();
    if (position >= columns.size()) return std::nullopt;
    result.terms[position] = 1;
    return result;
  }
  case AffineExprKind::SymbolId:
    return std::nullopt;
  case AffineExprKind::Add: {
    auto binary = cast<AffineBinaryOpExpr>(expr);
    std::optional<LinearExpr> lhs = linearize(binary.getLHS()), rhs = linearize(binary.getRHS());
    if (!lhs || !rhs) return std::nullopt;
    // Indexing creates a zero term for a column that the left side lacks. Terms that cancel remain
    // as zeros until addLinearConstraint removes them.
    for (auto &[column, coefficient] : rhs->terms)
      if (!checkedAdd(lhs->terms[column], coefficient, lhs->terms[column])) return std::nullopt;
    if (!checkedAdd(lhs->constant, rhs->constant, lhs->constant)) return std::nullopt;
    return lhs;
  }
  case AffineExprKind::Mul: {
    auto binary = cast<AffineBinaryOpExpr>(expr);
    std::optional<LinearExpr> lhs = linearize(binary.getLHS()), rhs = linearize(binary.getRHS());
    if (!lhs || !rhs) return std::nullopt;
    // A product is linear only if one side has no columns.
    if (!lhs->terms.empty() && !rhs->terms.empty()) return std::nullopt;
    // After the swap the left side is the plain factor: (x + 2) * 3 gives factor 3 and the result
    // 3x + 6.
    if (!lhs->terms.empty()) std::swap(lhs, rhs);
    Wide factor = lhs->constant;
    for (auto &[column, coefficient] : rhs->terms)
      if (!checkedMul(coefficient, factor, coefficient)) return std::nullopt;
    if (!checkedMul(rhs->constant, factor, rhs->constant)) return std::nullopt;
    return rhs;
  }
  case AffineExprKind::FloorDiv:
  case AffineExprKind::CeilDiv:
  case AffineExprKind::Mod: {
    auto binary = cast<AffineBinaryOpExpr>(expr);
    std::optional<LinearExpr> dividend = linearize(binary.getLHS()), divisor = linearize(binary.getRHS());
    // Only a positive constant divisor is handled, because the remainder range used below, 0 to d
    // - 1 for floor, depends on it.
    if (!dividend || !divisor || !divisor->terms.empty() || divisor->constant <= 0) return std::nullopt;
    Wide d = divisor->constant;
    // A fresh column q with d*q <= e <= d*q + d - 1 (floor), d*q - d + 1 <= e <= d*q (ceil);
    // the remainder is e - d*q.
    unsigned quotient = addColumn(Value(), std::nullopt);
    LinearExpr scaledQuotient;
    scaledQuotient.terms[quotient] = d;
    // The left side is taken by value, so the caller's dividend is not changed.
    auto subtract = [](LinearExpr lhs, const LinearExpr &rhs) -> std::optional<LinearExpr> {
      for (auto &[column, coefficient] : rhs.terms)
        if (__builtin_sub_overflow(lhs.terms[column], coefficient, &lhs.terms[column])) return std::nullopt;
      if (__builtin_sub_overflow(lhs.constant, rhs.constant, &lhs.constant)) return std::nullopt;
      return lhs;
    };
    std::optional<LinearExpr> excess = subtract(*dividend, scaledQuotient); // e - d*q
    if (!excess) return std::nullopt;
    // With d = 4 and e = 10, floor yields 10 - 4q >= 0 and 4q - 7 >= 0, so q is 2. Ceil yields 13
    // - 4q >= 0 and 4q - 10 >= 0, so q is 3.
    LinearExpr low = *excess, high = *excess;
    bool isCeil = expr.getKind() == AffineExprKind::CeilDiv;
    // floor: 0 <= e - d*q <= d - 1; ceil: -(d - 1) <= e - d*q <= 0.
    Wide lowOffset = isCeil ? d - 1 : 0, highOffset = isCeil ? 0 : d - 1;
    if (!checkedAdd(low.constant, lowOffset, low.constant)) return std::nullopt;
    // The upper limit is negated because inequalities are stored as `expression >= 0`.
    for (auto &[column, coefficient] : high.terms) coefficient = -coefficient;
    high.constant = -high.constant;
    if (!checkedAdd(high.constant, highOffset, high.constant)) return std::nullopt;
    addLinearConstraint(std::move(low), false);
    addLinearConstraint(std::move(high), false);
    // The remainder uses the floor constraints and returns e - d*q itself: for e = 10 and d = 4
    // that is 10 - 8 = 2.
    if (expr.getKind() == AffineExprKind::Mod) return excess;
    LinearExpr q;
    q.terms[quotient] = 1;
    return q;
  }
  }
  return std::nullopt;
}

// Records `expr == 0` or `expr >= 0`. Zero terms must go, because computeBounds treats each listed
// column as connected to the others in the constraint.
void ValueBoundsConstraintSet::addLinearConstraint(LinearExpr expr, bool equality) {
  std::erase_if(expr.terms, [](const auto &term) { return term.second == 0; });
  constraints.push_back({std::move(expr), equality});
}

// States `lhs == rhs` or `lhs >= rhs`, stored as the difference against 0. A null or non-linear
// side or an overflow drops the constraint silently: the bounds may get looser, but not wrong.
void ValueBoundsConstraintSet::addConstraint(AffineExpr lhs, AffineExpr rhs, bool equality) {
  if (!lhs || !rhs) return;
  std::optional<LinearExpr> left = linearize(lhs), right = linearize(rhs);
  if (!left || !right) return;
  for (auto &[column, coefficient] : right->terms)
    if (__builtin_sub_overflow(left->terms[column], coefficient, &left->terms[column])) return;
  if (__builtin_sub_overflow(left->constant, right->constant, &left->constant)) return;
  addLinearConstraint(std::move(*left), equality);
}

// Goes through getExpr, so bounding a static dimension or a constant compares plain numbers and
// creates no column.
AffineExpr ValueBoundsConstraintSet::BoundBuilder::self() { return cstr.getExpr(value, dim); }

// Upper bounds put the bounded value on the right-hand side of `>=`. Strict comparisons shift by
// one, which is exact for integers: v < 8 is stored as 7 - v >= 0.
void ValueBoundsConstraintSet::BoundBuilder::operator<(AffineExpr expr) { cstr.addConstraint(expr - 1, self(), false); }
void ValueBoundsConstraintSet::BoundBuilder::operator<=(AffineExpr expr) { cstr.addConstraint(expr, self(), false); }
void ValueBoundsConstraintSet::BoundBuilder::operator>(AffineExpr expr) { cstr.addConstraint(self(), expr + 1, false); }
void ValueBoundsConstraintSet::BoundBuilder::operator>=(AffineExpr expr) { cstr.addConstraint(self(), expr, false); }
void ValueBoundsConstraintSet::BoundBuilder::operator==(AffineExpr expr) { cstr.addConstraint(self(), expr, true); }
void ValueBoundsConstraintSet::BoundBuilder::operator<(int64_t v) { *this < cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator<=(int64_t v) { *this <= cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator>(int64_t v) { *this > cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator>=(int64_t v) { *this >= cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator==(int64_t v) { *this == cstr.getExpr(v); }
// Mentioning a value here can create and queue its column, which is how processWorklist moves on
// from one value to those that bound it.
void ValueBoundsConstraintSet::BoundBuilder::operator<(Value v) { *this < cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator<=(Value v) { *this <= cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator>(Value v) { *this > cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator>=(Value v) { *this >= cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator==(Value v) { *this == cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator<(OpFoldResult v) { *this < cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator<=(OpFoldResult v) { *this <= cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator>(OpFoldResult v) { *this > cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator>=(OpFoldResult v) { *this >= cstr.getExpr(v); }
void ValueBoundsConstraintSet::BoundBuilder::operator==(OpFoldResult v) { *this == cstr.getExpr(v); }

// Visits queued columns first in, first out, until no operation brings in a new one. Every queued
// column has a value, since addColumn queues no others.
void ValueBoundsConstraintSet::processWorklist() {
  while (!worklist.empty()) {
    unsigned column = worklist.front();
    worklist.pop_front();
    // Copies: asking an operation may add columns and so move the column table.
    Value value = columns[column].value;
    std::optional<int64_t> dim = columns[column].dim;
    // A column the callback stops at remains in the system as an unknown, but its defining
    // operation is not asked for bounds.
    if (stopCondition && stopCondition(value, dim, *this)) continue;
    Operation *owner = value.getDefiningOp();
    // A block argument has no defining operation, so the operation holding its block is asked
    // instead. That may be null, which the cast below tolerates.
    if (!owner) owner = cast<BlockArgument>(value).getOwner()->getParentOp();
    auto iface = dyn_cast_or_null<ValueBoundsOpInterface>(owner);
    // Without the interface nothing more is learned, and the column is limited only by what other
    // operations say about it.
    if (!iface) continue;
    if (dim) iface.populateBoundsForShapedValueDim(value, *dim, *this);
    else iface.populateBoundsForIndexValue(value, *this);
  }
}

// Gives the variable a column of its own, tied by an equality to its expression, so that any
// affine expression can be a solving target. For x + 2 and new column c, the constraint is x + 2 -
// c == 0.
std::optional<unsigned> ValueBoundsConstraintSet::insertVariable(const Variable &var) {
  if (!var.map || var.map.getNumResults() != 1) return std::nullopt;
  SmallVector<AffineExpr, 4> operandExprs;
  // These calls queue the operands, so the worklist has something to start from once the variable
  // is inserted.
  for (const Variable::Operand &operand : var.operands) operandExprs.push_back(getExpr(operand.value, operand.dim));
  AffineExpr expr = var.map.getResult(0).replaceDimsAndSymbols(operandExprs, {});
  unsigned column = addColumn(Value(), std::nullopt);
  std::optional<LinearExpr> linear = linearize(expr);
  if (!linear) return std::nullopt;
  linear->terms[column] -= 1;
  addLinearConstraint(std::move(*linear), true);
  return column;
}

//===----------------------------------------------------------------------===//
// Solving
//===----------------------------------------------------------------------===//

std::optional<ValueBoundsConstraintSet::Bounds> ValueBoundsConstraintSet::computeBounds(unsigned target) const {
  // Works on its own dense copy of the constraints, so the set stays unchanged. An empty result
  // means the constraints contradict each other; a missing lower or upper bound in a present
  // result means that side is unbounded as far as known.
  size_t columnCount = columns.size();
  // Only the constraints connected to the target matter; the others cannot change its bounds.
  std::vector<bool> reached(columnCount, false), used(constraints.size(), false);
  reached[target] = true;
  // Repeats until a pass adds nothing, because a constraint late in the list can reach a column
  // that connects an earlier one.
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < constraints.size(); ++i) {
      if (used[i]) continue;
      const auto &terms = constraints[i].expr.terms;
      if (std::none_of(terms.begin(), terms.end(), [&](const auto &term) { return reached[term.first]; })) continue;
      used[i] = true;
      grew = true;
      for (const auto &term : terms) reached[term.first] = true;
    }
  }

  std::vector<Row> rows;
  for (size_t i = 0; i < constraints.size(); ++i) {
    if (!used[i]) continue;
    Row row;
    row.coefficients.assign(columnCount, 0);
    for (const auto &[column, coefficient] : constraints[i].expr.terms) row.coefficients[column] = coefficient;
    row.constant = constraints[i].expr.constant;
    row.equality = constraints[i].equality;
    RowState state = normalize(row);
    // One impossible constraint leaves no solution at all, here and in both elimination phases.
    if (state == RowState::Infeasible) return std::nullopt;
    if (state == RowState::Keep) rows.push_back(std::move(row));
  }

  // Substitute equalities away, one column at a time (preferring unit coefficients, which keep
  // the other rows' coefficients small).
  for (;;) {
    // An index equal to the row count means that no pivot has been found yet.
    size_t pivotRow = rows.size();
    size_t pivotColumn = 0;
    Wide bestMagnitude = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (!rows[r].equality) continue;
      for (size_t c = 0; c < columnCount; ++c) {
        // The target is not eligible as a pivot, so it survives. Equalities over the target alone
        // stay in the rows and are read at the end.
        if (c == target || rows[r].coefficients[c] == 0) continue;
        Wide magnitude = absolute(rows[r].coefficients[c]);
        if (pivotRow == rows.size() || magnitude < bestMagnitude) {
          pivotRow = r;
          pivotColumn = c;
          bestMagnitude = magnitude;
        }
      }
    }
    if (pivotRow == rows.size()) break;
    // The pivot is copied out before the erase, then added to every other row that uses its
    // column. Each round removes one equality, so the loop ends.
    Row pivot = rows[pivotRow];
    rows.erase(rows.begin() + std::ptrdiff_t(pivotRow));
    Wide a = pivot.coefficients[pivotColumn];
    std::vector<Row> next;
    for (Row &row : rows) {
      // With pivot 2x - t == 0 and row x - 5 >= 0, a is 2 and b is 1; twice the row minus the
      // pivot gives t - 10 >= 0.
      Wide b = row.coefficients[pivotColumn];
      if (b == 0) {
        next.push_back(std::move(row));
        continue;
      }
      // |a| * row - sign(a) * b * pivot has no pivot column; |a| > 0 keeps an inequality's sense.
      std::optional<Row> combined = combine(row, absolute(a), pivot, a > 0 ? -b : b, row.equality);
      // An overflowing row is dropped, which loses precision but not soundness.
      if (!combined) continue;
      RowState state = normalize(*combined);
      if (state == RowState::Infeasible) return std::nullopt;
      if (state == RowState::Keep) next.push_back(std::move(*combined));
    }
    rows = std::move(next);
  }

  // Fourier-Motzkin elimination of the remaining columns other than the target. Over the
  // rationals it is exact; rounding the final bounds keeps them sound for integers.
  for (;;) {
    size_t bestColumn = columnCount;
    size_t bestCost = 0;
    for (size_t c = 0; c < columnCount; ++c) {
      if (c == target) continue;
      size_t positive = 0, negative = 0;
      for (const Row &row : rows) {
        if (row.coefficients[c] > 0) ++positive;
        else if (row.coefficients[c] < 0) ++negative;
      }
      if (positive + negative == 0) continue;
      // The cost is the number of rows the elimination would produce, so the cheapest column goes
      // first. A column bounded on one side only costs 0: its rows just vanish, since it can
      // always be chosen large or small enough to satisfy them.
      size_t cost = positive * negative;
      if (bestColumn == columnCount || cost < bestCost) {
        bestColumn = c;
        bestCost = cost;
      }
    }
    if (bestColumn == columnCount) break;
    // A positive coefficient bounds the column from below, a negative one from above. These rows
    // are inequalities, since the previous loop left no equality with a column other than the
    // target.
    std::vector<Row> lower, upper, next;
    for (Row &row : rows) {
      Wide coefficient = row.coefficients[bestColumn];
      if (coefficient > 0) lower.push_back(std::move(row));
      else if (coefficient < 0) upper.push_back(std::move(row));
      else next.push_back(std::move(row));
    }
    // Seeded with the rows that carry over, so a combination that repeats one of them is not added
    // again.
    std::set<Row> seen(next.begin(), next.end());
    for (const Row &low : lower) {
      for (const Row &up : upper) {
        if (next.size() >= kMaxRows) break;
        // Each row is scaled by the size of the other's coefficient; both factors are positive, so
        // the sense holds and the column cancels. For 2c - t >= 0 and -3c + 12 >= 0 the sum is -3t
        // + 24 >= 0, which normalize reduces to -t + 8 >= 0.
        std::optional<Row> combined =
            combine(low, -up.coefficients[bestColumn], up, low.coefficients[bestColumn], false);
        if (!combined) continue;
        RowState state = normalize(*combined);
        if (state == RowState::Infeasible) return std::nullopt;
        if (state == RowState::Keep && seen.insert(*combined).second) next.push_back(std::move(*combined));
      }
    }
    rows = std::move(next);
  }

  Bounds bounds;
  for (const Row &row : rows) {
    Wide a = row.coefficients[target], k = row.constant;
    if (a == 0) continue;
    // An equality fixes the target, so it tightens both ends.
    if (row.equality) {
      if (k % a != 0) return std::nullopt;
      Wide exact = -k / a;
      if (!bounds.lower || exact > *bounds.lower) bounds.lower = exact;
      if (!bounds.upper || exact < *bounds.upper) bounds.upper = exact;
    } else if (a > 0) {
      Wide low = ceilDiv(-k, a); // a*t + k >= 0
      if (!bounds.lower || low > *bounds.lower) bounds.lower = low;
    } else {
      // A negative coefficient gives an upper bound: -t + 8 >= 0 has a = -1 and k = 8, hence t <=
      // 8. Among several rows the smallest upper and the largest lower bound win.
      Wide high = floorDiv(k, -a);
      if (!bounds.upper || high < *bounds.upper) bounds.upper = high;
    }
  }
  // Bounds that cross leave no integer for the target, which is reported as a contradiction and
  // not as an empty range.
  if (bounds.lower && bounds.upper && *bounds.lower > *bounds.upper) return std::nullopt;
  return bounds;
}

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

FailureOr<int64_t> ValueBoundsConstraintSet::computeConstantBound(BoundType type, const Variable &var,
                                                                  StopConditionFn stopCondition) {
  if (!var.map) return failure();
  // Each query builds a fresh set, so nothing learned here, including the effect of the stop
  // condition, carries over to another query.
  ValueBoundsConstraintSet cstr(var.getContext(), std::move(stopCondition));
  std::optional<unsigned> column = cstr.insertVariable(var);
  if (!column) return failure();
  cstr.processWorklist();
  std::optional<Bounds> bounds = cstr.computeBounds(*column);
  if (!bounds) return failure();
  std::optional<Wide> answer;
  switch (type) {
  // Both bounds are inclusive: a variable known only to be below 8 has the upper bound 7.
  case BoundType::LB:
    answer = bounds->lower;
    break;
  case BoundType::UB:
    answer = bounds->upper;
    break;
  case BoundType::EQ:
    // An exact value needs both ends to be known and to coincide.
    if (bounds->lower && bounds->upper && *bounds->lower == *bounds->upper) answer = bounds->lower;
    break;
  }
  if (!answer) return failure();
  std::optional<int64_t> narrow = toInt64(*answer);
  if (!narrow) return failure();
  return *narrow;
}

// Bounds `lhs - rhs` within a single set, so operands they share use the same column and cancel.
// For x + 3 and x the difference is exactly 3 even if nothing is known about x.
std::optional<ValueBoundsConstraintSet::Bounds> ValueBoundsConstraintSet::computeDifferenceBounds(const Variable &lhs,
                                                                                                 const Variable &rhs) {
  if (!lhs.map || !rhs.map) return std::nullopt;
  ValueBoundsConstraintSet cstr(lhs.getContext(), nullptr);
  std::optional<unsigned> left = cstr.insertVariable(lhs);
  std::optional<unsigned> right = cstr.insertVariable(rhs);
  if (!left || !right) return std::nullopt;
  cstr.processWorklist();
  // This column has no value and is not queued, so it may be added after the worklist has run.
  unsigned difference = cstr.addColumn(Value(), std::nullopt);
  LinearExpr expr; // left - right - difference == 0
  expr.terms[*left] = 1;
  expr.terms[*right] = -1;
  expr.terms[difference] = -1;
  cstr.addLinearConstraint(std::move(expr), true);
  return cstr.computeBounds(difference);
}

// True means the relation is proven for all values the constraints allow; false only means it
// could not be proven, so it must not be read as the opposite relation.
bool ValueBoundsConstraintSet::compare(const Variable &lhs, ComparisonOperator cmp, const Variable &rhs) {
  std::optional<Bounds> bounds = computeDifferenceBounds(lhs, rhs);
  // Contradictory constraints prove anything; answering "not proven" is the safe choice.
  if (!bounds) return false;
  switch (cmp) {
  case ComparisonOperator::LT:
    // For integers, lhs < rhs is the same as lhs - rhs <= -1. The other cases read the difference
    // in the same way.
    return bounds->upper && *bounds->upper <= -1;
  case ComparisonOperator::LE:
    return bounds->upper && *bounds->upper <= 0;
  case ComparisonOperator::EQ:
    return bounds->lower && bounds->upper && *bounds->lower == 0 && *bounds->upper == 0;
  case ComparisonOperator::GT:
    return bounds->lower && *bounds->lower >= 1;
  case ComparisonOperator::GE:
    return bounds->lower && *bounds->lower >= 0;
  }
  return false;
}

// Has three outcomes: a difference of exactly 0 gives true, a range that excludes 0 gives false,
// and anything else fails. A range from 0 to 3, for example, fails because both answers remain
// possible.
FailureOr<bool> ValueBoundsConstraintSet::areEqual(const Variable &lhs, const Variable &rhs) {
  std::optional<Bounds> bounds = computeDifferenceBounds(lhs, rhs);
  if (!bounds) return failure();
  if (bounds->lower && bounds->upper && *bounds->lower == 0 && *bounds->upper == 0) return true;
  if ((bounds->lower && *bounds->lower > 0) || (bounds->upper && *bounds->upper < 0)) return false;
  return failure();
}

// Returns lhs minus rhs, so the argument order sets the sign. It fails unless the difference is a
// single value that fits in 64 bits.
FailureOr<int64_t> ValueBoundsConstraintSet::computeConstantDelta(const Variable &lhs, const Variable &rhs) {
  std::optional<Bounds> bounds = computeDifferenceBounds(lhs, rhs);
  if (!bounds || !bounds->lower || !bounds->upper || *bounds->lower != *bounds->upper) return failure();
  std::optional<int64_t> narrow = toInt64(*bounds->lower);
  if (!narrow) return failure();
  return *narrow;
}

} // namespace zuvo
