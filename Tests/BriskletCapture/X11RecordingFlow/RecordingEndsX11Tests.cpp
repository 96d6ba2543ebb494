// How a take ends, through the real application on the test's X server with a sound server of its
// own where nothing plays: a silent take's sound lasts as long as its picture, which lasts until the
// stop and is full from its first second; and a disk that fills up while recording stops the take at
// once, keeps what was recorded and announces it.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/X11RecordingFlow/RecordingSession.h"
#include "CaptureCore/History/HistoryStore.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/CommandOutput.h"
#include "Support/PrivatePulseAudio.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"
#include "Support/X11Windows.h"

namespace fs = std::filesystem;
using namespace capture;
using capture::test::eventually;
using capture::test::filesWithExtension;
using capture::test::occurrences;
using capture::test::probe;
using capture::test::Process;
using capture::test::quoted;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kLeft = 100, kTop = 100, kWidth = 320, kHeight = 240;

// A window whose picture changes every 16 ms: many small blocks of new colours, busy enough that
// every frame costs the encoder bits.
class BusyWindow {
public:
    BusyWindow() : display_(XOpenDisplay(nullptr)) {
        window_ = test::mapFixedWindow(display_, left, top, kWidth, kHeight, 0x303030, "busy");
        thread_ = std::thread([this] {
            std::mt19937 random(5);
            const GC gc = XCreateGC(display_, window_, 0, nullptr);
            while (!stop_) {
                for (int i = 0; i < 150; ++i) {
                    XSetForeground(display_, gc, random() & 0xffffff);
                    XFillRectangle(display_, window_, gc, int(random() % kWidth), int(random() % kHeight), 12, 12);
                }
                XSync(display_, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
            XFreeGC(display_, gc);
        });
    }
    ~BusyWindow() {
        stop_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    int rootHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }
    int left = kLeft, top = kTop;

private:
    Display* display_;
    ::Window window_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string value;
    while (std::getline(in, value, text.find(',') == std::string::npos ? '\n' : ','))
        if (!value.empty() && value != "N/A" && value != "\n") out.push_back(std::stod(value));
    return out;
}

// How long the picture lasts as a player shows it: decoded at a constant 1000 frames a second.
double pictureSeconds(const fs::path& movie) {
    const std::string crcs = test::commandOutput("ffmpeg -v error -i " + quoted(movie) + " -map 0:v -vsync cfr -r 1000 -f framecrc -");
    int frames = 0;
    std::istringstream in(crcs);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') ++frames;
    return frames / 1000.0;
}

// The log line's time of day in seconds, from its stamp ("2026-12-28T07:01:02.345Z …"); -1 when the
// line is not there.
double stampOf(const std::string& log, const std::string& what) {
    const size_t at = log.find(what);
    if (at == std::string::npos) return -1;
    const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    const std::string stamp = log.substr(start, 24);
    return std::stoi(stamp.substr(11, 2)) * 3600 + std::stoi(stamp.substr(14, 2)) * 60 + std::stod(stamp.substr(17, 6));
}

// A movie of a changing scene: no gap between frames in its first second, and about as many
// frames there as in its third.
void expectAFullFirstSecond(const fs::path& movie) {
    const auto times = numbers(probe("-select_streams v -show_entries packet=pts_time", movie) + "\n");
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_GT(sorted.size(), 60u);
    double gap = 0;
    for (size_t i = 1; i < sorted.size() && sorted[i] < 1; ++i) gap = std::max(gap, sorted[i] - sorted[i - 1]);
    EXPECT_LT(gap, 0.1) << "the first second of a changing scene has frames like the rest";
    const auto inSecond = [&](double from) {
        return std::count_if(sorted.begin(), sorted.end(), [&](double t) { return t >= from && t < from + 1; });
    };
    EXPECT_GE(inSecond(0), inSecond(2) - 3);
}

struct Ends : ::testing::Test {
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
        if (std::system("ffprobe -version >/dev/null 2>&1 && pulseaudio --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs ffprobe and pulseaudio";
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    // The desktop's sound on, no microphone: one sound track, as recorded.
    void prepare(test::AppHome& h, const BusyWindow& window, test::PrivatePulseAudio& pulse) {
        test::storeSettings(h, window.rootHeight(), window.left, window.top, kWidth, kHeight,
                            [](RecordingPreferences& p) { p.microphone = false; });
        h.env.push_back({"PULSE_SERVER", pulse.server()});
    }
    // A take whose disk fills up (as `h` arranges it) while a busy window is recorded: no stop is
    // pressed, the failed write ends it within a second with the disk-full cause, and the movie up
    // to then plays, has its card and its history row.
    void fullDiskTake(test::AppHome& h) {
        test::KeyboardTurn turn;
        test::OtherClient keys;
        ASSERT_NE(keys.display(), nullptr);
        test::PrivatePulseAudio pulse;
        BusyWindow window;
        prepare(h, window, pulse);
        const fs::path recordings = fs::path(h.home) / "Videos/Brisklet 녹화";
        const fs::path support = fs::path(h.home) / "data/Brisklet Capture";
        Process app({}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(test::keysRegistered(h)) << h.output() << h.log();
        test::Session session{h, keys};

        const auto started = session.record(XK_8);
        ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30)))
            << h.log();
        const double taken = std::chrono::duration<double>(Steady::now() - started).count();
        const std::string log = h.log();
        const double failedAt = stampOf(log, "[recording] append failed");
        const double noticeAt = stampOf(log, "[notice] 녹화가 중단됐어요");
        ASSERT_GE(failedAt, 0) << log;
        ASSERT_GE(noticeAt, 0) << "the take says it stopped\n" << log;
        EXPECT_LT(noticeAt - failedAt, 1.0) << "within a second of the failed write\n" << log;
        EXPECT_NE(log.find("writing stopped: "), std::string::npos) << log;
        EXPECT_NE(log.find("No space left on device"), std::string::npos) << "the cause is kept\n" << log;
        EXPECT_EQ(occurrences(log, "[notice] 녹화 저장을 마치지 못했어요"), 0u) << log;

        const auto movies = filesWithExtension(recordings, ".mp4");
        ASSERT_EQ(movies.size(), 1u) << log;
        const double picture = pictureSeconds(movies[0]);
        EXPECT_GT(picture, 0.5) << "what was recorded before the disk filled";
        EXPECT_LT(picture, taken);
        EXPECT_EQ(test::commandOutput("ffmpeg -v error -i " + quoted(movies[0]) + " -f null - 2>&1"), "") << "it plays";
        EXPECT_TRUE(eventually([&] { return bool(test::findWindow(keys.display(), DefaultRootWindow(keys.display()), "Brisklet Capture cards")); }))
            << "the movie's card";
        EXPECT_TRUE(filesWithExtension(support / "Working", ".mp4").empty());

        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.wait(), 0) << h.output();
        HistoryStore store(Url::fileURL((support / "History.sqlite").string()));
        const auto rows = store.records(false);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].item.kind, MediaItem::Kind::video);
        EXPECT_EQ(rows[0].item.url.lastPathComponent(), movies[0].filename().string());
    }
};

}  // namespace

TEST_F(Ends, ASilentTakeLastsUntilItsStopWithItsSoundAsLongAsItsPictureAndAFullFirstSecond) {
    test::KeyboardTurn turn;
    test::OtherClient keys;
    ASSERT_NE(keys.display(), nullptr);
    test::PrivatePulseAudio pulse;
    // As on a desktop, the sink rests while nothing plays, and so does what its monitor sends.
    ASSERT_EQ(std::system(("pactl --server=" + pulse.server() + " load-module module-suspend-on-idle timeout=1 >/dev/null").c_str()), 0);
    BusyWindow window;
    test::AppHome h;
    prepare(h, window, pulse);
    const fs::path recordings = fs::path(h.home) / "Videos/Brisklet 녹화";
    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(test::keysRegistered(h)) << h.output() << h.log();
    test::Session session{h, keys};

    // Nothing plays: the sound server sends little or nothing for the desktop's sound.
    const auto started = session.record(XK_8);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(6000));
    const auto stopped = Steady::now();
    session.stop();
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30))) << h.log();
    const auto movies = filesWithExtension(recordings, ".mp4");
    ASSERT_EQ(movies.size(), 1u) << h.log();
    const fs::path movie = movies[0];

    const double picture = pictureSeconds(movie);
    EXPECT_NEAR(picture, std::chrono::duration<double>(stopped - started).count(), 0.25) << "the picture lasts until the stop";
    const auto sound = numbers(probe("-select_streams a -show_entries stream=start_time,duration", movie));
    ASSERT_EQ(sound.size(), 2u) << "one sound track";
    EXPECT_NEAR(sound[0], 0, 0.03) << "the sound starts with the picture";
    EXPECT_NEAR(sound[0] + sound[1], picture, 0.05) << "and lasts as long, silence included";

    expectAFullFirstSecond(movie);
}

// With the microphone and the desktop's sound both connecting at the start, as a user records by
// default, the first second is as full of frames as the rest.
TEST_F(Ends, WithBothSoundsOnTheFirstSecondOfAChangingSceneHasFramesLikeTheRest) {
    test::KeyboardTurn turn;
    test::OtherClient keys;
    ASSERT_NE(keys.display(), nullptr);
    test::PrivatePulseAudio pulse;
    pulse.addSingingMicrophone("brisklet_mic", 1000, 10);
    BusyWindow window;
    test::AppHome h;
    test::storeSettings(h, window.rootHeight(), window.left, window.top, kWidth, kHeight,
                        [](RecordingPreferences& p) { p.microphoneDevice = "brisklet_mic"; });
    h.env.push_back({"PULSE_SERVER", pulse.server()});
    const fs::path recordings = fs::path(h.home) / "Videos/Brisklet 녹화";
    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(test::keysRegistered(h)) << h.output() << h.log();
    test::Session session{h, keys};

    pulse.playTone(440, 10);
    const auto started = session.record(XK_8);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(4000));
    session.stop();
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30))) << h.log();
    const auto movies = filesWithExtension(recordings, ".mp4");
    ASSERT_EQ(movies.size(), 1u) << h.log();
    EXPECT_EQ(probe("-select_streams a -show_entries stream=codec_name", movies[0]), "aac\n") << "the two sounds mixed";
    expectAFullFirstSecond(movies[0]);
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}

TEST_F(Ends, AFullDiskStopsTheTakeAtOnceAndKeepsAndAnnouncesWhatWasRecorded) {
    test::AppHome h;
    // The movie's disk fills up after 600 kB, a few seconds of this window.
    h.env.push_back({"BRISKLET_TEST_RECORDING_WRITE_LIMIT", "600000"});
    fullDiskTake(h);
}

// The same on a real disk that fills up: the working folder and the recordings folder on one tmpfs
// of 2 MB, so the kernel's own ENOSPC ends the take, and the movie is kept where it was written.
TEST_F(Ends, ARealSmallDiskThatFillsUpStopsTheTakeAndKeepsWhatWasRecorded) {
    test::AppHome h;
    const fs::path disk = fs::path(h.dir.path()) / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << std::strerror(errno)
                     << "); the full disk is still tested through the write limit";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const fs::path support = fs::path(h.home) / "data/Brisklet Capture";
    const fs::path videos = fs::path(h.home) / "Videos";
    fs::create_directories(disk / "Working");
    fs::create_directories(disk / "Recordings");
    fs::create_directories(support);
    fs::create_directories(videos);
    fs::create_directory_symlink(disk / "Working", support / "Working");
    fs::create_directory_symlink(disk / "Recordings", videos / "Brisklet 녹화");
    fullDiskTake(h);
}
