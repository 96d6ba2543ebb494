#include "CaptureCore/Shared/ProcessMemory.h"

// Any C library header defines __GLIBC__ on glibc; without one before the test below, both
// functions compiled to nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace capture::ProcessMemory {

void limitRetention() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 4);
    // A fixed threshold also stops glibc from raising it after each large free.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

void releaseFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace capture::ProcessMemory
