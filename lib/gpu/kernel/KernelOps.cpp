// The generated members of the kernel operations; their hand-written logic lives in the files
// of each operation.
#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/OpGenSupport.h"

#include "KernelOps.cpp.inc"
