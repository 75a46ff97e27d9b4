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

/// Hands the whole free pages inside the C library's heaps back to the system. Each thread
/// allocates from a heap of its own, and memory freed there serves only that heap again: after a
/// pool has built and dropped IR several times over, every heap holds its own largest share, and
/// the process holds their sum. A program that drops most of what it built, and will build as
/// much again, calls this in between, so that it holds one round's memory rather than that sum.
/// The pages come back as zero pages when touched again. Where the C library offers no such
/// call it does nothing.
void releaseFreeHeapPages();

} // namespace wrax

#endif
