// The running recording with fake chrome and a quiet stream into a real writer: the bar's clock and
// pause, the restart and delete questions from three seconds on, settings applied as they are
// stored, a followed window, and stop handing the take to finishing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "BriskletCapture/Recording/RecordingBarModel.h"
#include "BriskletCapture/Recording/RecordingEffects.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "RecordingHarness.h"

namespace capture::test {
namespace {

namespace fs = std::filesystem;

class Running : public RecordingHarness {
protected:
    void SetUp() override {
        RecordingHarness::SetUp();
        // Effects that read no input device, so a stop finds everything it needs.
        services.makeEffects = [](const RecordingPreferences& p, const Rect& area) {
            app::RecordingEffects::Services s{[] { return 0.0; }, {}, platform::ScreenGeometry({}), ":0-none"};
            return std::make_shared<app::RecordingEffects>(app::RecordingEffects::Options(p), area, s);
        };
    }
    void record(const Rect& area = Rect(100, 100, 400, 300)) {
        prepareRegion(area);
        startRecording();
        ASSERT_EQ(recorder().state(), State::recording);
        ASSERT_NE(chrome.barModel, nullptr);
    }
    bool workingFolderEmpty() {
        const std::string folder = VideoFiles::workingFolder().path();
        return !fs::exists(folder) || fs::is_empty(folder);
    }
};

TEST_F(Running, TheBarFollowsTheClockAndBothPauseButtonsToggleTheSameTake) {
    record();
    EXPECT_EQ(chrome.barModel->elapsed(), "00:00");
    EXPECT_FALSE(chrome.barModel->paused());
    uptime += 2.5;
    scheduler->advance(0.25);
    drain();
    EXPECT_EQ(chrome.barModel->elapsed(), "00:02") << "the clock ticks four times a second";

    chrome.barModel->togglePause();  // the bar's button
    EXPECT_EQ(recorder().state(), State::paused);
    EXPECT_TRUE(chrome.barModel->paused());
    uptime += 10;
    scheduler->advance(0.25);
    drain();
    EXPECT_EQ(chrome.barModel->elapsed(), "00:02") << "a paused take's clock stands";
    recorder().flipPause();  // the menu's command
    EXPECT_EQ(recorder().state(), State::recording);
    EXPECT_FALSE(chrome.barModel->paused());
    uptime += 1;
    scheduler->advance(0.25);
    drain();
    EXPECT_EQ(chrome.barModel->elapsed(), "00:03");
}

TEST_F(Running, RestartAndDeleteAskFromThreeSecondsAndKeepingResumesTheTake) {
    struct Case {
        const char* action;
        double seconds;
        const char* answer;  // none: no question expected
        State after;
        const char* question;
    };
    const Case cases[] = {
        {"restart", 2.9, nullptr, State::recording, nullptr},
        {"restart", 3, "유지", State::recording, "녹화를 다시 시작할까요?"},
        {"restart", 5, "다시 시작", State::recording, "녹화를 다시 시작할까요?"},
        {"delete", 2, nullptr, State::idle, nullptr},
        {"delete", 4, "유지", State::recording, "녹화를 삭제할까요?"},
        {"delete", 4, "삭제", State::idle, "녹화를 삭제할까요?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " after " + std::to_string(c.seconds));
        controller.reset();
        drain();
        alerts->shown.clear();
        sounds.clear();
        record();
        const size_t starts = size_t(std::count_if(logs.begin(), logs.end(), [](const std::string& l) { return l.rfind("recording: started", 0) == 0; }));
        uptime += c.seconds;
        if (c.answer) alerts->answers.push_back(c.answer);
        const std::string action = c.action;
        action == "restart" ? recorder().restart() : recorder().deleteRecording();
        drain();
        scheduler->advance(0.1);
        drain();
        ASSERT_EQ(alerts->shown.size(), c.question ? 1u : 0u);
        if (c.question) {
            EXPECT_EQ(alerts->shown[0].message, c.question);
            EXPECT_EQ(alerts->shown[0].buttons.at(0), "유지");
            EXPECT_EQ(alerts->shown[0].escapeButton, std::optional<size_t>(0)) << "Escape keeps the take";
        }
        EXPECT_EQ(recorder().state(), c.after);
        EXPECT_FALSE(recorder().confirming());
        const size_t startsNow = size_t(std::count_if(logs.begin(), logs.end(), [](const std::string& l) { return l.rfind("recording: started", 0) == 0; }));
        const bool restarted = action == "restart" && (!c.answer || std::string(c.answer) == "다시 시작");
        EXPECT_EQ(startsNow, starts + (restarted ? 1 : 0));
        const bool kept = c.answer && std::string(c.answer) == "유지";
        if (kept) {
            EXPECT_GE(recorder().clock().elapsed(uptime + 1), c.seconds + 1 - 1e-9) << "the take runs on";
            EXPECT_FALSE(chrome.barModel->paused());
        }
        if (action == "delete" && !kept) {
            EXPECT_EQ(sounds, std::vector<app::AppSound::Case>{app::AppSound::delete_});
            EXPECT_NE(std::find(logs.begin(), logs.end(), "recording: deleted"), logs.end());
            EXPECT_TRUE(workingFolderEmpty()) << "the take's working file is gone";
        }
        if (restarted) {
            EXPECT_EQ(recorder().clock().elapsed(uptime), 0) << "the new take starts from nothing";
        }
    }
}

// The desktop's sound as a server gives it: refused at the start, or taken away later through the
// stop handler it was given.
struct FakeSound : platform::SystemAudioSource {
    bool refuse = false;
    std::shared_ptr<StopHandler> lose;
    void start(BufferSink, StopHandler stopped) override {
        if (refuse) throw RecordingStreamError(RecordingStreamError::stoppedBySystem);
        *lose = std::move(stopped);
    }
    void stop() override {}
};

TEST_F(Running, ASoundThatCannotBeHadOrGoesAwayEndsOnlyItsOwnTrackWithOneNotice) {
    struct Case {
        const char* what;
        bool system, refuseSystem, microphone, loseSystem;
        std::pair<std::string, std::string> notice;
    };
    // This harness's microphone source finds no device: switched on, it cannot start.
    const Case cases[] = {
        {"no sound server", true, true, false, false, {"시스템 소리를 녹음할 수 없어요", "녹화는 시스템 소리 없이 진행돼요."}},
        {"no server and no microphone", true, true, true, false, {"시스템 소리와 마이크 소리를 녹음할 수 없어요", "녹화는 소리 없이 진행돼요."}},
        {"no microphone", true, false, true, false, {"마이크 소리를 녹음할 수 없어요", "녹화는 마이크 소리 없이 진행돼요."}},
        {"the server goes away", true, false, false, true, {"시스템 소리 연결이 끊겼어요", "녹화는 시스템 소리 없이 계속돼요."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.reset();
        drain();
        auto lose = std::make_shared<platform::SystemAudioSource::StopHandler>();
        services.stream.audio = [c, lose] {
            auto sound = std::make_unique<FakeSound>();
            sound->refuse = c.refuseSystem;
            sound->lose = lose;
            return std::unique_ptr<platform::SystemAudioSource>(std::move(sound));
        };
        recordingPreferences([&](RecordingPreferences& p) {
            p.systemAudio = c.system;
            p.microphone = c.microphone;
        });
        prepareRegion(Rect(100, 100, 400, 300));
        while (!asked.empty()) grant(true);
        drain();
        notices.clear();  // the meter's own microphone start may have said it found none
        ASSERT_TRUE(press(KeyCodes::returnKey));
        while (!asked.empty()) grant(true);
        drain();
        ASSERT_NE(chrome.countdown, nullptr);
        if (chrome.countdown->hasPanel()) chrome.countdown->end(true);
        drain();
        ASSERT_EQ(recorder().state(), State::recording) << "the picture is recorded all the same";
        EXPECT_TRUE(alerts->shown.empty());
        if (c.loseSystem) {
            EXPECT_TRUE(notices.empty());
            ASSERT_TRUE(*lose);
            (*lose)(std::make_exception_ptr(RecordingStreamError(RecordingStreamError::stoppedBySystem)));
            drain();
            EXPECT_TRUE(notices.empty()) << "the notice waits a moment for the other sound";
            scheduler->advance(app::RecordingStreamSetup::kSoundNoticeDelay);
            drain();
        }
        std::string all;
        for (const auto& n : notices) all += n.first + " / ";
        ASSERT_EQ(notices.size(), 1u) << all;
        EXPECT_EQ(notices[0].first, c.notice.first);
        EXPECT_EQ(notices[0].second.value_or(""), c.notice.second);
        EXPECT_EQ(recorder().state(), State::recording);
        recorder().deleteRecording();  // a take this short goes without a question
        drain();
    }
}

TEST_F(Running, TheRecordingBarStepsAsideWhileTheQuestionIsOpenAndComesBackWhenTheTakeIsKept) {
    // The bar is unmanaged and stays above every managed window: were it shown, it would cover
    // the question ("지금까지 녹화한 내용은 지워져요.").
    struct Case {
        const char* action;
        const char* answer;
        bool barAfter;
    };
    const Case cases[] = {
        {"restart", "유지", true},
        {"delete", "유지", true},
        {"delete", "삭제", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.answer);
        controller.reset();
        drain();
        alerts->shown.clear();
        record();
        ASSERT_TRUE(chrome.bar->visible);
        std::optional<bool> barDuringQuestion;
        alerts->whileOpen = [&](const app::Alert&) { barDuringQuestion = chrome.bar->visible; };
        uptime += 5;
        alerts->answers.push_back(c.answer);
        std::string(c.action) == "restart" ? recorder().restart() : recorder().deleteRecording();
        drain();
        alerts->whileOpen = nullptr;
        ASSERT_EQ(barDuringQuestion, std::optional<bool>(false));
        EXPECT_EQ(chrome.bar->visible, c.barAfter);
    }
}

TEST_F(Running, SettingsStoredWhileRecordingShowOrHideTheBarAtOnce) {
    record();
    ASSERT_TRUE(chrome.bar->visible);
    recordingPreferences([](RecordingPreferences& p) { p.showControlBar = false; });
    drain();
    EXPECT_FALSE(chrome.bar->visible);
    const size_t placed = chrome.bar->placed.size();
    recordingPreferences([](RecordingPreferences& p) { p.showControlBar = true; });
    drain();
    EXPECT_TRUE(chrome.bar->visible);
    ASSERT_EQ(chrome.bar->placed.size(), placed + 1);
    EXPECT_EQ(chrome.bar->placed.back(), Rect(100, 100, 400, 300)) << "beside the recorded area";
}

TEST_F(Running, StopHandsTheTakeToFinishingAndEndsIdle) {
    record();
    recorder().stop();
    EXPECT_EQ(recorder().state(), State::saving);
    recorder().stop();  // a second stop while saving changes nothing
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorder().state() != State::idle && std::chrono::steady_clock::now() < end) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(recorder().state(), State::idle);
    EXPECT_EQ(chrome.overlay, nullptr) << "the chrome is closed";
    EXPECT_FALSE(chrome.bar->visible);
    // The quiet stream delivered no frame: nothing to keep, and the notice says so.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().first, "녹화 저장을 마치지 못했어요");
    EXPECT_EQ(notices.back().second, std::optional<std::string>("저장할 영상이 없어요."));
}

// Sends a new frame of noise every 1/30 s from a thread of its own, as a busy screen would.
struct BusyStream : platform::ScreenStream {
    std::thread thread;
    std::atomic<bool> stopping{false};
    void start(FrameSink sink, StopHandler) override {
        thread = std::thread([this, sink] {
            uint32_t seed = 3;
            for (int i = 0; !stopping; ++i) {
                ImageBuffer b(400, 300);
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 400 * 4; ++x) b.row(y)[x] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
                sink(VideoSample{Image(std::move(b)), MediaTime::now()});
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });
    }
    void updateExcluded(std::vector<uint32_t>) override {}
    void stop() override {
        stopping = true;
        if (thread.joinable()) thread.join();
    }
    ~BusyStream() override { stop(); }
};

// A disk that fills up while recording ends the take by itself, at once: the notice says the
// recording stopped and why in the disk-full words, and what was recorded is saved and announced.
TEST_F(Running, AFullDiskEndsTheTakeByItselfAndWhatWasRecordedIsSaved) {
    ::setenv("BRISKLET_TEST_RECORDING_WRITE_LIMIT", "1500000", 1);
    services.stream.screen = [](const platform::ScreenStreamConfiguration&) { return std::make_unique<BusyStream>(); };
    std::vector<MediaItem> captured;
    bus.captured = [&](const MediaItem& item) { captured.push_back(item); };
    record();
    ::unsetenv("BRISKLET_TEST_RECORDING_WRITE_LIMIT");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((recorder().state() != State::idle || captured.empty()) && std::chrono::steady_clock::now() < end) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(recorder().state(), State::idle) << "no stop was pressed";
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].first, "녹화가 중단됐어요");
    EXPECT_EQ(notices[0].second,
              std::optional<std::string>("지금까지 녹화한 부분을 저장해요. 디스크 공간이 부족해요. 공간을 비운 뒤 다시 녹화해 주세요."));
    ASSERT_EQ(captured.size(), 1u) << "the part recorded is kept and announced";
    EXPECT_TRUE(fs::exists(captured[0].url.path()));
    EXPECT_GT(captured[0].duration.value_or(0), 0.2);
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) { return l.find("writing stopped: ") != std::string::npos; }));
}

TEST_F(Running, AFollowedWindowCarriesTheOverlayAlongAndAStillOneChangesNothing) {
    std::optional<Rect> frame;
    services.windowFrame = [&](const app::ScreenSource::Window&) { return frame; };
    screen->windowList = {windowOf(7, Rect(300, 200, 800, 600), "편집기")};
    app::ScreenSource::invalidate();
    recorder().start("record.window");
    drain();
    ASSERT_EQ(picker->opened.size(), 1u);
    const app::ScreenSource::Window window = picker->last().windows.front();
    picker->answer(app::SelectionResult::window(window));
    drain();
    ASSERT_EQ(recorder().state(), State::preparing);
    startRecording();
    ASSERT_EQ(recorder().state(), State::recording);
    ASSERT_NE(chrome.overlay, nullptr);
    const Rect start = chrome.overlay->area();

    scheduler->advance(0.5);
    drain();
    EXPECT_EQ(chrome.overlay->area(), start) << "no answer from the server: nothing moves";
    frame = Rect(260, 240, 320, 220);
    scheduler->advance(0.5);
    drain();
    EXPECT_EQ(chrome.overlay->area(), *frame);
    EXPECT_EQ(chrome.overlay->label, std::optional<std::string>("편집기"));
}

}  // namespace
}  // namespace capture::test
