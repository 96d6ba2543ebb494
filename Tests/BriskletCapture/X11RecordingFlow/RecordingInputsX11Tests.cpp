// What a recording through the real application takes in besides the screen: a microphone and
// the desktop's sound from a sound server of the test's own, each a tone of its own, kept apart
// in the separate-track file and mixed in the movie; and clicks and key strokes made through XTest
// while it runs, drawn into the movie's frames where and when they happened.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cmath>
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
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A still white window where the area is recorded, so anything drawn into the movie stands out.
class WhiteWindow {
public:
    WhiteWindow() : display_(XOpenDisplay(nullptr)) {
        window_ = test::mapFixedWindow(display_, left, top, kWidth, kHeight, 0xFFFFFF, "white");
    }
    ~WhiteWindow() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    WhiteWindow(const WhiteWindow&) = delete;
    WhiteWindow& operator=(const WhiteWindow&) = delete;
    int rootHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }
    int left = 100, top = 100;

private:
    Display* display_;
    ::Window window_ = 0;
};

// The application on the test's X server and sound server, with the area over the white window.
struct Recorder {
    test::KeyboardTurn turn;
    test::OtherClient keys;
    test::PrivatePulseAudio pulse;
    WhiteWindow window;
    test::AppHome h;

    // Stores the settings (see storeSettings) and starts the application; null when it did not come up.
    std::unique_ptr<Process> launch(const std::function<void(RecordingPreferences&)>& edit) {
        test::storeSettings(h, window.rootHeight(), window.left, window.top, kWidth, kHeight, edit);
        h.env.push_back({"PULSE_SERVER", pulse.server()});
        auto app = std::make_unique<Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        if (app->pid() <= 0 || !test::keysRegistered(h))
            return nullptr;
        return app;
    }

    fs::path recordings() const { return fs::path(h.home) / "Videos/Brisklet 녹화"; }
    fs::path metadata() const { return fs::path(h.home) / "data/Brisklet Capture/Recordings"; }
};

std::vector<float> track(const fs::path& file, const std::string& map) {
    // The last part of the take: on a loaded machine the desktop's sound may take most of a
    // second to open, and its track starts only then.
    return test::decodedAudio(file.string(), map, 1.4, 1.0);
}

struct Rgb {
    int r, g, b;
};

// The movie's frames, 10 a second, as RGB.
struct Frames {
    std::string raw;
    size_t size = size_t(kWidth) * kHeight * 3;
    explicit Frames(const fs::path& movie)
        : raw(test::commandOutput("ffmpeg -v error -i " + test::quoted(movie) +
                                  " -vf fps=10 -f rawvideo -pix_fmt rgb24 -")) {}
    size_t count() const { return raw.size() / size; }
    double time(size_t f) const { return double(f) / 10; }
    Rgb at(size_t f, int x, int y) const {
        const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + f * size + (size_t(y) * kWidth + x) * 3);
        return {p[0], p[1], p[2]};
    }
    // The pixels of frame `f` that `is` picks.
    template <class Pick>
    std::vector<std::pair<int, int>> where(size_t f, Pick is) const {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (is(at(f, x, y))) out.push_back({x, y});
        return out;
    }
};

bool ringBlue(Rgb c) { return c.b - c.r > 70 && c.b - c.g > 50; }
bool labelDark(Rgb c) { return c.r < 90 && c.g < 90 && c.b < 90; }

}  // namespace

TEST(X11RecordingFlow, TheMicrophoneAndTheDesktopSoundKeepATrackEachAndAreMixedInTheMovie) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (std::system("ffprobe -version >/dev/null 2>&1 && pulseaudio --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ffprobe and pulseaudio";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Recorder r;
    ASSERT_NE(r.keys.display(), nullptr);
    // The microphone sings 1000 Hz; the desktop plays 440 Hz into the default output.
    r.pulse.addSingingMicrophone("brisklet_mic", 1000, 8);
    const auto app = r.launch([](RecordingPreferences& p) { p.microphoneDevice = "brisklet_mic"; });
    ASSERT_TRUE(app) << r.h.output() << r.h.log();
    test::Session session{r.h, r.keys};

    r.pulse.playTone(440, 8);
    const auto started = session.record(XK_8);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(2700));
    session.stop();
    ASSERT_TRUE(eventually([&] { return occurrences(r.h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30))) << r.h.log();

    const auto movies = test::filesWithExtension(r.recordings(), ".mp4");
    ASSERT_EQ(movies.size(), 1u) << r.h.log();
    const fs::path tracks = r.metadata() / (movies[0].filename().string() + ".tracks.mov");
    ASSERT_EQ(test::probe("-show_entries stream=codec_type", tracks), "audio\naudio\n") << r.h.log();

    struct Case {
        const char* what;
        fs::path file;
        std::string map;
        bool has440, has1000;
    };
    const Case cases[] = {
        {"the desktop's track comes first", tracks, "0:a:0", true, false},
        {"the microphone's track second", tracks, "0:a:1", false, true},
        {"the movie's one track mixes both", movies[0], "0:a:0", true, true},
    };
    for (const Case& c : cases) {
        const std::vector<float> samples = track(c.file, c.map);
        ASSERT_GT(samples.size(), 24000u) << c.what << ": half a second at least";
        const double a440 = test::amplitudeAt(samples, 440), a1000 = test::amplitudeAt(samples, 1000);
        // Silence, a leak of one into the other and a muted source all land under 0.01.
        EXPECT_EQ(a440 > 0.01, c.has440) << c.what << ": 440 Hz at " << a440 << ", 1000 Hz at " << a1000;
        EXPECT_EQ(a1000 > 0.01, c.has1000) << c.what << ": 440 Hz at " << a440 << ", 1000 Hz at " << a1000;
    }

    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait(), 0) << r.h.output();
}

TEST(X11RecordingFlow, AClickLeavesARingWhereItWasAndCtrlALeavesALabelWhereATypedLetterLeavesNone) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (std::system("ffprobe -version >/dev/null 2>&1 && pulseaudio --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ffprobe and pulseaudio";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Recorder r;
    ASSERT_NE(r.keys.display(), nullptr);
    // One full-strength ring that grows for a second and a half, no pointer drawn over it, and the
    // key label at the bottom centre.
    const auto app = r.launch([](RecordingPreferences& p) {
        p.microphone = false;
        p.systemAudio = false;
        p.cursor = false;
        p.clickEffects = true;
        p.clickCount = 1;
        p.clickDuration = 1.5;
        p.clickSize = 100;
        p.clickOpacity = 1;
        p.showShortcuts = true;
        p.keyPosition = KeyDisplayPosition::bottomCenter;
    });
    ASSERT_TRUE(app) << r.h.output() << r.h.log();
    test::Session session{r.h, r.keys};

    // Off the middle and above it, so a ring drawn upside down would be seen in the wrong place.
    const int clickX = 230, clickY = 70;
    Display* d = r.keys.display();
    const auto started = session.record(XK_8);
    XTestFakeMotionEvent(d, -1, r.window.left + clickX, r.window.top + clickY, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(500));
    const double typed = std::chrono::duration<double>(Steady::now() - started).count();
    r.keys.press({}, XK_a);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(900));
    const double clicked = std::chrono::duration<double>(Steady::now() - started).count();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(1600));
    const double chorded = std::chrono::duration<double>(Steady::now() - started).count();
    r.keys.press({XK_Control_L}, XK_a);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(2600));
    session.stop();
    ASSERT_TRUE(eventually([&] { return occurrences(r.h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30))) << r.h.log();
    const auto movies = test::filesWithExtension(r.recordings(), ".mp4");
    ASSERT_EQ(movies.size(), 1u) << r.h.log();
    const Frames frames(movies[0]);
    ASSERT_GE(frames.count(), 20u);

    // The stream starts a moment before the log says so: a few tenths of slack either way.
    size_t ringFrames = 0, labelFrames = 0;
    for (size_t f = 0; f < frames.count(); ++f) {
        const double t = frames.time(f);
        const auto blue = frames.where(f, ringBlue);
        if (t < clicked - 0.3) {
            EXPECT_TRUE(blue.empty()) << "no ring before the click, frame at " << t << " s";
        }
        if (!blue.empty()) {
            ++ringFrames;
            for (auto [x, y] : blue)
                ASSERT_LE(std::hypot(x - clickX, y - clickY), 56) << "a ring pixel at " << x << "," << y << " at " << t << " s";
        }
        if (t > clicked + 0.1 && t < clicked + 0.5) {
            EXPECT_GE(blue.size(), 30u) << "the ring grows round the click at " << t << " s";
        }

        const auto dark = frames.where(f, labelDark);
        if (t < chorded - 0.3) {
            EXPECT_TRUE(dark.empty()) << "no label for the typed letter (at " << typed << " s), frame at " << t << " s";
        }
        if (!dark.empty()) {
            ++labelFrames;
            // 40 px above the bottom edge, centred, about 35 px tall for a 16-px font.
            for (auto [x, y] : dark) {
                ASSERT_TRUE(std::abs(x - kWidth / 2) < 80 && y > kHeight - 40 - 60 && y < kHeight - 40 + 2)
                    << "a label pixel at " << x << "," << y << " at " << t << " s";
            }
        }
        if (t > chorded + 0.1 && t < chorded + 0.8) {
            EXPECT_GE(dark.size(), 300u) << "the Ctrl A label at " << t << " s";
        }
    }
    EXPECT_GE(ringFrames, 3u);
    EXPECT_GE(labelFrames, 3u);
    EXPECT_EQ(r.h.log().find("Ctrl A"), std::string::npos) << "no key is ever logged";

    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->wait(), 0) << r.h.output();
}
