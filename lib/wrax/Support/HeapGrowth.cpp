#include "wrax/Support/HeapGrowth.h"

// Any C library header says whether this is the GNU C library.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wrax {

void growHeapsInLargeSteps() {
#if defined(__GLIBC__)
  constexpr int kGrowthPad = 16 << 20;
  mallopt(M_TOP_PAD, kGrowthPad);
#endif
}

void releaseFreeHeapPages() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

} // namespace wrax
