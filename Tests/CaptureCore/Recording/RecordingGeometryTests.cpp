#include <gtest/gtest.h>

#include <vector>

#include "CaptureCore/Recording/RecordingGeometry.h"

using namespace capture;
namespace G = capture::RecordingGeometry;

TEST(RecordingGeometry, SourceAreaTakesWholeEvenPixelsOnOneDisplay) {
    struct Case {
        const char* what;
        Rect area;
        std::vector<Rect> displays;
        std::vector<double> scales;
        std::optional<RecordingSourceArea> expected;
    } cases[] = {
        {"101x51 at scale 2", Rect(100, 100, 101, 51), {Rect(0, 0, 1440, 900)}, {2},
         RecordingSourceArea{0, Rect(100, 749, 101, 51), Rect(100, 100, 101, 51), Size{202, 102}}},
        {"101x51 at scale 1 grows right and down", Rect(100, 100, 101, 51), {Rect(0, 0, 1440, 900)}, {1},
         RecordingSourceArea{0, Rect(100, 749, 102, 52), Rect(100, 99, 102, 52), Size{102, 52}}},
        {"odd span at the right edge grows left", Rect(1339, 100, 101, 50), {Rect(0, 0, 1440, 900)}, {1},
         RecordingSourceArea{0, Rect(1338, 750, 102, 50), Rect(1338, 100, 102, 50), Size{102, 50}}},
        {"odd span filling the display shrinks", Rect(0, 0, 1441, 900), {Rect(0, 0, 1441, 900)}, {1},
         RecordingSourceArea{0, Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900), Size{1440, 900}}},
        {"fractional points at scale 2", Rect(10.3, 0, 100, 100), {Rect(0, 0, 1440, 900)}, {2},
         RecordingSourceArea{0, Rect(10, 800, 101, 100), Rect(10, 0, 101, 100), Size{202, 200}}},
        {"straddling: the display overlapped most, clipped", Rect(1300, 100, 400, 200),
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 1920, 1080)}, {1, 1},
         RecordingSourceArea{1, Rect(0, 780, 260, 200), Rect(1440, 100, 260, 200), Size{260, 200}}},
        {"a scale of 0.5 counts as 1", Rect(0, 0, 100, 100), {Rect(0, 0, 800, 600)}, {0.5},
         RecordingSourceArea{0, Rect(0, 500, 100, 100), Rect(0, 0, 100, 100), Size{100, 100}}},
        {"lists of different lengths", Rect(0, 0, 100, 100), {Rect(0, 0, 800, 600)}, {}, std::nullopt},
        {"on no display", Rect(5000, 0, 100, 100), {Rect(0, 0, 800, 600)}, {1}, std::nullopt},
        {"thinner than 2 pixels", Rect(0, 0, 1, 100), {Rect(0, 0, 1, 600)}, {1}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = G::sourceArea(c.area, c.displays, c.scales);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(RecordingGeometry, VisibilityAllowsOnlyASliver) {
    const std::vector<Rect> screen{Rect(0, 0, 1440, 900)};
    EXPECT_FALSE(G::isVisible(Rect(10, 10, 49, 400), screen)) << "too narrow";
    EXPECT_TRUE(G::isVisible(Rect(100, 100, 100, 100), screen));
    EXPECT_TRUE(G::isVisible(Rect(-1, 100, 100, 100), screen)) << "one point out: exactly the allowance";
    EXPECT_FALSE(G::isVisible(Rect(-2, 100, 100, 100), screen));
    EXPECT_TRUE(G::isVisible(Rect(1400, 100, 100, 100), {Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900)}))
        << "covered by two screens together";
    EXPECT_TRUE(G::unionOf({}).isNull());
    const std::vector<Rect> two{Rect(0, 0, 10, 10), Rect(20, 5, 10, 10)};
    EXPECT_EQ(G::unionOf(two), Rect(0, 0, 30, 15));
}

TEST(RecordingGeometry, ToolbarGoesBelowAboveOrInside) {
    const Rect visible(0, 0, 1440, 875);
    const Size bar{400, 50};
    EXPECT_EQ(G::toolbarOrigin(bar, Rect(400, 300, 600, 300), visible), (Point{500, 230})) << "below";
    EXPECT_EQ(G::toolbarOrigin(bar, Rect(400, 0, 600, 300), visible), (Point{500, 320})) << "above";
    EXPECT_EQ(G::toolbarOrigin(bar, visible, visible), (Point{520, 24})) << "inside, near the lower edge";
    EXPECT_EQ(G::toolbarOrigin(bar, Rect(-300, 300, 400, 300), visible), (Point{10, 230})) << "kept 10 inside";
}

TEST(RecordingGeometry, ClampOriginKeepsAPanelOnAScreen) {
    const std::vector<Rect> screens{Rect(0, 0, 1000, 800), Rect(1000, 0, 1000, 800)};
    EXPECT_EQ(G::clampOrigin({990, 100}, {100, 40}, screens, 10), (Point{1010, 100})) << "the screen overlapped most";
    EXPECT_EQ(G::clampOrigin({3000, 900}, {100, 40}, screens, 10), (Point{1890, 750})) << "off every screen: nearest";
    EXPECT_EQ(G::clampOrigin({950, 900}, {100, 40}, screens, 10), (Point{890, 750}))
        << "equally near two screens: the first";
    EXPECT_EQ(G::clampOrigin({5, 5}, {100, 40}, {}, 10), (Point{5, 5}));
    EXPECT_EQ(G::nearestScreen({1500, 2000}, screens), 1u);
    EXPECT_FALSE(G::nearestScreen({0, 0}, {}).has_value());
}

TEST(RecordingGeometry, FrameMappingAndBorder) {
    const Rect area(100, 100, 200, 100);
    EXPECT_EQ(G::framePoint({200, 150}, area, {400, 200}), (Point{200, 100}));
    EXPECT_EQ(G::framePoint({300, 200}, area, {400, 200}), (Point{400, 200})) << "y grows upwards in the frame too";
    EXPECT_EQ(G::framePoint({1, 1}, Rect(0, 0, 0, 10), {400, 200}), (Point{0, 0}));
    EXPECT_EQ(G::frameRect(Rect(150, 120, 20, 10), area, {400, 200}), Rect(100, 40, 40, 20));
    EXPECT_EQ(G::frameRect(Rect(150, 120, 20, 10), Rect(0, 0, 10, 0), {400, 200}), Rect(0, 0, 0, 0));
    EXPECT_EQ(G::outsideBorderPath(area, 4), Rect(98, 98, 204, 104));
    EXPECT_EQ(G::normalizedTopLeft({0, 1000}, area), (Point{0, 0}));
    EXPECT_EQ(G::normalizedTopLeft({1000, 0}, area), (Point{1, 1}));
    EXPECT_EQ(G::normalizedTopLeft({150, 175}, area), (Point{0.25, 0.25}));
}
