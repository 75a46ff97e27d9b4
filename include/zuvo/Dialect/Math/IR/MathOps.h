#ifndef ZUVO_DIALECT_MATH_IR_MATHOPS_H
#define ZUVO_DIALECT_MATH_IR_MATHOPS_H

// The math dialect: `math.ctpop`, the population count of an integer, folded on constants.

#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"

#include "zuvo/Dialect/Math/IR/MathOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace math {

class MathDialect : public Dialect {
public:
  explicit MathDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "math"; }

  /// Folded values become arith constants, so that the folder can replace a folded math
  /// operation whatever dialect its operand came from.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) override;
};

/// Adds the math dialect to `registry`.
void registerMathDialect(DialectRegistry &registry);

} // namespace math
} // namespace zuvo

#endif // ZUVO_DIALECT_MATH_IR_MATHOPS_H
