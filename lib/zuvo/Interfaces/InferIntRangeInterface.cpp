/*
 * Works on integer ranges that may still be unknown, on top of ConstantIntRanges. Join and meet
 * let an uninitialized side give way to the other. The default inference calls the operation's own
 * range inference only once each argument has a known range, then wraps its results for the
 * caller's callback.
 */
#include "zuvo/Interfaces/InferIntRangeInterface.h"

#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo {

unsigned IntegerValueRange::getBitWidthFor(Type type) {
  if (!type) return 0;
  // Shaped types are measured by their element type, so a vector of i8 gives 8. Index counts as 64
  // bits, and a null or other type gives 0.
  Type element = getElementTypeOrSelf(type);
  if (auto integer = dyn_cast<IntegerType>(element)) return integer.getWidth();
  if (isa<IndexType>(element)) return 64;
  return 0;
}

IntegerValueRange IntegerValueRange::getMaxRange(Value value) {
  return IntegerValueRange(ConstantIntRanges::maxRange(getBitWidthFor(value.getType())));
}

IntegerValueRange IntegerValueRange::join(const IntegerValueRange &lhs, const IntegerValueRange &rhs) {
  if (lhs.isUninitialized()) return rhs;
  if (rhs.isUninitialized()) return lhs;
  // rangeUnion asserts equal widths, so differing ones fall back to the full range at the width of
  // `lhs`. For equal widths, joining the i8 constants 3 and 200 gives unsigned [3, 200] and signed
  // [-56, 3].
  if (lhs.getValue().getBitWidth() != rhs.getValue().getBitWidth())
    return IntegerValueRange(ConstantIntRanges::maxRange(lhs.getValue().getBitWidth()));
  return IntegerValueRange(lhs.getValue().rangeUnion(rhs.getValue()));
}

IntegerValueRange IntegerValueRange::meet(const IntegerValueRange &lhs, const IntegerValueRange &rhs) {
  if (lhs.isUninitialized()) return rhs;
  if (rhs.isUninitialized()) return lhs;
  // Here too the widths must match before the ranges are combined; if they differ, `lhs` is kept
  // as it is.
  if (lhs.getValue().getBitWidth() != rhs.getValue().getBitWidth()) return lhs;
  return IntegerValueRange(lhs.getValue().intersection(rhs.getValue()));
}

void IntegerValueRange::print(raw_ostream &os) const {
  if (isUninitialized()) os << "<uninitialized>";
  else getValue().print(os);
}

raw_ostream &operator<<(raw_ostream &os, const IntegerValueRange &range) {
  range.print(os);
  return os;
}

void intrange::detail::defaultInferResultRanges(InferIntRangeInterface interface, ArrayRef<IntegerValueRange> argRanges,
                                                SetIntLatticeFn setResultRange) {
  SmallVector<ConstantIntRanges, 4> definite;
  definite.reserve(argRanges.size());
  for (const IntegerValueRange &range : argRanges) {
    // One unknown argument ends the inference without a call to setResultRange, so no result range
    // is reported.
    if (range.isUninitialized()) return;
    definite.push_back(range.getValue());
  }
  interface.inferResultRanges(definite, [&](Value value, const ConstantIntRanges &range) {
    setResultRange(value, IntegerValueRange(range));
  });
}

void detail::InferIntRangeInterfaceTraits::defaultFromOptional(Operation *op, ArrayRef<IntegerValueRange> argRanges,
                                                              SetIntLatticeFn setResultRange) {
  intrange::detail::defaultInferResultRanges(InferIntRangeInterface(op), argRanges, setResultRange);
}

} // namespace zuvo
