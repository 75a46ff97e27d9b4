#ifndef ZUVO_INTERFACES_CONSTANTINTRANGES_H
#define ZUVO_INTERFACES_CONSTANTINTRANGES_H

#include "wrax/ADT/APInt.h"
#include "zuvo/Support/WRAX.h"

#include <optional>

namespace zuvo {

/// What is known of an integer of a fixed width: an inclusive unsigned interval [umin, umax] and
/// an inclusive signed interval [smin, smax], both over the same bits. The value lies in both.
/// All four bounds have the same width. The interval a range is built from is kept as given: one
/// whose minimum lies above its maximum describes no value, so that callers see exactly what
/// they built; only the interval derived from it is ordered (see `fromUnsigned`).
class ConstantIntRanges {
public:
  ConstantIntRanges(const APInt &umin, const APInt &umax, const APInt &smin, const APInt &smax)
      : uminValue(umin), umaxValue(umax), sminValue(smin), smaxValue(smax) {}

  const APInt &umin() const { return uminValue; }
  const APInt &umax() const { return umaxValue; }
  const APInt &smin() const { return sminValue; }
  const APInt &smax() const { return smaxValue; }
  /// The width of the bounds.
  unsigned getBitWidth() const { return uminValue.getBitWidth(); }
  unsigned getStorageBitwidth() const { return getBitWidth(); }

  /// Every value of `bitwidth` bits.
  static ConstantIntRanges maxRange(unsigned bitwidth);
  /// Exactly `value`.
  static ConstantIntRanges constant(const APInt &value);
  /// [min, max] read as signed or as unsigned numbers, the other pair derived.
  static ConstantIntRanges range(const APInt &min, const APInt &max, bool isSigned);
  /// The unsigned interval [umin, umax] as given. The signed interval is the two bounds in
  /// signed order when umin and umax have the same sign bit (the interval then does not cross
  /// from the signed maximum to the signed minimum), and the whole signed range otherwise; so
  /// fromUnsigned(1, 0) has the signed interval [0, 1].
  static ConstantIntRanges fromUnsigned(const APInt &umin, const APInt &umax);
  /// The signed interval [smin, smax] as given; the unsigned one is the same bits when both have
  /// the same sign bit (the interval does not cross from -1 to 0), else the whole unsigned range.
  static ConstantIntRanges fromSigned(const APInt &smin, const APInt &smax);

  /// The smallest range holding both (each interval widened to cover the other's).
  ConstantIntRanges rangeUnion(const ConstantIntRanges &other) const;
  /// The values in both (each interval narrowed to the common part; possibly empty).
  ConstantIntRanges intersection(const ConstantIntRanges &other) const;

  /// The single value of the range, when either interval holds exactly one value.
  std::optional<APInt> getConstantValue() const;

  friend bool operator==(const ConstantIntRanges &a, const ConstantIntRanges &b) {
    return a.getBitWidth() == b.getBitWidth() && a.uminValue == b.uminValue && a.umaxValue == b.umaxValue &&
           a.sminValue == b.sminValue && a.smaxValue == b.smaxValue;
  }

  /// Writes `unsigned : [umin, umax] signed : [smin, smax]` in decimal.
  void print(raw_ostream &os) const;

private:
  APInt uminValue, umaxValue, sminValue, smaxValue;
};

raw_ostream &operator<<(raw_ostream &os, const ConstantIntRanges &range);

} // namespace zuvo

#endif // ZUVO_INTERFACES_CONSTANTINTRANGES_H
