// The timer modes: how long the countdown runs, what its panel shows each second, when the mode
// runs, and cancelling with Esc anywhere or a click on the panel.
#include <QMouseEvent>

#include "BriskletCapture/Capture/CountdownHUDView.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "ControllerHarness.h"
#include "Support/FakeHotKeyBackend.h"

using namespace capture;
using namespace capture::app;

namespace {

class CaptureCountdownTest : public test::ControllerHarness {
protected:
    CountdownHUDView* view() {
        QWidget* panel = capture().countdownWindow();
        return panel ? panel->findChild<CountdownHUDView*>() : nullptr;
    }
};

TEST_F(CaptureCountdownTest, TheStoredTimerIsClampedAndCountedDownOneSecondAtATime) {
    struct Case {
        int64_t stored;
        std::vector<int> shown;
    } cases[] = {
        {0, {1}},
        {50, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {3, {3, 2, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        captured.clear();
        preferences([&](CapturePreferences& p) { p.timer = k.stored; });
        make().start(Mode::timerScreen);
        ASSERT_TRUE(capture().isCountingDown());
        EXPECT_FALSE(capture().isWorking());
        ASSERT_NE(view(), nullptr);
        EXPECT_TRUE(capture().countdownWindow()->isVisible());
        EXPECT_TRUE(ChromeWindows::contains(uint32_t(capture().countdownWindow()->winId())))
            << "the panel is never part of a grab";

        std::vector<int> shown;
        for (size_t second = 0; second < k.shown.size(); ++second) {
            shown.push_back(capture().countdownRemaining().value_or(-1));
            EXPECT_EQ(view()->accessibleName(), CountdownHUDView::accessibleText(shown.back()));
            scheduler->advance(1);
            drain();
        }
        EXPECT_EQ(shown, k.shown);

        // The panel leaves the screen first; the grab follows 0.15 s later.
        ASSERT_NE(capture().countdownWindow(), nullptr);
        EXPECT_FALSE(capture().countdownWindow()->isVisible());
        EXPECT_TRUE(captured.empty());
        scheduler->advance(0.1);
        drain();
        EXPECT_TRUE(captured.empty());
        scheduler->advance(0.06);
        EXPECT_FALSE(capture().isCountingDown());
        EXPECT_TRUE(capture().isWorking());
        EXPECT_EQ(capture().countdownWindow(), nullptr);
        EXPECT_TRUE(ChromeWindows::numbers().empty());
        drain();
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].source, MediaItem::Source::timer);
        EXPECT_EQ(logs.back(), "capture: saved png 1920x1080 mode=timerScreen");
        EXPECT_TRUE(capture().isIdle());
    }
}

TEST_F(CaptureCountdownTest, TheTimedAreaIsChosenOnFramesFrozenWhenTheCountEnds) {
    make().start(Mode::timerArea);
    scheduler->advance(3.15);
    EXPECT_TRUE(screen->grabs.empty());
    drain();
    ASSERT_EQ(presenter->opened.size(), 1u);
    EXPECT_EQ(presenter->last().snapshots.size(), 1u);
    presenter->answer(SelectionResult::region(Rect(10, 10, 64, 48)));
    drain();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].source, MediaItem::Source::timer);
}

TEST_F(CaptureCountdownTest, EscAnywhereOrAClickOnThePanelCancelsAndRunsNothing) {
    auto keys = std::make_shared<test::FakeHotKeyBackend>();
    GlobalShortcuts shortcuts(keys, GlobalShortcuts::Options{defaults.get(), nullptr});
    shortcuts.setup({});
    ASSERT_EQ(GlobalShortcuts::shared(), &shortcuts);

    enum class Way { escape, click };
    for (Way way : {Way::escape, Way::click}) {
        SCOPED_TRACE(int(way));
        make().start(Mode::timerArea);
        ASSERT_TRUE(capture().countdownEscape().has_value());
        EXPECT_TRUE(keys->holds(KeyCodes::escape, 0)) << "Esc is taken system-wide while counting";
        scheduler->advance(1);

        if (way == Way::escape) {
            ASSERT_TRUE(keys->press(KeyCodes::escape, 0));
        } else {
            CountdownHUDView* hud = view();
            ASSERT_NE(hud, nullptr);
            const QPointF inside(20, 20);
            QMouseEvent press(QEvent::MouseButtonPress, inside, hud->mapToGlobal(inside), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, inside, hud->mapToGlobal(inside), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(hud, &press);
            QCoreApplication::sendEvent(hud, &release);
        }
        QCoreApplication::processEvents();

        EXPECT_FALSE(capture().isCountingDown());
        EXPECT_EQ(capture().countdownWindow(), nullptr);
        EXPECT_EQ(capture().countdownEscape(), std::nullopt);
        EXPECT_FALSE(keys->holds(KeyCodes::escape, 0)) << "a second Esc reaches the front application";
        EXPECT_TRUE(ChromeWindows::numbers().empty());
        scheduler->advance(20);
        drain();
        EXPECT_TRUE(presenter->opened.empty());
        EXPECT_TRUE(screen->grabs.empty());
        EXPECT_TRUE(notices.empty()) << "a cancelled countdown says nothing";
        EXPECT_TRUE(sounds.empty());
        EXPECT_TRUE(capture().isIdle());
    }
}

TEST_F(CaptureCountdownTest, WithoutADisplayUnderThePointerNothingHappens) {
    screen->monitorList.clear();
    make().start(Mode::timerScreen);
    EXPECT_FALSE(capture().isCountingDown());
    EXPECT_EQ(capture().countdownWindow(), nullptr);
    scheduler->advance(5);
    drain();
    EXPECT_TRUE(capture().isIdle());
    EXPECT_TRUE(notices.empty());
}

TEST(CountdownPanelPlacement, ThePanelIsCentredOnTheDisplay) {
    struct Case {
        Rect frame;
        double primaryBottom;
        QRect expected;
    } cases[] = {
        {Rect(0, 0, 1920, 1080), 1080, QRect(872, 472, 176, 136)},
        // Left of and lower than a 1080-point primary display.
        {Rect(-1280, -200, 1280, 1024), 1080, QRect(-728, 700, 176, 136)},
        // The primary display itself starts below the top of the desktop.
        {Rect(0, 0, 1440, 900), 1080, QRect(632, 562, 176, 136)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CountdownHUDView::surfaceRect(k.frame, k.primaryBottom), k.expected);
    EXPECT_EQ(CountdownHUDView::accessibleText(3), "3초 후 캡처, Esc로 취소");
}

}  // namespace
