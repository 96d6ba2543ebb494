// No window of ours is ever in a frame of a recording through the real application: the recording
// bar remembered at a place inside the area, from the first frame on, and the tool tip of one of
// its buttons shown over the area.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/X11RecordingFlow/RecordingSession.h"
#include "CaptureCore/Shared/Settings/RectString.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/CommandOutput.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"

namespace fs = std::filesystem;
using namespace capture;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

constexpr int kWidth = 480, kHeight = 320;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The viewable unmanaged windows on the root other than the full-screen overlay's.
std::vector<Box> smallUnmanagedWindows(Display* d) {
    std::vector<Box> out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || !a.override_redirect ||
            a.c_class != InputOutput)
            continue;
        if (a.width >= DisplayWidth(d, DefaultScreen(d)) / 2) continue;
        out.push_back({a.x, a.y, a.width, a.height});
    }
    if (children) XFree(children);
    return out;
}

bool inside(const Box& b, int left, int top) {
    return b.x >= left && b.y >= top && b.x + b.width <= left + kWidth && b.y + b.height <= top + kHeight;
}

}  // namespace

TEST(X11RecordingOwnWindows, TheBarInsideTheAreaAndItsToolTipAreInNoFrame) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffprobe";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    test::KeyboardTurn turn;
    test::OtherClient keys;
    Display* d = keys.display();
    ASSERT_NE(d, nullptr);
    int left = 300, top = 200;
    const ::Window white = test::mapFixedWindow(d, left, top, kWidth, kHeight, 0xFFFFFF, "white");
    const int rootHeight = DisplayHeight(d, DefaultScreen(d));

    test::AppHome h;
    test::storeSettings(h, rootHeight, left, top, kWidth, kHeight, [](RecordingPreferences& p) {
        p.systemAudio = false;
        p.microphone = false;
        p.cursor = false;
        p.clickEffects = false;
        p.showShortcuts = false;
    });
    {
        // The bar was last dragged to a place well inside the area (its bottom-left corner, y up).
        UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        defaults.setString("recording.barOrigin",
                           RectString::encodePoint(Point(left + 40, rootHeight - top - kHeight + 120)));
        defaults.flush();
    }
    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(test::keysRegistered(h)) << h.log();
    test::Session session{h, keys};

    const auto started = session.record(XK_8);
    std::optional<Box> bar;
    ASSERT_TRUE(eventually([&] {
        for (const Box& b : smallUnmanagedWindows(d))
            if (inside(b, left, top)) bar = b;
        return bar.has_value();
    })) << "the bar shows inside the area";

    // Over the bar's buttons until a tool tip shows.
    bool tipShown = false;
    for (int x = bar->x + bar->width - 20; x > bar->x + bar->width / 2 && !tipShown; x -= 30) {
        XTestFakeMotionEvent(d, -1, x, bar->y + bar->height / 2, CurrentTime);
        XSync(d, False);
        tipShown = eventually(
            [&] {
                for (const Box& b : smallUnmanagedWindows(d))
                    if (inside(b, left, top) && (b.x != bar->x || b.y != bar->y)) return true;
                return false;
            },
            std::chrono::milliseconds(2000));
    }
    ASSERT_TRUE(tipShown) << "a tool tip of the bar shows over the area";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    XTestFakeMotionEvent(d, -1, 5, 5, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_until(std::max(std::chrono::steady_clock::now(), started + std::chrono::milliseconds(4000)));
    session.stop();
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] saved ") == 1; }, std::chrono::seconds(30)))
        << h.log();

    const auto movies = test::filesWithExtension(fs::path(h.home) / "Videos/Brisklet 녹화", ".mp4");
    ASSERT_EQ(movies.size(), 1u) << h.log();
    // Every frame (every one the encoder kept, not a sample of them) is the white window alone.
    const std::string raw = test::commandOutput("ffmpeg -v error -i " + test::quoted(movies[0]) +
                                                " -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_GE(raw.size() / frameBytes, 30u);
    for (size_t f = 0; f < raw.size() / frameBytes; ++f) {
        size_t foreign = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + f * frameBytes);
        for (size_t i = 0; i < frameBytes; i += 3)
            foreign += p[i] < 200 || p[i + 1] < 200 || p[i + 2] < 200;
        EXPECT_EQ(foreign, 0u) << "frame " << f << " holds pixels of our windows";
    }

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
    XDestroyWindow(d, white);
}
