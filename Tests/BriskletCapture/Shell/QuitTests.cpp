#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "BriskletCapture/Recording/RecordingGIFConversion.h"
#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "Shell.h"
#include "Support/TempDir.h"

using namespace capture;
using capture::test::Shell;
using State = app::RecordingState;

TEST(Quit, RefusedWhileARecordingIsUnderWayAndSoIsAnUpdate) {
    struct Case {
        State state;
        bool allowed;
    } cases[] = {{State::idle, true},
                 {State::preparing, true},
                 {State::recording, false},
                 {State::paused, false},
                 {State::saving, false}};
    for (const auto& c : cases) {
        Shell s;
        s.launch();
        s.recording->setState(c.state);
        s.notices->shown.clear();
        // An update would quit the program, so the updater hears the same answer first, and why.
        const std::optional<std::string> refusal = s.updater->quitRefusal();
        EXPECT_EQ(refusal.has_value(), !c.allowed) << static_cast<int>(c.state);
        if (refusal) {
            EXPECT_NE(refusal->find("녹화 중에는 업데이트를 설치할 수 없어요"), std::string::npos);
        }
        EXPECT_TRUE(s.notices->shown.empty()) << "asking is not refusing";
        EXPECT_EQ(s.delegate->applicationShouldTerminate(), c.allowed) << static_cast<int>(c.state);
        if (c.allowed) {
            EXPECT_TRUE(s.notices->shown.empty());
        } else {
            ASSERT_EQ(s.notices->shown.size(), 1u);
            EXPECT_EQ(s.notices->shown[0].first, "녹화를 먼저 종료해 주세요");
            EXPECT_EQ(s.notices->shown[0].second,
                      std::string("트레이 메뉴에서 녹화를 정지하고 저장한 뒤 종료할 수 있어요."));
        }
    }
}

TEST(Quit, EveryQuitPathGoesThroughTheCheck) {
    Shell s;
    s.launch();
    s.recording->setState(State::paused);
    // The updater's terminate action is one of the paths.
    s.updater->terminate();
    EXPECT_FALSE(s.delegate->requestTermination());
    EXPECT_FALSE(s.calls.has("exit"));
    EXPECT_FALSE(s.calls.has("shortcuts.clearRegistrations"));
    EXPECT_EQ(s.notices->shown.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(s.markerPath()));

    s.recording->setState(State::idle);
    s.updater->terminate();
    EXPECT_EQ(s.calls.count("exit"), 1u);
    EXPECT_TRUE(s.delegate->requestTermination()) << "already ending";
    EXPECT_EQ(s.calls.count("exit"), 1u);
    EXPECT_EQ(s.calls.count("shortcuts.clearRegistrations"), 1u);
}

TEST(Quit, TeardownReleasesEverythingLogsQuitAndEndsTheSession) {
    Shell s;
    s.launch();
    ASSERT_TRUE(std::filesystem::exists(s.markerPath()));
    s.calls.calls.clear();
    s.delegate->applicationWillTerminate();
    EXPECT_EQ(s.calls.calls, (std::vector<std::string>{
                                 "shortcuts.end", "shortcuts.clearRegistrations", "shortcuts.removeHandler",
                                 "cards.cleanupClosedTemporaryFiles", "editor.keepUnsavedEdits",
                                 "status.stopRecordingClock"}));
    EXPECT_EQ(s.logCount("[info] [app] quit"), 1u);
    EXPECT_FALSE(std::filesystem::exists(s.markerPath())) << "the next launch must not count as a crash";

    s.delegate->applicationWillTerminate();
    EXPECT_EQ(s.logCount("[app] quit"), 1u) << "teardown runs once";

    // The next launch over the same log folder finds a clean end.
    Shell next;
    app::AppDependencies d = next.dependencies();
    d.diagnostics = &s.diagnostics;
    next.launch(std::move(d));
    EXPECT_FALSE(next.delegate->previousSessionCrashed());
}

TEST(Quit, RefusedWhileARecordingIsBeingMadeIntoAGif) {
    Shell s;
    s.launch();
    test::TempDir dir;
    // A conversion held in the middle of its frames until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    app::AppBus bus;
    app::RecordingGIFConversion::Services services;
    services.bus = &bus;
    services.make = [released](const app::GIFMaker::Request&, const std::function<void(double)>&) -> Url {
        released.wait();
        throw VideoFileError(VideoFileError::empty);
    };
    MediaItem movie;
    movie.url = Url::fileURL(dir.file("movie.mp4"));
    movie.kind = MediaItem::Kind::video;
    movie.duration = 2;
    app::RecordingGIFConversion::start(movie, services);

    s.notices->shown.clear();
    EXPECT_FALSE(s.delegate->applicationShouldTerminate());
    ASSERT_EQ(s.notices->shown.size(), 1u);
    EXPECT_EQ(s.notices->shown[0].first, "GIF를 만드는 중이에요");
    const std::optional<std::string> refusal = s.updater->quitRefusal();
    ASSERT_TRUE(refusal) << "an update would quit the program too";
    EXPECT_NE(refusal->find("GIF를 만드는 중에는"), std::string::npos);

    release.set_value();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app::RecordingGIFConversion::running() > 0 && std::chrono::steady_clock::now() < end) {
        s.main->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(s.delegate->applicationShouldTerminate()) << "once the GIF is done (or given up)";
    EXPECT_FALSE(s.updater->quitRefusal());
}
