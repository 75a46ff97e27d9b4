#ifndef GPU_SPARSE_SPARSEOPS_H
#define GPU_SPARSE_SPARSEOPS_H

// The 21 sparse linear-algebra operations of the gpu dialect: host-side requests to a sparse
// runtime through opaque handles. They create and destroy dense tensor handles
// (`gpu.create_dn_tensor`, `gpu.destroy_dn_tensor`), create sparse matrix handles in five storage
// formats and the 2:4 structured form, destroy, update and query them, ask for workspace sizes
// and request SpMV, SpMM, SDDMM and the phases of SpGEMM with its descriptors. All of them take
// part in the async-token model: the dependencies are operand group 0 and the optional token is
// the last result.

#include "gpu/GPUAsyncOpInterface.h"
#include "gpu/GPUAttributes.h"
#include "gpu/GPUTypes.h"
#include "gpu/sparse/SparseSyntax.h"

#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OpImplementation.h"

#include "gpu/sparse/SparseOps.h.inc"

#endif // GPU_SPARSE_SPARSEOPS_H
