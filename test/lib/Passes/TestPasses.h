#ifndef ZUVO_TEST_TESTPASSES_H
#define ZUVO_TEST_TESTPASSES_H

// Passes that show what the framework's analyses compute, as remarks that IR tests check with
// `zuvo-opt --verify-diagnostics`. Registered with the driver only for tests.

#include "zuvo/Support/WRAX.h"

namespace zuvo {
class Operation;

namespace test {

/// Remarks every range the integer-range analysis infers: on each operation, one remark per
/// result or region argument it set, "result #N: <range>" or
/// "region #R block #B argument #A: <range>".
LogicalResult runTestIntRangeInference(Operation *root);

/// Answers each `test.reify_bound` with a remark "bound: N" (or the error "could not reify
/// bound") and each `test.compare` with the remark "true" or "false".
LogicalResult runTestValueBounds(Operation *root);

/// Registers `--test-int-range-inference` and `--test-value-bounds` with the driver.
void registerTestPasses();

} // namespace test
} // namespace zuvo

#endif // ZUVO_TEST_TESTPASSES_H
