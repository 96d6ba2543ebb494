#pragma once
// The largest single operator-new request made while some work ran, on any thread. Defines it and
// replaces the global operator new and delete of the executable: include it in exactly one
// source file of a test folder.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace capture::test::allocation {
inline std::atomic<bool> tracking{false};
inline std::atomic<size_t> largest{0};

inline void* tracked(size_t n) {
    if (tracking.load(std::memory_order_relaxed)) {
        size_t prev = largest.load(std::memory_order_relaxed);
        while (n > prev && !largest.compare_exchange_weak(prev, n)) {
        }
    }
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace capture::test::allocation

void* operator new(size_t n) { return capture::test::allocation::tracked(n); }
void* operator new[](size_t n) { return capture::test::allocation::tracked(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
// The nothrow forms too: a request made with them is counted, and what they hand out goes back
// through the same free as every other form (left to the runtime, they would pair its allocator
// with this free).
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return capture::test::allocation::tracked(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return capture::test::allocation::tracked(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace capture::test {
size_t largestAllocationDuring(const std::function<void()>& work) {
    allocation::largest = 0;
    allocation::tracking = true;
    work();
    allocation::tracking = false;
    return allocation::largest.load();
}
}  // namespace capture::test
