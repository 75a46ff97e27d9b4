#ifndef ZUVO_IR_REGIONNESTING_H
#define ZUVO_IR_REGIONNESTING_H

// The one limit on how deeply regions nest, which every reader of IR (text and bytecode)
// enforces.

namespace zuvo {

class Operation;

/// How deeply regions may nest: the regions of an operation at the top level of what is read
/// are the first level. Printed IR has its module at the top level, so IR within the limit
/// prints to text within it (see takeOperationsAsModule for the module a reader adds). The
/// framework's recursive walks (the readers, the verifier, the printer and the destructors) are
/// safe at this depth.
inline constexpr unsigned kMaxRegionNestingDepth = 256;

/// The deepest level of regions in `op`: 0 without regions, 1 when its regions hold no
/// operations with regions, and so on. Found without recursion.
unsigned getRegionNestingDepth(Operation *op);

} // namespace zuvo

#endif // ZUVO_IR_REGIONNESTING_H
