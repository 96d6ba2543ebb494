// The element probe's conversions and size rules over a scripted locator that answers in the
// bus's top-left coordinates.
#include <gtest/gtest.h>

#include <limits>

#include "BriskletCapture/Capture/Selection/ElementProbe.h"

using namespace capture;
using namespace capture::app;

namespace {

class ScriptedLocator : public platform::ElementLocator {
public:
    std::optional<Rect> elementAt(int32_t pid, Point point, const Rect& window, double timeout) override {
        lastPid = pid;
        lastPoint = point;
        lastWindow = window;
        lastTimeout = timeout;
        ++calls;
        return answer;
    }
    std::optional<Rect> answer;
    int32_t lastPid = 0;
    Point lastPoint;
    Rect lastWindow;
    double lastTimeout = 0;
    int calls = 0;
};

class Probe : public ::testing::Test {
protected:
    void SetUp() override { ElementProbe::setLocator(locator); }
    void TearDown() override { ElementProbe::setLocator(nullptr); }
    std::shared_ptr<ScriptedLocator> locator = std::make_shared<ScriptedLocator>();
};

TEST_F(Probe, AsksInTopLeftCoordinatesAndAnswersInGlobalPoints) {
    // A window 800 × 600 whose bottom-left is at (100, 200), on a desktop 1080 points high.
    locator->answer = Rect(120, 300, 200, 50);  // top-left
    const platform::ScreenGeometry desktop{{{Rect(0, 0, 1920, 1080), 1}}};
    auto found = ElementProbe::rect(4242, Point{150, 700}, desktop, Rect(100, 200, 800, 600));
    EXPECT_EQ(locator->lastPid, 4242);
    EXPECT_EQ(locator->lastPoint, (Point{150, 380}));
    EXPECT_EQ(locator->lastWindow, Rect(100, 280, 800, 600));
    EXPECT_DOUBLE_EQ(locator->lastTimeout, 0.25);
    EXPECT_EQ(found, Rect(120, 730, 200, 50));
}

TEST_F(Probe, SizeAndShareRules) {
    // The window fills the top-left 1000 × 100 points of a desktop 100 high, so bus and global
    // rectangles differ only in the flip.
    const Rect window(0, 0, 1000, 100);
    struct Case {
        const char* name;
        std::optional<Rect> extents;   // top-left
        std::optional<Rect> expected;  // global
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"no answer", std::nullopt, std::nullopt},
        {"8 by 8 is offered", Rect(10, 10, 8, 8), Rect(10, 82, 8, 8)},
        {"7.5 wide is not", Rect(10, 10, 7.5, 50), std::nullopt},
        {"7.5 high is not", Rect(10, 10, 50, 7.5), std::nullopt},
        {"unknown size", Rect(10, 10, nan, 50), std::nullopt},
        {"89 % of the window is offered", Rect(0, 0, 890, 100), Rect(0, 0, 890, 100)},
        {"90 % is the window itself", Rect(0, 0, 900, 100), std::nullopt},
        {"larger than the window", Rect(-50, -50, 1100, 200), std::nullopt},
        {"partly outside is clipped", Rect(950, 20, 100, 30), Rect(950, 50, 50, 30)},
        {"clipped below 90 % still counts", Rect(-200, 0, 1000, 100), Rect(0, 0, 800, 100)},
        {"touching the window only", Rect(1000, 20, 40, 40), std::nullopt},
        {"wholly outside", Rect(2000, 20, 40, 40), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        locator->answer = c.extents;
        EXPECT_EQ(ElementProbe::rect(1, Point{500, 50},
                                     platform::ScreenGeometry{{{Rect(0, 0, 1000, 100), 1}}}, window),
                  c.expected);
    }
}

TEST_F(Probe, EachDisplayIsAskedAndAnsweredAtItsOwnScale) {
    // The primary display L is 1600 × 1200 pixels at 2× (800 × 600 points); R, 1920 × 1080 at 1×,
    // lies to its right in pixels, so its points start where L's end, at x 800, and its top edge
    // is at y 600.
    const platform::ScreenGeometry space{{{Rect(0, 0, 1600, 1200), 2}, {Rect(1600, 0, 1920, 1080), 1}}};
    struct Case {
        const char* name;
        Point pointer;   // global points
        Rect window;     // global points
        Rect extents;    // the bus's answer, pixels
        Point busPoint;  // what the bus is asked, pixels
        Rect busWindow;  // pixels
        Rect expected;   // global points
    } cases[] = {
        {"on the 2x display", Point{100, 500}, Rect(0, 300, 400, 300), Rect(200, 200, 100, 40),
         Point{200, 200}, Rect(0, 0, 800, 600), Rect(100, 480, 50, 20)},
        {"on the 1x display", Point{950, 100}, Rect(850, -300, 800, 600), Rect(1700, 400, 200, 50),
         Point{1750, 500}, Rect(1650, 300, 800, 600), Rect(900, 150, 200, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        locator->answer = c.extents;
        EXPECT_EQ(ElementProbe::rect(7, c.pointer, space, c.window), c.expected);
        EXPECT_EQ(locator->lastPoint, c.busPoint);
        EXPECT_EQ(locator->lastWindow, c.busWindow);
    }
}

}  // namespace
