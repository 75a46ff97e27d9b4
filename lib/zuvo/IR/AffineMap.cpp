/*
 * Builds uniqued affine maps, answers simple queries on them, prints them, and converts between
 * strided layouts and maps. The other factories funnel into the get() overload that takes results
 * and asks the context's uniquer for the storage. makeStridedLinearLayoutMap() turns strides and
 * an offset into a one-result map; getStridesAndOffset() goes the other way, letting accumulate()
 * sum the result expression into a LinearForm. ShapedType::kDynamic marks an unknown value in both
 * directions.
 */
#include "zuvo/IR/AffineMap.h"

#include "AffineDetail.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/ZUVOContext.h"

#include <map>

namespace zuvo {

using detail::AffineMapStorage;

// Dimension count, symbol count and results are what the uniquer is given to identify the map. The
// context is not among them, so init stores it separately for getContext().
AffineMap AffineMap::get(unsigned dimCount, unsigned symbolCount, ArrayRef<AffineExpr> results, ZUVOContext *context) {
  auto init = [context](AffineMapStorage *storage) { storage->context = context; };
  return AffineMap(context->getAffineUniquer().get<AffineMapStorage>(
      function_ref<void(AffineMapStorage *)>(init), TypeID::get<AffineMapStorage>(), dimCount, symbolCount, results));
}
AffineMap AffineMap::get(ZUVOContext *context) { return get(0, 0, {}, context); }
AffineMap AffineMap::get(unsigned dimCount, unsigned symbolCount, ZUVOContext *context) {
  return get(dimCount, symbolCount, {}, context);
}

AffineMap AffineMap::getMultiDimIdentityMap(unsigned numDims, ZUVOContext *context) {
  SmallVector<AffineExpr, 4> results;
  for (unsigned i = 0; i < numDims; ++i) results.push_back(getAffineDimExpr(i, context));
  return get(numDims, 0, results, context);
}

AffineMap AffineMap::getConstantMap(int64_t value, ZUVOContext *context) {
  AffineExpr results[] = {getAffineConstantExpr(value, context)};
  return get(0, 0, results, context);
}

ZUVOContext *AffineMap::getContext() const { return map->context; }
unsigned AffineMap::getNumDims() const { return map->numDims; }
unsigned AffineMap::getNumSymbols() const { return map->numSymbols; }
unsigned AffineMap::getNumResults() const { return static_cast<unsigned>(map->results.size()); }
ArrayRef<AffineExpr> AffineMap::getResults() const { return map->results; }
AffineExpr AffineMap::getResult(unsigned index) const { return map->results[index]; }

// Symbols are ignored here, and a map with no dimensions and no results counts as an identity.
// (d0, d1) -> (d1, d0) fails at i = 0, where position 1 is found.
bool AffineMap::isIdentity() const {
  if (getNumDims() != getNumResults()) return false;
  ArrayRef<AffineExpr> results = getResults();
  for (unsigned i = 0; i < results.size(); ++i) {
    auto dim = dyn_cast<AffineDimExpr>(results[i]);
    if (!dim || dim.getPosition() != i) return false;
  }
  return true;
}

bool AffineMap::isSingleConstant() const { return getNumResults() == 1 && isa<AffineConstantExpr>(getResult(0)); }
// Call only when isSingleConstant() holds: the cast needs result 0 to exist and to be a constant.
int64_t AffineMap::getSingleConstantResult() const { return cast<AffineConstantExpr>(getResult(0)).getValue(); }

void AffineMap::print(raw_ostream &os) const {
  AsmPrinter::Impl printer(os);
  printer.printAffineMap(*this);
}

void AffineMap::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

raw_ostream &operator<<(raw_ostream &os, AffineMap map) {
  map.print(os);
  return os;
}

AffineMap makeStridedLinearLayoutMap(ArrayRef<int64_t> strides, int64_t offset, ZUVOContext *context) {
  // Symbols are numbered as term() meets dynamic values: the offset first, then the strides in
  // order. Strides [?, 4] with offset ? give s0 + d0 * s1 + d1 * 4, and nextSymbol ends at 2, the
  // map's symbol count.
  unsigned nextSymbol = 0;
  auto term = [&](int64_t value) {
    if (ShapedType::isDynamic(value)) return getAffineSymbolExpr(nextSymbol++, context);
    return getAffineConstantExpr(value, context);
  };
  AffineExpr expr = term(offset);
  for (unsigned i = 0; i < strides.size(); ++i) expr = expr + getAffineDimExpr(i, context) * term(strides[i]);
  AffineExpr results[] = {expr};
  return AffineMap::get(static_cast<unsigned>(strides.size()), nextSymbol, results, context);
}

namespace {
/// A linear form: constant + sum(coefficient[d] * d), each coefficient and the constant either a
/// known integer or "dynamic" (it involves symbols).
struct LinearForm {
  std::map<unsigned, int64_t> coefficients;
  int64_t constant = 0;
};

/// The form of `e` multiplied by `scale` (kDynamic: a symbolic scale), added into `form`; false
/// when `e` is not linear in the dimensions.
bool accumulate(AffineExpr e, int64_t scale, LinearForm &form) {
  // Dynamic is sticky: once a sum is unknown or has overflowed, no later addend makes it known
  // again.
  auto addScaled = [](int64_t &target, int64_t value) {
    if (ShapedType::isDynamic(target) || ShapedType::isDynamic(value)) {
      target = ShapedType::kDynamic;
      return;
    }
    if (__builtin_add_overflow(target, value, &target)) target = ShapedType::kDynamic;
  };
  auto multiply = [](int64_t a, int64_t b) {
    int64_t product;
    if (ShapedType::isDynamic(a) || ShapedType::isDynamic(b) || __builtin_mul_overflow(a, b, &product))
      return ShapedType::kDynamic;
    return product;
  };
  switch (e.getKind()) {
  case AffineExprKind::Constant:
    addScaled(form.constant, multiply(cast<AffineConstantExpr>(e).getValue(), scale));
    return true;
  case AffineExprKind::SymbolId:
    form.constant = ShapedType::kDynamic;
    return true;
  case AffineExprKind::DimId: {
    // emplace keeps an existing entry, so repeated dimensions add up: d0 + d0 gives coefficient 2.
    auto [it, inserted] = form.coefficients.emplace(cast<AffineDimExpr>(e).getPosition(), 0);
    addScaled(it->second, scale);
    return true;
  }
  case AffineExprKind::Add: {
    auto binary = cast<AffineBinaryOpExpr>(e);
    return accumulate(binary.getLHS(), scale, form) && accumulate(binary.getRHS(), scale, form);
  }
  case AffineExprKind::Mul: {
    auto binary = cast<AffineBinaryOpExpr>(e);
    AffineExpr lhs = binary.getLHS(), rhs = binary.getRHS();
    if (!lhs.isSymbolicOrConstant() && !rhs.isSymbolicOrConstant()) return false;
    // Leaves the side that may hold dimensions in lhs. The factor is pushed down the tree, so (d0
    // + 2) * 3 visits d0 and 2 with scale 3, giving coefficient 3 and constant 6.
    if (!rhs.isSymbolicOrConstant()) std::swap(lhs, rhs);
    int64_t factor = ShapedType::kDynamic;
    if (auto constant = dyn_cast<AffineConstantExpr>(rhs)) factor = constant.getValue();
    return accumulate(lhs, multiply(scale, factor), form);
  }
  default:
    // floordiv, ceildiv and mod of dimensions are not strided; of symbols they are constants.
    if (e.isSymbolicOrConstant()) {
      form.constant = ShapedType::kDynamic;
      return true;
    }
    return false;
  }
}
} // namespace

LogicalResult getStridesAndOffset(AffineMap map, SmallVectorImpl<int64_t> &strides, int64_t &offset) {
  if (!map || map.getNumResults() != 1) return failure();
  LinearForm form;
  if (!accumulate(map.getResult(0), 1, form)) return failure();
  // Dimensions without a coefficient keep stride 0: (d0, d1, d2) -> (d0 * 4 + d2 + 2) gives
  // strides [4, 0, 1] and offset 2.
  strides.assign(map.getNumDims(), 0);
  for (auto [dim, coefficient] : form.coefficients) {
    // On this failure strides is already overwritten, while offset is untouched.
    if (dim >= map.getNumDims()) return failure();
    strides[dim] = coefficient;
  }
  offset = form.constant;
  return success();
}

} // namespace zuvo
