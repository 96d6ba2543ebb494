// The floating controls over made-up screens and a private defaults file: placement beside the
// area, the remembered dragged origin and how it is kept on a screen.
#include <gtest/gtest.h>

#include <QApplication>

#include "BriskletCapture/Recording/FloatingControls.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Shared/RectString.h"
#include "CaptureCore/Shared/UserDefaults.h"
#include "ChromeScreens.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;

namespace {

class Controls : public ::testing::Test {
protected:
    std::unique_ptr<FloatingControls> make(QSize content = QSize(300, 40), bool takesKey = true) {
        auto* view = new QWidget;
        view->setFixedSize(content);
        return std::make_unique<FloatingControls>(view, FloatingControls::toolbarKey, takesKey, &defaults, screens);
    }

    // A move as the window manager reports a user's drag (Qt coordinates of the panel's corner).
    static void drag(FloatingControls& controls, QPoint topLeft) {
        controls.panel()->move(topLeft);
        QApplication::processEvents();
    }

    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    std::shared_ptr<test::FakeScreenLocator> locator = test::twoScreens();
    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>(locator);
};

}  // namespace

TEST_F(Controls, WithoutADragThePanelGoesBesideTheAreaOnTheScreenHoldingMostOfIt) {
    auto controls = make();
    struct Case {
        const char* name;
        Rect area;
        size_t screen;
    };
    for (const Case& c : {Case{"main", Rect(100, 300, 600, 400), 0}, Case{"second", Rect(900, 300, 700, 400), 1},
                          Case{"filling the main screen", Rect(0, 0, 1000, 800), 0}}) {
        SCOPED_TRACE(c.name);
        controls->place(c.area);
        const Rect frame = controls->panel()->frame();
        EXPECT_EQ(frame.size, (Size{300, 40}));
        EXPECT_EQ(frame.origin,
                  RecordingGeometry::toolbarOrigin(frame.size, c.area, screens->visibleFrames()[c.screen]));
        EXPECT_TRUE(screens->visibleFrames()[c.screen].contains(frame));
    }
    // Below the area when there is room.
    controls->place(Rect(100, 300, 600, 400));
    EXPECT_LT(controls->panel()->frame().maxY(), 300);
    EXPECT_FALSE(controls->remembered().has_value());
}

TEST_F(Controls, PlacingAShownOrHiddenPanelIsNotRememberedButTheUsersDragIs) {
    auto controls = make();
    controls->place(Rect(100, 300, 600, 400));
    controls->panel()->orderFront();
    QApplication::processEvents();
    controls->place(Rect(200, 350, 500, 300));
    QApplication::processEvents();
    EXPECT_FALSE(controls->remembered().has_value());

    // A hidden panel that moves (the screens changed) is not the user's doing either.
    controls->panel()->orderOut();
    drag(*controls, QPoint(40, 40));
    EXPECT_FALSE(controls->remembered().has_value());

    controls->panel()->orderFront();
    drag(*controls, QPoint(1200, 100));
    ASSERT_TRUE(controls->remembered().has_value());
    // Lower-left corner, y up: Qt's (1200, 100 + 40) is 800 − 140 up.
    EXPECT_EQ(*controls->remembered(), (Point{1200, 660}));
    EXPECT_EQ(defaults.string(FloatingControls::toolbarKey), std::optional<std::string>("{1200, 660}"));

    // The next preparation, elsewhere, shows it where the user left it.
    controls->place(Rect(100, 100, 300, 200));
    EXPECT_EQ(controls->panel()->frame().origin, (Point{1200, 660}));
}

TEST_F(Controls, ARememberedOriginOnARemovedScreenIsPulledOntoTheRemainingOneTenPointsIn) {
    defaults.setString(FloatingControls::toolbarKey, RectString::encodePoint(Point{1400, 700}));
    auto controls = make();
    controls->place(Rect(100, 100, 300, 200));
    EXPECT_EQ(controls->panel()->frame().origin, (Point{1400, 700}));  // on the second screen

    locator->list.pop_back();  // the second screen is unplugged
    controls->place(Rect(100, 100, 300, 200));
    // The main screen's visible frame is (0, 0, 1000, 770) in points, y up.
    const Rect frame = controls->panel()->frame();
    EXPECT_EQ(frame.origin, (Point{1000 - 10 - 300, 700}));
    EXPECT_EQ(controls->remembered(), (Point{1400, 700}));  // kept as the user left it
}

TEST_F(Controls, TheNextPlacementFollowsTheContentsNewSize) {
    auto controls = make(QSize(300, 40));
    controls->place(Rect(100, 300, 600, 400));
    controls->panel()->content()->setFixedSize(420, 44);
    controls->place(Rect(100, 300, 600, 400));
    EXPECT_EQ(controls->panel()->frame().size, (Size{420, 44}));
}

TEST_F(Controls, OnlyTheToolbarMayTakeTheKeyboard) {
    auto toolbar = make(QSize(300, 40), true);
    auto bar = std::make_unique<FloatingControls>(new QWidget, FloatingControls::barKey, false, &defaults, screens);
    EXPECT_TRUE(toolbar->panel()->canTakeKey());
    EXPECT_FALSE(bar->panel()->canTakeKey());
    EXPECT_EQ(bar->panel()->level(), RecordingPanel::floatingLevel);
    EXPECT_EQ(bar->defaultsKey(), "recording.barOrigin");
}
