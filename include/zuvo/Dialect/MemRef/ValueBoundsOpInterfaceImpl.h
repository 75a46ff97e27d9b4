#ifndef ZUVO_DIALECT_MEMREF_VALUEBOUNDSOPINTERFACEIMPL_H
#define ZUVO_DIALECT_MEMREF_VALUEBOUNDSOPINTERFACEIMPL_H

namespace zuvo {
class DialectRegistry;

namespace memref {
/// Adds to `registry` an extension that, once the "memref" dialect is loaded, attaches
/// value-bounds models to `memref.dim` (the result equals the dimension of the source named by a
/// constant index) and `memref.alloc` (each dynamic dimension equals its size operand). Adding it
/// twice has no further effect.
void registerValueBoundsOpInterfaceExternalModels(DialectRegistry &registry);
} // namespace memref
} // namespace zuvo

#endif // ZUVO_DIALECT_MEMREF_VALUEBOUNDSOPINTERFACEIMPL_H
