#ifndef ZUVO_IR_AFFINEMAP_H
#define ZUVO_IR_AFFINEMAP_H

#include "zuvo/IR/AffineExpr.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <optional>

namespace zuvo {
class ZUVOContext;

namespace detail {
struct AffineMapStorage;
} // namespace detail

/// A handle to a uniqued affine map `(d0, ..., dN-1)[s0, ..., sM-1] -> (e0, ..., eK-1)`.
class AffineMap {
public:
  using ImplType = detail::AffineMapStorage;

  constexpr AffineMap() = default;
  explicit AffineMap(ImplType *map) : map(map) {}

  /// The map with no dimensions, symbols or results.
  static AffineMap get(ZUVOContext *context);
  /// The map with `dimCount` dimensions, `symbolCount` symbols and no results.
  static AffineMap get(unsigned dimCount, unsigned symbolCount, ZUVOContext *context);
  static AffineMap get(unsigned dimCount, unsigned symbolCount, ArrayRef<AffineExpr> results, ZUVOContext *context);
  /// `(d0, ..., dN-1) -> (d0, ..., dN-1)`.
  static AffineMap getMultiDimIdentityMap(unsigned numDims, ZUVOContext *context);
  /// `() -> (value)`.
  static AffineMap getConstantMap(int64_t value, ZUVOContext *context);

  explicit operator bool() const { return map != nullptr; }
  bool operator!() const { return map == nullptr; }
  friend bool operator==(AffineMap a, AffineMap b) { return a.map == b.map; }

  ZUVOContext *getContext() const;
  unsigned getNumDims() const;
  unsigned getNumSymbols() const;
  unsigned getNumResults() const;
  unsigned getNumInputs() const { return getNumDims() + getNumSymbols(); }
  ArrayRef<AffineExpr> getResults() const;
  AffineExpr getResult(unsigned index) const;

  /// True when the results are exactly `d0, ..., dN-1` for N dimensions (symbols may exist).
  bool isIdentity() const;
  /// True when the map has no results.
  bool isEmpty() const { return getNumResults() == 0; }
  bool isSingleConstant() const;
  int64_t getSingleConstantResult() const;

  /// Writes `(d0)[s0] -> (d0 + s0)`.
  void print(raw_ostream &os) const;
  void dump() const;

  const void *getAsOpaquePointer() const { return map; }
  static AffineMap getFromOpaquePointer(const void *p) { return AffineMap(static_cast<ImplType *>(const_cast<void *>(p))); }

private:
  ImplType *map = nullptr;
};

inline hash_code hash_value(AffineMap m) { return wrax::hash_value(m.getAsOpaquePointer()); }
raw_ostream &operator<<(raw_ostream &os, AffineMap map);

/// The map of a strided layout: `(d0, ..., dN-1)[symbols] -> (offset + d0 * stride0 + ...)`, each
/// dynamic (`kDynamic`) offset or stride becoming the next symbol (the offset first).
AffineMap makeStridedLinearLayoutMap(ArrayRef<int64_t> strides, int64_t offset, ZUVOContext *context);

/// The strides and offset of a single-result map that is linear in its dimensions, with constant
/// or symbolic coefficients (a symbolic one gives `kDynamic`); failure for other maps.
LogicalResult getStridesAndOffset(AffineMap map, SmallVectorImpl<int64_t> &strides, int64_t &offset);

} // namespace zuvo

template <> struct std::hash<zuvo::AffineMap> {
  size_t operator()(zuvo::AffineMap m) const { return std::hash<const void *>()(m.getAsOpaquePointer()); }
};

#endif // ZUVO_IR_AFFINEMAP_H
