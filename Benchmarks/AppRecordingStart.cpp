// From Return in the recording preparation to the running recording, through the real application
// on a private Xvfb (openbox managing the windows) and a private PulseAudio, with the microphone
// and the desktop's sound both on and no countdown:
// - the real application: the area command's key, then Return on the preparation 0.3 s later (as
//   soon as it shows) or 1.2 s later (its microphone meter running);
//   the clock runs from Return to the log's "[recording] started" (read every millisecond), and
//   the stop key ends the take before the next round;
// - the reference, the ffmpeg tool opening the same two inputs (x11grab of the same area and the
//   pulse input of the same microphone) up to its first frame, as `-frames:v 1 -f null`.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/PrivatePulseAudio.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"

#include <X11/keysym.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace capture;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kLeft = 200, kTop = 150, kWidth = 640, kHeight = 480;

test::X11TestServer* gServer = nullptr;
test::PrivatePulseAudio* gPulse = nullptr;

bool waitUntil(const std::function<bool()>& done, double seconds, int stepMs = 1) {
    const auto end = Steady::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Steady::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

// A first recording over a remembered area: no countdown, both sounds on, the microphone named,
// Super+Alt+8 for the area command and Super+Alt+0 to stop.
void storeSettings(const test::AppHome& h) {
    UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
    defaults.setBool("app.onboardingDone", true);
    RecordingPreferences prefs = RecordingPreferences::box(defaults).load();
    prefs.countdown = 0;
    prefs.rememberRegion = true;
    prefs.systemAudio = true;
    prefs.microphone = true;
    prefs.microphoneDevice = "brisklet_mic";
    RecordingPreferences::box(defaults).save(prefs);
    defaults.setString("recording.lastRegion", RectString::encode(Rect(kLeft, 1080 - kTop - kHeight, kWidth, kHeight)));
    ShortcutOverrides keys;
    keys["record.area"].shortcut = Shortcut{28, 0x1800, "8"};
    keys["record.stop"].shortcut = Shortcut{29, 0x1800, "0"};
    SettingsBox<ShortcutOverrides>("settings.shortcuts", {}, &defaults).save(keys);
    defaults.flush();
}

void ReturnToStarted(benchmark::State& state) {
    test::AppHome h;
    storeSettings(h);
    // BRISKLET_BENCH_PULSE: a sound server of one's own (one whose output idles, say).
    const char* pulse = std::getenv("BRISKLET_BENCH_PULSE");
    h.env.push_back({"PULSE_SERVER", pulse ? std::string(pulse) : gPulse->server()});
    // BRISKLET_BENCH_APP: another build of the application, an earlier one say.
    const char* other = std::getenv("BRISKLET_BENCH_APP");
    test::Process app({}, h.dir.path(), h.env, h.file("app.txt"), other ? other : BRISKLET_APP_BINARY);
    auto log = [&] { return h.log(); };
    if (app.pid() <= 0 || !waitUntil([&] { return log().find("[app] hot keys registered") != std::string::npos; }, 20, 20)) {
        state.SkipWithError("the application did not start");
        return;
    }
    test::OtherClient keys;
    size_t rounds = 0;
    for (auto _ : state) {
        keys.press({XK_Super_L, XK_Alt_L}, XK_8);
        // Return as soon as the toolbar can have the keyboard, or once the microphone's meter
        // surely runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        ++rounds;
        keys.press({}, XK_Return);
        const auto start = Steady::now();
        const bool started = waitUntil([&] { return test::occurrences(log(), "[recording] started ") >= rounds; }, 10);
        const auto end = Steady::now();
        if (!started) {
            state.SkipWithError("the recording did not start");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        keys.press({XK_Super_L, XK_Alt_L}, XK_0);
        if (!waitUntil([&] { return test::occurrences(log(), "[recording] saved ") >= rounds; }, 30, 20)) {
            state.SkipWithError("the recording was not saved");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ::kill(app.pid(), SIGTERM);
    app.wait();
}
BENCHMARK(ReturnToStarted)->Arg(300)->Arg(1200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The ffmpeg tool from its start to its first frame of the same area with the same microphone.
void FfmpegTool(benchmark::State& state) {
    const std::string area = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string input = gServer->name() + "+" + std::to_string(kLeft) + "," + std::to_string(kTop);
    for (auto _ : state) {
        std::vector<std::string> args = {"ffmpeg", "-v", "quiet", "-nostdin", "-f", "x11grab", "-framerate", "30",
                                         "-video_size", area, "-i", input, "-f", "pulse", "-server",
                                         gPulse->server().substr(5), "-i", "brisklet_mic", "-frames:v", "1",
                                         "-f", "null", "-"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const auto start = Steady::now();
        pid_t pid = -1;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("no ffmpeg");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.SetIterationTime(std::chrono::duration<double>(Steady::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
}
BENCHMARK(FfmpegTool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    test::X11TestServer server("1920x1080");
    gServer = &server;
    setenv("DISPLAY", server.name().c_str(), 1);
    test::PrivatePulseAudio pulse;
    gPulse = &pulse;
    pulse.addSingingMicrophone("brisklet_mic", 1000, 600);
    pulse.playTone(440, 600);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
