"""Checkers and attribute kinds of the collective, shuffle and synchronisation operations.

The checkers written by hand live in "gpu/collectives/CollectiveChecks.h"."""

from opgen.dsl import *
from gpu_constraints import (AllReduceOperationKind, BarrierScopeKind, BroadcastTypeKind, I32, Index, IntegerOrFloat,
                             NonToken, OneBlock, ShuffleModeKind, Unit, VariadicNonToken)



# Written by hand (gpu/collectives/CollectiveChecks.h).
I1 = TypeConstraint("typeConstraintI1", "1-bit signless integer", external=True,
                    buildable="::zuvo::IntegerType::get({ctx}, 1)")
IntegerOrFloatOrVector1D = TypeConstraint(
    "typeConstraintIntegerOrFloatOrVector1D",
    "Integer or Float or fixed-length vector of Integer or Float values of ranks 1", external=True)
AllReduceOperation = AttrConstraint("attrConstraintAllReduceOperation",
                                    "built-in reduction operations supported by gpu.allreduce.", external=True)
NamedBarrier = TypeConstraint("typeConstraintNamedBarrier", "named barrier type", external=True)
AddressSpaceArray = AttrConstraint("attrConstraintAddressSpaceArray", "GPU Address Space array", external=True)
BarrierScope = AttrConstraint("attrConstraintBarrierScope", "barrier execution scope", external=True)

SignlessInteger = TypeConstraint("typeConstraintSignlessInteger", "signless integer", "type.isSignlessInteger()",
                                 type_class="::zuvo::IntegerType")
ShuffleMode = AttrConstraint("attrConstraintShuffleMode", "Indexing modes supported by gpu.shuffle.",
                             "::wrax::isa<::zuvo::gpu::ShuffleModeAttr>(attr)")
BroadcastType = AttrConstraint("attrConstraintBroadcastType", "a lane to broadcast from",
                               "::wrax::isa<::zuvo::gpu::BroadcastTypeAttr>(attr)")
I32Attr32 = AttrConstraint(
    "attrConstraintI32", "32-bit signless integer attribute",
    "::zuvo::opgen::isIntegerAttrOf(attr, 32, ::zuvo::opgen::IntegerSignedness::Signless)")
I64Attr64 = AttrConstraint(
    "attrConstraintI64", "64-bit signless integer attribute",
    "::zuvo::opgen::isIntegerAttrOf(attr, 64, ::zuvo::opgen::IntegerSignedness::Signless)")
NonNegativeI32 = AttrConstraint(
    "attrConstraintNonNegativeI32", "32-bit signless integer attribute whose minimum value is 0",
    "::zuvo::opgen::isIntegerAttrOf(attr, 32, ::zuvo::opgen::IntegerSignedness::Signless) && "
    "!::wrax::cast<::zuvo::IntegerAttr>(attr).getValue().isNegative()")
PowerOfTwoI32 = AttrConstraint(
    "attrConstraintPowerOfTwoI32", "32-bit signless integer attribute whose value is a power of two > 0",
    "::zuvo::opgen::isIntegerAttrOf(attr, 32, ::zuvo::opgen::IntegerSignedness::Signless) && "
    "::zuvo::gpu::isPowerOfTwo(::zuvo::opgen::integerValue<uint32_t>(::wrax::cast<::zuvo::IntegerAttr>(attr)))")

I32Value = IntegerAttrKind(32)
WarpSize = IntegerAttrKind(64, "Signless", "int64_t")
