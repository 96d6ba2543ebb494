#pragma once
// Runs a body over [0, n) in a few pieces on threads of their own when the work is large. Not the
// shared pool: the callers (blurs, flattening, pixel memory) may themselves run on a pool thread,
// which must not wait on its own pool.

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace capture {

// body(begin, end) for consecutive pieces of [0, n); one piece when `work` (in whatever unit the
// caller counts, samples or bytes) is below `minWork`.
template <class Body>
void parallelSplit(int n, int64_t work, const Body& body, int64_t minWork = int64_t(1) << 20) {
    const int pieces = work < minWork ? 1 : int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
    if (pieces <= 1 || n < 2 * pieces) return body(0, n);
    std::vector<std::thread> parts;
    const int step = (n + pieces - 1) / pieces;
    for (int b = step; b < n; b += step) parts.emplace_back([&body, b, step, n] { body(b, std::min(n, b + step)); });
    body(0, std::min(n, step));
    for (auto& p : parts) p.join();
}

}  // namespace capture
