// Rectangles as the brace text the defaults keep them in: the exact written form, and the
// forgiving read that turns damaged text into an empty rectangle.
#include <gtest/gtest.h>

#include "CaptureCore/Shared/Settings/RectString.h"

using namespace capture;

TEST(RectString, WritesOriginThenSizeInShortestForm) {
    struct Case {
        Rect rect;
        const char* text;
    } cases[] = {
        {Rect(10, 20, 300, 200), "{{10, 20}, {300, 200}}"},
        {Rect(-1280.5, 0.25, 1e-3, 3), "{{-1280.5, 0.25}, {0.001, 3}}"},
        {Rect(-0.0, 0, 1, 1), "{{0, 0}, {1, 1}}"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(RectString::encode(k.rect), k.text);
        EXPECT_EQ(RectString::decode(k.text), k.rect);
    }
}

TEST(RectString, ReadsForgivinglyAndRefusesEmptyRectangles) {
    struct Case {
        const char* text;
        Rect read;
        bool usable;
    } cases[] = {
        {"{{10, 20}, {300, 200}}", Rect(10, 20, 300, 200), true},
        {"{{10,20},{300,200}}", Rect(10, 20, 300, 200), true},
        {"{{1e2, -5}, {.5, +2}}", Rect(100, -5, 0.5, 2), true},
        {"{{10, 20}, {300}}", Rect(10, 20, 300, 0), false},  // a missing number is 0
        {"{{10, 20}, {0, 200}}", Rect(10, 20, 0, 200), false},
        {"{{10, 20}, {-30, 200}}", Rect(10, 20, -30, 200), false},
        {"garbage", Rect(0, 0, 0, 0), false},
        {"", Rect(0, 0, 0, 0), false},
        {"{{1, 2}, {3, 4}} {{9, 9}, {9, 9}}", Rect(1, 2, 3, 4), true},  // only the first four count
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(RectString::decode(k.text), k.read);
        EXPECT_EQ(RectString::decodeNonEmpty(k.text).has_value(), k.usable);
    }
}

TEST(RectString, PointsUseTheSameBraceFormAndReadTheFirstTwoNumbers) {
    struct Case {
        const char* text;
        Point read;
    } cases[] = {
        {"{10, 20}", Point{10, 20}},
        {"{-12.5,3}", Point{-12.5, 3}},
        {"{7}", Point{7, 0}},
        {"nothing", Point{0, 0}},
        {"{1, 2} {3, 4}", Point{1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(RectString::decodePoint(k.text), k.read);
    }
    EXPECT_EQ(RectString::encodePoint(Point{10, -20.5}), "{10, -20.5}");
    EXPECT_EQ(RectString::encodePoint(Point{-0.0, 3}), "{0, 3}");
    EXPECT_EQ(RectString::decodePoint(RectString::encodePoint(Point{1e-3, 1e6})), (Point{1e-3, 1e6}));
}
