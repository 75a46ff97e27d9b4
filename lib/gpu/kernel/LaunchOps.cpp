// The generated members of the launch operations; their hand-written logic lives in the
// LaunchOp* and LaunchFuncOp* sources beside this one.

#include "gpu/kernel/LaunchOps.h"

#include "gpu/GPUConstraints.h"

#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/PatternMatch.h"

#include "LaunchOps.cpp.inc"
