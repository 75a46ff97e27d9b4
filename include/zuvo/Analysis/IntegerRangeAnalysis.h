#ifndef ZUVO_ANALYSIS_INTEGERRANGEANALYSIS_H
#define ZUVO_ANALYSIS_INTEGERRANGEANALYSIS_H

// The integer ranges of the values of a region tree, inferred in one forward pass in program
// order through `InferIntRangeInterface`. Each operation that implements the interface is asked
// once, before the operations nested in it, with the ranges known for its operands: it sets the
// ranges of its results and of the arguments of its regions' blocks. A value nothing was
// inferred for (a function argument, the result of an operation without the interface) has the
// whole range of its type: its integer width, 64 bits for `index`. A value of a type without an
// integer width (a float, a token) is never given an inferred range.

#include "zuvo/Interfaces/InferIntRangeInterface.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace zuvo {

class Operation;

class IntegerRangeAnalysis {
public:
  /// Analyses `root` and everything nested in it.
  explicit IntegerRangeAnalysis(Operation *root);

  /// The range of `value`: the inferred one, or the whole range of its type.
  ConstantIntRanges getRange(Value value) const;
  /// The range inferred for `value`, if any.
  std::optional<ConstantIntRanges> lookupInferred(Value value) const;
  /// The lattice value of `value`: uninitialized when nothing was inferred.
  IntegerValueRange getLatticeValue(Value value) const;
  /// The values `op` set (its results and region arguments), in the order it first set them.
  ArrayRef<Value> getValuesSetBy(Operation *op) const;

private:
  void visit(Operation *op);

  std::unordered_map<Value, ConstantIntRanges> ranges;
  std::unordered_map<Operation *, std::vector<Value>> setBy;
};

} // namespace zuvo

#endif // ZUVO_ANALYSIS_INTEGERRANGEANALYSIS_H
