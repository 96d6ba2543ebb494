// The sound of a recording through the real application comes from a sound server of its own,
// which may be missing or go away: the picture is recorded all the same, each sound ends only its
// own track, and one notice says which sound is no longer recorded.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/X11RecordingFlow/RecordingSession.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/AudioProbe.h"
#include "Support/CommandOutput.h"
#include "Support/PrivatePulseAudio.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"

namespace fs = std::filesystem;
using namespace capture;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

constexpr int kLeft = 200, kTop = 150, kWidth = 320, kHeight = 240;

struct SoundRecorder {
    test::KeyboardTurn turn;
    test::OtherClient keys;
    test::AppHome h;

    // The area remembered, both sounds on, the sound server at `server`.
    std::unique_ptr<Process> launch(const std::string& server, const std::function<void(RecordingPreferences&)>& edit = {}) {
        Display* d = keys.display();
        test::storeSettings(h, DisplayHeight(d, DefaultScreen(d)), kLeft, kTop, kWidth, kHeight, edit);
        h.env.push_back({"PULSE_SERVER", server});
        auto app = std::make_unique<Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        if (app->pid() <= 0 || !test::keysRegistered(h)) return nullptr;
        return app;
    }
    fs::path recordings() const { return fs::path(h.home) / "Videos/Brisklet 녹화"; }
    std::vector<fs::path> movies() const { return test::filesWithExtension(recordings(), ".mp4"); }
};

double seconds(const std::string& probed) {
    return probed.empty() ? 0 : std::stod(probed);
}

}  // namespace

TEST(X11RecordingSound, WithoutASoundServerTheRecordingStartsAndGivesAMovieWithoutSound) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffprobe";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    SoundRecorder r;
    ASSERT_NE(r.keys.display(), nullptr);
    const auto app = r.launch("unix:" + r.h.dir.file("no-such-server"));
    ASSERT_TRUE(app) << r.h.output() << r.h.log();
    test::Session session{r.h, r.keys};

    const auto started = session.record(XK_8);
    EXPECT_TRUE(eventually([&] { return r.h.log().find("시스템 소리와 마이크 소리를 녹음할 수 없어요") != std::string::npos; }))
        << "one notice names both sounds\n"
        << r.h.log();
    std::this_thread::sleep_until(started + std::chrono::milliseconds(2000));
    session.stop();
    ASSERT_TRUE(eventually([&] { return occurrences(r.h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30)))
        << r.h.log();
    EXPECT_EQ(r.h.log().find("start failed"), std::string::npos) << r.h.log();

    const auto movies = r.movies();
    ASSERT_EQ(movies.size(), 1u) << r.h.log();
    EXPECT_EQ(test::probe("-show_entries stream=codec_type", movies[0]), "video\n") << "a movie without sound";
    EXPECT_GT(seconds(test::probe("-show_entries format=duration", movies[0])), 1.5);

    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait(), 0) << r.h.output();
}

TEST(X11RecordingSound, TheServerKilledMidTakeLeavesThePictureToTheStopAndTheSoundUntilTheKill) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (std::system("ffprobe -version >/dev/null 2>&1 && pulseaudio --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ffprobe and pulseaudio";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    SoundRecorder r;
    ASSERT_NE(r.keys.display(), nullptr);
    test::PrivatePulseAudio pulse;
    pulse.addSingingMicrophone("brisklet_mic", 1000, 20);
    const auto app = r.launch(pulse.server(), [](RecordingPreferences& p) { p.microphoneDevice = "brisklet_mic"; });
    ASSERT_TRUE(app) << r.h.output() << r.h.log();
    test::Session session{r.h, r.keys};

    pulse.playTone(440, 20);
    const auto started = session.record(XK_8);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(2500));
    const double killedAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    pulse.kill();
    // Both sounds go with the server: one notice names both, and the picture runs on.
    EXPECT_TRUE(eventually([&] { return r.h.log().find("시스템 소리와 마이크 연결이 끊겼어요") != std::string::npos; }))
        << r.h.log();
    std::this_thread::sleep_until(started + std::chrono::milliseconds(5000));
    EXPECT_EQ(occurrences(r.h.log(), "[recording] saved "), 0u) << "the take did not end with the sound";
    session.stop();
    ASSERT_TRUE(eventually([&] { return occurrences(r.h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30)))
        << r.h.log();
    EXPECT_EQ(r.h.log().find("녹화가 중단됐어요"), std::string::npos) << r.h.log();

    const auto movies = r.movies();
    ASSERT_EQ(movies.size(), 1u) << r.h.log();
    const fs::path movie = movies[0];
    // The picture goes on to the stop, five seconds in.
    EXPECT_GT(seconds(test::probe("-select_streams v:0 -show_entries stream=duration", movie)), 4.4) << r.h.log();
    // The desktop's tone is in the sound until the kill, and nothing of it after.
    const std::vector<float> before = test::decodedAudio(movie.string(), "0:a:0", 0.8, killedAt - 1.3);
    ASSERT_GT(before.size(), 24000u) << "half a second at least";
    EXPECT_GT(test::amplitudeAt(before, 440), 0.02) << "the desktop's sound";
    EXPECT_GT(test::amplitudeAt(before, 1000), 0.02) << "the microphone";
    const std::vector<float> after = test::decodedAudio(movie.string(), "0:a:0", killedAt + 0.6, 1.5);
    EXPECT_LT(after.empty() ? 0.0 : test::amplitudeAt(after, 440), 0.01);
    EXPECT_LT(after.empty() ? 0.0 : test::amplitudeAt(after, 1000), 0.01);

    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait(), 0) << r.h.output();
}
