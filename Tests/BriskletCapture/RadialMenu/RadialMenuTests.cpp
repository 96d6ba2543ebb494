#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <numbers>

#include "BriskletCapture/Library/Cards/RadialMenu.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "Support/FakeScreenLocator.h"

using namespace capture;
using namespace capture::app;

namespace {

// An offset of `length` at `degrees` clockwise from straight up (y up).
Size polar(double degrees, double length = 60) {
    const double a = degrees * std::numbers::pi / 180;
    return {length * std::sin(a), length * std::cos(a)};
}

TEST(RadialSlices, FourItemsAreUpRightDownLeft) {
    EXPECT_EQ(RadialMenu::slice({0, 30}, 4), 0);
    EXPECT_EQ(RadialMenu::slice({30, 0}, 4), 1);
    EXPECT_EQ(RadialMenu::slice({0, -30}, 4), 2);
    EXPECT_EQ(RadialMenu::slice({-30, 0}, 4), 3);
}

TEST(RadialSlices, EightItemsSplitHalfwayBetweenTheirTiles) {
    struct Case {
        double degrees;
        int slice;
    };
    const Case cases[] = {{22, 0}, {23, 1}, {350, 0}, {338, 0}, {337, 7}, {67, 1}, {68, 2}, {180, 4}, {359.9, 0}};
    for (const auto& c : cases) EXPECT_EQ(RadialMenu::slice(polar(c.degrees), 8), c.slice) << c.degrees;
}

TEST(RadialSlices, DeadZoneAndNoItemsSelectNothing) {
    EXPECT_EQ(RadialMenu::slice({0, 24}, 8), std::nullopt);
    EXPECT_EQ(RadialMenu::slice({0, 24.1}, 8), 0);
    EXPECT_EQ(RadialMenu::slice({-16.9, -16.9}, 8), std::nullopt);  // 23.9 points away
    EXPECT_EQ(RadialMenu::slice({0, 0}, 3), std::nullopt);
    EXPECT_EQ(RadialMenu::slice({0, 80}, 0), std::nullopt);
    EXPECT_EQ(RadialMenu::slice({0, 80}, -2), std::nullopt);
    EXPECT_EQ(RadialMenu::slice({0, 80}, 1), 0);
    EXPECT_EQ(RadialMenu::slice({0, -80}, 1), 0);
}

// A primary screen with a top bar and a second one to its right with a bottom dock.
const ScreenArea kPrimary{{0, 0, 1920, 1080}, {0, 28, 1920, 1052}};
const ScreenArea kSecond{{1920, 0, 1280, 800}, {1920, 0, 1280, 760}};

test::FakeScreenLocator twoScreens() {
    test::FakeScreenLocator s;
    s.list = {kPrimary, kSecond};
    s.main = kPrimary;
    return s;
}

TEST(RadialPlacement, PanelKeepsTwelvePointsInsideTheVisibleFrame) {
    const auto screens = twoScreens();
    // 50 points from the left edge: the panel's left edge goes to 12, the centre to 152.
    EXPECT_EQ(RadialMenu::panelOrigin({50, 500}, screens), QPoint(12, 360));
    // In the middle nothing moves.
    EXPECT_EQ(RadialMenu::panelOrigin({960, 540}, screens), QPoint(820, 400));
    // Near the top bar and the right edge of the primary screen.
    EXPECT_EQ(RadialMenu::panelOrigin({1915, 30}, screens), QPoint(1920 - 12 - 280, 28 + 12));
    // The second screen's dock: the panel stays 12 above its visible bottom (760).
    EXPECT_EQ(RadialMenu::panelOrigin({2500, 790}, screens), QPoint(2360, 760 - 12 - 280));
    // A centre on no screen uses the main screen's frame.
    EXPECT_EQ(RadialMenu::panelOrigin({-500, 5000}, screens), QPoint(12, 1080 - 12 - 280));
}

TEST(RadialPlacement, WithoutScreensOrRoomTheFallbacksHold) {
    test::FakeScreenLocator none;
    // 1440 × 900, not inset.
    EXPECT_EQ(RadialMenu::panelOrigin({10, 10}, none), QPoint(0, 0));
    EXPECT_EQ(RadialMenu::panelOrigin({1439, 899}, none), QPoint(1440 - 280, 900 - 280));
    // A visible frame smaller than the panel: the panel keeps to its bottom-left corner.
    test::FakeScreenLocator tiny;
    tiny.list = {{{0, 0, 200, 200}, {0, 0, 200, 200}}};
    EXPECT_EQ(RadialMenu::panelOrigin({100, 100}, tiny), QPoint(12, 188 - 280));
}

// --- the menu ------------------------------------------------------------------------------

class RadialMenuTest : public ::testing::Test {
protected:
    RadialMenu::Dependencies deps() {
        RadialMenu::Dependencies d;
        d.screens = std::make_shared<test::FakeScreenLocator>(twoScreens());
        d.clock = clock;
        d.scheduler = scheduler;
        return d;
    }
    std::vector<RadialMenu::Item> items(int n) {
        static const char* const symbols[] = {"doc.on.doc", "square.and.arrow.down", "pin", "trash"};
        std::vector<RadialMenu::Item> list;
        for (int i = 0; i < n; ++i)
            list.push_back({QString("항목 %1").arg(i), symbols[i % 4], [this, i] { events.push_back("run " + std::to_string(i)); }});
        return list;
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
    std::vector<std::string> events;
};

TEST_F(RadialMenuTest, ShowsAroundThePointerWithoutTakingInputAndFadesIn) {
    RadialMenu menu({960, 540}, items(4), [] {}, deps());
    QWidget* panel = menu.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(820, 400, 280, 280));
    EXPECT_EQ(menu.center(), QPoint(960, 540));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(QApplication::activeWindow(), nullptr);

    EXPECT_DOUBLE_EQ(menu.opacity(), 0);
    scheduler->advance(0.06);
    EXPECT_GT(menu.opacity(), 0);
    EXPECT_LT(menu.opacity(), 1);
    scheduler->advance(0.07);
    EXPECT_DOUBLE_EQ(menu.opacity(), 1);
    EXPECT_EQ(scheduler->activeTimers(), 0u);  // the fade's ticker stopped by itself
}

TEST_F(RadialMenuTest, CentreFollowsThePanelOffTheEdge) {
    RadialMenu menu({50, 500}, items(4), [] {}, deps());
    EXPECT_EQ(menu.center(), QPoint(152, 500));
    // Slices are measured from the moved centre: 40 points right of it is "right", though it is
    // far right of where the drag began.
    menu.track({192, 500});
    EXPECT_EQ(menu.model().selected(), 1);
    menu.track({60, 500});
    EXPECT_EQ(menu.model().selected(), 3);
}

TEST_F(RadialMenuTest, ReleaseInTheDeadZoneRunsNothing) {
    RadialMenu menu({960, 540}, items(4), [this] { events.push_back("done"); }, deps());
    menu.track({960, 480});
    EXPECT_EQ(menu.model().selected(), 0);
    menu.finish({970, 550});
    EXPECT_EQ(menu.model().selected(), std::nullopt);
    EXPECT_FALSE(menu.panel()->isVisible());
    EXPECT_EQ(events, std::vector<std::string>{"done"});
}

TEST_F(RadialMenuTest, DoneComesBeforeTheChosenItemAndOnlyOnce) {
    RadialMenu menu({960, 540}, items(4), [this] { events.push_back("done"); }, deps());
    menu.finish({960, 620});  // straight down: item 2
    EXPECT_EQ(events, (std::vector<std::string>{"done", "run 2"}));
    EXPECT_FALSE(menu.panel()->isVisible());
    menu.finish({960, 460});
    EXPECT_EQ(events.size(), 2u);
    menu.track({960, 460});
    EXPECT_EQ(menu.model().selected(), 2);  // finished: the highlight no longer moves
}

TEST_F(RadialMenuTest, MenuMayBeDestroyedInsideDone) {
    std::unique_ptr<RadialMenu> menu;
    menu = std::make_unique<RadialMenu>(QPoint(960, 540), items(8),
                                        [this, &menu] {
                                            events.push_back("done");
                                            menu.reset();
                                        },
                                        deps());
    menu->finish({1060, 540});  // right: item 2 of 8
    EXPECT_FALSE(menu);
    EXPECT_EQ(events, (std::vector<std::string>{"done", "run 2"}));
}

TEST_F(RadialMenuTest, ZeroItemsSelectNothing) {
    RadialMenu menu({960, 540}, {}, [this] { events.push_back("done"); }, deps());
    menu.track({960, 400});
    EXPECT_EQ(menu.model().selected(), std::nullopt);
    menu.finish({960, 400});
    EXPECT_EQ(events, std::vector<std::string>{"done"});
}

// The drawn ring: the highlighted tile is on the accent colour, the others are not.
TEST_F(RadialMenuTest, HighlightedTileIsDrawnOnTheAccent) {
    RadialMenu menu({960, 540}, items(4), [] {}, deps());
    auto* view = menu.panel()->findChild<RadialView*>();
    ASSERT_TRUE(view);
    auto accentAt = [&](int tile) {
        const QImage image = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRectF r = view->tileRect(tile);
        const qreal dpr = image.devicePixelRatio();
        // A corner of the tile, clear of its symbol and title.
        const QColor c = image.pixelColor(int((r.left() + 4) * dpr), int((r.top() + 4) * dpr));
        const QColor a = Theme::accent();
        return std::abs(c.red() - a.red()) < 12 && std::abs(c.green() - a.green()) < 12 &&
               std::abs(c.blue() - a.blue()) < 12;
    };
    EXPECT_FALSE(accentAt(1));
    menu.track({1060, 540});
    EXPECT_EQ(menu.model().selected(), 1);
    EXPECT_TRUE(accentAt(1));
    EXPECT_FALSE(accentAt(0));
    EXPECT_FALSE(accentAt(3));
    // Tile 0 straight above the centre, tile 1 to its right, at the ring's radius.
    EXPECT_EQ(view->tileRect(0).center(), QPointF(140, 140 - 92));
    EXPECT_EQ(view->tileRect(1).center(), QPointF(140 + 92, 140));
}

}  // namespace
