// The entries, choosing what to record, the preparation keys and the screens changing.

#include "BriskletCapture/Recording/RecordingController.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "RecordingHarness.h"

namespace capture::test {
namespace {

using RecordingPreparation = RecordingHarness;

TEST_F(RecordingPreparation, RefusedStartsLeaveTheTicketAndTheStateAlone) {
    struct Case {
        const char* name;
        std::function<void(FakeCapture&)> arrange;
        int permissionChecks;  // a busy capture is refused before access is asked
    };
    const std::vector<Case> cases = {
        {"still capture busy", [](FakeCapture& c) { c.busyNow = true; }, 0},
        {"no screen access", [](FakeCapture& c) { c.allowed = false; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        capture = FakeCapture();
        c.arrange(capture);
        recorder().start("record.area");
        EXPECT_EQ(recorder().state(), State::idle);
        EXPECT_EQ(recorder().generation(), 0);
        EXPECT_EQ(capture.permissionChecks, c.permissionChecks);
        EXPECT_TRUE(capture.choosers.empty());
    }

    // Not idle: a second command and the toolbar's hand-over are both refused without a tick.
    controller.reset();
    capture = FakeCapture();
    prepareRegion(Rect(100, 100, 400, 300));
    const int64_t ticket = recorder().generation();
    recorder().start("record.screen");
    EXPECT_FALSE(recorder().start(Rect(0, 0, 10, 10), true));
    EXPECT_EQ(recorder().generation(), ticket);
    EXPECT_EQ(recorder().target()->area, Rect(100, 100, 400, 300));

    // The still capture's toolbar hands over even while the capture is busy (it is the one busy).
    controller.reset();
    capture = FakeCapture();
    capture.busyNow = true;
    EXPECT_TRUE(recorder().start(Rect(10, 10, 20, 20), true));
    EXPECT_EQ(recorder().state(), State::preparing);
    EXPECT_EQ(recorder().output(), RecordingOutput::gif);
    EXPECT_EQ(recorder().target()->area, Rect(10, 10, 20, 20));  // taken as it is
}

TEST_F(RecordingPreparation, TheRememberedRegionIsUsedOnlyWhileWantedAndOnScreen) {
    struct Case {
        const char* name;
        bool remember;
        std::optional<std::string> stored;
        bool preparedAtOnce;
    };
    const std::vector<Case> cases = {
        {"visible on the second display", true, RectString::encode(Rect(2000, 300, 400, 300)), true},
        {"remembering off", false, RectString::encode(Rect(2000, 300, 400, 300)), false},
        {"on a display that is gone", true, RectString::encode(Rect(3400, 300, 400, 300)), false},
        {"zero width", true, RectString::encode(Rect(100, 100, 0, 300)), false},
        {"not a rectangle", true, std::string("nonsense"), false},
        {"nothing stored", true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        capture = FakeCapture();
        recordingPreferences([&](RecordingPreferences& p) { p.rememberRegion = c.remember; });
        if (c.stored)
            defaults->setString(Controller::kLastRegionKey, *c.stored);
        else
            defaults->remove(Controller::kLastRegionKey);
        recorder().start("record.gif");
        EXPECT_EQ(recorder().state(), State::preparing);
        EXPECT_EQ(recorder().output(), RecordingOutput::gif);
        if (c.preparedAtOnce) {
            EXPECT_TRUE(capture.choosers.empty());
            ASSERT_TRUE(recorder().target());
            EXPECT_EQ(recorder().target()->area, Rect(2000, 300, 400, 300));
            ASSERT_NE(chrome.overlay, nullptr);
            EXPECT_TRUE(chrome.overlay->shown);
            EXPECT_EQ(recorder().model()->mode(), Mode::region);
            EXPECT_EQ(recorder().model()->output(), RecordingOutput::gif);
        } else {
            EXPECT_EQ(capture.choosers.size(), 1u);
            EXPECT_FALSE(recorder().target());
        }
    }
}

TEST_F(RecordingPreparation, TheChoosersAnswerGrowsToFiftyPointsOrCancels) {
    struct Case {
        const char* name;
        std::optional<Rect> answer;
        std::optional<Rect> prepared;  // none: back to idle
    };
    const std::vector<Case> cases = {
        {"30 by 20 keeps its top-left corner", Rect(100, 500, 30, 20), Rect(100, 470, 50, 50)},
        {"1 by 80 is no answer", Rect(100, 500, 1, 80), std::nullopt},
        {"cancelled", std::nullopt, std::nullopt},
        // Grown past the desktop's bottom edge, it is pushed back onto the screens.
        {"at the bottom edge", Rect(10, 5, 30, 20), Rect(10, 0, 50, 50)},
        {"large enough stays", Rect(100, 100, 640, 480), Rect(100, 100, 640, 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        capture = FakeCapture();
        notices.clear();
        recorder().start("record.area");
        ASSERT_EQ(capture.choosers.size(), 1u);
        capture.answer(c.answer);
        if (c.prepared) {
            EXPECT_EQ(recorder().state(), State::preparing);
            EXPECT_EQ(recorder().target()->area, *c.prepared);
            EXPECT_EQ(chrome.overlay->area(), *c.prepared);
        } else {
            EXPECT_EQ(recorder().state(), State::idle);
            EXPECT_EQ(chrome.overlay, nullptr);
        }
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(RecordingPreparation, AnAnswerForAnEarlierPreparationChangesNothing) {
    recorder().start("record.area");
    ASSERT_EQ(capture.choosers.size(), 1u);
    auto late = capture.choosers.back();
    capture.choosers.clear();
    recorder().cancel();
    recorder().start("record.area");
    late(Rect(100, 100, 400, 300));
    EXPECT_EQ(recorder().state(), State::preparing);
    EXPECT_FALSE(recorder().target());
    capture.answer(Rect(300, 300, 200, 200));
    EXPECT_EQ(recorder().target()->area, Rect(300, 300, 200, 200));
}

TEST_F(RecordingPreparation, ArrowsMoveOrResizeOnlyARegion) {
    prepareRegion(Rect(100, 100, 400, 300));
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t modifiers;
        Rect expected;
    };
    // Alt stands for the option key: it resizes, keeping the top-left corner.
    const std::vector<Case> cases = {
        {"Alt+Right widens", 124, KeyCodes::option, Rect(100, 100, 401, 300)},
        {"Shift+Left moves ten", 123, KeyCodes::shift, Rect(90, 100, 401, 300)},
        {"Up moves up", 126, 0, Rect(90, 101, 401, 300)},
        {"Alt+Down shortens from below", 125, KeyCodes::option, Rect(90, 102, 401, 299)},
        // Up is towards larger y: the top edge (401) stays and the bottom edge moves down.
        {"Alt+Up makes it taller from below", 126, KeyCodes::option, Rect(90, 101, 401, 300)},
        {"Shift+Alt+Up ten taller", 126, KeyCodes::option | KeyCodes::shift, Rect(90, 91, 401, 310)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(press(c.code, c.modifiers));
        EXPECT_EQ(recorder().target()->area, c.expected);
        EXPECT_EQ(chrome.overlay->area(), c.expected);
        EXPECT_EQ(chrome.toolbar->placed.back(), c.expected);
    }

    // A display target ignores the arrows.
    recorder().switchMode(Mode::display);
    EXPECT_EQ(recorder().target()->kind, Kind::display);
    const Rect display = recorder().target()->area;
    EXPECT_FALSE(press(124, KeyCodes::option));
    EXPECT_EQ(recorder().target()->area, display);
}

TEST_F(RecordingPreparation, ReturnStartsOnlyWithoutModifiersAndEscapeCancels) {
    prepareRegion(Rect(100, 100, 400, 300));
    EXPECT_FALSE(press(KeyCodes::returnKey, KeyCodes::command));
    EXPECT_FALSE(press(KeyCodes::returnKey, KeyCodes::shift));
    EXPECT_FALSE(recorder().starting());
    EXPECT_FALSE(press(KeyCodes::space));
    EXPECT_TRUE(press(KeyCodes::escape));
    EXPECT_EQ(recorder().state(), State::idle);
    EXPECT_EQ(chrome.overlay, nullptr);
    EXPECT_FALSE(chrome.toolbar->visible);
    EXPECT_EQ(stateChanges, (std::vector<State>{State::preparing, State::idle}));
}

TEST_F(RecordingPreparation, ModesTurnTheTargetIntoAWindowADisplayOrARegion) {
    screen->windowList = {windowOf(7, Rect(300, 200, 800, 600), "Notes")};
    prepareRegion(Rect(2000, 300, 400, 300));

    // Display: the one the area overlaps most.
    recorder().switchMode(Mode::display);
    EXPECT_EQ(recorder().target()->kind, Kind::display);
    EXPECT_EQ(recorder().target()->display->id, 2u);
    EXPECT_EQ(chrome.overlay->mode, Mode::display);

    // Window: the picker; its Esc returns to the display target it was opened from.
    recorder().switchMode(Mode::window);
    EXPECT_FALSE(chrome.overlay->shown);
    EXPECT_FALSE(chrome.toolbar->visible);
    drain();
    ASSERT_EQ(picker->opened.size(), 1u);
    EXPECT_TRUE(picker->last().selectingWindow);
    picker->answer(std::nullopt);
    EXPECT_EQ(recorder().target()->kind, Kind::display);
    EXPECT_TRUE(chrome.overlay->shown);

    // A picked window becomes the target with its title on the overlay.
    recorder().switchMode(Mode::window);
    drain();
    const app::ScreenSource::Window window = picker->last().windows.front();
    picker->answer(app::SelectionResult::window(window));
    EXPECT_EQ(recorder().target()->kind, Kind::window);
    EXPECT_EQ(chrome.overlay->label, std::optional<std::string>("Notes"));
    EXPECT_EQ(recorder().model()->mode(), Mode::window);

    // Region from a window: the window's rectangle at once, no chooser.
    recorder().switchMode(Mode::region);
    EXPECT_TRUE(capture.choosers.empty());
    EXPECT_EQ(recorder().target()->kind, Kind::region);
    EXPECT_EQ(recorder().target()->area, window.rect);
    EXPECT_EQ(chrome.overlay->label, std::nullopt);

    // Region from a region: the chooser, and its cancel keeps the old region.
    recorder().switchMode(Mode::region);
    ASSERT_EQ(capture.choosers.size(), 1u);
    capture.answer(std::nullopt);
    EXPECT_EQ(recorder().state(), State::preparing);
    EXPECT_EQ(recorder().target()->area, window.rect);

    // A drag on the overlay turns a window target into a region.
    recorder().switchMode(Mode::window);
    drain();
    picker->answer(app::SelectionResult::window(window));
    chrome.overlay->onChange(Rect(50, 60, 300, 200), true);
    EXPECT_EQ(recorder().target()->kind, Kind::region);
    EXPECT_EQ(recorder().model()->mode(), Mode::region);
}

TEST_F(RecordingPreparation, WindowPickerWithoutWindowsOrWithAFailingListSaysSo) {
    // From the toolbar: the notice, then back to what was prepared.
    prepareRegion(Rect(100, 100, 400, 300));
    recorder().switchMode(Mode::window);
    drain();
    EXPECT_TRUE(picker->opened.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "녹화할 창이 없어요");
    EXPECT_EQ(recorder().target()->area, Rect(100, 100, 400, 300));

    // "record.window" with a list that cannot be read: cancelled, then the notice.
    recorder().cancel();
    notices.clear();
    screen->failingContentRequests = 5;
    app::ScreenSource::invalidate();
    recorder().start("record.window");
    drain();
    EXPECT_EQ(recorder().state(), State::idle);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "녹화하지 못했어요");
    EXPECT_TRUE(notices[0].second.has_value());

    // Cancelling while the picker is open closes it with no answer.
    screen->failingContentRequests = 0;
    screen->windowList = {windowOf(7, Rect(300, 200, 800, 600), "Notes")};
    app::ScreenSource::invalidate();
    recorder().start("record.window");
    drain();
    ASSERT_EQ(picker->opened.size(), 1u);
    EXPECT_TRUE(recorder().windowPickerOpen());
    recorder().cancel();
    EXPECT_FALSE(recorder().windowPickerOpen());
    EXPECT_EQ(picker->cancels, 1);

    // Opened by "record.window", the picker's Esc ends the preparation.
    recorder().start("record.window");
    drain();
    ASSERT_EQ(picker->opened.size(), 2u);
    picker->answer(std::nullopt);
    EXPECT_EQ(recorder().state(), State::idle);
    EXPECT_FALSE(recorder().windowPickerOpen());
}

TEST_F(RecordingPreparation, SizeTextIsTheMoviesSizeForTheAreasPixels) {
    prepareRegion(Rect(100, 100, 400, 300));
    EXPECT_EQ(recorder().model()->sizeText().toStdString(), "400 × 300");
    recordingPreferences([](RecordingPreferences& p) { p.maxResolution = RecordingMaxResolution::sd480; });
    recorder().model()->onPreferencesChanged();
    const auto [w, h] = RecordingEncoding::outputSize(Size(400, 300), 30, RecordingMaxResolution::sd480);
    EXPECT_EQ(recorder().model()->sizeText().toStdString(), std::to_string(w) + " × " + std::to_string(h));
}

TEST_F(RecordingPreparation, SizeTextFollowsThePixelsTheStreamReadsForARegionOffThePixelGrid) {
    // The stream widens a region to whole pixels and an even size: the text says what the movie
    // will be, as resolve() finds it.
    struct Case {
        Rect area;
        const char* text;
    };
    const Case cases[] = {
        {Rect(100, 100, 400, 300), "400 × 300"},
        {Rect(100.5, 100.5, 700, 400), "702 × 402"},
        {Rect(100, 100, 401, 301), "402 × 302"},
        {Rect(100.25, 100, 699.5, 400), "700 × 400"},
    };
    for (const Case& c : cases) {
        recorder().cancel();
        prepareRegion(c.area);
        const app::ResolvedTarget resolved = app::RecordingStreamSetup::resolve(*recorder().target(), recorder().preferences(), {});
        const auto [w, h] = RecordingEncoding::outputSize(resolved.pixelSize, 30, RecordingMaxResolution::auto_);
        EXPECT_EQ(std::to_string(w) + " × " + std::to_string(h), c.text) << c.area.minX();
        EXPECT_EQ(recorder().model()->sizeText().toStdString(), c.text) << c.area.minX() << " " << c.area.width();
    }
}

TEST_F(RecordingPreparation, TheScreensChangingUnderAPreparation) {
    // The prepared display unplugged: the notice, and preparation ends.
    recorder().start("record.screen");
    ASSERT_EQ(recorder().target()->kind, Kind::display);
    const uint32_t prepared = recorder().target()->display->id;
    std::vector<platform::MonitorInfo> kept;
    for (const platform::MonitorInfo& m : screen->monitorList)
        if (m.id != prepared) kept.push_back(m);
    const std::vector<platform::MonitorInfo> both = screen->monitorList;
    screen->monitorList = kept;
    recorder().screensChanged();
    EXPECT_EQ(recorder().state(), State::idle);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "화면 구성이 바뀌어 녹화 준비를 취소했어요");
    EXPECT_EQ(notices[0].second, std::nullopt);

    // A region on the display that went: moved and shrunk into what is left, silently.
    screen->monitorList = both;
    notices.clear();
    prepareRegion(Rect(2100, 300, 400, 300));
    screen->monitorList = {both[0]};
    recorder().screensChanged();
    EXPECT_EQ(recorder().state(), State::preparing);
    EXPECT_EQ(recorder().target()->area, Rect(1520, 300, 400, 300));
    EXPECT_EQ(chrome.overlay->area(), Rect(1520, 300, 400, 300));
    EXPECT_TRUE(chrome.overlay->shown);
    EXPECT_TRUE(notices.empty());
}

TEST_F(RecordingPreparation, TheToolbarsScreenshotHandsTheAreaOver) {
    prepareRegion(Rect(100, 100, 400, 300));
    recorder().model()->screenshot();
    EXPECT_EQ(capture.shots, std::vector<Rect>{Rect(100, 100, 400, 300)});
    EXPECT_EQ(recorder().state(), State::preparing);
}

}  // namespace
}  // namespace capture::test
