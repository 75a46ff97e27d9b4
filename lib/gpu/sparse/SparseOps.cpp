// The generated members of the sparse operations: their checkers, groups, properties,
// bytecode, generic builders and invariant checks. The typed builders are in SparseBuilders.cpp
// and the custom directives of their text in SparseSyntax.cpp.

#include "gpu/sparse/SparseOps.h"

#include "gpu/GPUConstraints.h"

#include "zuvo/IR/OpGenSupport.h"

#include "SparseOps.cpp.inc"
