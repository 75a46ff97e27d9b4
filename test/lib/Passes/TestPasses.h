#ifndef ZUVO_TEST_TESTPASSES_H
#define ZUVO_TEST_TESTPASSES_H

// Passes that show what the framework's analyses compute, as remarks that IR tests check with
// `zuvo-opt --verify-diagnostics`. Registered with the driver only for tests.

#include "zuvo/Support/WRAX.h"

namespace zuvo {
class Operation;

namespace test {

/// Remarks every range the integer-range analysis inferred: on each operation, one remark per
/// integer or index result and region argument with a range, "result #N: unsigned [A, B]
/// signed [C, D]" or "region #R argument #K: ..." (with " block #B" before the argument for a
/// block other than the entry block). Values without an inferred range get none.
LogicalResult runTestIntRangeInference(Operation *root);

/// Answers each `test.bound` with the remark "bound: N" or "bound: none" (an upper bound is
/// inclusive) and each `test.compare` with "holds", "fails" (the opposite relation is proven)
/// or "unknown".
LogicalResult runTestValueBounds(Operation *root);

/// Registers `--test-int-range-inference` and `--test-value-bounds` with the driver.
void registerTestPasses();

} // namespace test
} // namespace zuvo

#endif // ZUVO_TEST_TESTPASSES_H
