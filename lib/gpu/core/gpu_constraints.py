"""The dialect core's shared checkers (gpu/GPUConstraints.h), declared once for every operation
family of the dialect. The families import them from here (lib/CMakeLists puts this folder on
the definitions' import path) and include "gpu/GPUConstraints.h" to call them.

A checker of one buildable type names it, so that a declarative syntax need not write the type.
"""

from opgen.dsl import AttrConstraint, RegionConstraint, TypeConstraint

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
