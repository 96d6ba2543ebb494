// A region recording through the real application on the X server the test script starts: the
// area command, a drag, Return, the countdown, the running recording in the application's
// recording menu, and the screen-recording key again to stop it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

// Before Xlib, whose macros clash with their names.
#include "BriskletCapture/AppDependencies.h"
#include "BriskletCapture/BriskletCaptureApp.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "BriskletCapture/Shell/StatusItemController.h"
#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/MenuBarMirror.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The height of the popup that hangs from a menu title whose bottom-left corner is at (x, y) on
// the root, or 0: a viewable window of no window manager's, with its top-left corner there.
int menuHeightAt(Display* d, int x, int y) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int height = 0;
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
                !a.override_redirect)
                continue;
            if (std::abs(a.x - x) <= 12 && a.y >= y - 4 && a.y <= y + 12) height = a.height;
        }
        if (children) XFree(children);
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return height;
}

void click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

std::vector<fs::path> movies(const std::string& home) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.path().extension() == ".mp4" && entry.path().parent_path().filename() != "Working")
            found.push_back(entry.path());
    return found;
}

}  // namespace

TEST(X11RecordingFlow, AnAreaIsDraggedCountedDownRecordedAndStoppedByTheScreenKey) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    capture::test::X11User user(40);
    Display* d = user.display();
    ASSERT_NE(d, nullptr);

    const capture::test::AppHome h;
    {
        capture::UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        defaults.setBool("app.onboardingDone", true);
        // The area command has no default key: Super+Alt+9 (⌃⌥9) is given to it here.
        capture::ShortcutOverrides keys;
        keys["record.area"].shortcut = capture::Shortcut{25, 0x1800, "9"};
        capture::SettingsBox<capture::ShortcutOverrides>(capture::app::GlobalShortcuts::settingsKey, {},
                                                         &defaults)
            .save(keys);
        // One second of countdown; no desktop sound on a server without a sound server.
        capture::RecordingPreferences prefs;
        prefs.countdown = 1;
        prefs.systemAudio = false;
        capture::RecordingPreferences::box(defaults).save(prefs);
    }
    const std::string image = h.dir.file("shot.png");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(image)));

    // The menu bar of a document window as it is laid out here, and the heights of its recording
    // menu while idle and while recording.
    capture::test::MenuBarMirror mirror(h.dir.file("here"));
    capture::app::StatusItemController* status = mirror.status;
    ASSERT_NE(status, nullptr);
    const QRect recordingTitle = mirror.titles()[QStringLiteral("녹화")];
    ASSERT_FALSE(recordingTitle.isEmpty()) << "document windows have a 녹화 menu";
    status->rebuildRecordingMenu();
    const int idleHeight = status->recordingMenu()->sizeHint().height();
    mirror.source->context.recording = capture::app::RecordingState::recording;
    mirror.source->context.elapsed = 2;
    status->rebuildRecordingMenu();
    const int recordingHeight = status->recordingMenu()->sizeHint().height();
    ASSERT_NE(idleHeight, recordingHeight);

    Process app({image}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    auto log = [&] { return h.log(); };
    Window window = 0;
    ASSERT_TRUE(eventually([&] {
        std::optional<capture::test::FoundWindow> found =
            capture::test::findWindow(d, DefaultRootWindow(d), "shot.png");
        return found && (window = found->window) != 0;
    })) << log()
        << h.output();
    ASSERT_TRUE(capture::test::keysRegistered(h)) << log();
    // Clicks the menu's title until the menu shows (a busy server can drop the first click);
    // the open menu's height.
    auto openRecordingMenu = [&] {
        for (int attempt = 0; attempt < 4; ++attempt) {
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            const int left = x + recordingTitle.left(), bottom = y + recordingTitle.bottom() + 1;
            click(d, x + recordingTitle.center().x(), y + recordingTitle.center().y());
            if (eventually([&] { return menuHeightAt(d, left, bottom) > 0; },
                           std::chrono::milliseconds(1500))) {
                capture::test::settleEvents(200);
                return menuHeightAt(d, left, bottom);
            }
        }
        return 0;
    };
    auto closeMenu = [&] {
        other.press({}, XK_Escape);
        capture::test::settleEvents(300);
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(openRecordingMenu(), idleHeight) << "the idle menu";
    closeMenu();

    // The area command opens the region chooser; a drag answers it with 400 by 300 points.
    other.press({XK_Super_L, XK_Alt_L}, XK_9);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] command record.area") == 1; })) << log();
    capture::test::settleEvents(500);
    user.moveTo(300, 200);
    user.button(true);
    user.moveTo(500, 350);
    user.moveTo(700, 500);
    user.button(false);
    capture::test::settleEvents(700);

    // Return starts the countdown; a second later the stream runs.
    other.press({}, XK_Return);
    ASSERT_TRUE(
        eventually([&] { return occurrences(log(), "[recording] started 400x300 30fps h264 mp4") == 1; },
                   std::chrono::seconds(10)))
        << log() << h.output();
    capture::test::settleEvents(300);

    EXPECT_EQ(openRecordingMenu(), recordingHeight) << "the stop and pause items lead the menu";
    closeMenu();

    // The screen-recording key while recording stops, and the movie is kept.
    other.press({XK_Control_L, XK_Shift_L}, XK_5);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] command record.screen") == 1; })) << log();
    EXPECT_TRUE(eventually([&] { return movies(h.home).size() == 1; }, std::chrono::seconds(15))) << log();
    EXPECT_EQ(openRecordingMenu(), idleHeight) << "the idle menu";
    closeMenu();

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << h.output();
}
