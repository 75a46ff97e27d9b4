"""Checkers and attribute kinds that the kernel-holding operations share with the launches,
and the declarations of the dialect core's shared checkers.

`KernelOps.ops.py` exports the shared checkers (it lists them in `exported_constraints`); every
other family imports them from here and includes "gpu/kernel/KernelOps.h" to call them.
"""

from opgen.dsl import *

# The shared checkers of the dialect core, declared once for every family (gpu/GPUConstraints.h).
# The checkers of one buildable type name it, so that a declarative syntax need not write it.
VariadicAsyncToken = TypeConstraint("typeConstraintVariadicAsyncToken", "variadic of async token type",
                                    external=True, buildable="::zuvo::gpu::AsyncTokenType::get({ctx})")
AsyncToken = TypeConstraint("typeConstraintAsyncToken", "async token type", external=True,
                            buildable="::zuvo::gpu::AsyncTokenType::get({ctx})")
Index = TypeConstraint("typeConstraintIndex", "index", external=True, buildable="::zuvo::IndexType::get({ctx})")
I32 = TypeConstraint("typeConstraintI32", "32-bit signless integer", external=True,
                     buildable="::zuvo::IntegerType::get({ctx}, 32)")
VariadicNonToken = TypeConstraint("typeConstraintVariadicNonToken", "variadic of any non-token type",
                                  external=True)
NonToken = TypeConstraint("typeConstraintNonToken", "any non-token type", external=True)
Unit = AttrConstraint("attrConstraintUnit", "unit attribute", external=True)
String = AttrConstraint("attrConstraintString", "string attribute", external=True)
OneBlock = RegionConstraint("regionConstraintOneBlock", "region with 1 blocks", external=True)

# The number of workgroup attributions of a kernel body: a 64-bit signless integer attribute
# with a non-negative value, seen as an unsigned count.
NonNegativeI64 = AttrConstraint(
    "attrConstraintNonNegativeI64", "64-bit signless integer attribute whose value is non-negative",
    "::wrax::isa<::zuvo::IntegerAttr>(attr) && "
    "::wrax::cast<::zuvo::IntegerAttr>(attr).getType().isSignlessInteger(64) && "
    "!::wrax::cast<::zuvo::IntegerAttr>(attr).getValue().isNegative()",
    shared=True)

WorkgroupAttributionCount = IntegerAttrKind(64, "Signless", "uint64_t")
