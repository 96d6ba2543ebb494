// Camera and microphone while preparing, the record action, the countdown and the stream's start.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BriskletCapture/Recording/RecordingController.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "RecordingHarness.h"

namespace capture::test {
namespace {

using RecordingStart = RecordingHarness;

TEST_F(RecordingStart, ARefusedMicrophoneAsksAndOnlyContinuingSwitchesItOff) {
    struct Case {
        const char* answer;
        bool storedAfter;
    };
    // The desktop has a sound settings tool here, so the alert offers it.
    settings->panes = {platform::SettingsPane::microphone};
    for (const Case& c :
         {Case{"마이크 없이 계속", false}, Case{"취소", true}, Case{"사운드 설정 열기", true}}) {
        SCOPED_TRACE(c.answer);
        recordingPreferences([](RecordingPreferences& p) { p.microphone = true; });
        alerts->shown.clear();
        settings->opened.clear();
        if (!controller) prepareRegion(Rect(100, 100, 400, 300));
        // Preparing with the switch on asks silently; a refusal there shows nothing.
        while (!asked.empty()) grant(false);
        EXPECT_TRUE(alerts->shown.empty());

        alerts->answers = {c.answer};
        recorder().model()->setMicrophone(true);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, platform::MediaKind::audio);
        grant(false);
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].message, "마이크를 쓸 수 없어요");
        EXPECT_EQ(alerts->shown[0].buttons,
                  (std::vector<std::string>{"사운드 설정 열기", "마이크 없이 계속", "취소"}));
        EXPECT_EQ(stored().microphone, c.storedAfter);
        EXPECT_EQ(settings->opened.size(), std::string(c.answer) == "사운드 설정 열기" ? 1u : 0u);
    }

    // Without a settings tool the button is not offered at all.
    settings->panes.clear();
    alerts->shown.clear();
    recorder().model()->setMicrophone(true);
    grant(false);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"마이크 없이 계속", "취소"}));
}

TEST_F(RecordingStart, ARefusedMicrophoneAtTheRecordActionRecordsWithoutItAndKeepsTheSetting) {
    prepareRegion(Rect(100, 100, 400, 300));
    recordingPreferences([](RecordingPreferences& p) {
        p.microphone = true;
        p.countdown = 0;
    });
    alerts->answers = {"마이크 없이 계속"};
    ASSERT_TRUE(press(KeyCodes::returnKey));
    ASSERT_EQ(asked.size(), 1u);
    grant(false);
    drain();
    EXPECT_EQ(recorder().state(), State::recording);
    EXPECT_FALSE(recorder().preferences().microphone);
    EXPECT_TRUE(stored().microphone);

    // "취소" there stays in preparation with nothing started.
    recorder().deleteRecording();
    drain();
    prepareRegion(Rect(100, 100, 400, 300));
    asked.clear();
    alerts->answers = {"취소"};
    ASSERT_TRUE(press(KeyCodes::returnKey));
    grant(false);
    drain();
    EXPECT_EQ(recorder().state(), State::preparing);
    EXPECT_FALSE(recorder().starting());
    EXPECT_TRUE(chrome.countdown->runs.empty() || !chrome.countdown->hasPanel());
}

TEST_F(RecordingStart, ACameraAnswerAfterEscapeShowsNoBubble) {
    prepareRegion(Rect(100, 100, 400, 300));
    recorder().model()->setCamera(true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, platform::MediaKind::video);
    ASSERT_TRUE(press(KeyCodes::escape));
    grant(true);
    drain();
    EXPECT_TRUE(chrome.bubble == nullptr || !chrome.bubble->hasPanel());
    EXPECT_FALSE(stored().camera);

    // A refused camera shows its alert and never switches the setting.
    prepareRegion(Rect(100, 100, 400, 300));
    recorder().model()->setCamera(true);
    grant(false);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].message, "카메라를 쓸 수 없어요");
    EXPECT_FALSE(stored().camera);

    // Choosing another camera while it is off only stores the device.
    recorder().model()->chooseCamera(std::string("usb-cam"));
    EXPECT_EQ(stored().cameraDevice, std::optional<std::string>("usb-cam"));
    EXPECT_TRUE(asked.empty());
}

TEST_F(RecordingStart, ALateDeviceAnswerWhileTheRecordActionRunsChangesNothing) {
    // The switch is flipped, then Return is pressed before access is answered: the record action
    // is starting, and the late "allowed" must not switch the microphone on behind its back.
    prepareRegion(Rect(100, 100, 400, 300));
    recorder().model()->setMicrophone(true);
    recorder().model()->setCamera(true);
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_TRUE(press(KeyCodes::returnKey));
    ASSERT_TRUE(recorder().starting());
    grant(true);  // the microphone switch's question
    grant(true);  // the camera switch's question
    EXPECT_FALSE(stored().microphone);
    EXPECT_FALSE(stored().camera);
    drain();
    EXPECT_FALSE(stored().microphone);
    EXPECT_TRUE(chrome.bubble == nullptr || !chrome.bubble->hasPanel());
    EXPECT_TRUE(notices.empty());
}

TEST_F(RecordingStart, ADoubleReturnRunsOneCountdownAndEscapeBringsTheToolbarBack) {
    prepareRegion(Rect(100, 100, 400, 300));
    EXPECT_TRUE(press(KeyCodes::returnKey));
    EXPECT_FALSE(press(KeyCodes::returnKey));  // starting: not handled
    recorder().beginRecording();
    drain();
    EXPECT_FALSE(press(KeyCodes::returnKey));  // the countdown shows
    ASSERT_EQ(chrome.countdown->runs.size(), 1u);
    EXPECT_EQ(chrome.countdown->runs[0].seconds, 3);
    EXPECT_EQ(chrome.countdown->runs[0].area, Rect(100, 100, 400, 300));
    EXPECT_FALSE(chrome.toolbar->visible);
    EXPECT_TRUE(chrome.overlay->shown);

    // Esc in the countdown: preparation goes on with the toolbar back as key window.
    chrome.countdown->end(false);
    EXPECT_EQ(recorder().state(), State::preparing);
    EXPECT_TRUE(chrome.toolbar->visible);
    EXPECT_TRUE(chrome.toolbar->key);
    EXPECT_EQ(chrome.toolbar->placed.back(), Rect(100, 100, 400, 300));

    // Return again counts down again; running out starts the capture.
    EXPECT_TRUE(press(KeyCodes::returnKey));
    drain();
    ASSERT_EQ(chrome.countdown->runs.size(), 2u);
    chrome.countdown->end(true);
    drain();
    EXPECT_EQ(recorder().state(), State::recording);
}

TEST_F(RecordingStart, AnUnwritableRecordingsFolderShowsItsPathAndPreparationGoesOn) {
    std::vector<std::string> folders;
    // Below a plain file no folder can be made.
    const std::string file = dir.file("plain");
    std::ofstream(file) << "x";
    folders.push_back(file + "/Recordings");
    // Read-only by its mode bits (an account that ignores them can write it).
    if (::geteuid() != 0) {
        const std::string readOnly = dir.file("ReadOnly");
        std::filesystem::create_directories(readOnly);
        ::chmod(readOnly.c_str(), 0555);
        folders.push_back(readOnly);
    }
    prepareRegion(Rect(100, 100, 400, 300));
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        recordings = folder;
        alerts->shown.clear();
        ASSERT_TRUE(press(KeyCodes::returnKey));
        drain();
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].message, "녹화를 저장할 폴더에 쓸 수 없어요");
        const std::string& text = alerts->shown[0].informativeText;
        EXPECT_EQ(text.substr(0, text.find('\n')), folder);
        EXPECT_NE(text.find('\n'), std::string::npos);
        EXPECT_EQ(recorder().state(), State::preparing);
        EXPECT_FALSE(recorder().starting());
        EXPECT_TRUE(chrome.countdown == nullptr || chrome.countdown->runs.empty());
    }
    // A folder that can be made is made.
    recordings = dir.file("Made/Here");
    ASSERT_TRUE(press(KeyCodes::returnKey));
    drain();
    EXPECT_TRUE(std::filesystem::is_directory(recordings));
    ASSERT_EQ(chrome.countdown->runs.size(), 1u);
}

TEST_F(RecordingStart, TheRecordingsFolderIsLookedUpByTheBackgroundWorkOnly) {
    // The default folder may be read from the user's folder settings: only the background asks.
    int asked = 0;
    services.recordingsFolder = [this, &asked] {
        ++asked;
        return Url::fileURL(recordings);
    };
    prepareRegion(Rect(100, 100, 400, 300));
    ASSERT_TRUE(press(KeyCodes::returnKey));
    main->drain();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(chrome.countdown == nullptr || chrome.countdown->runs.empty());
    ASSERT_GT(background->drain(), 0u);
    EXPECT_EQ(asked, 1);
    drain();
    EXPECT_TRUE(std::filesystem::is_directory(recordings));
    ASSERT_NE(chrome.countdown, nullptr);
    EXPECT_EQ(chrome.countdown->runs.size(), 1u);
}

TEST_F(RecordingStart, TheRunningStreamKeepsTheRegionAndTheClockShowsInTheTray) {
    prepareRegion(Rect(100, 100, 400, 300));
    EXPECT_EQ(recorder().menuBarTitle(), "");
    startRecording();
    ASSERT_EQ(recorder().state(), State::recording);
    EXPECT_EQ(stateChanges, (std::vector<State>{State::preparing, State::recording}));
    EXPECT_EQ(defaults->string(Controller::kLastRegionKey), RectString::encode(Rect(100, 100, 400, 300)));
    EXPECT_EQ(recorder().outputSize(), (std::pair<int, int>(400, 300)));
    EXPECT_EQ(chrome.overlay->phase, app::AreaOverlay::Phase::recording);
    EXPECT_TRUE(chrome.bar->visible);
    EXPECT_NE(std::find(logs.begin(), logs.end(), "recording: started 400x300 30fps h264 mp4"), logs.end());

    uptime += 65.4;
    EXPECT_EQ(recorder().menuBarTitle(), "01:05");
    recorder().flipPause();
    EXPECT_EQ(recorder().state(), State::paused);
    uptime += 30;
    EXPECT_EQ(recorder().menuBarTitle(), "❚❚ 01:05");
    recordingPreferences([](RecordingPreferences& p) { p.menuBarTime = false; });
    EXPECT_EQ(recorder().menuBarTitle(), "");
}

TEST_F(RecordingStart, CancellingWhileTheStreamOpensLeavesNoAlertNoFileAndNoFailure) {
    prepareRegion(Rect(100, 100, 400, 300));
    ASSERT_TRUE(press(KeyCodes::returnKey));
    drain();
    chrome.countdown->end(true);
    main->drain();  // the capture start runs and hands the opening to the background
    ASSERT_TRUE(recorder().starting());
    recorder().cancel();
    drain();
    EXPECT_EQ(recorder().state(), State::idle);
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_TRUE(std::none_of(logs.begin(), logs.end(), [](const std::string& l) {
        return l.find("start failed") != std::string::npos;
    }));
    const std::string working = AppFolders::support().path() + "/Working";
    EXPECT_TRUE(!std::filesystem::exists(working) || std::filesystem::is_empty(working));
}

TEST_F(RecordingStart, AFailedStartShowsTheAlertAndReturnsToTheSameTarget) {
    // A region that lies on no display by the time the capture starts.
    prepareRegion(Rect(2100, 300, 400, 300));
    ASSERT_TRUE(press(KeyCodes::returnKey));
    drain();
    screen->monitorList.resize(1);
    chrome.countdown->end(true);
    drain();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].message, "녹화하지 못했어요");
    EXPECT_EQ(alerts->shown[0].informativeText, "녹화 영역이 화면 밖에 있어요. 영역을 다시 선택해 주세요.");
    EXPECT_EQ(sounds, std::vector<app::AppSound::Case>{app::AppSound::failure});
    EXPECT_EQ(recorder().state(), State::preparing);
    EXPECT_EQ(recorder().target()->area, Rect(2100, 300, 400, 300));
    EXPECT_TRUE(chrome.toolbar->visible);
    EXPECT_FALSE(recorder().starting());
}

TEST_F(RecordingStart, PanelsShownAfterTheStartStayOutOfTheMovie) {
    // Our other windows are left out of the recording (the default), which the window system
    // does by their numbers: the bar, shown once the stream runs, must be named afresh.
    ASSERT_FALSE(stored().includeOwnApp);
    prepareRegion(Rect(100, 100, 400, 300));
    startRecording();
    ASSERT_EQ(recorder().state(), State::recording);
    ASSERT_FALSE(excluded->empty());
    ASSERT_TRUE(chrome.bar->visible);
    EXPECT_EQ(std::count(excluded->back().begin(), excluded->back().end(), chrome.bar->number), 0);
    scheduler->advance(0.3);
    drain();
    EXPECT_EQ(std::count(excluded->back().begin(), excluded->back().end(), chrome.bar->number), 1);
    const std::vector<uint32_t> before = chrome.overlay->windowNumbers();
    for (uint32_t n : before)
        EXPECT_NE(std::find(excluded->back().begin(), excluded->back().end(), n), excluded->back().end());

    // A display is added: the overlay's panels are made again, with new numbers.
    screen->monitorList.push_back({3, "C", Rect(3200, 0, 800, 600), false});
    recorder().screensChanged();
    const std::vector<uint32_t> after = chrome.overlay->windowNumbers();
    ASSERT_EQ(after.size(), 3u);
    const size_t filters = excluded->size();
    scheduler->advance(0.3);
    drain();
    ASSERT_EQ(excluded->size(), filters + 1);
    for (uint32_t n : after)
        EXPECT_NE(std::find(excluded->back().begin(), excluded->back().end(), n), excluded->back().end())
            << n;
}

}  // namespace
}  // namespace capture::test

namespace capture::test {
namespace {

TEST_F(RecordingStart, ADeviceThatFailsToStartSaysSoAndKeepsItsSwitchOn) {
    // No microphone is found by this source and this machine has no camera.
    prepareRegion(Rect(100, 100, 400, 300));
    struct Case {
        const char* name;
        std::function<void()> flip;
        const char* title;
        std::function<bool()> stored;
    };
    const std::vector<Case> cases = {
        {"microphone", [this] { recorder().model()->setMicrophone(true); }, "마이크를 켜지 못했어요",
         [this] { return stored().microphone; }},
        {"camera", [this] { recorder().model()->setCamera(true); }, "카메라를 켜지 못했어요",
         [this] { return stored().camera; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        c.flip();
        grant(true);
        EXPECT_TRUE(c.stored()) << "switched on once access is granted";
        drain();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, c.title);
        EXPECT_TRUE(notices[0].second && !notices[0].second->empty());
        EXPECT_TRUE(c.stored()) << "a failed start leaves the switch on";
        EXPECT_EQ(recorder().state(), State::preparing);
    }
    EXPECT_TRUE(chrome.bubble == nullptr || !chrome.bubble->hasPanel());
}

}  // namespace
}  // namespace capture::test
