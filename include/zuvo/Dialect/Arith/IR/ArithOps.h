#ifndef ZUVO_DIALECT_ARITH_IR_ARITHOPS_H
#define ZUVO_DIALECT_ARITH_IR_ARITHOPS_H

// The arith dialect: constants, wrapping integer arithmetic, bitwise operations and shifts,
// comparisons, selection, index casts and float arithmetic; with folds and integer ranges.

#include "zuvo/Dialect/Arith/IR/ArithEnums.h"
#include "zuvo/IR/BuiltinAttributeInterfaces.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"

namespace zuvo::arith {
/// Signless integer or index, or a vector of them.
bool isIntegerLike(Type type);
/// A float type, or a vector of floats.
bool isFloatLike(Type type);
/// i1, or a vector of i1.
bool isBoolLike(Type type);
} // namespace zuvo::arith

#include "zuvo/Dialect/Arith/IR/ArithOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace arith {

class ArithDialect : public Dialect {
public:
  explicit ArithDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "arith"; }
  /// An `arith.constant` of an integer or float attribute of `type`; nothing otherwise.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) override;
};

/// Adds the arith dialect to `registry`.
void registerArithDialect(DialectRegistry &registry);

/// Builders of `arith.constant` of index and integer type.
struct ConstantIndexOp {
  static ConstantOp create(OpBuilder &builder, Location loc, int64_t value);
};
struct ConstantIntOp {
  static ConstantOp create(OpBuilder &builder, Location loc, int64_t value, Type type);
  static ConstantOp create(OpBuilder &builder, Location loc, int64_t value, unsigned width);
};

} // namespace arith
} // namespace zuvo

#endif // ZUVO_DIALECT_ARITH_IR_ARITHOPS_H
