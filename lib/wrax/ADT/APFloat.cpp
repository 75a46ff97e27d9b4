#include "wrax/ADT/APFloat.h"

#include "wrax/ADT/APSInt.h"
#include "wrax/ADT/SmallVector.h"
#include "wrax/Support/raw_ostream.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using namespace wrax;

namespace {

const fltSemantics kIEEEhalf{"IEEEhalf", 16, 11, 15, -14};
const fltSemantics kBFloat{"BFloat", 16, 8, 127, -126};
const fltSemantics kIEEEsingle{"IEEEsingle", 32, 24, 127, -126};
const fltSemantics kIEEEdouble{"IEEEdouble", 64, 53, 1023, -1022};
const fltSemantics kFloatTF32{"FloatTF32", 19, 11, 127, -126};

using Status = APFloat::opStatus;


/// The exponent of the last significand bit of the smallest subnormal.
int64_t minQuantum(const fltSemantics &semantics) {
  return int64_t(semantics.minExponent) - int64_t(semantics.precision - 1);
}

/// Whether a truncated magnitude must grow by one unit, given the first dropped bit, whether any
/// later dropped bit is set, and the kept lowest bit.
bool roundsAwayFromZero(RoundingMode rounding, bool negative, bool roundBit, bool rest, bool lowestBit) {
  switch (rounding) {
  case RoundingMode::NearestTiesToEven: return roundBit && (rest || lowestBit);
  case RoundingMode::NearestTiesToAway: return roundBit;
  case RoundingMode::TowardZero: return false;
  case RoundingMode::TowardPositive: return (roundBit || rest) && !negative;
  case RoundingMode::TowardNegative: return (roundBit || rest) && negative;
  }
  return false;
}

struct Encoded {
  uint64_t bits;
  Status status;
};

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide;
#define WRAX_APFLOAT_HAS_WIDE 1
#endif

// The few questions the rounding asks of an exact magnitude, for APInt and, where the compiler
// has one, a native 128-bit integer (the fast path for short decimal texts).
unsigned activeBits(const APInt &value) { return value.getActiveBits(); }
unsigned bitWidth(const APInt &value) { return value.getBitWidth(); }
bool testBit(const APInt &value, unsigned bit) { return value[bit]; }
unsigned trailingZeros(const APInt &value) { return value.countr_zero(); }
uint64_t low64(const APInt &value) { return value.getZExtValue(); }
uint64_t low64After(const APInt &value, unsigned shift) { return value.lshr(shift).getZExtValue(); }
#if WRAX_APFLOAT_HAS_WIDE
unsigned activeBits(Wide value) {
  uint64_t high = uint64_t(value >> 64);
  return high ? 128 - unsigned(std::countl_zero(high)) : 64 - unsigned(std::countl_zero(uint64_t(value)));
}
unsigned bitWidth(Wide) { return 128; }
bool testBit(Wide value, unsigned bit) { return (value >> bit) & 1; }
unsigned trailingZeros(Wide value) {
  uint64_t low = uint64_t(value);
  return low ? unsigned(std::countr_zero(low)) : 64 + unsigned(std::countr_zero(uint64_t(value >> 64)));
}
uint64_t low64(Wide value) { return uint64_t(value); }
uint64_t low64After(Wide value, unsigned shift) { return shift >= 128 ? 0 : uint64_t(value >> shift); }
#endif

Encoded encodeRounded(const fltSemantics &semantics, bool negative, uint64_t mantissa, int64_t quantum, bool roundBit,
                      bool rest, RoundingMode rounding);

/// Rounds the exact value (-1)^negative * magnitude * 2^exponent to `semantics`. `sticky` says
/// the true value lies a little above that (by less than one unit of magnitude's last bit);
/// it needs a non-zero magnitude.
template <typename Magnitude>
Encoded roundToFormat(const fltSemantics &semantics, bool negative, const Magnitude &magnitude, int64_t exponent,
                      bool sticky, RoundingMode rounding) {
  unsigned precision = semantics.precision;
  unsigned active = activeBits(magnitude);
  if (active == 0) return {negative ? uint64_t(1) << (semantics.sizeInBits - 1) : 0, APFloat::opOK};

  // Keep `precision` bits (fewer for subnormals) and note what the cut drops.
  int64_t leading = int64_t(active) - 1 + exponent;
  int64_t quantum = std::max(leading - int64_t(precision - 1), minQuantum(semantics));
  int64_t shift = quantum - exponent;
  uint64_t mantissa = 0;
  bool roundBit = false, rest = sticky;
  if (shift <= 0) {
    mantissa = low64(magnitude) << -shift;
  } else if (shift > int64_t(bitWidth(magnitude))) {
    rest = true;
  } else {
    unsigned amount = unsigned(shift);
    roundBit = testBit(magnitude, amount - 1);
    rest = rest || trailingZeros(magnitude) < amount - 1;
    mantissa = low64After(magnitude, amount);
  }
  return encodeRounded(semantics, negative, mantissa, quantum, roundBit, rest, rounding);
}

/// Applies the rounding to a truncated significand (`mantissa` units of 2^quantum) and packs
/// the result, infinities and subnormals included.
Encoded encodeRounded(const fltSemantics &semantics, bool negative, uint64_t mantissa, int64_t quantum, bool roundBit,
                      bool rest, RoundingMode rounding) {
  unsigned precision = semantics.precision;
  uint64_t signBit = negative ? uint64_t(1) << (semantics.sizeInBits - 1) : 0;
  bool inexact = roundBit || rest;
  if (roundsAwayFromZero(rounding, negative, roundBit, rest, mantissa & 1) && ++mantissa == uint64_t(1) << precision) {
    mantissa >>= 1;
    ++quantum;
  }

  Status status = inexact ? APFloat::opInexact : APFloat::opOK;
  uint64_t fractionMask = (uint64_t(1) << (precision - 1)) - 1;
  if (mantissa == 0) return {signBit, inexact ? status | APFloat::opUnderflow : status};
  bool normal = (mantissa >> (precision - 1)) != 0;
  int64_t unbiased = quantum + int64_t(precision - 1);
  if (normal && unbiased > semantics.maxExponent) {
    bool toInfinity = rounding == RoundingMode::NearestTiesToEven || rounding == RoundingMode::NearestTiesToAway ||
                      (rounding == RoundingMode::TowardPositive && !negative) ||
                      (rounding == RoundingMode::TowardNegative && negative);
    uint64_t exponentAllOnes = (uint64_t(1) << (semantics.sizeInBits - precision)) - 1;
    uint64_t magnitudeBits = toInfinity ? exponentAllOnes << (precision - 1)
                                        : ((exponentAllOnes - 1) << (precision - 1)) | fractionMask;
    return {signBit | magnitudeBits, APFloat::opOverflow | APFloat::opInexact};
  }
  if (!normal && inexact) status |= APFloat::opUnderflow;
  uint64_t biased = normal ? uint64_t(unbiased + semantics.maxExponent) : 0;
  return {signBit | (biased << (precision - 1)) | (mantissa & fractionMask), status};
}

/// A value too large for any format here, rounded: infinity or the largest finite value.
Encoded overflowed(const fltSemantics &semantics, bool negative, RoundingMode rounding) {
  return roundToFormat(semantics, negative, APInt(1, 1), int64_t(semantics.maxExponent) + 2, false, rounding);
}

/// A positive value below half the smallest subnormal, rounded: zero or the smallest subnormal.
Encoded underflowed(const fltSemantics &semantics, bool negative, RoundingMode rounding) {
  return roundToFormat(semantics, negative, APInt(1, 1), minQuantum(semantics) - 3, false, rounding);
}

/// 10^power at `width` bits (which must hold it).
APInt powerOfTen(uint64_t power, unsigned width) {
  constexpr uint64_t kTenToThe19 = 10000000000000000000ull;
  APInt result(width, 1);
  for (; power >= 19; power -= 19) result *= kTenToThe19;
  uint64_t last = 1;
  while (power--) last *= 10;
  result *= last;
  return result;
}

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Reads an exponent ([+-]digits) from `text` at `pos`, saturating far beyond any format's
/// range; false when there are no digits.
bool readExponent(StringRef text, size_t &pos, int64_t &exponent) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  size_t start = pos;
  int64_t value = 0;
  for (; pos < text.size() && isDecimalDigit(text[pos]); ++pos)
    value = std::min<int64_t>(value * 10 + (text[pos] - '0'), int64_t(1) << 40);
  exponent = negative ? -value : value;
  return pos > start;
}

/// Significant digits kept from a decimal text; later non-zero digits only make the value a
/// little larger, which a final '1' digit stands for. Halfway points between adjacent doubles
/// have at most 767 significant digits, so this keeps every rounding decision exact.
constexpr size_t kMaxDecimalDigits = 800;
/// Hexadecimal digits kept (120 bits, far more than any format's precision).
constexpr size_t kMaxHexDigits = 30;

/// The significant digits of a number's mantissa, read up to its first character that is not a
/// digit or the point.
struct ScannedDigits {
  std::string digits;  // without leading zeros
  int64_t exponent = 0; // powers of the digit weight to apply to `digits` read as an integer
  bool droppedNonZero = false;
  size_t end = 0;
};

/// Scans digits of `radix` (10 or 16) with at most one '.', keeping `maxDigits` significant ones.
/// Each digit weighs `weight` units of exponent (1 for decimal powers of ten, 4 for binary
/// exponents of hexadecimal digits). Nullopt without any digit or with a second point.
std::optional<ScannedDigits> scanDigits(StringRef text, unsigned radix, size_t maxDigits, int weight) {
  ScannedDigits scanned;
  bool sawDigit = false, sawPoint = false;
  size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '.') {
      if (sawPoint) return std::nullopt;
      sawPoint = true;
      continue;
    }
    int value = hexDigitValue(c);
    if (value < 0 || value >= int(radix)) break;
    sawDigit = true;
    if (scanned.digits.empty() && value == 0) {
      if (sawPoint) scanned.exponent -= weight;
    } else if (scanned.digits.size() < maxDigits) {
      scanned.digits.push_back(c);
      if (sawPoint) scanned.exponent -= weight;
    } else {
      scanned.droppedNonZero = scanned.droppedNonZero || value != 0;
      if (!sawPoint) scanned.exponent += weight;
    }
  }
  if (!sawDigit) return std::nullopt;
  scanned.end = pos;
  return scanned;
}

/// The rest of a number after its mantissa: an exponent introduced by one of `markers` (required
/// when `required`), then the end of the text. Adds the exponent to `exponent`.
bool readExponentSuffix(StringRef text, size_t pos, StringRef markers, bool required, int64_t &exponent) {
  if (pos < text.size() && markers.contains(text[pos])) {
    int64_t written;
    ++pos;
    if (!readExponent(text, pos, written)) return false;
    exponent += written;
  } else if (required) {
    return false;
  }
  return pos == text.size();
}

Encoded signedZero(const fltSemantics &semantics, bool negative) {
  return {negative ? uint64_t(1) << (semantics.sizeInBits - 1) : 0, APFloat::opOK};
}

/// significand * 10^exponent rounded without big numbers, when the power of ten fits in 64 bits
/// (and the compiler has 128-bit integers); nullopt otherwise.
std::optional<Encoded> roundShortDecimal(const fltSemantics &semantics, bool negative, uint64_t significand,
                                         int64_t exponent, RoundingMode rounding) {
#if WRAX_APFLOAT_HAS_WIDE
  if (exponent < -19 || exponent > 19) return std::nullopt;
  uint64_t power = 1;
  for (int64_t i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) power *= 10;
  if (exponent >= 0) return roundToFormat(semantics, negative, Wide(significand) * power, 0, false, rounding);
  // As for long texts: a quotient with a few bits more than the precision (at most 120 bits).
  int64_t scale = std::max<int64_t>(0, int64_t(semantics.precision) + 3 + (64 - std::countl_zero(power)) -
                                           (64 - std::countl_zero(significand)));
  Wide numerator = Wide(significand) << scale;
  return roundToFormat(semantics, negative, numerator / power, -scale, numerator % power != 0, rounding);
#else
  (void)semantics, (void)negative, (void)significand, (void)exponent, (void)rounding;
  return std::nullopt;
#endif
}

std::optional<Encoded> parseDecimal(const fltSemantics &semantics, bool negative, StringRef text,
                                    RoundingMode rounding) {
  std::optional<ScannedDigits> scanned = scanDigits(text, 10, kMaxDecimalDigits, 1);
  if (!scanned || !readExponentSuffix(text, scanned->end, "eE", false, scanned->exponent)) return std::nullopt;
  std::string &digits = scanned->digits;
  int64_t exponent = scanned->exponent;
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (scanned->droppedNonZero) {
    digits.push_back('1');
    --exponent;
  }
  if (digits.empty()) return signedZero(semantics, negative);

  // The value lies in [10^(magnitude-1), 10^magnitude); settle far-out values without big numbers.
  constexpr double kLog10Of2 = 0.30102999566398120;
  int64_t magnitude = int64_t(digits.size()) + exponent;
  if (double(magnitude - 1) > (semantics.maxExponent + 1) * kLog10Of2 + 1) return overflowed(semantics, negative, rounding);
  if (double(magnitude) < double(minQuantum(semantics) - 2) * kLog10Of2 - 1)
    return underflowed(semantics, negative, rounding);

  if (digits.size() <= 19) {
    uint64_t significand = 0;
    for (char c : digits) significand = significand * 10 + uint64_t(c - '0');
    if (std::optional<Encoded> rounded = roundShortDecimal(semantics, negative, significand, exponent, rounding))
      return rounded;
  }

  unsigned digitBits = unsigned(digits.size()) * 4 + 1;
  APInt significand = *APInt::fromString(digitBits, digits, 10);
  if (exponent >= 0) {
    unsigned width = digitBits + unsigned(exponent) * 4;
    APInt value = significand.zext(width) * powerOfTen(uint64_t(exponent), width);
    return roundToFormat(semantics, negative, value, 0, false, rounding);
  }
  // value = significand / 10^k: scale the numerator so the quotient has a few bits more than the
  // format's precision, and let the remainder decide the sticky bit.
  uint64_t k = uint64_t(-exponent);
  unsigned denominatorBits = unsigned(k) * 4 + 1;
  APInt denominator = powerOfTen(k, denominatorBits);
  unsigned activeNumerator = significand.getActiveBits();
  unsigned activeDenominator = denominator.getActiveBits();
  unsigned scale = std::max<int64_t>(0, int64_t(semantics.precision) + 3 + activeDenominator - activeNumerator);
  unsigned width = std::max(activeNumerator + scale, activeDenominator) + 1;
  APInt numerator = significand.zextOrTrunc(width).shl(scale);
  APInt quotient, remainder;
  APInt::udivrem(numerator, denominator.zextOrTrunc(width), quotient, remainder);
  return roundToFormat(semantics, negative, quotient, -int64_t(scale), !remainder.isZero(), rounding);
}

std::optional<Encoded> parseHex(const fltSemantics &semantics, bool negative, StringRef text, RoundingMode rounding) {
  std::optional<ScannedDigits> scanned = scanDigits(text, 16, kMaxHexDigits, 4);
  if (!scanned || !readExponentSuffix(text, scanned->end, "pP", true, scanned->exponent)) return std::nullopt;
  if (scanned->digits.empty()) return signedZero(semantics, negative);
  APInt significand = *APInt::fromString(unsigned(scanned->digits.size()) * 4, scanned->digits, 16);
  int64_t leading = int64_t(significand.getActiveBits()) - 1 + scanned->exponent;
  if (leading > semantics.maxExponent + 1) return overflowed(semantics, negative, rounding);
  if (leading < minQuantum(semantics) - 2) return underflowed(semantics, negative, rounding);
  return roundToFormat(semantics, negative, significand, scanned->exponent, scanned->droppedNonZero, rounding);
}

/// The digits and decimal exponent of `value` in scientific form, from a `to_chars` result
/// such as "1.25e-07" or "3e+00".
void splitScientific(StringRef text, std::string &digits, int &exponent) {
  size_t e = text.find('e');
  digits.clear();
  for (char c : text.substr(0, e))
    if (isDecimalDigit(c)) digits.push_back(c);
  StringRef exponentText = text.substr(e + 1);
  bool negative = exponentText.consume_front("-");
  exponentText.consume_front("+");
  int value = 0;
  for (char c : exponentText) value = value * 10 + (c - '0');
  exponent = negative ? -value : value;
}

} // namespace

// --- Semantics and construction ------------------------------------------------------------------

const fltSemantics &APFloat::IEEEhalf() { return kIEEEhalf; }
const fltSemantics &APFloat::BFloat() { return kBFloat; }
const fltSemantics &APFloat::IEEEsingle() { return kIEEEsingle; }
const fltSemantics &APFloat::IEEEdouble() { return kIEEEdouble; }
const fltSemantics &APFloat::FloatTF32() { return kFloatTF32; }

APFloat::APFloat(double value) : semantics(&kIEEEdouble), bits(std::bit_cast<uint64_t>(value)) {}

APFloat::APFloat(float value) : semantics(&kIEEEsingle), bits(std::bit_cast<uint32_t>(value)) {}

APFloat::APFloat(const fltSemantics &semantics, const APInt &bitPattern)
    : semantics(&semantics), bits(bitPattern.zextOrTrunc(semantics.sizeInBits).getZExtValue()) {}

APFloat::APFloat(const fltSemantics &semantics, StringRef text) : semantics(&semantics), bits(0) {
  FailureOr<opStatus> status = convertFromString(text, rmNearestTiesToEven);
  assert(succeeded(status) && "malformed floating-point text");
  (void)status;
}

std::optional<APFloat> APFloat::fromString(const fltSemantics &semantics, StringRef text, RoundingMode rounding) {
  APFloat value(semantics);
  if (failed(value.convertFromString(text, rounding))) return std::nullopt;
  return value;
}

FailureOr<APFloat::opStatus> APFloat::convertFromString(StringRef text, RoundingMode rounding) {
  StringRef rest = text;
  bool negative = false;
  if (rest.consume_front("-")) negative = true;
  else rest.consume_front("+");
  if (rest.equals_insensitive("inf") || rest.equals_insensitive("infinity")) {
    *this = getInf(*semantics, negative);
    return opOK;
  }
  if (rest.equals_insensitive("nan")) {
    *this = getNaN(*semantics, negative);
    return opOK;
  }
  std::optional<Encoded> encoded;
  if (rest.starts_with("0x") || rest.starts_with("0X")) encoded = parseHex(*semantics, negative, rest.drop_front(2), rounding);
  else encoded = parseDecimal(*semantics, negative, rest, rounding);
  if (!encoded) return failure();
  bits = encoded->bits;
  return encoded->status;
}

APFloat APFloat::getZero(const fltSemantics &semantics, bool negative) {
  APFloat value(semantics);
  if (negative) value.changeSign();
  return value;
}

APFloat APFloat::getInf(const fltSemantics &semantics, bool negative) {
  APFloat value(semantics);
  value.bits = value.exponentMask() << value.fractionBits();
  if (negative) value.changeSign();
  return value;
}

APFloat APFloat::getNaN(const fltSemantics &semantics, bool negative, uint64_t payload) {
  APFloat value = getInf(semantics, negative);
  uint64_t quietBit = uint64_t(1) << (value.fractionBits() - 1);
  value.bits |= quietBit | (payload & (quietBit - 1));
  return value;
}

APFloat APFloat::getSNaN(const fltSemantics &semantics, bool negative, uint64_t payload) {
  APFloat value = getInf(semantics, negative);
  uint64_t quietBit = uint64_t(1) << (value.fractionBits() - 1);
  payload &= quietBit - 1;
  value.bits |= payload ? payload : 1;
  return value;
}

APFloat APFloat::getLargest(const fltSemantics &semantics, bool negative) {
  APFloat value(semantics);
  value.bits = ((value.exponentMask() - 1) << value.fractionBits()) | value.fractionMask();
  if (negative) value.changeSign();
  return value;
}

APFloat APFloat::getSmallest(const fltSemantics &semantics, bool negative) {
  APFloat value(semantics);
  value.bits = 1;
  if (negative) value.changeSign();
  return value;
}

APFloat APFloat::getSmallestNormalized(const fltSemantics &semantics, bool negative) {
  APFloat value(semantics);
  value.bits = uint64_t(1) << value.fractionBits();
  if (negative) value.changeSign();
  return value;
}

APFloat APFloat::get(const fltSemantics &semantics, double value, bool *losesInfo) {
  APFloat result(value);
  bool loses = false;
  (void)result.convert(semantics, rmNearestTiesToEven, &loses);
  if (losesInfo) *losesInfo = loses;
  return result;
}

// --- Classification ------------------------------------------------------------------------------

bool APFloat::isNaN() const { return exponentField() == exponentMask() && fractionField() != 0; }

bool APFloat::isSignaling() const {
  return isNaN() && (fractionField() & (uint64_t(1) << (fractionBits() - 1))) == 0;
}

bool APFloat::isInfinity() const { return exponentField() == exponentMask() && fractionField() == 0; }

bool APFloat::isInteger() const {
  if (!isFinite()) return false;
  double value = convertToDouble();
  return std::trunc(value) == value;
}

bool APFloat::isExactlyValue(double value) const {
  bool losesInfo = false;
  APFloat other = get(*semantics, value, &losesInfo);
  return !losesInfo && !isNaN() && bitwiseIsEqual(other);
}

// --- Conversions ---------------------------------------------------------------------------------

APFloat::opStatus APFloat::convert(const fltSemantics &toSemantics, RoundingMode rounding, bool *losesInfo) {
  bool loses = false;
  opStatus status = opOK;
  if (&toSemantics == semantics) {
    // Nothing changes.
  } else if (isNaN()) {
    // Keep the payload's top bits under the quiet bit; the result is always quiet.
    int shift = int(toSemantics.precision) - int(semantics->precision);
    uint64_t fraction = fractionField();
    uint64_t moved = shift >= 0 ? fraction << shift : fraction >> -shift;
    loses = (shift < 0 && (fraction & ((uint64_t(1) << -shift) - 1)) != 0) || isSignaling();
    if (isSignaling()) status = opInvalidOp;
    APFloat result = getNaN(toSemantics, isNegative(), moved);
    *this = result;
  } else if (isInfinity() || isZero()) {
    *this = isInfinity() ? getInf(toSemantics, isNegative()) : getZero(toSemantics, isNegative());
  } else {
    unsigned precision = semantics->precision;
    uint64_t exponent = exponentField();
    uint64_t significand = fractionField() | (exponent ? uint64_t(1) << (precision - 1) : 0);
    int64_t scale = (exponent ? int64_t(exponent) - semantics->maxExponent : int64_t(semantics->minExponent)) -
                    int64_t(precision - 1);
    Encoded encoded = roundToFormat(toSemantics, isNegative(), APInt(64, significand), scale, false, rounding);
    semantics = &toSemantics;
    bits = encoded.bits;
    status = encoded.status;
    loses = (status & opInexact) != 0;
  }
  semantics = &toSemantics;
  if (losesInfo) *losesInfo = loses;
  return status;
}

double APFloat::convertToDouble() const {
  APFloat wide(*this);
  (void)wide.convert(kIEEEdouble, rmNearestTiesToEven, nullptr);
  return std::bit_cast<double>(wide.bits);
}

float APFloat::convertToFloat() const {
  APFloat narrow(*this);
  (void)narrow.convert(kIEEEsingle, rmNearestTiesToEven, nullptr);
  return std::bit_cast<float>(uint32_t(narrow.bits));
}

APFloat::opStatus APFloat::convertFromAPInt(const APInt &value, bool isSigned, RoundingMode rounding) {
  bool negative = isSigned && value.isNegative();
  // Negate one bit wider so that the signed minimum's magnitude is representable.
  APInt magnitude = negative ? -value.sext(value.getBitWidth() + 1) : value;
  Encoded encoded = roundToFormat(*semantics, negative, magnitude, 0, false, rounding);
  bits = encoded.bits;
  return encoded.status;
}

APFloat::opStatus APFloat::convertToInteger(APSInt &result, RoundingMode rounding, bool *isExact) const {
  unsigned width = result.getBitWidth();
  bool isUnsigned = result.isUnsigned();
  if (isExact) *isExact = false;
  APInt maxValue = isUnsigned ? APInt::getMaxValue(width) : APInt::getSignedMaxValue(width);
  APInt minValue = isUnsigned ? APInt::getMinValue(width) : APInt::getSignedMinValue(width);
  if (isNaN()) {
    result = APInt::getZero(width);
    return opInvalidOp;
  }
  if (isInfinity()) {
    result = isNegative() ? minValue : maxValue;
    return opInvalidOp;
  }
  bool negative = isNegative();
  uint64_t exponent = exponentField();
  uint64_t significand = fractionField() | (exponent ? uint64_t(1) << fractionBits() : 0);
  int64_t scale = (exponent ? int64_t(exponent) - semantics->maxExponent : int64_t(semantics->minExponent)) -
                  int64_t(fractionBits());

  // The integer part of the magnitude, rounded as asked.
  unsigned magnitudeWidth = 64 + unsigned(std::max<int64_t>(scale, 0)) + 1;
  APInt magnitude(magnitudeWidth, significand);
  bool inexact = false;
  if (scale >= 0) {
    magnitude <<= unsigned(scale);
  } else {
    unsigned shift = unsigned(std::min<int64_t>(-scale, 65));
    bool roundBit = shift <= 64 && magnitude[shift - 1];
    bool rest = magnitude.countr_zero() < shift - 1;
    magnitude.lshrInPlace(shift);
    inexact = roundBit || rest;
    if (roundsAwayFromZero(rounding, negative, roundBit, rest, magnitude[0])) ++magnitude;
  }

  unsigned wide = std::max(magnitudeWidth, width) + 1;
  APInt value = magnitude.zext(wide);
  if (negative) value.negate();
  APInt wideMax = isUnsigned ? maxValue.zext(wide) : maxValue.sext(wide);
  APInt wideMin = isUnsigned ? minValue.zext(wide) : minValue.sext(wide);
  if (value.sgt(wideMax)) {
    result = maxValue;
    return opInvalidOp;
  }
  if (value.slt(wideMin)) {
    result = minValue;
    return opInvalidOp;
  }
  result = value.trunc(width);
  if (isExact) *isExact = !inexact;
  return inexact ? opInexact : opOK;
}

// --- Arithmetic ----------------------------------------------------------------------------------

APFloat::opStatus APFloat::assignDouble(double value, RoundingMode rounding) {
  APFloat result(value);
  opStatus status = result.convert(*semantics, rounding, nullptr);
  bits = result.bits;
  return status;
}

APFloat::opStatus APFloat::finishArithmetic(const APFloat &rhs, double result, bool exact, bool invalid,
                                            bool divByZero) {
  bool signalingOperand = isSignaling() || rhs.isSignaling();
  if (std::isnan(result)) {
    // Propagate a NaN operand (quieted), else make the default NaN.
    const APFloat *nanOperand = isNaN() ? this : rhs.isNaN() ? &rhs : nullptr;
    if (nanOperand) {
      APFloat quiet(*nanOperand);
      (void)quiet.convert(kIEEEdouble, rmNearestTiesToEven, nullptr);
      (void)quiet.convert(*semantics, rmNearestTiesToEven, nullptr);
      bits = quiet.bits;
    } else {
      bits = getNaN(*semantics).bits;
    }
    return invalid || signalingOperand ? opInvalidOp : opOK;
  }
  bool operandsFinite = isFinite() && rhs.isFinite();
  opStatus status = assignDouble(result, rmNearestTiesToEven);
  if (!exact) status |= opInexact;
  if (std::isinf(result) && operandsFinite && !divByZero) status |= opOverflow | opInexact;
  if (!exact && std::fabs(result) < std::numeric_limits<double>::min()) status |= opUnderflow;
  if (divByZero) status |= opDivByZero;
  return status;
}

APFloat::opStatus APFloat::add(const APFloat &rhs, RoundingMode) {
  double a = convertToDouble(), b = rhs.convertToDouble();
  double sum = a + b;
  bool exact = true;
  if (std::isfinite(sum)) {
    // Two-sum: the rounding error of a + b, exactly.
    double bPart = sum - a;
    double error = (a - (sum - bPart)) + (b - bPart);
    exact = error == 0;
  }
  bool invalid = std::isinf(a) && std::isinf(b) && std::signbit(a) != std::signbit(b);
  return finishArithmetic(rhs, sum, exact, invalid, false);
}

APFloat::opStatus APFloat::subtract(const APFloat &rhs, RoundingMode rounding) { return add(-rhs, rounding); }

APFloat::opStatus APFloat::multiply(const APFloat &rhs, RoundingMode) {
  double a = convertToDouble(), b = rhs.convertToDouble();
  double product = a * b;
  bool exact = true;
  if (std::isfinite(product) && a != 0 && b != 0) {
    // Multiply the significands in [0.5, 1), where the error term cannot underflow, then see
    // whether scaling by the exponents loses bits (it does for subnormal results).
    int aExponent, bExponent;
    double aSignificand = std::frexp(a, &aExponent), bSignificand = std::frexp(b, &bExponent);
    double significandProduct = aSignificand * bSignificand;
    exact = std::fma(aSignificand, bSignificand, -significandProduct) == 0 &&
            std::ldexp(std::ldexp(significandProduct, aExponent + bExponent), -(aExponent + bExponent)) ==
                significandProduct;
  }
  bool invalid = (std::isinf(a) && b == 0) || (a == 0 && std::isinf(b));
  return finishArithmetic(rhs, product, exact, invalid, false);
}

APFloat::opStatus APFloat::divide(const APFloat &rhs, RoundingMode) {
  double a = convertToDouble(), b = rhs.convertToDouble();
  double quotient = a / b;
  bool exact = true;
  if (std::isfinite(quotient) && std::isfinite(a) && std::isfinite(b) && a != 0 && b != 0) {
    // As for multiplication: divide the significands (a correctly rounded quotient leaves a
    // remainder that fma computes exactly), then check the scaling.
    int aExponent, bExponent;
    double aSignificand = std::frexp(a, &aExponent), bSignificand = std::frexp(b, &bExponent);
    double significandQuotient = aSignificand / bSignificand;
    exact = std::fma(-significandQuotient, bSignificand, aSignificand) == 0 &&
            std::ldexp(std::ldexp(significandQuotient, aExponent - bExponent), -(aExponent - bExponent)) ==
                significandQuotient;
  }
  bool invalid = (a == 0 && b == 0) || (std::isinf(a) && std::isinf(b));
  bool divByZero = b == 0 && std::isfinite(a) && a != 0;
  return finishArithmetic(rhs, quotient, exact, invalid, divByZero);
}

APFloat::opStatus APFloat::next(bool nextDown) {
  if (isNaN()) {
    opStatus status = isSignaling() ? opInvalidOp : opOK;
    bits |= uint64_t(1) << (fractionBits() - 1);
    return status;
  }
  if (nextDown) {
    changeSign();
    opStatus status = next(false);
    changeSign();
    return status;
  }
  if (isInfinity()) {
    if (isNegative()) *this = getLargest(*semantics, true);
    return opOK;
  }
  if (isNegZero()) {
    *this = getSmallest(*semantics);
  } else if (isNegative()) {
    --bits; // a smaller magnitude
  } else {
    ++bits; // the largest finite value steps to infinity
  }
  return opOK;
}

// --- Comparison ----------------------------------------------------------------------------------

APFloat::cmpResult APFloat::compare(const APFloat &rhs) const {
  if (isNaN() || rhs.isNaN()) return cmpUnordered;
  double a = convertToDouble(), b = rhs.convertToDouble();
  if (a < b) return cmpLessThan;
  if (a > b) return cmpGreaterThan;
  return cmpEqual;
}

// --- Text ----------------------------------------------------------------------------------------

void APFloat::toString(SmallVectorImpl<char> &str) const {
  auto append = [&str](StringRef text) { str.append(text.begin(), text.end()); };
  if (isNaN()) return append(isNegative() ? "-nan" : "nan");
  if (isInfinity()) return append(isNegative() ? "-inf" : "inf");
  if (isNegative()) str.push_back('-');
  if (isZero()) return append("0.0");

  // The shortest digits that read back to these bits, and their decimal exponent.
  std::string digits;
  int exponent = 0;
  double value = std::fabs(convertToDouble());
  char buffer[64];
  if (semantics == &kIEEEdouble || semantics == &kIEEEsingle) {
    std::to_chars_result written = semantics == &kIEEEdouble
                                       ? std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific)
                                       : std::to_chars(buffer, buffer + sizeof(buffer), float(value),
                                                       std::chars_format::scientific);
    splitScientific(StringRef(buffer, size_t(written.ptr - buffer)), digits, exponent);
  } else {
    // Narrow formats: try ever more digits. The correctly rounded k-digit decimal is the nearest
    // one; where the rounding interval is lopsided (at a power of two) a neighbour may read back
    // when it does not, so try those too.
    APFloat target = abs(*this);
    auto readsBack = [&](uint64_t candidate, int candidateExponent) {
      if (std::optional<Encoded> rounded =
              roundShortDecimal(*semantics, false, candidate, candidateExponent, rmNearestTiesToEven))
        return rounded->bits == target.bits;
      std::string text = std::to_string(candidate) + "e" + std::to_string(candidateExponent);
      std::optional<APFloat> parsed = fromString(*semantics, text);
      return parsed && parsed->bitwiseIsEqual(target);
    };
    for (int precision = 1; precision <= 17 && digits.empty(); ++precision) {
      std::to_chars_result written =
          std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, precision - 1);
      std::string rounded;
      int roundedExponent;
      splitScientific(StringRef(buffer, size_t(written.ptr - buffer)), rounded, roundedExponent);
      uint64_t nearest = std::stoull(rounded);
      int unitExponent = roundedExponent - (precision - 1);
      uint64_t lowest = 1;
      for (int i = 1; i < precision; ++i) lowest *= 10;
      for (uint64_t candidate : {nearest, nearest + 1, nearest - 1}) {
        if (candidate < lowest || candidate >= lowest * 10 || !readsBack(candidate, unitExponent)) continue;
        digits = std::to_string(candidate);
        exponent = unitExponent + precision - 1;
        break;
      }
    }
    if (digits.empty()) splitScientific(StringRef(buffer, std::strlen(buffer)), digits, exponent);
  }

  // Lay the digits out: plain notation for moderate exponents, scientific otherwise.
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      size_t integerDigits = size_t(exponent) + 1;
      std::string integerPart = digits.substr(0, std::min(integerDigits, digits.size()));
      integerPart.resize(integerDigits, '0');
      std::string fraction = digits.size() > integerDigits ? digits.substr(integerDigits) : "0";
      append(integerPart);
      str.push_back('.');
      append(fraction);
    } else {
      append("0.");
      append(std::string(size_t(-exponent - 1), '0'));
      append(digits);
    }
    return;
  }
  str.push_back(digits[0]);
  str.push_back('.');
  append(digits.size() > 1 ? StringRef(digits).drop_front() : StringRef("0"));
  str.push_back('e');
  str.push_back(exponent < 0 ? '-' : '+');
  std::string exponentText = std::to_string(exponent < 0 ? -exponent : exponent);
  if (exponentText.size() < 2) exponentText.insert(exponentText.begin(), '0');
  append(exponentText);
}

std::string APFloat::toString() const {
  SmallVector<char, 32> buffer;
  toString(buffer);
  return std::string(buffer.data(), buffer.size());
}

void APFloat::print(raw_ostream &os) const { os << toString(); }

hash_code wrax::hash_value(const APFloat &value) {
  return hash_combine(static_cast<const void *>(value.semantics), value.bits);
}
