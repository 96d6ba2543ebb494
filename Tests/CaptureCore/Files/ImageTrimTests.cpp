#include <gtest/gtest.h>

#include "CaptureCore/Files/ImageTrim.h"
#include "Fixtures.h"

using namespace capture;
using namespace capture::test;

namespace {

// A transparent w × h image with the given pixels set to alpha `a`.
Image withAlpha(int w, int h, std::vector<std::pair<int, int>> points, uint8_t a = 255) {
    Rgba r = Rgba::filled(w, h, 0, 0, 0, 0);
    for (auto [x, y] : points) r.set(x, y, 255, 0, 0, a);
    return toImage(r);
}

}  // namespace

TEST(ImageTrim, ContentBoundsTable) {
    struct Case {
        const char* what;
        Image image;
        uint8_t threshold;
        std::optional<Rect> bounds;
    } cases[] = {
        {"fully transparent", withAlpha(5, 4, {}), 0, std::nullopt},
        {"fully opaque", toImage(Rgba::filled(5, 4, 1, 1, 1)), 0, Rect(0, 0, 5, 4)},
        {"top-left pixel", withAlpha(5, 4, {{0, 0}}), 0, Rect(0, 0, 1, 1)},
        {"bottom-right pixel", withAlpha(5, 4, {{4, 3}}), 0, Rect(4, 3, 1, 1)},
        {"an L over rows", withAlpha(9, 9, {{6, 1}, {2, 5}, {3, 7}, {8, 4}}), 0, Rect(2, 1, 7, 7)},
        {"alpha 2 at threshold 2", withAlpha(5, 4, {{1, 1}}, 2), 2, std::nullopt},
        {"alpha 3 at threshold 2", withAlpha(5, 4, {{1, 1}}, 3), 2, Rect(1, 1, 1, 1)},
        {"alpha 1 at threshold 0", withAlpha(5, 4, {{3, 2}}, 1), 0, Rect(3, 2, 1, 1)},
        {"empty image", Image(), 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageTrim::contentBounds(c.image, c.threshold), c.bounds) << c.what;
}

TEST(ImageTrim, TrimmingCropsWithoutCopying) {
    Image full = toImage(Rgba::filled(6, 6, 1, 1, 1));
    auto same = ImageTrim::trimmingTransparentEdges(full, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->crop, Rect(0, 0, 6, 6));
    EXPECT_EQ(same->image.width(), 6);
    EXPECT_TRUE(same->image.sharesStorageWith(full));

    Image sparse = withAlpha(10, 8, {{3, 2}, {7, 5}});
    auto t = ImageTrim::trimmingTransparentEdges(sparse, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->crop, Rect(3, 2, 5, 4));
    EXPECT_EQ(t->image.width(), 5);
    EXPECT_EQ(t->image.height(), 4);
    EXPECT_EQ(t->image.pixel(0, 0).a, 255);
    EXPECT_EQ(t->image.pixel(4, 3).a, 255);
    EXPECT_FALSE(ImageTrim::trimmingTransparentEdges(withAlpha(3, 3, {}), 0));
}

TEST(ImageTrim, TrimLikeAReferenceNeedsTheSamePixelSize) {
    Image photo = toImage(Rgba::filled(10, 8, 9, 9, 9));
    Image mask = withAlpha(10, 8, {{2, 2}, {5, 6}});
    auto t = ImageTrim::trim(photo, mask, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->crop, Rect(2, 2, 4, 5));
    EXPECT_EQ(t->image.width(), 4);
    EXPECT_EQ(t->image.pixel(0, 0), photo.pixel(2, 2));
    EXPECT_FALSE(ImageTrim::trim(photo, toImage(Rgba::filled(10, 9, 1, 1, 1)), 0));
    EXPECT_FALSE(ImageTrim::trim(photo, withAlpha(10, 8, {}), 0));
}
