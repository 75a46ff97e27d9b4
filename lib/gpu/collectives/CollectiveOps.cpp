// The generated members of the collective operations; their hand-written logic lives in the
// files of each operation.
#include "gpu/collectives/CollectiveOps.h"

#include "zuvo/IR/OpGenSupport.h"

#include "CollectiveOps.cpp.inc"
