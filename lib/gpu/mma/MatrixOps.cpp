// The generated members of the warp-level matrix operations; their hand-written logic lives in
// the files of each operation.
#include "gpu/mma/MatrixOps.h"

#include "zuvo/IR/OpGenSupport.h"

#include "MatrixOps.cpp.inc"
