"""The dialect core's shared checkers (gpu/GPUConstraints.h) and the kinds of its enumeration
attributes, declared once for every operation family of the dialect. The families import them from here (lib/CMakeLists puts this folder on
the definitions' import path) and include "gpu/GPUConstraints.h" to call them.

A checker of one buildable type names it, so that a declarative syntax need not write the type.
"""

from opgen.dsl import AttrConstraint, AttrKind, RegionConstraint, TypeConstraint

TOKEN_TYPE = "::zuvo::gpu::AsyncTokenType::get({ctx})"
INDEX_TYPE = "::zuvo::IndexType::get({ctx})"
I32_TYPE = "::zuvo::IntegerType::get({ctx}, 32)"

AsyncToken = TypeConstraint("typeConstraintAsyncToken", "async token type", external=True, buildable=TOKEN_TYPE)
VariadicAsyncToken = TypeConstraint("typeConstraintVariadicAsyncToken", "variadic of async token type",
                                    external=True, buildable=TOKEN_TYPE)
Index = TypeConstraint("typeConstraintIndex", "index", external=True, buildable=INDEX_TYPE)
VariadicIndex = TypeConstraint("typeConstraintVariadicIndex", "variadic of index", external=True,
                               buildable=INDEX_TYPE)
# Where a syntax writes the type of an i32 value or a memref, it is read as that class.
I32 = TypeConstraint("typeConstraintI32", "32-bit signless integer", external=True, buildable=I32_TYPE,
                     type_class="::zuvo::IntegerType")
IntegerOrFloat = TypeConstraint("typeConstraintIntegerOrFloat", "Integer or Float", external=True)
NonToken = TypeConstraint("typeConstraintNonToken", "any non-token type", external=True)
VariadicNonToken = TypeConstraint("typeConstraintVariadicNonToken", "variadic of any non-token type",
                                  external=True)
NonTokenMemRef = TypeConstraint("typeConstraintNonTokenMemRef", "memref of any non-token type values",
                                external=True, type_class="::zuvo::MemRefType")
Unit = AttrConstraint("attrConstraintUnit", "unit attribute", external=True)
String = AttrConstraint("attrConstraintString", "string attribute", external=True)
IndexAttr = AttrConstraint("attrConstraintIndex", "index attribute", external=True)
OneBlock = RegionConstraint("regionConstraintOneBlock", "region with 1 blocks", external=True)


def enum_attr_kind(attr_class, enum):
    """A property held as one of the dialect's enumeration attributes and seen as its value; the
    declarative syntax writes it as its bare keyword."""
    return AttrKind("::zuvo::gpu::%s" % attr_class, "::zuvo::gpu::%s" % enum, to_value="{attr}.getValue()",
                    from_value="::zuvo::gpu::%s::get({ctx}, {value})" % attr_class, enum=True)


DimensionKind = enum_attr_kind("DimensionAttr", "Dimension")
AllReduceOperationKind = enum_attr_kind("AllReduceOperationAttr", "AllReduceOperation")
ShuffleModeKind = enum_attr_kind("ShuffleModeAttr", "ShuffleMode")
BroadcastTypeKind = enum_attr_kind("BroadcastTypeAttr", "BroadcastType")
BarrierScopeKind = enum_attr_kind("BarrierScopeAttr", "BarrierScope")
MMAElementwiseOpKind = enum_attr_kind("MMAElementwiseOpAttr", "MMAElementwiseOp")
TransposeModeKind = enum_attr_kind("TransposeModeAttr", "TransposeMode")
Prune2To4SpMatFlagKind = enum_attr_kind("Prune2To4SpMatFlagAttr", "Prune2To4SpMatFlag")
SpGEMMWorkEstimationOrComputeKindKind = enum_attr_kind("SpGEMMWorkEstimationOrComputeKindAttr",
                                                       "SpGEMMWorkEstimationOrComputeKind")
