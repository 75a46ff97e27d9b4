#ifndef WRAX_ADT_APFLOAT_H
#define WRAX_ADT_APFLOAT_H

#include "wrax/ADT/APInt.h"
#include "wrax/ADT/Hashing.h"
#include "wrax/ADT/StringRef.h"
#include "wrax/Support/LogicalResult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace wrax {

class APSInt;
class raw_ostream;
template <typename T> class SmallVectorImpl;

/// The layout of a binary interchange floating-point format: a sign bit, an exponent field and a
/// fraction field, with an implicit leading significand bit, all-ones exponents for infinities
/// and NaNs, and subnormals below the smallest normal exponent.
struct fltSemantics {
  const char *name;
  unsigned sizeInBits;
  unsigned precision;  // significand bits, the implicit one included
  int maxExponent;     // largest unbiased exponent of a finite value; also the bias
  int minExponent;     // smallest unbiased exponent of a normal value (1 - maxExponent)
};

/// The rounding of a result that the format cannot hold exactly.
enum class RoundingMode : int8_t {
  TowardZero,
  NearestTiesToEven,
  TowardPositive,
  TowardNegative,
  NearestTiesToAway,
};

/// A floating-point value of one of the binary formats: IEEE half (f16), bfloat (bf16), IEEE
/// single (f32), IEEE double (f64) and TensorFloat-32 (tf32). It is a value class for constants:
/// it holds the exact bit pattern, converts to and from text, doubles, integers and the other
/// formats with correct rounding, and compares. Arithmetic is provided for folding; see `add`.
class APFloat {
public:
  using roundingMode = RoundingMode;
  static constexpr RoundingMode rmNearestTiesToEven = RoundingMode::NearestTiesToEven;
  static constexpr RoundingMode rmTowardPositive = RoundingMode::TowardPositive;
  static constexpr RoundingMode rmTowardNegative = RoundingMode::TowardNegative;
  static constexpr RoundingMode rmTowardZero = RoundingMode::TowardZero;
  static constexpr RoundingMode rmNearestTiesToAway = RoundingMode::NearestTiesToAway;

  /// IEEE exception flags, or-ed together.
  enum opStatus : unsigned {
    opOK = 0x00,
    opInvalidOp = 0x01,
    opDivByZero = 0x02,
    opOverflow = 0x04,
    opUnderflow = 0x08,
    opInexact = 0x10,
  };
  enum cmpResult { cmpLessThan, cmpEqual, cmpGreaterThan, cmpUnordered };

  static const fltSemantics &IEEEhalf();
  static const fltSemantics &BFloat();
  static const fltSemantics &IEEEsingle();
  static const fltSemantics &IEEEdouble();
  static const fltSemantics &FloatTF32();

  static unsigned getSizeInBits(const fltSemantics &semantics) { return semantics.sizeInBits; }
  static unsigned semanticsPrecision(const fltSemantics &semantics) { return semantics.precision; }
  static unsigned semanticsSizeInBits(const fltSemantics &semantics) { return semantics.sizeInBits; }
  static int semanticsMaxExponent(const fltSemantics &semantics) { return semantics.maxExponent; }
  static int semanticsMinExponent(const fltSemantics &semantics) { return semantics.minExponent; }

  /// +0 of the format.
  explicit APFloat(const fltSemantics &semantics) : semantics(&semantics), bits(0) {}
  /// An f64 of exactly `value`.
  explicit APFloat(double value);
  /// An f32 of exactly `value`.
  explicit APFloat(float value);
  /// The value with bit pattern `bits` (its low `sizeInBits` bits are used).
  APFloat(const fltSemantics &semantics, const APInt &bits);
  /// Parses `text` (see `convertFromString`); malformed text asserts and gives +0. Use
  /// `fromString` for text that comes from input.
  APFloat(const fltSemantics &semantics, StringRef text);

  /// Parses decimal (`-1.5e3`, `.5`, `7`), hexadecimal (`0x1.8p3`; the binary exponent is
  /// required), or `inf`/`infinity`/`nan` in any case, each with an optional sign, and rounds it
  /// to the format. Malformed text gives nullopt.
  static std::optional<APFloat> fromString(const fltSemantics &semantics, StringRef text,
                                           RoundingMode rounding = rmNearestTiesToEven);
  /// Like `fromString`, replacing this value (the format is kept) and returning the status of
  /// the rounding (opInexact, opOverflow, opUnderflow); failure for malformed text.
  FailureOr<opStatus> convertFromString(StringRef text, RoundingMode rounding);

  static APFloat getZero(const fltSemantics &semantics, bool negative = false);
  static APFloat getInf(const fltSemantics &semantics, bool negative = false);
  /// A quiet NaN; `payload` fills the fraction below the quiet bit.
  static APFloat getNaN(const fltSemantics &semantics, bool negative = false, uint64_t payload = 0);
  static APFloat getQNaN(const fltSemantics &semantics, bool negative = false) { return getNaN(semantics, negative); }
  /// A signaling NaN (quiet bit clear; the payload is made non-zero).
  static APFloat getSNaN(const fltSemantics &semantics, bool negative = false, uint64_t payload = 0);
  static APFloat getLargest(const fltSemantics &semantics, bool negative = false);
  static APFloat getSmallest(const fltSemantics &semantics, bool negative = false);
  static APFloat getSmallestNormalized(const fltSemantics &semantics, bool negative = false);
  /// Rounds `value` to the format.
  static APFloat get(const fltSemantics &semantics, double value, bool *losesInfo = nullptr);

  const fltSemantics &getSemantics() const { return *semantics; }

  // --- Classification --------------------------------------------------------------------------

  bool isNaN() const;
  bool isSignaling() const;
  bool isInfinity() const;
  bool isZero() const { return (bits & ~signMask()) == 0; }
  bool isPosZero() const { return bits == 0; }
  bool isNegZero() const { return bits == signMask(); }
  bool isNonZero() const { return !isZero(); }
  bool isNegative() const { return (bits & signMask()) != 0; }
  bool isFinite() const { return !isNaN() && !isInfinity(); }
  bool isFiniteNonZero() const { return isFinite() && !isZero(); }
  bool isDenormal() const { return exponentField() == 0 && fractionField() != 0; }
  bool isNormal() const { return isFinite() && exponentField() != 0; }
  bool isSmallest() const { return (bits & ~signMask()) == 1; }
  bool isSmallestNormalized() const { return (bits & ~signMask()) == fractionMask() + 1; }
  bool isLargest() const { return (bits & ~signMask()) == getLargest(*semantics).bits; }
  /// A finite value with no fractional part.
  bool isInteger() const;
  /// The value equals `value` exactly (bitwise, after converting `value` to the format: so
  /// -0 differs from +0, and NaN never matches).
  bool isExactlyValue(double value) const;

  // --- Conversions -----------------------------------------------------------------------------

  /// The bit pattern, `sizeInBits` wide.
  APInt bitcastToAPInt() const { return APInt(semantics->sizeInBits, bits); }
  /// The value as a double; exact for every format here.
  double convertToDouble() const;
  /// The value as a float; exact for f16, bf16, f32 and tf32, rounded to nearest for f64.
  float convertToFloat() const;
  /// Rounds to `toSemantics`; `losesInfo` (if given) says whether the value changed. A NaN stays
  /// a NaN (made quiet; its payload keeps its top bits).
  opStatus convert(const fltSemantics &toSemantics, RoundingMode rounding, bool *losesInfo);
  /// The integer `value`, read as signed or unsigned, rounded to the format.
  opStatus convertFromAPInt(const APInt &value, bool isSigned, RoundingMode rounding);
  /// The value as an integer of `result`'s width and signedness, rounded as asked. NaN and
  /// out-of-range values give opInvalidOp (NaN gives 0; others saturate).
  opStatus convertToInteger(APSInt &result, RoundingMode rounding, bool *isExact) const;

  // --- Arithmetic (for constant folding) -------------------------------------------------------
  // Results are computed in double precision, which rounds exactly once for every format here
  // (a double's 53 bits hold twice a narrower format's precision plus two), then rounded to the
  // format. Only round-to-nearest-even is implemented; other modes round to nearest as well.

  opStatus add(const APFloat &rhs, RoundingMode rounding);
  opStatus subtract(const APFloat &rhs, RoundingMode rounding);
  opStatus multiply(const APFloat &rhs, RoundingMode rounding);
  opStatus divide(const APFloat &rhs, RoundingMode rounding);

  void changeSign() { bits ^= signMask(); }
  void clearSign() { bits &= ~signMask(); }
  void copySign(const APFloat &rhs) {
    clearSign();
    if (rhs.isNegative()) changeSign();
  }
  /// The next representable value toward +infinity, or toward -infinity with `nextDown`.
  opStatus next(bool nextDown);

  APFloat operator-() const { APFloat result(*this); result.changeSign(); return result; }
  APFloat operator+(const APFloat &rhs) const { APFloat r(*this); (void)r.add(rhs, rmNearestTiesToEven); return r; }
  APFloat operator-(const APFloat &rhs) const { APFloat r(*this); (void)r.subtract(rhs, rmNearestTiesToEven); return r; }
  APFloat operator*(const APFloat &rhs) const { APFloat r(*this); (void)r.multiply(rhs, rmNearestTiesToEven); return r; }
  APFloat operator/(const APFloat &rhs) const { APFloat r(*this); (void)r.divide(rhs, rmNearestTiesToEven); return r; }

  // --- Comparison ------------------------------------------------------------------------------

  /// The IEEE ordering: unordered when either side is a NaN; -0 equals +0.
  cmpResult compare(const APFloat &rhs) const;
  /// The same format and the same bits (so NaNs can be equal, and -0 differs from +0).
  bool bitwiseIsEqual(const APFloat &rhs) const { return semantics == rhs.semantics && bits == rhs.bits; }
  /// IEEE equality (NaN is unequal to everything, -0 == +0).
  bool operator==(const APFloat &rhs) const { return compare(rhs) == cmpEqual; }
  bool operator<(const APFloat &rhs) const { return compare(rhs) == cmpLessThan; }
  bool operator>(const APFloat &rhs) const { return compare(rhs) == cmpGreaterThan; }
  bool operator<=(const APFloat &rhs) const { cmpResult r = compare(rhs); return r == cmpLessThan || r == cmpEqual; }
  bool operator>=(const APFloat &rhs) const { cmpResult r = compare(rhs); return r == cmpGreaterThan || r == cmpEqual; }

  // --- Text ------------------------------------------------------------------------------------

  /// The shortest decimal that reads back (with round-to-nearest) to exactly these bits. It
  /// always has a '.' and a digit on each side of it, in plain notation for decimal exponents
  /// from -4 to 15 ("0.001", "1.5", "100.0") and in scientific notation otherwise ("1.0e+16",
  /// "2.5e-07"). Infinities print as "inf" and "-inf", NaNs as "nan" or "-nan".
  void toString(SmallVectorImpl<char> &str) const;
  std::string toString() const;
  void print(raw_ostream &os) const;

  friend hash_code hash_value(const APFloat &value);

private:
  APFloat(const fltSemantics &semantics, uint64_t bits) : semantics(&semantics), bits(bits) {}

  unsigned fractionBits() const { return semantics->precision - 1; }
  uint64_t signMask() const { return uint64_t(1) << (semantics->sizeInBits - 1); }
  uint64_t fractionMask() const { return (uint64_t(1) << fractionBits()) - 1; }
  uint64_t exponentMask() const { return (uint64_t(1) << (semantics->sizeInBits - semantics->precision)) - 1; }
  uint64_t exponentField() const { return (bits >> fractionBits()) & exponentMask(); }
  uint64_t fractionField() const { return bits & fractionMask(); }
  /// Replaces the value with the double `value` rounded to the format.
  opStatus assignDouble(double value, RoundingMode rounding);
  /// Shared tail of the arithmetic: `result` is the double result of the operation and `exact`
  /// says whether the double operation was exact.
  opStatus finishArithmetic(const APFloat &rhs, double result, bool exact, bool invalid, bool divByZero);

  const fltSemantics *semantics;
  uint64_t bits; // the bit pattern, in the low sizeInBits bits
};

hash_code hash_value(const APFloat &value);

inline APFloat::opStatus operator|(APFloat::opStatus a, APFloat::opStatus b) {
  return APFloat::opStatus(unsigned(a) | unsigned(b));
}
inline APFloat::opStatus &operator|=(APFloat::opStatus &a, APFloat::opStatus b) { return a = a | b; }
inline APFloat::opStatus operator&(APFloat::opStatus a, APFloat::opStatus b) {
  return APFloat::opStatus(unsigned(a) & unsigned(b));
}

inline APFloat abs(APFloat value) {
  value.clearSign();
  return value;
}
inline APFloat neg(APFloat value) {
  value.changeSign();
  return value;
}

} // namespace wrax

#endif // WRAX_ADT_APFLOAT_H
