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

// Bytes of the allocator's blocks that are mappings of their own.
size_t mappedBlockBytes() {
    return mallinfo2().hblkhd;
}

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Blocks below 4 MB come from the arenas (glibc maps anything above 128 KB on its own by default
// and then keeps raising that threshold); a picture's pixels, above it, are a mapping of their own.
TEST(ProcessMemory, OnlyBlocksOfFourMegabytesOrMoreAreMappedOnTheirOwn) {
    limitRetention();
    const size_t before = mappedBlockBytes();
    void* row = std::malloc(size_t(1) << 20);
    std::memset(row, 1, size_t(1) << 20);
    EXPECT_EQ(mappedBlockBytes(), before) << "a 1 MB block is not a mapping of its own";
    void* picture = std::malloc(size_t(8) << 20);
    std::memset(picture, 1, size_t(8) << 20);
    EXPECT_GE(mappedBlockBytes(), before + (size_t(8) << 20)) << "an 8 MB block is";
    std::free(picture);
    std::free(row);
}

// What was freed under a block still in use stays resident until the idle release hands it back.
TEST(ProcessMemory, ReleasingFreedMemoryGivesItBackToTheSystem) {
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
