#ifndef ZUVO_TEST_TESTDIALECT_H
#define ZUVO_TEST_TESTDIALECT_H

// The "test" dialect: small operations that exercise the framework's interfaces, for unit tests
// and for the driver's test passes. It is registered with the driver only for tests.

#include "zuvo/IR/Dialect.h"

#include "test/TestOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace test {

class TestDialect : public Dialect {
public:
  explicit TestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test"; }
};

/// Adds the test dialect to `registry`.
void registerTestDialect(DialectRegistry &registry);

} // namespace test
} // namespace zuvo

#endif // ZUVO_TEST_TESTDIALECT_H
