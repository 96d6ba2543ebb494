#pragma once
// Pages longer than a screen for the scrolling-capture tests: a hash that gives every row and
// column block of a page its own colour, so any wrong shift shows in the pixels.

#include <algorithm>
#include <cstdint>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::test {

inline uint32_t pageHash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// A page of text as a reader shows it: dark words on white in a column between wide margins,
// lines 18 rows apart in paragraphs of three to eight lines with a blank line between them. On 96 grey values a row, two different
// paragraphs look much alike (each line a grey stripe at the same spacing): the page a shift
// search can be fooled by. Every word's strokes come from the hash, so the pixels never repeat.
inline Image textPage(int width, int rows, uint32_t seed = 1) {
    constexpr int kLine = 18;
    ImageBuffer b(width, rows);
    b.fill(PixelBGRA{250, 250, 250, 255});
    int line = 0, paragraphLeft = 0, y = 8;
    while (y + kLine <= rows) {
        const uint32_t h = pageHash(uint32_t(line) * 0x9E3779B9U + seed);
        ++line;
        if (paragraphLeft == 0) {
            paragraphLeft = 3 + int(h % 6);
            y += kLine;  // the blank line before a paragraph
            continue;
        }
        const int left = width * 3 / 10, right = width * 6 / 10;  // a reading column between margins
        const int end = --paragraphLeft == 0 ? left + int(h % uint32_t(right - left)) : right;
        int x = left;
        uint32_t word = h;
        while (x < end) {
            word = pageHash(word + 1);
            const int length = std::min(end - x, 12 + int(word % 30));
            for (int dx = 0; dx < length; ++dx)
                for (int dy = 4; dy < 15; ++dy)
                    if (pageHash(word + uint32_t(dx * 31 + dy)) % 3 == 0)
                        b.setPixel(x + dx, y + dy, PixelBGRA{40, 35, 30, 255});
            x += length + 4;
        }
        y += kLine;
    }
    return Image(std::move(b));
}

}  // namespace capture::test
