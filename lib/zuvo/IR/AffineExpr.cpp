/*
 * Builds, simplifies, inspects and rewrites affine expressions. The arithmetic operators all lead
 * to one function that folds constants, moves them to the right, merges nested ones and then asks
 * the context's uniquer for the node. Expressions are therefore immutable shared handles, and a
 * rewrite produces new nodes without touching old ones. Queries walk the expression tree with an
 * explicit worklist, while substitution recurses and rebuilds through the same simplifying
 * function.
 */
#include "zuvo/IR/AffineExpr.h"

#include "AffineDetail.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/ZUVOContext.h"

namespace zuvo {

using detail::AffineBinaryOpExprStorage;
using detail::AffineConstantExprStorage;
using detail::AffineDimExprStorage;

ZUVOContext *AffineExpr::getContext() const { return expr->context; }
AffineExprKind AffineExpr::getKind() const { return expr->kind; }

// An expression that is not a constant node compares unequal to every integer.
bool AffineExpr::operator==(int64_t value) const {
  auto constant = dyn_cast<AffineConstantExpr>(*this);
  return constant && constant.getValue() == value;
}

// The unchecked downcasts here and below rely on the handle's class matching the stored kind,
// which the checked casts establish.
AffineExpr AffineBinaryOpExpr::getLHS() const { return static_cast<AffineBinaryOpExprStorage *>(expr)->lhs; }
AffineExpr AffineBinaryOpExpr::getRHS() const { return static_cast<AffineBinaryOpExprStorage *>(expr)->rhs; }
unsigned AffineDimExpr::getPosition() const { return static_cast<AffineDimExprStorage *>(expr)->position; }
// Symbols use the same storage type as dimensions; only the kind tells them apart.
unsigned AffineSymbolExpr::getPosition() const { return static_cast<AffineDimExprStorage *>(expr)->position; }
int64_t AffineConstantExpr::getValue() const { return static_cast<AffineConstantExprStorage *>(expr)->constant; }

//===----------------------------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------------------------===//

namespace {
// Looks up or creates the node for the given key parts. The callback puts the context into a new
// node, because the key does not carry it and getContext reads it later.
template <typename Storage, typename... Args> AffineExpr getUniqued(ZUVOContext *context, Args &&...args) {
  auto init = [context](Storage *storage) { storage->context = context; };
  return AffineExpr(context->getAffineUniquer().get<Storage>(function_ref<void(Storage *)>(init), TypeID::get<Storage>(),
                                                            std::forward<Args>(args)...));
}

std::optional<int64_t> getConstant(AffineExpr e) {
  if (auto constant = dyn_cast<AffineConstantExpr>(e)) return constant.getValue();
  return std::nullopt;
}

// C++ division rounds toward zero, so an inexact quotient with operands of different sign is
// lowered by one: -7 / 2 gives -3, corrected to -4. The divisor must not be zero.
int64_t floorDivide(int64_t lhs, int64_t rhs) {
  int64_t quotient = lhs / rhs;
  return (lhs % rhs != 0 && ((lhs < 0) != (rhs < 0))) ? quotient - 1 : quotient;
}
// The mirror case: an inexact quotient is raised only when the signs agree. 7 / 2 gives 3,
// corrected to 4, while -7 / 2 is already -3.
int64_t ceilDivide(int64_t lhs, int64_t rhs) {
  int64_t quotient = lhs / rhs;
  return (lhs % rhs != 0 && ((lhs < 0) == (rhs < 0))) ? quotient + 1 : quotient;
}
/// The remainder with the sign of the (positive) divisor.
int64_t modulo(int64_t lhs, int64_t rhs) {
  // The C++ remainder follows the dividend's sign: -7 % 4 is -3, and adding 4 gives 1.
  int64_t remainder = lhs % rhs;
  return remainder < 0 ? remainder + rhs : remainder;
}

/// Folds `lhs kind rhs` when both are constants and the result is defined and fits; the
/// division forms fold only for a positive divisor (INT64_MIN / -1 and division by zero stay
/// unfolded expressions).
std::optional<int64_t> foldConstants(AffineExprKind kind, int64_t lhs, int64_t rhs) {
  int64_t result;
  switch (kind) {
  case AffineExprKind::Add:
    // On overflow the expression stays symbolic, so a wrapped value never enters it.
    if (__builtin_add_overflow(lhs, rhs, &result)) return std::nullopt;
    return result;
  case AffineExprKind::Mul:
    if (__builtin_mul_overflow(lhs, rhs, &result)) return std::nullopt;
    return result;
  case AffineExprKind::FloorDiv:
    if (rhs <= 0) return std::nullopt;
    return floorDivide(lhs, rhs);
  case AffineExprKind::CeilDiv:
    if (rhs <= 0) return std::nullopt;
    return ceilDivide(lhs, rhs);
  case AffineExprKind::Mod:
    if (rhs <= 0) return std::nullopt;
    return modulo(lhs, rhs);
  default:
    return std::nullopt;
  }
}

bool isCommutative(AffineExprKind kind) { return kind == AffineExprKind::Add || kind == AffineExprKind::Mul; }
} // namespace

AffineExpr getAffineDimExpr(unsigned position, ZUVOContext *context) {
  return getUniqued<AffineDimExprStorage>(context, static_cast<unsigned>(AffineExprKind::DimId), position);
}
AffineExpr getAffineSymbolExpr(unsigned position, ZUVOContext *context) {
  return getUniqued<AffineDimExprStorage>(context, static_cast<unsigned>(AffineExprKind::SymbolId), position);
}
AffineExpr getAffineConstantExpr(int64_t constant, ZUVOContext *context) {
  return getUniqued<AffineConstantExprStorage>(context, constant);
}

// The single place where binary nodes are made, so the rules here decide the shape of every one of
// them. The simplifications are local: like terms are not collected, and d0 + d0 * -1 stays as
// written.
AffineExpr getAffineBinaryOpExpr(AffineExprKind kind, AffineExpr lhs, AffineExpr rhs) {
  ZUVOContext *context = lhs.getContext();
  std::optional<int64_t> lhsConst = getConstant(lhs), rhsConst = getConstant(rhs);
  // If both sides are constant but cannot be folded, as in 5 floordiv 0, control goes on and a
  // binary node is created.
  if (lhsConst && rhsConst)
    if (std::optional<int64_t> folded = foldConstants(kind, *lhsConst, *rhsConst))
      return getAffineConstantExpr(*folded, context);

  // Constants go to the right of commutative operators.
  if (isCommutative(kind) && lhsConst && !rhsConst) {
    // The cached constants must be swapped along with the operands, as the rules below look only
    // at `rhsConst`. With this, 2 + d0 and d0 + 2 become the same node.
    std::swap(lhs, rhs);
    std::swap(lhsConst, rhsConst);
  }

  // Merging nested constants calls this function again, so the merged constant is simplified too:
  // (d0 + 3) + 4 becomes d0 + 7, and (d0 + 3) + -3 becomes d0.
  if (rhsConst) {
    int64_t c = *rhsConst;
    switch (kind) {
    case AffineExprKind::Add:
      if (c == 0) return lhs;
      // (x + c1) + c2 -> x + (c1 + c2)
      if (auto inner = dyn_cast<AffineBinaryOpExpr>(lhs); inner && inner.getKind() == AffineExprKind::Add)
        if (std::optional<int64_t> innerConst = getConstant(inner.getRHS()))
          if (std::optional<int64_t> sum = foldConstants(AffineExprKind::Add, *innerConst, c))
            return getAffineBinaryOpExpr(AffineExprKind::Add, inner.getLHS(), getAffineConstantExpr(*sum, context));
      // Reached when the left side has no constant to merge or the sum would overflow; the nested
      // form is then kept.
      break;
    case AffineExprKind::Mul:
      if (c == 1) return lhs;
      // `rhs` is already the zero constant, so it can be returned without a new lookup.
      if (c == 0) return rhs;
      // (x * c1) * c2 -> x * (c1 * c2)
      if (auto inner = dyn_cast<AffineBinaryOpExpr>(lhs); inner && inner.getKind() == AffineExprKind::Mul)
        if (std::optional<int64_t> innerConst = getConstant(inner.getRHS()))
          if (std::optional<int64_t> product = foldConstants(AffineExprKind::Mul, *innerConst, c))
            return getAffineBinaryOpExpr(AffineExprKind::Mul, inner.getLHS(), getAffineConstantExpr(*product, context));
      break;
    case AffineExprKind::FloorDiv:
    case AffineExprKind::CeilDiv:
      if (c == 1) return lhs;
      break;
    case AffineExprKind::Mod:
      // Division by 1 keeps the left side, but a remainder by 1 is 0 for any integer.
      if (c == 1) return getAffineConstantExpr(0, context);
      break;
    default:
      break;
    }
  }
  return getUniqued<AffineBinaryOpExprStorage>(context, static_cast<unsigned>(kind), lhs, rhs);
}

AffineExpr AffineExpr::operator+(int64_t v) const { return *this + getAffineConstantExpr(v, getContext()); }
AffineExpr AffineExpr::operator+(AffineExpr other) const {
  return getAffineBinaryOpExpr(AffineExprKind::Add, *this, other);
}
// Negation has no node kind of its own; it is a product with -1, so negating d0 * 3 yields d0 *
// -3.
AffineExpr AffineExpr::operator-() const { return *this * getAffineConstantExpr(-1, getContext()); }
AffineExpr AffineExpr::operator-(int64_t v) const {
  // The smallest 64-bit integer has no positive counterpart, so `-v` would overflow. The product
  // with -1 cannot be folded for the same reason and stays as a symbolic node.
  if (v == std::numeric_limits<int64_t>::min()) return *this + (getAffineConstantExpr(v, getContext()) * -1);
  return *this + (-v);
}
// Subtraction is addition of the negated operand, so d0 - d1 is stored as d0 + d1 * -1.
AffineExpr AffineExpr::operator-(AffineExpr other) const { return *this + (-other); }
AffineExpr AffineExpr::operator*(int64_t v) const { return *this * getAffineConstantExpr(v, getContext()); }
AffineExpr AffineExpr::operator*(AffineExpr other) const {
  return getAffineBinaryOpExpr(AffineExprKind::Mul, *this, other);
}
AffineExpr AffineExpr::floorDiv(uint64_t v) const {
  return floorDiv(getAffineConstantExpr(static_cast<int64_t>(v), getContext()));
}
AffineExpr AffineExpr::floorDiv(AffineExpr other) const {
  return getAffineBinaryOpExpr(AffineExprKind::FloorDiv, *this, other);
}
AffineExpr AffineExpr::ceilDiv(uint64_t v) const {
  return ceilDiv(getAffineConstantExpr(static_cast<int64_t>(v), getContext()));
}
AffineExpr AffineExpr::ceilDiv(AffineExpr other) const {
  return getAffineBinaryOpExpr(AffineExprKind::CeilDiv, *this, other);
}
AffineExpr AffineExpr::operator%(uint64_t v) const {
  return *this % getAffineConstantExpr(static_cast<int64_t>(v), getContext());
}
AffineExpr AffineExpr::operator%(AffineExpr other) const {
  return getAffineBinaryOpExpr(AffineExprKind::Mod, *this, other);
}

//===----------------------------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------------------------===//

namespace {
/// True when `pred` holds for some sub-expression (the expression itself included); iterative.
template <typename Pred> bool anyOf(AffineExpr root, Pred pred) {
  // The explicit stack keeps deep expressions from using up the call stack. The search ends at the
  // first match, and a shared sub-expression is examined once for each place it occurs.
  SmallVector<AffineExpr, 8> worklist{root};
  while (!worklist.empty()) {
    AffineExpr e = worklist.pop_back_val();
    if (pred(e)) return true;
    if (auto binary = dyn_cast<AffineBinaryOpExpr>(e)) {
      worklist.push_back(binary.getLHS());
      worklist.push_back(binary.getRHS());
    }
  }
  return false;
}
} // namespace

// Looks for a dimension anywhere in the tree; symbols, constants and combinations of them pass.
bool AffineExpr::isSymbolicOrConstant() const {
  return !anyOf(*this, [](AffineExpr e) { return isa<AffineDimExpr>(e); });
}

// Searches for a node that breaks the affine rules: d0 * s0 and d0 floordiv s0 fail, while d0 * 4
// + s0 and d0 mod 4 pass.
bool AffineExpr::isPureAffine() const {
  return !anyOf(*this, [](AffineExpr e) {
    auto binary = dyn_cast<AffineBinaryOpExpr>(e);
    // Leaves and sums never break the rules themselves; the operands of a sum are visited as
    // separate nodes.
    if (!binary || binary.getKind() == AffineExprKind::Add) return false;
    // A product needs a constant factor; a divisor or modulus must be constant.
    if (binary.getKind() == AffineExprKind::Mul)
      return !isa<AffineConstantExpr>(binary.getLHS()) && !isa<AffineConstantExpr>(binary.getRHS());
    return !isa<AffineConstantExpr>(binary.getRHS());
  });
}

// The test is on structure, not on value: d0 + d0 * -1 still counts as using d0.
bool AffineExpr::isFunctionOfDim(unsigned position) const {
  return anyOf(*this, [position](AffineExpr e) {
    auto dim = dyn_cast<AffineDimExpr>(e);
    return dim && dim.getPosition() == position;
  });
}

bool AffineExpr::isFunctionOfSymbol(unsigned position) const {
  return anyOf(*this, [position](AffineExpr e) {
    auto symbol = dyn_cast<AffineSymbolExpr>(e);
    return symbol && symbol.getPosition() == position;
  });
}

// Replaces all identifiers at once. Inserted expressions are not searched again, so mapping d0 to
// d1 and d1 to d0 swaps them. Identifiers past the end of a list are kept, and an empty list
// leaves that kind alone.
AffineExpr AffineExpr::replaceDimsAndSymbols(ArrayRef<AffineExpr> dims, ArrayRef<AffineExpr> symbols) const {
  switch (getKind()) {
  case AffineExprKind::Constant:
    return *this;
  case AffineExprKind::DimId: {
    unsigned position = cast<AffineDimExpr>(*this).getPosition();
    return position < dims.size() ? dims[position] : *this;
  }
  case AffineExprKind::SymbolId: {
    unsigned position = cast<AffineSymbolExpr>(*this).getPosition();
    return position < symbols.size() ? symbols[position] : *this;
  }
  default: {
    auto binary = cast<AffineBinaryOpExpr>(*this);
    AffineExpr lhs = binary.getLHS().replaceDimsAndSymbols(dims, symbols);
    AffineExpr rhs = binary.getRHS().replaceDimsAndSymbols(dims, symbols);
    // Comparing handles shows whether anything below changed; if not, the existing node is reused
    // without a lookup.
    if (lhs == binary.getLHS() && rhs == binary.getRHS()) return *this;
    // Rebuilding applies the simplifications again, so d0 + d1 with 2 and 3 substituted becomes
    // the constant 5.
    return getAffineBinaryOpExpr(getKind(), lhs, rhs);
  }
  }
}

void AffineExpr::print(raw_ostream &os) const {
  AsmPrinter::Impl printer(os);
  printer.printAffineExpr(*this);
}

void AffineExpr::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

raw_ostream &operator<<(raw_ostream &os, AffineExpr e) {
  e.print(os);
  return os;
}

} // namespace zuvo
