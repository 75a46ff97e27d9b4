#ifndef ZUVO_DIALECT_ARITH_VALUEBOUNDSOPINTERFACEIMPL_H
#define ZUVO_DIALECT_ARITH_VALUEBOUNDSOPINTERFACEIMPL_H

namespace zuvo {
class DialectRegistry;

namespace arith {
/// Adds to `registry` an extension that, once the "arith" dialect is loaded, attaches value-bounds
/// models to `arith.constant` (the result equals its integer value) and `arith.addi` (the result
/// equals the sum of its operands). Adding it twice has no further effect.
void registerValueBoundsOpInterfaceExternalModels(DialectRegistry &registry);
} // namespace arith
} // namespace zuvo

#endif // ZUVO_DIALECT_ARITH_VALUEBOUNDSOPINTERFACEIMPL_H
