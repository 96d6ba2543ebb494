// A recording through the real application on the test's X server, with a sound server of its
// own: the record, pause and stop keys pressed as a user would, then the saved movie, its
// sidecars, its history row and its card; and a GIF recording that replaces its movie.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/CommandOutput.h"
#include "Support/PrivatePulseAudio.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"
#include "Support/X11Windows.h"
#include "BriskletCapture/X11RecordingFlow/RecordingSession.h"

namespace fs = std::filesystem;
using namespace capture;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;
using capture::test::filesWithExtension;
using capture::test::probe;
using capture::test::quoted;
using Steady = std::chrono::steady_clock;

namespace {

using test::ChangingWindow;
using test::Colour;
using test::kHeight;
using test::kPalette;
using test::kWidth;

// Off the middle and the corners, where the frames are looked at: the pointer is drawn in.
void pointInto(test::OtherClient& keys, int left, int top) {
    XTestFakeMotionEvent(keys.display(), -1, left + kWidth / 4, top + kHeight / 4, CurrentTime);
    XSync(keys.display(), False);
}

}  // namespace

TEST(X11RecordingFlow, ARecordedAreaIsSavedWithItsPauseCutItsSidecarsAndACardThenAGifReplacesItsMovie) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (std::system("ffprobe -version >/dev/null 2>&1 && gifsicle --version >/dev/null 2>&1 && pulseaudio --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ffprobe, gifsicle and pulseaudio";
    // Windows come and go while the tree is searched for the question; a vanished one is no error.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    test::KeyboardTurn turn;
    test::OtherClient keys;
    ASSERT_NE(keys.display(), nullptr);
    test::PrivatePulseAudio pulse;
    // A microphone: a source of its own (a sink's monitor is no microphone).
    ASSERT_EQ(std::system(("pactl --server=" + pulse.server() + " load-module module-null-source source_name=brisklet_mic >/dev/null").c_str()), 0);
    ChangingWindow window;
    test::AppHome h;
    test::storeSettings(h, window.rootHeight(), window.left, window.top, kWidth, kHeight);
    h.env.push_back({"PULSE_SERVER", pulse.server()});
    const fs::path recordings = fs::path(h.home) / "Videos/Brisklet 녹화";
    const fs::path support = fs::path(h.home) / "data/Brisklet Capture";

    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(test::keysRegistered(h)) << h.output() << h.log();
    test::Session session{h, keys};

    // 4 s with a 1-s pause after the first second: 3 s of movie.
    pulse.playTone(440, 8);
    const auto started = session.record(XK_8);
    pointInto(keys, window.left, window.top);
    std::this_thread::sleep_until(started + std::chrono::milliseconds(1000));
    const auto paused = Steady::now();
    keys.press({XK_Super_L, XK_Alt_L}, XK_space);
    std::this_thread::sleep_until(paused + std::chrono::milliseconds(1000));
    const auto resumed = Steady::now();
    keys.press({XK_Super_L, XK_Alt_L}, XK_space);
    std::this_thread::sleep_until(resumed + std::chrono::milliseconds(2000));
    const auto stopped = Steady::now();
    keys.press({XK_Super_L, XK_Alt_L}, XK_0);
    const double expected = std::chrono::duration<double>((paused - started) + (stopped - resumed)).count();
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30))) << h.log();

    const auto movies = filesWithExtension(recordings, ".mp4");
    ASSERT_EQ(movies.size(), 1u) << h.log();
    const fs::path movie = movies[0];
    EXPECT_EQ(movie.filename().string().rfind("브리스클릿 녹화 ", 0), 0u) << movie;
    const double duration = std::stod(probe("-show_entries format=duration", movie));
    EXPECT_NEAR(duration, 3, 0.15) << "the paused second is cut";
    EXPECT_NEAR(duration, expected, 0.15);
    EXPECT_EQ(probe("-select_streams a -show_entries stream=codec_name", movie), "aac\n") << "both tracks mixed into one";
    EXPECT_EQ(probe("-select_streams v -show_entries stream=width,height", movie), "320,240\n");

    // Every frame is the window, the same colour in its corners and its middle, and the colours change.
    const std::string raw = test::commandOutput("ffmpeg -v error -i " + quoted(movie) + " -vf fps=5 -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_GE(raw.size() / frameBytes, 12u);
    std::set<int> seen;
    for (size_t f = 0; f < raw.size() / frameBytes; ++f) {
        auto at = [&](int x, int y) {
            const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + f * frameBytes + (size_t(y) * kWidth + x) * 3);
            return Colour{p[0], p[1], p[2]};
        };
        int match = -1;
        for (int i = 0; i < 4; ++i) {
            const Colour c = at(kWidth / 2, kHeight / 2), k = kPalette[i];
            if (std::abs(c.r - k.r) + std::abs(c.g - k.g) + std::abs(c.b - k.b) < 60) match = i;
        }
        const Colour middle = at(kWidth / 2, kHeight / 2);
        ASSERT_GE(match, 0) << "frame " << f << " shows the window, not " << middle.r << "," << middle.g << "," << middle.b;
        for (auto [x, y] : {std::pair{4, 4}, std::pair{kWidth - 5, 4}, std::pair{4, kHeight - 5}, std::pair{kWidth - 5, kHeight - 5}}) {
            const Colour c = at(x, y), k = kPalette[match];
            EXPECT_LT(std::abs(c.r - k.r) + std::abs(c.g - k.g) + std::abs(c.b - k.b), 60) << "frame " << f << " at " << x << "," << y;
        }
        seen.insert(match);
    }
    EXPECT_GE(seen.size(), 3u) << "three seconds of a window changing every second";

    const fs::path metadata = support / "Recordings";
    const fs::path tracks = metadata / (movie.filename().string() + ".tracks.mov");
    EXPECT_EQ(probe("-show_entries stream=codec_type", tracks), "audio\naudio\n") << "the two tracks kept apart";
    EXPECT_TRUE(fs::exists(metadata / (movie.filename().string() + ".mouse.json")));
    EXPECT_TRUE(filesWithExtension(support / "Working", ".mp4").empty() && filesWithExtension(support / "Working", ".mov").empty())
        << "nothing left in the working folder";
    EXPECT_TRUE(eventually([&] { return bool(test::findWindow(keys.display(), DefaultRootWindow(keys.display()), "Brisklet Capture cards")); }))
        << "the movie's card";

    // The same area as a GIF: 2 s at 15 frames a second, and no movie or sidecars of it remain.
    const auto gifStarted = session.record(XK_minus);
    std::this_thread::sleep_until(gifStarted + std::chrono::milliseconds(2000));
    keys.press({XK_Super_L, XK_Alt_L}, XK_0);
    ASSERT_TRUE(eventually([&] { return filesWithExtension(recordings, ".gif").size() == 1; }, std::chrono::seconds(30))) << h.log();
    const fs::path gif = filesWithExtension(recordings, ".gif")[0];
    const std::string info = test::commandOutput("gifsicle --info " + quoted(gif) + " 2>&1");
    EXPECT_NE(info.find("logical screen 320x240"), std::string::npos) << info;
    // Frames that repeat the one before are stored once with their delays added (the rate itself is
    // checked where the GIF is made), so the delays add up to the two seconds recorded.
    const std::regex delay(R"(delay (\d+(\.\d+)?)s)");
    double total = 0;
    int delays = 0;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), delay); it != std::sregex_iterator(); ++it, ++delays)
        total += std::stod((*it)[1]);
    EXPECT_GE(delays, 2) << "the window changed colour while it was recorded\n" << info;
    EXPECT_NEAR(total, 2, 0.15) << info;
    EXPECT_EQ(filesWithExtension(recordings, ".mp4"), movies) << "the GIF's movie is gone, the first movie stays";
    size_t sidecars = 0;
    for (const auto& e : fs::directory_iterator(metadata)) sidecars += e.path().filename().string().rfind(movie.filename().string(), 0) == 0 ? 0 : 1;
    EXPECT_EQ(sidecars, 0u) << "no sidecar of the GIF's movie";

    // A take under three seconds restarts without a question, and deleting it leaves nothing.
    session.record(XK_8);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keys.press({XK_Super_L, XK_Alt_L}, XK_9);
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] started ") == session.starts + 1; })) << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keys.press({XK_Super_L, XK_Alt_L}, XK_6);
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] deleted") == 1; })) << h.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(filesWithExtension(recordings, ".mp4"), movies);
    EXPECT_TRUE(fs::is_empty(support / "Working")) << "the discarded takes' working files are gone";
    EXPECT_EQ(occurrences(h.log(), "[recording] saved "), 2u);

    // From three seconds on, restarting asks first and pauses while it asks; Escape keeps the take,
    // which goes on from where it was.
    const auto longStart = session.record(XK_8);
    std::this_thread::sleep_until(longStart + std::chrono::milliseconds(3300));
    const auto asked = Steady::now();
    keys.press({XK_Super_L, XK_Alt_L}, XK_9);
    auto question = [&] { return test::findWindow(keys.display(), DefaultRootWindow(keys.display()), "브리스클릿 캡처"); };
    ASSERT_TRUE(eventually([&] { return bool(question()); })) << "the restart question";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    keys.press({}, XK_Escape);
    ASSERT_TRUE(eventually([&] { return !question(); })) << "Escape closes the question";
    const auto answered = Steady::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto longStop = Steady::now();
    keys.press({XK_Super_L, XK_Alt_L}, XK_0);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] saved ") == 3; }, std::chrono::seconds(30))) << h.log();
    EXPECT_EQ(occurrences(h.log(), "[recording] started "), session.starts + 1) << "nothing was restarted";
    const auto kept = filesWithExtension(recordings, ".mp4");
    ASSERT_EQ(kept.size(), 2u);
    const fs::path third = kept[0] == movie ? kept[1] : kept[0];
    const double wall = std::chrono::duration<double>((asked - longStart) + (longStop - answered)).count();
    EXPECT_NEAR(std::stod(probe("-show_entries format=duration", third)), wall, 0.25)
        << "paused while the question was open, recording again after it";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
    HistoryStore store(Url::fileURL((support / "History.sqlite").string()));
    std::multiset<std::string> kinds;
    for (const HistoryRecord& row : store.records(false)) {
        kinds.insert(row.item.kind == MediaItem::Kind::video ? "video:" + row.item.url.lastPathComponent()
                     : row.item.kind == MediaItem::Kind::gif ? "gif:" + row.item.url.lastPathComponent()
                                                              : "other");
    }
    EXPECT_EQ(kinds, (std::multiset<std::string>{"video:" + movie.filename().string(), "gif:" + gif.filename().string(),
                                                  "video:" + third.filename().string()}));
}
