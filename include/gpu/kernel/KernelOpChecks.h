#ifndef GPU_KERNEL_KERNELOPCHECKS_H
#define GPU_KERNEL_KERNELOPCHECKS_H

// The attribute checkers of the kernel containers that ask the target and offloading
// interfaces or the object attributes. Each lets a null attribute pass and otherwise reports, behind what `emitError`
// started, "attribute '<name>' failed to satisfy constraint: <text>".

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Diagnostics.h"

namespace zuvo::gpu {

/// A non-empty array whose every element implements or promises the target interface.
LogicalResult attrConstraintTargetArray(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError);
/// Any attribute whose class carries the offloading-translation trait.
LogicalResult attrConstraintOffloadingTranslationTrait(Attribute attr, StringRef name,
                                                       function_ref<InFlightDiagnostic()> emitError);
/// A non-empty array of compiled objects (`ObjectAttr`); the objects' own validity is theirs.
LogicalResult attrConstraintObjectArray(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError);

} // namespace zuvo::gpu

#endif // GPU_KERNEL_KERNELOPCHECKS_H
