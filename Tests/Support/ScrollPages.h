#pragma once
// Pages longer than a screen for the scrolling-capture tests: a hash that gives every row and
// column block of a page its own colour, so any wrong shift shows in the pixels.

#include <cstdint>

namespace capture::test {

inline uint32_t pageHash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

}  // namespace capture::test
