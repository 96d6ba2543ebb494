#include "CaptureCore/Shared/ProcessMemory.h"

// Any C library header defines __GLIBC__ on glibc; without one before the test below, both
// functions compiled to nothing.
#include <cstdlib>
#include <mutex>
#include <vector>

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

namespace {

std::mutex& releasesLock() {
    static auto* lock = new std::mutex();  // lives for the whole process
    return *lock;
}

std::vector<std::function<void()>>& releases() {
    static auto* all = new std::vector<std::function<void()>>();
    return *all;
}

}  // namespace

void addIdleRelease(std::function<void()> release) {
    std::lock_guard guard(releasesLock());
    releases().push_back(std::move(release));
}

void releaseFreed() {
    std::vector<std::function<void()>> all;
    {
        std::lock_guard guard(releasesLock());
        all = releases();
    }
    for (const auto& release : all) release();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace capture::ProcessMemory
