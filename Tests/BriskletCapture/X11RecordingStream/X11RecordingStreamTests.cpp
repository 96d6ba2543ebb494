// Recordings made through stream set-up on a private X server with a private sound server: a
// short movie read back by FFmpeg's own tools, our panel absent from its frames, the desktop's
// tone in its sound, a window that goes away mid-recording, and a start that fails cleanly.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Recording/RecordingStream.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "Platform/Pulse/PulseSystemAudio.h"
#include "Platform/X11/X11ScreenService.h"
#include "Platform/X11/X11ScreenStream.h"
#include "Support/CommandOutput.h"
#include "Support/PrivatePulseAudio.h"
#include "Support/TempDir.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::app;
using capture::test::PrivatePulseAudio;
using capture::test::X11TestServer;
namespace fs = std::filesystem;

namespace {

constexpr unsigned long kRed = 0xd02020, kGreen = 0x20c040, kDesk = 0x505868;

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::vector<std::string> workingFiles() {
    std::vector<std::string> out;
    const fs::path folder = VideoFiles::workingFolder().path();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().string());
    return out;
}

struct StopReport {
    std::mutex mutex;
    std::condition_variable changed;
    std::exception_ptr error;
    int count = 0;
    RecordingStream::StopHandler handler() {
        return [this](std::exception_ptr e) {
            std::lock_guard lock(mutex);
            error = e;
            ++count;
            changed.notify_all();
        };
    }
    bool wait() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return count > 0; });
    }
};

class X11Recording : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("ffprobe -version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ffprobe reads the movies back";
        server = std::make_unique<X11TestServer>("640x480", false);
        server->setRootColor(kDesk);
        ScreenSource::setService(std::make_shared<platform::X11ScreenService>(server->name()));
        ScreenSource::setScaleLookup([](const std::string&) { return 1.0; });
        MainActor::setExecutor(executor);
        factories.screen = [this](const platform::ScreenStreamConfiguration& c) {
            return std::make_unique<platform::X11ScreenStream>(c, server->name());
        };
    }
    void TearDown() override {
        executor->drain();
        for (int64_t n :
             std::vector<int64_t>(ChromeWindows::numbers().begin(), ChromeWindows::numbers().end()))
            ChromeWindows::remove(n);
        ScreenSource::reset();
    }

    // Resolves and opens as the controller does.
    RecordingSession open(const RecordingTarget& target, StopReport& report) {
        ResolvedTarget resolved = RecordingStreamSetup::resolve(target, preferences, {});
        StreamConfiguration configuration = RecordingStreamSetup::configuration(resolved, preferences);
        platform::ScreenStreamConfiguration screen =
            RecordingStreamSetup::screenConfiguration(resolved, configuration);
        return RecordingStreamSetup::open(resolved, configuration, screen, preferences, nullptr,
                                          report.handler(), factories);
    }
    // A region target in global points of a window-system pixel rectangle (one 1× screen).
    static RecordingTarget region(int x, int y, int w, int h) {
        RecordingTarget t;
        t.kind = RecordingTarget::Kind::region;
        t.area = Rect(x, 480 - y - h, w, h);
        return t;
    }

    test::ScopedHome home;
    std::unique_ptr<X11TestServer> server;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    RecordingPreferences preferences;
    RecordingStream::Factories factories;
};

}  // namespace

TEST_F(X11Recording, ShortRegionMovieHoldsTheScreenWithoutOurPanelAndTheDesktopsSound) {
    PrivatePulseAudio pulse;
    factories.audio = [&] {
        return std::make_unique<platform::PulseSystemAudio>(std::string(), pulse.server());
    };
    server->makeWindow(X11TestServer::window(100, 100, 240, 160, kRed).unmanaged());
    Window panel = server->makeWindow(X11TestServer::window(160, 140, 100, 60, kGreen).unmanaged());
    ChromeWindows::insert(int64_t(panel));

    preferences.systemAudio = true;
    preferences.cursor = false;
    StopReport report;
    RecordingSession session = open(region(80, 80, 320, 240), report);
    EXPECT_EQ(session.outputSize, (std::pair<int, int>{320, 240}));
    pulse.playTone(440, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    session.stream->stopCapture();
    RecordingWriterResult result = session.writer->finish(MediaTime::now()).get();
    EXPECT_EQ(report.count, 0) << "the stream did not stop by itself";
    const std::string movie = result.url.path();

    EXPECT_EQ(test::commandOutput(
                  "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 " +
                  quoted(movie)),
              "h264,video,320,240\naac,audio\n");
    EXPECT_NEAR(result.duration, 1.5, 0.4);

    // A frame from the middle: the window is there, our panel is not.
    const std::string rgb = test::commandOutput("ffmpeg -v error -ss 0.7 -i " + quoted(movie) +
                                                " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), size_t(320 * 240 * 3));
    auto at = [&](int x, int y) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * 320 + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    int greenish = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            auto p = at(x, y);
            greenish += p[1] > p[0] + 60;
        }
    EXPECT_EQ(greenish, 0) << "none of the panel's pixels";
    auto inside = at(130, 90);  // under the panel: the red window rebuilt
    EXPECT_GT(inside[0], 160);
    EXPECT_LT(inside[1], 80);

    // The tone is in the sound.
    const std::string raw = test::commandOutput("ffmpeg -v error -ss 0.5 -t 0.8 -i " + quoted(movie) +
                                                " -map 0:a:0 -ac 1 -ar 48000 -f f32le -");
    std::vector<float> sound(raw.size() / 4);
    std::memcpy(sound.data(), raw.data(), sound.size() * 4);
    ASSERT_GT(sound.size(), 20000u);
    auto amplitude = [&](double hz) {
        const double w = 2 * M_PI * hz / 48000, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (float x : sound) {
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / double(sound.size());
    };
    EXPECT_GT(amplitude(440), 0.1);
    EXPECT_LT(amplitude(1000), 0.02);
}

TEST_F(X11Recording, WindowThatGoesAwayEndsTheStreamAndWhatWasRecordedIsKept) {
    Window target = server->makeWindow(X11TestServer::window(50, 50, 200, 120, kRed).unmanaged());
    RecordingTarget t;
    t.kind = RecordingTarget::Kind::window;
    ScreenSource::Window w;
    w.source.id = uint32_t(target);
    w.rect = Rect(50, 480 - 50 - 120, 200, 120);
    t.window = w;
    t.area = w.rect;
    preferences.systemAudio = false;
    StopReport report;
    RecordingSession session = open(t, report);
    EXPECT_TRUE(session.resolved.isWindow);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XDestroyWindow(server->display(), target);
    XSync(server->display(), False);
    ASSERT_TRUE(report.wait());
    EXPECT_EQ(RecordingErrors::describe(report.error), "화면 구성이 바뀌었거나 녹화 대상이 사라졌어요.");
    session.stream->stopCapture();
    RecordingWriterResult result = session.writer->finish(MediaTime::now()).get();
    EXPECT_GT(result.duration, 0.3);
    EXPECT_EQ(
        test::commandOutput("ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 " +
                            quoted(result.url.path())),
        "video,200,120\n");
}

TEST_F(X11Recording, FailedStartLeavesNoWorkingFile) {
    struct Case {
        const char* what;
        std::function<void(RecordingTarget&)> arrange;
    } cases[] = {
        {"window gone before the start",
         [&](RecordingTarget& t) {
             Window gone = server->makeWindow(X11TestServer::window(0, 0, 40, 40, kRed).unmanaged());
             XDestroyWindow(server->display(), gone);
             XSync(server->display(), False);
             t.kind = RecordingTarget::Kind::window;
             ScreenSource::Window w;
             w.source.id = uint32_t(gone);
             w.rect = Rect(0, 440, 40, 40);
             t.window = w;
             t.area = w.rect;
             preferences.systemAudio = false;
         }},
    };
    for (const Case& k : cases) {
        RecordingTarget t;
        k.arrange(t);
        StopReport report;
        EXPECT_THROW(open(t, report), RecordingStreamError) << k.what;
        EXPECT_TRUE(workingFiles().empty()) << k.what;
        EXPECT_EQ(report.count, 0) << k.what;
    }
}

// A scene that changes all the time has frames at the recording's rate from the first one on:
// the first second of the movie is as full as the next.
TEST_F(X11Recording, TheFirstSecondOfAChangingSceneHasFramesLikeTheRest) {
    const Window window = server->makeWindow(X11TestServer::window(100, 100, 240, 160, kRed).unmanaged());
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        Display* d = XOpenDisplay(server->name().c_str());
        for (unsigned long n = 0; !stop; ++n) {
            XSetWindowBackground(d, window, (n * 0x0a0b0c) & 0xffffff);
            XClearWindow(d, window);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        XCloseDisplay(d);
    });
    // Our own panel over the area, left out of the frames, as the recording chrome is.
    const Window panel = server->makeWindow(X11TestServer::window(160, 140, 100, 60, kGreen).unmanaged());
    ChromeWindows::insert(int64_t(panel));
    preferences.systemAudio = false;
    preferences.fps = 30;
    StopReport report;
    RecordingSession session = open(region(80, 80, 320, 240), report);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    session.stream->stopCapture();
    stop = true;
    painter.join();
    const RecordingWriterResult result = session.writer->finish(MediaTime::now()).get();
    std::vector<double> times;
    {
        std::istringstream in(test::commandOutput("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " +
                                                  quoted(result.url.path()) + " | sort -n"));
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) times.push_back(std::stod(line));
    }
    ASSERT_GT(times.size(), 40u);
    const auto framesIn = [&](double from, double to) {
        return std::count_if(times.begin(), times.end(), [&](double t) { return t >= from && t < to; });
    };
    double firstSecondGap = 0;
    for (size_t i = 1; i < times.size() && times[i] < 1; ++i) firstSecondGap = std::max(firstSecondGap, times[i] - times[i - 1]);
    EXPECT_LT(firstSecondGap, 0.1) << "no hole after the first frame";
    EXPECT_GE(framesIn(0, 1), framesIn(1, 2) - 3) << "the first second is as full as the next";
}

TEST_F(X11Recording, WithoutASoundServerThePictureIsRecordedWithoutASoundTrack) {
    preferences.systemAudio = true;
    preferences.cursor = false;
    factories.audio = [] {
        return std::make_unique<platform::PulseSystemAudio>(std::string(), "unix:/nonexistent/native");
    };
    StopReport report;
    RecordingSession session = open(region(0, 0, 100, 100), report);
    EXPECT_FALSE(session.systemAudio);
    EXPECT_EQ(workingFiles().size(), 1u) << "the writer made with a sound track is gone, its file too";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    session.stream->stopCapture();
    RecordingWriterResult result = session.writer->finish(MediaTime::now()).get();
    EXPECT_EQ(report.count, 0) << "the stream did not stop by itself";
    EXPECT_EQ(result.audioTracks, 0);
    EXPECT_EQ(test::commandOutput("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                                  quoted(result.url.path())),
              "video\n");
}
