#ifndef ZUVO_TEST_INTERFACES_FUNCTIONTESTDIALECT_H
#define ZUVO_TEST_INTERFACES_FUNCTIONTESTDIALECT_H

// The "fntest" dialect: one function operation that reads and writes the customary function
// syntax through the shared helpers, with a variadic marker allowed.

#include "zuvo/IR/Dialect.h"
#include "zuvo/Interfaces/CallInterfaces.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

#include "fntest/FunctionTestOps.h.inc"

namespace zuvo::fntest {

class FunctionTestDialect : public Dialect {
public:
  explicit FunctionTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "fntest"; }
};

} // namespace zuvo::fntest

#endif // ZUVO_TEST_INTERFACES_FUNCTIONTESTDIALECT_H
