#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "CaptureCore/Shared/ProcessMemory.h"

namespace {

using capture::ProcessMemory::limitRetention;
using capture::ProcessMemory::releaseFreed;

// glibc rounds a block that is a mapping of its own up to whole pages (less its header), and one
// from an arena only to 16 bytes: what is usable beyond the request tells them apart, whatever
// other threads allocate meanwhile.
bool mappedOnItsOwn(void* block, size_t requested) {
    return malloc_usable_size(block) - requested >= 1024;
}

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Blocks below 4 MB come from the arenas: glibc maps anything above 128 KB on its own by default
// and raises that threshold after each free of such a block, so that a picture's pixels freed once
// make the arenas keep the next ones.
TEST(ProcessMemory, BlocksBelowFourMegabytesComeFromTheArenas) {
    limitRetention();
    constexpr size_t kRow = (size_t(1) << 20) + 100;
    void* row = std::malloc(kRow);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(mappedOnItsOwn(row, kRow));
    std::free(row);
}

// What was freed under a block still in use stays resident until the idle release hands it back.
TEST(ProcessMemory, ReleasingFreedMemoryGivesItBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own allocator keeps freed memory in quarantine; the C library's is what is measured";
#endif
    limitRetention();
    std::vector<void*> blocks;
    for (int i = 0; i < 1600; ++i) {  // 100 MB in blocks of 64 KB, from the heap
        void* b = std::malloc(size_t(64) << 10);
        std::memset(b, 1, size_t(64) << 10);
        blocks.push_back(b);
    }
    for (size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);  // the last one holds the top
    const double held = residentMB();
    releaseFreed();
    EXPECT_LT(residentMB(), held - 60);
    std::free(blocks.back());
}

}  // namespace
