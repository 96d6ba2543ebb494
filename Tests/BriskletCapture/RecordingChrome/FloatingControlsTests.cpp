// The floating controls over made-up screens and a private defaults file: placement beside the
// area, the remembered dragged origin and how it is kept on a screen.
#include <gtest/gtest.h>

#include <QApplication>

#include "BriskletCapture/Recording/Chrome/FloatingChromeParts.h"
#include "BriskletCapture/Recording/Chrome/FloatingControls.h"
#include "BriskletCapture/Recording/RecordingBarModel.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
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
        return std::make_unique<FloatingControls>(view, FloatingControls::toolbarKey, takesKey, &defaults,
                                                  screens);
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
    for (const Case& c :
         {Case{"main", Rect(100, 300, 600, 400), 0}, Case{"second", Rect(900, 300, 700, 400), 1},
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
    auto bar =
        std::make_unique<FloatingControls>(new QWidget, FloatingControls::barKey, false, &defaults, screens);
    EXPECT_TRUE(toolbar->panel()->canTakeKey());
    EXPECT_FALSE(bar->panel()->canTakeKey());
    EXPECT_EQ(bar->panel()->level(), RecordingPanel::floatingLevel);
    EXPECT_EQ(bar->defaultsKey(), "recording.barOrigin");
}

TEST_F(Controls, TheBarPartKeepsItsModelAliveAndNeverTakesTheKeyboard) {
    auto model = std::make_shared<RecordingBarModel>();
    std::weak_ptr<RecordingBarModel> watch = model;
    int stops = 0;
    model->stop = [&] { ++stops; };
    auto part = recordingBarPart(std::move(model), &defaults);
    EXPECT_FALSE(watch.expired());  // the bar holds the model it shows
    part->place(Rect(100, 300, 600, 400));
    part->orderFront(true);  // asked to take the keyboard: the bar's panel never accepts it
    QApplication::processEvents();
    EXPECT_TRUE(part->isVisible());
    auto* controls = dynamic_cast<FloatingControlsPart*>(part.get());
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->controls().panel()->canTakeKey());
    EXPECT_TRUE(controls->controls().panel()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(controls->controls().defaultsKey(), "recording.barOrigin");
    watch.lock()->stop();
    EXPECT_EQ(stops, 1);
    part.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(Controls, DraggingTheBarsEmptyPartMovesItAndIsRemembered) {
    auto model = std::make_shared<RecordingBarModel>();
    auto part = recordingBarPart(model, &defaults);
    auto& controls = dynamic_cast<FloatingControlsPart&>(*part).controls();
    part->place(Rect(100, 300, 600, 400));
    part->orderFront(false);
    QApplication::processEvents();
    RecordingPanel* panel = controls.panel();
    // The glass behind the dot, the time and the buttons: the bar's one direct child.
    QWidget* glass = panel->content()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(glass, nullptr);
    const QPoint start = panel->pos();
    const QPointF grab = QPointF(glass->mapToGlobal(QPoint(4, glass->height() / 2)));
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButtons held) {
        QMouseEvent e(type, glass->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(glass, &e);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, grab + QPointF(150, -80), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab + QPointF(150, -80), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(panel->pos(), start + QPoint(150, -80));
    ASSERT_TRUE(controls.remembered().has_value());
    EXPECT_EQ(*controls.remembered(), panel->frame().origin);
    EXPECT_TRUE(defaults.string(FloatingControls::barKey).has_value());
}
