#ifndef GPU_MEMORY_MEMORYOPS_H
#define GPU_MEMORY_MEMORYOPS_H

// The gpu operations on device memory and the device runtime: `gpu.alloc` and `gpu.dealloc`
// (device buffers), `gpu.memcpy` and `gpu.memset` (copies and fills), `gpu.wait` (joins async
// tokens or waits on them), `gpu.host_register` and `gpu.host_unregister` (host buffers known to
// the runtime), `gpu.set_default_device`, `gpu.dynamic_shared_memory` (a kernel's view of dynamic
// shared memory) and `gpu.printf` (device-side printing).

#include "gpu/GPUAsyncOpInterface.h"
#include "gpu/GPUConstraints.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"

#include "gpu/memory/MemoryOps.h.inc"

#endif // GPU_MEMORY_MEMORYOPS_H
