#pragma once
// Runs a body over [0, n) in a few pieces at once when the work is large: the calling thread takes
// pieces itself and the process's helper threads take the others (HelperThreads.h), so a caller on
// a pool thread never waits for a thread that is not coming.

#include <algorithm>
#include <cstdint>
#include <thread>

#include "CaptureCore/Shared/HelperThreads.h"

namespace capture {

// body(begin, end) for consecutive pieces of [0, n); one piece when `work` (in whatever unit the
// caller counts, samples or bytes) is below `minWork`.
template <class Body>
void parallelSplit(int n, int64_t work, const Body& body, int64_t minWork = int64_t(1) << 20) {
    const int pieces = work < minWork ? 1 : int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
    if (pieces <= 1 || n < 2 * pieces) return body(0, n);
    const int step = (n + pieces - 1) / pieces;
    const int count = (n + step - 1) / step;
    HelperThreads::forEach(size_t(count), count - 1, [&](size_t i) {
        const int b = int(i) * step;
        body(b, std::min(n, b + step));
    });
}

}  // namespace capture
