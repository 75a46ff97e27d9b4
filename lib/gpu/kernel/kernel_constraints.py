"""Checkers and attribute kinds that the kernel-holding operations share with the launches.

`KernelOps.ops.py` exports the shared checkers it lists in `exported_constraints`; the launches
import them from here and include "gpu/kernel/KernelOps.h" to call them. The dialect core's
checkers come from `gpu_constraints` (lib/gpu/core).
"""

from opgen.dsl import *
from gpu_constraints import (AsyncToken, I32, Index, NonToken, OneBlock, String, Unit, VariadicAsyncToken,
                             VariadicNonToken)

# The number of workgroup attributions of a kernel body: a 64-bit signless integer attribute
# with a non-negative value, seen as an unsigned count.
NonNegativeI64 = AttrConstraint(
    "attrConstraintNonNegativeI64", "64-bit signless integer attribute whose value is non-negative",
    "::wrax::isa<::zuvo::IntegerAttr>(attr) && "
    "::wrax::cast<::zuvo::IntegerAttr>(attr).getType().isSignlessInteger(64) && "
    "!::wrax::cast<::zuvo::IntegerAttr>(attr).getValue().isNegative()",
    shared=True)

WorkgroupAttributionCount = IntegerAttrKind(64, "Signless", "uint64_t")
