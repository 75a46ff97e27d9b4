#ifndef ZUVO_TEST_SCHEME_TESTSCHEMESUPPORT_H
#define ZUVO_TEST_SCHEME_TESTSCHEMESUPPORT_H

// Declarations the generated test operations rely on: a checker that the definition file marks
// as external (the generator calls it but does not define it).

#include "zuvo/IR/OpGenSupport.h"

namespace zuvo::test_scheme {

/// Accepts `index` and the signless 64-bit integer type.
LogicalResult typeConstraintVariadicIndexOrI64(Operation *op, Type type, StringRef valueKind, unsigned index);

} // namespace zuvo::test_scheme

#endif // ZUVO_TEST_SCHEME_TESTSCHEMESUPPORT_H
