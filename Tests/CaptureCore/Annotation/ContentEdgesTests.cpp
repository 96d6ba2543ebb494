#include <gtest/gtest.h>

#include <vector>

#include "CaptureCore/Editor/Imaging/ContentEdges.h"

using namespace capture;

namespace {
struct Rgba {
    int64_t w, h;
    std::vector<uint8_t> bytes;
    Rgba(int64_t w, int64_t h, std::array<uint8_t, 4> fill) : w(w), h(h), bytes(static_cast<size_t>(w * h * 4)) {
        for (int64_t i = 0; i < w * h; ++i) std::copy(fill.begin(), fill.end(), bytes.begin() + i * 4);
    }
    void set(int64_t x, int64_t y, std::array<uint8_t, 4> c) { std::copy(c.begin(), c.end(), bytes.begin() + (y * w + x) * 4); }
    std::optional<Rect> trim(int64_t tolerance) const { return ContentEdges::trim(bytes, w, h, tolerance); }
};
constexpr std::array<uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255};
}  // namespace

TEST(ContentEdges, LinesFindBothSidesOfAThinLine) {
    const int64_t w = 100, h = 100;
    std::vector<uint8_t> gray(w * h, 200);
    for (int64_t y = 0; y < h; ++y) gray[y * w + 40] = 150;
    auto found = ContentEdges::lines(gray, w, h, 8);
    EXPECT_EQ(found.columns, (std::vector<int64_t>{40, 41}));
    EXPECT_TRUE(found.rows.empty());
    EXPECT_EQ(ContentEdges::lines(gray, w, h, 1).columns, (std::vector<int64_t>{40}));
    EXPECT_TRUE(ContentEdges::lines(gray, w, h, 0).columns.empty());

    for (int64_t y = 0; y < h; ++y) gray[y * w + 40] = 176;  // a step of exactly 24 is no edge
    EXPECT_TRUE(ContentEdges::lines(gray, w, h, 8).columns.empty());
    for (int64_t y = 0; y < h; ++y) gray[y * w + 40] = 175;
    EXPECT_EQ(ContentEdges::lines(gray, w, h, 8).columns.size(), 2u);

    std::vector<uint8_t> narrow(2 * 10, 0);
    EXPECT_TRUE(ContentEdges::lines(narrow, 2, 10, 8).columns.empty());
    EXPECT_TRUE(ContentEdges::lines(gray, w, h + 1, 8).columns.empty());  // a short buffer
}

TEST(ContentEdges, TrimFindsContentAgainstTheCornersBackground) {
    Rgba square(100, 80, white);
    for (int y = 30; y < 50; ++y)
        for (int x = 20; x < 60; ++x) square.set(x, y, black);
    EXPECT_EQ(square.trim(0), Rect(20, 30, 40, 20));
    EXPECT_FALSE(Rgba(50, 50, white).trim(0));

    Rgba border(10, 10, white);
    border.set(0, 5, black);
    border.set(9, 5, black);
    border.set(5, 0, black);
    border.set(5, 9, black);
    EXPECT_FALSE(border.trim(0));  // content touches every border: nothing to trim

    Rgba close(20, 20, white);
    close.set(10, 10, {239, 255, 255, 255});
    EXPECT_FALSE(close.trim(16));
    close.set(10, 10, {238, 255, 255, 255});
    EXPECT_EQ(close.trim(16), Rect(10, 10, 1, 1));
    close.set(10, 10, {255, 255, 255, 200});  // same colour, other alpha beyond the tolerance
    EXPECT_EQ(close.trim(16), Rect(10, 10, 1, 1));

    Rgba outvoted(20, 20, white);
    outvoted.set(0, 0, black);
    outvoted.set(8, 9, black);
    EXPECT_EQ(outvoted.trim(0), Rect(0, 0, 9, 10));
    EXPECT_FALSE(ContentEdges::trim(std::vector<uint8_t>(10), 2, 2, 0));
}

TEST(ContentEdges, OpaqueBoundsAndSubjectCrop) {
    std::vector<uint8_t> alpha(10 * 10, 0);
    alpha[3 * 10 + 2] = 8;
    EXPECT_FALSE(ContentEdges::opaqueBounds(alpha, 10, 10, 8));
    alpha[3 * 10 + 2] = 9;
    alpha[6 * 10 + 7] = 255;
    EXPECT_EQ(ContentEdges::opaqueBounds(alpha, 10, 10, 8), Rect(2, 3, 6, 4));
    EXPECT_EQ(ContentEdges::opaqueBounds(std::vector<uint8_t>(100, 255), 10, 10, 8), Rect(0, 0, 10, 10));

    EXPECT_FALSE(ContentEdges::subjectCrop(Rect(0, 0, 85, 100), 100, 100));  // exactly 85 %
    EXPECT_FALSE(ContentEdges::subjectCrop(Rect(0, 0, 10, 10), 100, 100));   // exactly 1 %
    EXPECT_FALSE(ContentEdges::subjectCrop(Rect::null(), 100, 100));
    EXPECT_EQ(ContentEdges::subjectCrop(Rect(100, 100, 50, 200), 500, 500), Rect(96, 96, 58, 208));
    EXPECT_EQ(ContentEdges::subjectCrop(Rect(100, 100, 500, 300), 1000, 1000), Rect(88, 88, 524, 324));
    // Clipped to the image, then rounded outwards: 512.02 × 312.52 becomes 513 × 313.
    EXPECT_EQ(ContentEdges::subjectCrop(Rect(0, 0, 500, 300.5), 1000, 1000), Rect(0, 0, 513, 313));
}

TEST(RedactGeometry, Conversions) {
    EXPECT_EQ(RedactGeometry::topLeftRect(Rect(0, 0, 1, 1), 640, 480), Rect(0, 0, 640, 480));
    EXPECT_EQ(RedactGeometry::topLeftRect(Rect(0.5, 0.5, 0.25, 0.25), 400, 200), Rect(200, 50, 100, 50));
    EXPECT_EQ(RedactGeometry::expandFace(Rect(100, 100, 100, 100)), Rect(85, 55, 130, 155));
    EXPECT_EQ(RedactGeometry::pad(Rect(10, 10, 10, 10), 2), Rect(8, 8, 14, 14));
    EXPECT_EQ(RedactGeometry::documentRect(Rect(10, 20, 30, 40), 200, 2), Rect(5, 70, 15, 20));
    EXPECT_EQ(RedactGeometry::documentRect(Rect(10, 20, 30, 40), 200, 0), Rect(40, 560, 120, 160));
}
