// The generated members of the barrier operations; their hand-written logic lives in the files
// of each operation.
#include "gpu/collectives/BarrierOps.h"

#include "zuvo/IR/OpGenSupport.h"

#include "BarrierOps.cpp.inc"
