// The capture controller's decisions: when a command is refused, the screen-access check, what
// each mode opens or captures, display captures with failing displays, the previous region, the
// frontmost window, region choice and what goes to the toolbar's actions.
#include "ControllerHarness.h"

using namespace capture;
using namespace capture::app;
using capture::test::windowInfo;

namespace {

class CaptureControllerTest : public test::ControllerHarness {
protected:
    // Starts an area capture and answers the selection with a region.
    void captureArea(const Rect& region) {
        capture().start(Mode::area);
        drain();
        ASSERT_TRUE(capture().isSelecting());
        presenter->answer(SelectionResult::region(region));
        drain();
    }
};

TEST_F(CaptureControllerTest, EveryCommandIsRefusedWhileSavingSelectingOrCountingDown) {
    enum class Busy { saving, selecting, countingDown };
    for (Busy busy : {Busy::saving, Busy::selecting, Busy::countingDown}) {
        SCOPED_TRACE(int(busy));
        make();
        presenter->opened.clear();
        captured.clear();
        switch (busy) {
            case Busy::saving:
                capture().start(Mode::area);
                drain();
                presenter->answer(SelectionResult::region(Rect(10, 10, 200, 100)));
                main->drain();  // the grab has run; composing and writing wait on the background
                ASSERT_GT(background->pending(), 0u);
                ASSERT_TRUE(capture().isWorking());
                break;
            case Busy::selecting:
                capture().start(Mode::area);
                drain();
                ASSERT_TRUE(capture().isSelecting());
                ASSERT_FALSE(capture().isWorking()) << "the capture task ends once the selection shows";
                break;
            case Busy::countingDown:
                capture().start(Mode::timerArea);
                ASSERT_TRUE(capture().isCountingDown());
                EXPECT_FALSE(capture().isWorking()) << "the countdown, not `working`, guards a timer";
                break;
        }
        const size_t opened = presenter->opened.size();
        const size_t grabs = screen->grabs.size();
        for (Mode mode : {Mode::area, Mode::screen, Mode::timerScreen, Mode::previous}) capture().start(mode);
        capture().shoot(Rect(0, 0, 50, 50));
        std::optional<std::optional<Rect>> chosen;
        capture().chooseRegion(false, [&](std::optional<Rect> r) { chosen = r; });
        ASSERT_TRUE(chosen.has_value()) << "a refused choice answers at once";
        EXPECT_FALSE(chosen->has_value());
        main->drain();
        EXPECT_EQ(presenter->opened.size(), opened);
        EXPECT_EQ(screen->grabs.size(), grabs);

        // Finish what was running; afterwards the controller takes commands again.
        if (busy == Busy::selecting) presenter->answer(std::nullopt);
        if (busy == Busy::countingDown) scheduler->advance(3.2), drain(), presenter->answer(std::nullopt);
        drain();
        EXPECT_EQ(captured.size(), busy == Busy::saving ? 1u : 0u);
        EXPECT_TRUE(capture().isIdle());
        capture().start(Mode::area);
        drain();
        EXPECT_TRUE(capture().isSelecting());
        presenter->answer(std::nullopt);
        controller.reset();
    }
}

TEST_F(CaptureControllerTest, ScreenAccessIsCheckedAndAnIdentityProblemCostsOneCommand) {
    struct Case {
        bool allowed;
        std::optional<std::string> identity;
        bool firstCaptures;
    } cases[] = {
        {true, std::nullopt, true},
        {true, "다른 사본", false},
        {false, std::nullopt, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.allowed);
        make();
        permissions->setCachedAllowed(false);
        screenAccess->allowed = k.allowed;
        identity = k.identity;
        logs.clear();
        settings.clear();
        presenter->opened.clear();

        capture().start(Mode::area);
        drain();
        EXPECT_EQ(presenter->opened.size(), k.firstCaptures ? 1u : 0u);
        EXPECT_EQ(settings.size(), k.firstCaptures ? 0u : 1u);
        if (!k.firstCaptures) {
            EXPECT_EQ(settings.front(), std::optional<std::string>("permissions"));
        }
        EXPECT_EQ(permissions->cachedAllowed(), k.allowed);
        EXPECT_EQ(logged("permissions: identity problem: 다른 사본"), k.identity.has_value());
        if (capture().isSelecting()) presenter->answer(std::nullopt);

        // The identity test runs once per grant: the next command goes through.
        capture().start(Mode::area);
        drain();
        EXPECT_EQ(capture().isSelecting(), k.allowed);
        if (capture().isSelecting()) presenter->answer(std::nullopt);
    }
}

TEST_F(CaptureControllerTest, SelectionModesOpenWhatTheirModeNeeds) {
    screen->windowList = {windowInfo(5, Rect(100, 100, 400, 300), "편집기", "Edit", 77)};
    struct Case {
        Mode mode;
        bool freeze;
        bool toolbarForArea;
        bool frozen;
        bool toolbar;
        bool pickWindow;
    } cases[] = {
        {Mode::area, false, false, false, false, false},   {Mode::area, true, false, true, false, false},
        {Mode::area, false, true, false, true, false},     {Mode::window, false, false, false, false, true},
        {Mode::frozen, false, false, true, false, false},  {Mode::editor, false, false, false, false, false},
        {Mode::toolbar, false, false, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(CaptureService::name(k.mode)));
        preferences([&](CapturePreferences& p) {
            p.freeze = k.freeze;
            p.toolbarForArea = k.toolbarForArea;
            p.lastRatio = SelectionRatio(16, 9);
            p.lastFixedSize = Size{640, 360};
        });
        make().start(k.mode);
        drain();
        ASSERT_TRUE(capture().isSelecting());
        const SelectionRequest& r = presenter->last();
        EXPECT_EQ(r.windows.size(), 1u);
        EXPECT_EQ(r.selectingWindow, k.pickWindow);
        EXPECT_EQ(r.snapshots.size(), k.frozen ? 1u : 0u);
        EXPECT_EQ(r.toolbar.has_value(), k.toolbar);
        EXPECT_EQ(r.adjust, k.toolbar);
        EXPECT_FALSE(r.allowsDisplay);
        EXPECT_EQ(r.ratio, k.toolbar ? SelectionRatio(16, 9) : SelectionRatio::free);
        EXPECT_EQ(r.fixedSize, k.toolbar ? std::optional<Size>(Size{640, 360}) : std::nullopt);
        presenter->answer(std::nullopt);
        EXPECT_TRUE(capture().isIdle());
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(sounds.empty()) << "a cancelled selection ends silently";
}

TEST_F(CaptureControllerTest, WindowModeWithoutWindowsIsAnAreaSelectionAndNoPresenterIsACancel) {
    make().start(Mode::window);
    drain();
    EXPECT_FALSE(presenter->last().selectingWindow);
    presenter->answer(std::nullopt);

    services.selection = nullptr;
    for (Mode mode : {Mode::area, Mode::window, Mode::toolbar, Mode::timerArea}) {
        make().start(mode);
        scheduler->advance(4);
        drain();
        EXPECT_TRUE(capture().isIdle());
    }
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(CaptureControllerTest, ScreenCapturesEveryDisplayAndSkipsTheOnesThatFail) {
    screen->monitorList = {{1, "A", Rect(0, 0, 1920, 1080), true},
                           {2, "B", Rect(1920, 0, 1920, 1080), false},
                           {3, "C", Rect(3840, 0, 1280, 1024), false}};
    screen->pointerAt = Point{100, 100};
    preferences([](CapturePreferences& p) { p.allDisplays = true; });
    screen->grabFails = [](const platform::GrabRequest& r) { return r.pixels.minX() == 1920; };
    make().start(Mode::screen);
    drain();

    EXPECT_EQ(files(exportFolder).size(), 2u);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].screenRect, std::optional<Rect>(Rect(0, 0, 1920, 1080)));
    EXPECT_EQ(captured[1].screenRect, std::optional<Rect>(Rect(3840, 56, 1280, 1024)));
    EXPECT_EQ(captured[1].pixelSize, std::optional<Size>(Size{1280, 1024}));
    for (const MediaItem& item : captured) EXPECT_EQ(item.source, MediaItem::Source::screen);
    EXPECT_TRUE(logged("capture: display 2 failed: 캡처할 화면이나 창을 찾을 수 없어요."));
    EXPECT_FALSE(loggedStarting("capture: failed: "));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(std::string("일부 화면을 캡처하지 못했어요"),
                                         std::optional<std::string>("1개 화면은 건너뛰었어요.")));
    EXPECT_TRUE(capture().isIdle());
}

TEST_F(CaptureControllerTest, ADisplayCaptureThatCannotGoOnIsReported) {
    screen->monitorList = {{1, "A", Rect(0, 0, 1920, 1080), true},
                           {2, "B", Rect(1920, 0, 1920, 1080), false}};
    screen->pointerAt = Point{2000, 100};
    screen->grabFails = [](const platform::GrabRequest&) { return true; };
    struct Case {
        bool allDisplays;
        std::vector<std::string> displayLines;
    } cases[] = {
        // The pointer's display alone: its failure ends the capture.
        {false, {"capture: display 2 failed: 캡처할 화면이나 창을 찾을 수 없어요."}},
        {true,
         {"capture: display 1 failed: 캡처할 화면이나 창을 찾을 수 없어요.",
          "capture: display 2 failed: 캡처할 화면이나 창을 찾을 수 없어요."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.allDisplays);
        logs.clear(), notices.clear(), sounds.clear();
        preferences([&](CapturePreferences& p) { p.allDisplays = k.allDisplays; });
        make().start(Mode::screen);
        drain();
        std::vector<std::string> expected = k.displayLines;
        expected.push_back("capture: failed: 캡처할 화면이나 창을 찾을 수 없어요.");
        EXPECT_EQ(logs, expected);
        EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::failure});
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0],
                  std::make_pair(std::string("캡처하지 못했어요"),
                                 std::optional<std::string>("캡처할 화면이나 창을 찾을 수 없어요.")));
        EXPECT_TRUE(captured.empty());
        EXPECT_TRUE(capture().isIdle());
    }
}

TEST_F(CaptureControllerTest, PreviousCapturesTheRememberedRegionAgainWithoutChangingIt) {
    // Nothing remembered yet, and a region whose display went away: the same notice, no sound.
    for (const char* stored : {static_cast<const char*>(nullptr), "{{5000, 5000}, {100, 100}}"}) {
        if (stored) defaults->setString("capture.lastRegion", stored);
        notices.clear();
        make().start(Mode::previous);
        drain();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, "먼저 영역을 캡처하세요");
        EXPECT_EQ(notices[0].second, std::nullopt);
        EXPECT_TRUE(sounds.empty());
        EXPECT_TRUE(captured.empty());
    }

    captureArea(Rect(100, 200, 300, 150));
    EXPECT_EQ(defaults->string("capture.lastRegion"), std::optional<std::string>("{{100, 200}, {300, 150}}"));
    EXPECT_EQ(capture().lastRegion(), std::optional<Rect>(Rect(100, 200, 300, 150)));

    capture().start(Mode::previous);
    drain();
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].source, MediaItem::Source::previousArea);
    EXPECT_EQ(captured[1].screenRect, std::optional<Rect>(Rect(100, 200, 300, 150)));
    EXPECT_EQ(captured[1].pixelSize, std::optional<Size>(Size{300, 150}));
    EXPECT_TRUE(presenter->opened.size() == 1u) << "the previous region opens no selection";

    // An area hanging over the desktop's edge is cut back, and that is what is remembered.
    captureArea(Rect(1800, 1000, 300, 200));
    EXPECT_EQ(captured.back().screenRect, std::optional<Rect>(Rect(1800, 1000, 120, 80)));
    EXPECT_EQ(capture().lastRegion(), std::optional<Rect>(Rect(1800, 1000, 120, 80)));
    // Capturing the previous region again never rewrites it, even where it was cut back.
    defaults->setString("capture.lastRegion", "{{1800, 1000}, {300, 200}}");
    capture().start(Mode::previous);
    drain();
    EXPECT_EQ(captured.back().screenRect, std::optional<Rect>(Rect(1800, 1000, 120, 80)));
    EXPECT_EQ(defaults->string("capture.lastRegion"),
              std::optional<std::string>("{{1800, 1000}, {300, 200}}"));
    // A shot is an area capture of exactly its rectangle.
    capture().shoot(Rect(10, 20, 30, 40));
    drain();
    EXPECT_EQ(captured.back().source, MediaItem::Source::area);
    EXPECT_EQ(capture().lastRegion(), std::optional<Rect>(Rect(10, 20, 30, 40)));
}

TEST_F(CaptureControllerTest, AnAreaOffEveryDisplayIsReported) {
    captureArea(Rect(3000, 3000, 100, 100));
    EXPECT_TRUE(captured.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, std::optional<std::string>("캡처할 영역이 화면에 보이지 않아요."));
    EXPECT_EQ(capture().lastRegion(), std::nullopt);
}

TEST_F(CaptureControllerTest, ActiveWindowIsTheFrontApplicationsFirstWindow) {
    screen->windowImage = [](uint32_t) { return test::FakeScreenService::solid(400, 300); };
    screen->windowList = {windowInfo(5, Rect(100, 100, 400, 300), "터미널", "Term", 10),
                          windowInfo(6, Rect(600, 100, 400, 300), "문서", "Writer", 20),
                          windowInfo(7, Rect(900, 500, 400, 300), "문서 2", "Writer", 20)};
    preferences([](CapturePreferences& p) { p.fileNameTemplate = "{title}"; });
    struct Case {
        std::optional<platform::ActiveWindow> active;
        std::optional<std::string> title;
    } cases[] = {
        {platform::ActiveWindow{7, 20, true}, "문서"},
        // A window naming no owner stands for itself.
        {platform::ActiveWindow{1007, std::nullopt, true}, "문서 2"},
        {platform::ActiveWindow{99, 30, true}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title.value_or("none"));
        screen->active = k.active;
        captured.clear(), notices.clear();
        make().start(Mode::activeWindow);
        drain();
        if (k.title) {
            ASSERT_EQ(captured.size(), 1u);
            EXPECT_EQ(captured[0].source, MediaItem::Source::window);
            EXPECT_EQ(captured[0].url.lastPathComponent(), *k.title + ".png");
            EXPECT_TRUE(notices.empty());
        } else {
            EXPECT_TRUE(captured.empty());
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].second, std::optional<std::string>("맨 앞 앱의 창을 찾지 못했어요."));
        }
    }
}

TEST_F(CaptureControllerTest, WindowsAreGrabbedLiveEvenFromFrozenFrames) {
    screen->windowList = {windowInfo(5, Rect(100, 100, 400, 300), "편집기", "Edit", 77)};
    int windowGrabs = 0;
    screen->windowImage = [&](uint32_t) { return ++windowGrabs, test::FakeScreenService::solid(400, 300); };
    preferences([](CapturePreferences& p) {
        p.windowBackdrop.style = WindowBackdrop::Style::solid;
        p.windowBackdrop.padding = 20;
        p.fileNameTemplate = "{app} {title}";
    });
    make().start(Mode::frozen);
    drain();
    ASSERT_EQ(presenter->last().snapshots.size(), 1u);
    presenter->answer(SelectionResult::window(ScreenSource::windows().front()));
    drain();
    EXPECT_EQ(windowGrabs, 1);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].source, MediaItem::Source::window);
    EXPECT_EQ(captured[0].screenRect, std::optional<Rect>(Rect(100, 680, 400, 300)));
    EXPECT_EQ(captured[0].pixelSize, std::optional<Size>(Size{440, 340})) << "laid on the backdrop";
    EXPECT_EQ(captured[0].url.lastPathComponent(), "Edit 편집기.png");
    EXPECT_EQ(capture().lastRegion(), std::nullopt) << "windows are never remembered";
}

TEST_F(CaptureControllerTest, ChooseRegionAnswersTheRectangleAndTouchesNothingElse) {
    screen->windowList = {windowInfo(5, Rect(100, 100, 400, 300), "편집기", "Edit", 77)};
    for (bool recording : {false, true}) {
        SCOPED_TRACE(recording);
        std::vector<std::optional<Rect>> answers;
        make().chooseRegion(recording, [&](std::optional<Rect> r) { answers.push_back(r); });
        EXPECT_TRUE(answers.empty());
        drain();
        ASSERT_TRUE(capture().isSelecting());
        EXPECT_FALSE(capture().isWorking());
        const SelectionRequest& r = presenter->last();
        EXPECT_EQ(r.windows.size(), recording ? 1u : 0u);
        EXPECT_EQ(r.allowsDisplay, recording);
        EXPECT_FALSE(r.selectingWindow || r.adjust || r.toolbar || r.previousRegion || !r.snapshots.empty());
        presenter->answer(SelectionResult::window(ScreenSource::windows().front()));
        EXPECT_EQ(answers, std::vector<std::optional<Rect>>{Rect(100, 680, 400, 300)});
        presenter->answer(SelectionResult::region(Rect(1, 2, 3, 4)));
        EXPECT_EQ(answers.size(), 1u) << "the completion runs once";
        EXPECT_TRUE(capture().isIdle());
    }
    EXPECT_TRUE(screen->grabs.empty());
    EXPECT_EQ(capture().lastRegion(), std::nullopt);
}

TEST_F(CaptureControllerTest, TheToolbarOffersRecordingAndScrollingOnlyWithTheirTools) {
    make();
    using Action = ToolbarButtonSetting::Action;
    auto offered = [&] {
        capture().start(Mode::toolbar);
        drain();
        std::vector<Action> actions;
        EXPECT_TRUE(presenter->last().toolbar);
        if (presenter->last().toolbar)
            for (const ToolbarButtonSetting& b : presenter->last().toolbar->buttons) actions.push_back(b.action);
        presenter->answer(std::nullopt);
        drain();
        return actions;
    };
    EXPECT_EQ(offered(), (std::vector<Action>{Action::screenshot, Action::copy, Action::save, Action::pin,
                                              Action::edit, Action::ocr}))
        << "no recording, GIF or scrolling button while those tools are not built";

    capture().startRecordingRegion = [](const Rect&, bool) { return true; };
    capture().startScrollRegion = [](const Rect&) { return true; };
    EXPECT_EQ(offered(), (std::vector<Action>{Action::screenshot, Action::copy, Action::save, Action::pin,
                                              Action::edit, Action::ocr, Action::record, Action::gif,
                                              Action::scroll}));
}

TEST_F(CaptureControllerTest, RefusedHandOversBecomeScreenshotsAndMarkupIsTheEditAction) {
    struct Marked {
        Rect bounds;
        Size points;
    };
    std::vector<Marked> marked;
    std::function<void(std::optional<InlineMarkupOutput>)> pending;
    services.markup = [&](std::shared_ptr<InlineMarkup> markup, const Rect& bounds,
                          std::function<void(std::optional<InlineMarkupOutput>)> completion) {
        marked.push_back({bounds, markup->document.imageSize});
        pending = completion;
        return std::shared_ptr<void>();
    };
    preferences([](CapturePreferences& p) { p.freeze = true; });
    make();
    std::vector<std::pair<Rect, bool>> recordings;
    bool recordingAccepts = false;
    capture().startRecordingRegion = [&](const Rect& r, bool gif) {
        recordings.emplace_back(r, gif);
        return recordingAccepts;
    };

    capture().start(Mode::toolbar);
    drain();
    const SelectionRequest& request = presenter->last();
    ASSERT_TRUE(request.toolbar);
    for (const ToolbarButtonSetting& b : request.toolbar->buttons)
        EXPECT_NE(b.action, ToolbarButtonSetting::Action::upload) << "upload needs a storage";
    auto handler = request.toolbar->handler;
    presenter->answer(std::nullopt);  // a toolbar action closes the session first
    handler(SelectionResult::region(Rect(10, 10, 100, 100)), ToolbarButtonSetting::Action::gif);
    EXPECT_TRUE(capture().isWorking());
    capture().start(Mode::area);  // refused while the toolbar capture runs
    drain();
    EXPECT_EQ(recordings, (std::vector<std::pair<Rect, bool>>{{Rect(10, 10, 100, 100), true}}));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].first, "녹화를 시작하지 못해 스크린샷으로 저장했어요");
    // Exactly the screenshot path: a file in the export folder, announced with `captured`.
    EXPECT_EQ(calls, std::vector<std::string>{"captured"});
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].source, MediaItem::Source::freeze) << "cut from the frozen frames";
    EXPECT_EQ(captured[0].url.deletingLastPathComponent().standardized(), exportFolder.standardized());
    EXPECT_TRUE(logged("capture: saved png 100x100 mode=area"));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(capture().isIdle());

    // A recording that takes over leaves the controller idle and captures nothing.
    recordingAccepts = true;
    handler(SelectionResult::region(Rect(10, 10, 100, 100)), ToolbarButtonSetting::Action::record);
    drain();
    EXPECT_EQ(captured.size(), 1u);
    EXPECT_TRUE(capture().isIdle());

    // On-screen markup is the edit action on the chosen area, and busy until it ends.
    capture().start(Mode::markup);
    drain();
    presenter->answer(SelectionResult::region(Rect(0, 0, 64, 64)));
    drain();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].bounds, Rect(0, 0, 64, 64));
    EXPECT_EQ(marked[0].points, (Size{64, 64}));
    EXPECT_TRUE(capture().isMarkingUp());
    EXPECT_FALSE(capture().isIdle());
    const size_t selections = presenter->opened.size();
    capture().start(Mode::area);
    drain();
    EXPECT_EQ(presenter->opened.size(), selections) << "refused while the markup is open";
    pending(std::nullopt);
    drain();
    EXPECT_TRUE(capture().isIdle());
    EXPECT_EQ(captured.size(), 1u) << "a cancelled markup writes nothing";
    EXPECT_TRUE(recorded.empty());
}

TEST_F(CaptureControllerTest, ModesWhoseToolsAreMissingAreRefusedBeforeAnySelection) {
    // Access is not granted: a refused mode must not even ask for it.
    screenAccess->allowed = false;
    for (Mode mode : {Mode::ocr, Mode::markup, Mode::cutout, Mode::translate}) {
        SCOPED_TRACE(std::string(CaptureService::name(mode)));
        notices.clear(), sounds.clear(), logs.clear(), settings.clear();
        EXPECT_FALSE(make().available(mode));
        capture().start(mode);
        drain();
        EXPECT_TRUE(presenter->opened.empty()) << "no selection for a tool that is not there";
        EXPECT_TRUE(screen->grabs.empty()) << "nothing frozen";
        EXPECT_TRUE(settings.empty()) << "no access request";
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0],
                  std::make_pair(std::string("이 기능을 아직 쓸 수 없어요."), std::optional<std::string>()));
        EXPECT_TRUE(sounds.empty());
        EXPECT_TRUE(
            logged("capture: capture mode " + std::string(CaptureService::name(mode)) + " is not available"));
        EXPECT_TRUE(capture().isIdle());
    }
    EXPECT_TRUE(make().available(Mode::area));
    EXPECT_TRUE(capture().available(Mode::frozen));
    EXPECT_TRUE(capture().available(Mode::toolbar)) << "the toolbar's own actions are the controller's";
}

TEST_F(CaptureControllerTest, AModeBecomesAvailableOnceItsToolIsWired) {
    auto markup = [](std::shared_ptr<InlineMarkup>, const Rect&,
                     std::function<void(std::optional<InlineMarkupOutput>)> done) {
        done(std::nullopt);
        return std::shared_ptr<void>();
    };
    struct Case {
        Mode mode;
        std::function<void(Controller::Services&)> wire;
    } cases[] = {
        {Mode::ocr, [](Controller::Services& s) { s.recognize = [](const Image&) {}; }},
        {Mode::cutout, [](Controller::Services& s) { s.cutout = [](const Image& i, bool) { return i; }; }},
        {Mode::translate, [](Controller::Services& s) { s.translate = [](const Url&) {}; }},
        {Mode::markup, [&](Controller::Services& s) { s.markup = markup; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(CaptureService::name(k.mode)));
        Controller::Services plain = services;
        k.wire(services);
        presenter->opened.clear();
        make().start(k.mode);
        drain();
        EXPECT_EQ(presenter->opened.size(), 1u);
        if (capture().isSelecting()) presenter->answer(std::nullopt);
        services = plain;
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(CaptureControllerTest, ModeNamesRoundTripAndUnknownNamesDoNothing) {
    for (int i = 0; i <= int(CaptureMode::toolbar); ++i) {
        const CaptureMode mode = CaptureMode(i);
        EXPECT_EQ(CaptureService::mode(CaptureService::name(mode)), mode);
    }
    EXPECT_EQ(CaptureService::mode("freeze"), std::nullopt);
    CaptureService& service = make();
    service.start(std::string_view("timerScreen"));
    EXPECT_TRUE(capture().isCountingDown());
    scheduler->advance(10);
    drain();
    EXPECT_EQ(captured.size(), 1u);
    service.start(std::string_view("Area"));
    drain();
    EXPECT_TRUE(capture().isIdle());
}

}  // namespace
