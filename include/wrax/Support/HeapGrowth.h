#ifndef WRAX_SUPPORT_HEAPGROWTH_H
#define WRAX_SUPPORT_HEAPGROWTH_H

namespace wrax {

/// Asks the C library's allocator to grow its heaps in large steps (16 MiB past each request)
/// instead of a few pages at a time. Every growth of a thread's heap changes the process's
/// memory map and holds its lock against the page faults of every other thread, so a thread pool
/// that builds IR in parallel spends much of its time waiting there. The steps are address space
/// only: pages not yet touched cost no memory. A program calls this once, at start, before it
/// starts threads; where the C library offers no such setting it does nothing.
void growHeapsInLargeSteps();

} // namespace wrax

#endif
