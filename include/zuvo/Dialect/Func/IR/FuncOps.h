#ifndef ZUVO_DIALECT_FUNC_IR_FUNCOPS_H
#define ZUVO_DIALECT_FUNC_IR_FUNCOPS_H

// The func dialect: `func.func` (a function symbol, possibly a declaration), `func.return` and
// `func.call` (a direct call by symbol, checked against the callee's type).

#include "zuvo/IR/Dialect.h"
#include "zuvo/Interfaces/CallInterfaces.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

#include "zuvo/Dialect/Func/IR/FuncOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace func {

class FuncDialect : public Dialect {
public:
  explicit FuncDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "func"; }
};

/// Adds the func dialect to `registry`.
void registerFuncDialect(DialectRegistry &registry);

} // namespace func
} // namespace zuvo

#endif // ZUVO_DIALECT_FUNC_IR_FUNCOPS_H
