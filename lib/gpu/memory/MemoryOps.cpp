// The generated members of the memory and runtime operations; their hand-written logic lives in
// the files of each group of operations.
#include "gpu/memory/MemoryOps.h"

#include "zuvo/IR/OpGenSupport.h"

#include "MemoryOps.cpp.inc"
