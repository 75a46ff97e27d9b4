#ifndef ZUVO_IR_AFFINEEXPR_H
#define ZUVO_IR_AFFINEEXPR_H

#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <functional>
#include <type_traits>

namespace zuvo {
class ZUVOContext;

namespace detail {
struct AffineExprStorage;
struct AffineBinaryOpExprStorage;
struct AffineDimExprStorage;
struct AffineConstantExprStorage;
} // namespace detail

enum class AffineExprKind {
  Add,
  Mul,
  Mod,
  FloorDiv,
  CeilDiv,
  LAST_AFFINE_BINARY_OP = CeilDiv,
  Constant,
  DimId,
  SymbolId,
};

/// A handle to a uniqued affine expression over dimension identifiers `d<i>`, symbol identifiers
/// `s<i>` and integer constants, combined with + - * floordiv ceildiv mod. The arithmetic
/// operators fold constants and put constants on the right, so equal expressions written the same
/// way are the identical handle.
class AffineExpr {
public:
  using ImplType = detail::AffineExprStorage;

  constexpr AffineExpr() = default;
  AffineExpr(const ImplType *expr) : expr(const_cast<ImplType *>(expr)) {}

  explicit operator bool() const { return expr != nullptr; }
  bool operator!() const { return expr == nullptr; }
  friend bool operator==(AffineExpr a, AffineExpr b) { return a.expr == b.expr; }
  /// True for the constant expression `value`.
  bool operator==(int64_t value) const;

  ZUVOContext *getContext() const;
  AffineExprKind getKind() const;

  void print(raw_ostream &os) const;
  void dump() const;

  /// True when no dimension identifier occurs.
  bool isSymbolicOrConstant() const;
  /// True when every product has a constant factor and every divisor or modulus is constant.
  bool isPureAffine() const;
  /// True when `d<position>` occurs.
  bool isFunctionOfDim(unsigned position) const;
  bool isFunctionOfSymbol(unsigned position) const;
  /// The expression with each `d<i>` replaced by `dims[i]` and each `s<i>` by `symbols[i]`
  /// (identifiers beyond the given lists stay).
  AffineExpr replaceDimsAndSymbols(ArrayRef<AffineExpr> dims, ArrayRef<AffineExpr> symbols) const;

  AffineExpr operator+(int64_t v) const;
  AffineExpr operator+(AffineExpr other) const;
  AffineExpr operator-() const;
  AffineExpr operator-(int64_t v) const;
  AffineExpr operator-(AffineExpr other) const;
  AffineExpr operator*(int64_t v) const;
  AffineExpr operator*(AffineExpr other) const;
  AffineExpr floorDiv(uint64_t v) const;
  AffineExpr floorDiv(AffineExpr other) const;
  AffineExpr ceilDiv(uint64_t v) const;
  AffineExpr ceilDiv(AffineExpr other) const;
  AffineExpr operator%(uint64_t v) const;
  AffineExpr operator%(AffineExpr other) const;

  ImplType *getImpl() const { return expr; }
  const void *getAsOpaquePointer() const { return expr; }

protected:
  ImplType *expr = nullptr;
};

/// `lhs op rhs` for the binary kinds.
class AffineBinaryOpExpr : public AffineExpr {
public:
  using ImplType = detail::AffineBinaryOpExprStorage;
  AffineBinaryOpExpr(const AffineExpr::ImplType *ptr) : AffineExpr(ptr) {}
  AffineExpr getLHS() const;
  AffineExpr getRHS() const;
  static bool classof(AffineExpr e) { return e.getKind() <= AffineExprKind::LAST_AFFINE_BINARY_OP; }
};

/// The dimension identifier `d<position>`.
class AffineDimExpr : public AffineExpr {
public:
  AffineDimExpr(const AffineExpr::ImplType *ptr) : AffineExpr(ptr) {}
  unsigned getPosition() const;
  static bool classof(AffineExpr e) { return e.getKind() == AffineExprKind::DimId; }
};

/// The symbol identifier `s<position>`.
class AffineSymbolExpr : public AffineExpr {
public:
  AffineSymbolExpr(const AffineExpr::ImplType *ptr) : AffineExpr(ptr) {}
  unsigned getPosition() const;
  static bool classof(AffineExpr e) { return e.getKind() == AffineExprKind::SymbolId; }
};

/// An integer constant.
class AffineConstantExpr : public AffineExpr {
public:
  AffineConstantExpr(const AffineExpr::ImplType *ptr = nullptr) : AffineExpr(ptr) {}
  int64_t getValue() const;
  static bool classof(AffineExpr e) { return e.getKind() == AffineExprKind::Constant; }
};

AffineExpr getAffineDimExpr(unsigned position, ZUVOContext *context);
AffineExpr getAffineSymbolExpr(unsigned position, ZUVOContext *context);
AffineExpr getAffineConstantExpr(int64_t constant, ZUVOContext *context);
/// The expression `lhs kind rhs` with the operators' simplifications.
AffineExpr getAffineBinaryOpExpr(AffineExprKind kind, AffineExpr lhs, AffineExpr rhs);

inline AffineExpr operator+(int64_t v, AffineExpr e) { return e + v; }
inline AffineExpr operator*(int64_t v, AffineExpr e) { return e * v; }
inline AffineExpr operator-(int64_t v, AffineExpr e) { return -e + v; }

inline hash_code hash_value(AffineExpr e) { return wrax::hash_value(e.getAsOpaquePointer()); }
raw_ostream &operator<<(raw_ostream &os, AffineExpr e);

} // namespace zuvo

namespace wrax {
template <typename To, typename From>
struct CastInfo<To, From, std::enable_if_t<std::is_base_of_v<zuvo::AffineExpr, From>>> {
  static bool isPossible(const From &from) {
    // A cast to the same class or to a base always holds; only downcasts ask the target.
    if constexpr (std::is_base_of_v<To, From>) return true;
    else return To::classof(from);
  }
  static To doCast(const From &from) { return To(from.getImpl()); }
  static bool isNull(const From &from) { return !from; }
  using CastResult = To;
  static To nullValue() { return To(nullptr); }
};
} // namespace wrax

template <> struct std::hash<zuvo::AffineExpr> {
  size_t operator()(zuvo::AffineExpr e) const { return std::hash<const void *>()(e.getAsOpaquePointer()); }
};

#endif // ZUVO_IR_AFFINEEXPR_H
