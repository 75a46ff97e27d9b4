#ifndef ZUVO_TEST_SCHEME_TESTOPS_H
#define ZUVO_TEST_SCHEME_TESTOPS_H

// The "test_scheme" dialect: the operations declared in TestOps.ops.py, registered in
// declaration order.

#include "zuvo/IR/Dialect.h"

#include "TestScheme/TestOps.h.inc"

namespace zuvo::test_scheme {

class TestSchemeDialect : public Dialect {
public:
  explicit TestSchemeDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test_scheme"; }
};

} // namespace zuvo::test_scheme

#endif // ZUVO_TEST_SCHEME_TESTOPS_H
