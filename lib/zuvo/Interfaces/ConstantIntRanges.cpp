#include "zuvo/Interfaces/ConstantIntRanges.h"

#include <cassert>

namespace zuvo {

ConstantIntRanges ConstantIntRanges::maxRange(unsigned bitwidth) {
  return ConstantIntRanges(APInt::getZero(bitwidth), APInt::getAllOnes(bitwidth), APInt::getSignedMinValue(bitwidth),
                           APInt::getSignedMaxValue(bitwidth));
}

ConstantIntRanges ConstantIntRanges::constant(const APInt &value) { return ConstantIntRanges(value, value, value, value); }

ConstantIntRanges ConstantIntRanges::range(const APInt &min, const APInt &max, bool isSigned) {
  return isSigned ? fromSigned(min, max) : fromUnsigned(min, max);
}

ConstantIntRanges ConstantIntRanges::fromUnsigned(const APInt &umin, const APInt &umax) {
  assert(umin.getBitWidth() == umax.getBitWidth() && "bounds of different widths");
  unsigned width = umin.getBitWidth();
  // Unsigned order and signed order agree within each half of the bit patterns, so an interval
  // inside one half reads the same both ways; one that spans both halves contains the signed
  // maximum followed by the signed minimum, and so every signed value between. Within one half
  // the signed pair is ordered, so that bounds given the wrong way round still yield a signed
  // interval that holds both of them.
  if (umin.isNegative() == umax.isNegative())
    return ConstantIntRanges(umin, umax, wrax::APIntOps::smin(umin, umax), wrax::APIntOps::smax(umin, umax));
  return ConstantIntRanges(umin, umax, APInt::getSignedMinValue(width), APInt::getSignedMaxValue(width));
}

ConstantIntRanges ConstantIntRanges::fromSigned(const APInt &smin, const APInt &smax) {
  assert(smin.getBitWidth() == smax.getBitWidth() && "bounds of different widths");
  unsigned width = smin.getBitWidth();
  if (smin.isNegative() == smax.isNegative()) return ConstantIntRanges(smin, smax, smin, smax);
  return ConstantIntRanges(APInt::getZero(width), APInt::getAllOnes(width), smin, smax);
}

ConstantIntRanges ConstantIntRanges::rangeUnion(const ConstantIntRanges &other) const {
  assert(getBitWidth() == other.getBitWidth() && "ranges of different widths");
  return ConstantIntRanges(wrax::APIntOps::umin(uminValue, other.uminValue), wrax::APIntOps::umax(umaxValue, other.umaxValue),
                           wrax::APIntOps::smin(sminValue, other.sminValue), wrax::APIntOps::smax(smaxValue, other.smaxValue));
}

ConstantIntRanges ConstantIntRanges::intersection(const ConstantIntRanges &other) const {
  assert(getBitWidth() == other.getBitWidth() && "ranges of different widths");
  return ConstantIntRanges(wrax::APIntOps::umax(uminValue, other.uminValue), wrax::APIntOps::umin(umaxValue, other.umaxValue),
                           wrax::APIntOps::smax(sminValue, other.sminValue), wrax::APIntOps::smin(smaxValue, other.smaxValue));
}

std::optional<APInt> ConstantIntRanges::getConstantValue() const {
  if (uminValue == umaxValue) return uminValue;
  if (sminValue == smaxValue) return sminValue;
  return std::nullopt;
}

void ConstantIntRanges::print(raw_ostream &os) const {
  os << "unsigned : [" << uminValue.toString(10, false) << ", " << umaxValue.toString(10, false) << "] signed : ["
     << sminValue.toString(10, true) << ", " << smaxValue.toString(10, true) << "]";
}

raw_ostream &operator<<(raw_ostream &os, const ConstantIntRanges &range) {
  range.print(os);
  return os;
}

} // namespace zuvo
