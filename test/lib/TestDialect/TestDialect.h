#ifndef ZUVO_TEST_TESTDIALECT_H
#define ZUVO_TEST_TESTDIALECT_H

// The "test" dialect: small operations that exercise the framework's interfaces, and attributes
// that stand for compilation targets and offloading handlers (TestAttributes.h), for unit tests
// and for the driver's test passes. It is registered with the driver only for tests.

#include "zuvo/IR/Dialect.h"

#include "test/TestOps.h.inc"
#include "test/TestSyntaxOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace test {

class TestDialect : public Dialect {
public:
  explicit TestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test"; }
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
};

/// Adds the test dialect and the test_promised dialect to `registry`.
void registerTestDialect(DialectRegistry &registry);

} // namespace test
} // namespace zuvo

#endif // ZUVO_TEST_TESTDIALECT_H
