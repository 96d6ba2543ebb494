// The keys of the recording panels through the real application, twenty times over, on a desktop
// with a window manager and on one without: Escape during the countdown cancels it, and Return on
// the preparation starts the recording. The panels are unmanaged windows, which no window manager
// gives the keyboard: they must take it themselves, every time.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/X11RecordingFlow/RecordingSession.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"

using namespace capture;
using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

constexpr int kLeft = 300, kTop = 200, kWidth = 480, kHeight = 320;
constexpr int kRounds = 20;
// How soon after a panel shows the user presses its key: quicker than anyone reads it.
constexpr auto kReaction = std::chrono::milliseconds(250);

int ignore(Display*, XErrorEvent*) {
    return 0;
}

// The recording panels on the screen now, by their shape: the full-screen overlay, the wide
// toolbar, the square countdown.
struct Panels {
    bool toolbar = false, countdown = false, overlay = false;
};

Panels panelsOn(Display* d) {
    Panels out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XSync(d, False);
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
        char* name = nullptr;
        bool ours = false;
        if (XFetchName(d, children[i], &name) && name) {
            ours = std::string(name) == "Brisklet Capture recording";
            XFree(name);
        }
        if (!ours) continue;
        if (a.width >= DisplayWidth(d, DefaultScreen(d))) out.overlay = true;
        else if (a.width == a.height && a.width >= 100) out.countdown = true;
        else if (a.width > 2 * a.height) out.toolbar = true;
    }
    if (children) XFree(children);
    return out;
}

// The application on the display of `keys`, with the area remembered and the countdown given.
struct KeyRounds {
    test::AppHome h;
    std::unique_ptr<Process> app;

    bool launch(Display* d, int countdown, const std::string& display) {
        test::storeSettings(h, DisplayHeight(d, DefaultScreen(d)), kLeft, kTop, kWidth, kHeight,
                            [countdown](RecordingPreferences& p) {
                                p.countdown = countdown;
                                p.systemAudio = false;
                                p.microphone = false;
                            });
        h.env.push_back({"DISPLAY", display});
        app = std::make_unique<Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        return app->pid() > 0 && test::keysRegistered(h);
    }
    ~KeyRounds() {
        if (app && app->pid() > 0) {
            ::kill(app->pid(), SIGTERM);
            app->wait();
        }
    }
};

// Escape while the countdown shows: the countdown goes, nothing is recorded, the toolbar is back.
void escapeCancelsTheCountdown(Display* d, test::OtherClient& keys, KeyRounds& r) {
    int cancelled = 0;
    for (int round = 0; round < kRounds; ++round) {
        keys.press({XK_Super_L, XK_Alt_L}, XK_8);
        if (!eventually([&] { return panelsOn(d).toolbar; }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "round " << round << ": no preparation\n" << r.h.log();
            return;
        }
        std::this_thread::sleep_for(kReaction);
        keys.press({}, XK_Return);
        if (!eventually([&] { return panelsOn(d).countdown; }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "round " << round << ": no countdown\n" << r.h.log();
            return;
        }
        std::this_thread::sleep_for(kReaction);
        keys.press({}, XK_Escape);
        const bool gone = eventually([&] {
            const Panels p = panelsOn(d);
            return !p.countdown && p.toolbar;
        }, std::chrono::milliseconds(1500));
        cancelled += gone && occurrences(r.h.log(), "[recording] started ") == 0;
        // Escape again ends the preparation.
        if (gone) {
            std::this_thread::sleep_for(kReaction);
            keys.press({}, XK_Escape);
        }
        if (!eventually([&] { const Panels p = panelsOn(d); return !p.toolbar && !p.overlay && !p.countdown; },
                        std::chrono::seconds(5))) {
            if (occurrences(r.h.log(), "[recording] started ") > 0) {
                keys.press({XK_Super_L, XK_Alt_L}, XK_0);
                eventually([&] { return occurrences(r.h.log(), "[recording] saved ") > 0; }, std::chrono::seconds(20));
            }
            ADD_FAILURE() << "round " << round << ": the preparation did not end";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(cancelled, kRounds) << r.h.log();
}

// Return on the preparation: the recording starts; the stop key ends it.
void returnStartsTheRecording(Display* d, test::OtherClient& keys, KeyRounds& r) {
    int started = 0;
    for (int round = 0; round < kRounds; ++round) {
        keys.press({XK_Super_L, XK_Alt_L}, XK_8);
        if (!eventually([&] { return panelsOn(d).toolbar; }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "round " << round << ": no preparation\n" << r.h.log();
            return;
        }
        std::this_thread::sleep_for(kReaction);
        keys.press({}, XK_Return);
        if (eventually([&] { return occurrences(r.h.log(), "[recording] started ") > size_t(started); },
                       std::chrono::seconds(3))) {
            ++started;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            keys.press({XK_Super_L, XK_Alt_L}, XK_0);
            if (!eventually([&] { return occurrences(r.h.log(), "[recording] saved ") >= size_t(started); },
                            std::chrono::seconds(20))) {
                ADD_FAILURE() << "round " << round << ": not saved\n" << r.h.log();
                return;
            }
        } else {
            keys.press({}, XK_Escape);
            eventually([&] { return !panelsOn(d).toolbar; }, std::chrono::seconds(3));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(started, kRounds) << r.h.log();
}

// Runs `rounds` against the application on the test's display (openbox there) or on a private
// server without a window manager.
void onDesktop(bool windowManager, int countdown,
               const std::function<void(Display*, test::OtherClient&, KeyRounds&)>& rounds) {
    XSetErrorHandler(ignore);
    test::KeyboardTurn turn;
    std::unique_ptr<test::X11TestServer> bare;
    const std::string shared = std::getenv("DISPLAY");
    std::string display = shared;
    if (!windowManager) {
        bare = std::make_unique<test::X11TestServer>("1920x1080", false);
        display = bare->name();
    }
    // The keys go to that server.
    setenv("DISPLAY", display.c_str(), 1);
    {
        test::OtherClient keys;
        ASSERT_NE(keys.display(), nullptr);
        KeyRounds r;
        ASSERT_TRUE(r.launch(keys.display(), countdown, display)) << r.h.output() << r.h.log();
        rounds(keys.display(), keys, r);
    }
    setenv("DISPLAY", shared.c_str(), 1);
}

}  // namespace

TEST(X11RecordingKeys, EscapeCancelsTheCountdownTwentyTimesWithAWindowManager) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    onDesktop(true, 3, escapeCancelsTheCountdown);
}

TEST(X11RecordingKeys, EscapeCancelsTheCountdownTwentyTimesWithoutAWindowManager) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    onDesktop(false, 3, escapeCancelsTheCountdown);
}

TEST(X11RecordingKeys, ReturnStartsTheRecordingTwentyTimesWithAWindowManager) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    onDesktop(true, 0, returnStartsTheRecording);
}

TEST(X11RecordingKeys, ReturnStartsTheRecordingTwentyTimesWithoutAWindowManager) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    onDesktop(false, 0, returnStartsTheRecording);
}

TEST(X11RecordingKeys, ReturnAfterAClickOutsideTheAreaStartsTheRecording) {
    // Without a compositing manager the overlay shows only its border, handles and label; a click
    // beside the area, on another program's window there, must not take the keyboard away.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    XSetErrorHandler(ignore);
    test::KeyboardTurn turn;
    test::OtherClient keys;
    Display* d = keys.display();
    ASSERT_NE(d, nullptr);
    int left = kLeft + kWidth + 100, top = kTop;
    const ::Window beside = test::mapFixedWindow(d, left, top, 300, 200, 0x3366CC, "beside");
    KeyRounds r;
    ASSERT_TRUE(r.launch(d, 0, std::getenv("DISPLAY"))) << r.h.output() << r.h.log();
    int started = 0;
    for (int round = 0; round < 5; ++round) {
        keys.press({XK_Super_L, XK_Alt_L}, XK_8);
        ASSERT_TRUE(eventually([&] { return panelsOn(d).toolbar; }, std::chrono::seconds(5))) << r.h.log();
        std::this_thread::sleep_for(kReaction);
        // A click on the window beside the area, and one on the bare desktop.
        const int x = round % 2 ? left + 150 : 40, y = round % 2 ? top + 100 : 1000;
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_TRUE(panelsOn(d).toolbar) << "round " << round << ": the preparation goes on";
        keys.press({}, XK_Return);
        if (eventually([&] { return occurrences(r.h.log(), "[recording] started ") > size_t(started); },
                       std::chrono::seconds(3))) {
            ++started;
            keys.press({XK_Super_L, XK_Alt_L}, XK_0);
            ASSERT_TRUE(eventually([&] { return occurrences(r.h.log(), "[recording] saved ") >= size_t(started); },
                                   std::chrono::seconds(20)));
        } else {
            keys.press({}, XK_Escape);
            eventually([&] { return !panelsOn(d).toolbar; }, std::chrono::seconds(3));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(started, 5) << r.h.log();

    // The overlay took the pointer there: a drag on the bare desktop beside the area draws the
    // new area, which is what is recorded.
    keys.press({XK_Super_L, XK_Alt_L}, XK_8);
    ASSERT_TRUE(eventually([&] { return panelsOn(d).toolbar; }, std::chrono::seconds(5))) << r.h.log();
    std::this_thread::sleep_for(kReaction);
    XTestFakeMotionEvent(d, -1, 100, 600, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    for (int step = 1; step <= 10; ++step) {
        XTestFakeMotionEvent(d, -1, 100 + 30 * step, 600 + 20 * step, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    keys.press({}, XK_Return);
    EXPECT_TRUE(eventually([&] { return occurrences(r.h.log(), "[recording] started 300x200 ") == 1; },
                           std::chrono::seconds(3)))
        << r.h.log();
    keys.press({XK_Super_L, XK_Alt_L}, XK_0);
    eventually([&] { return occurrences(r.h.log(), "[recording] saved ") > size_t(started); }, std::chrono::seconds(20));
    XDestroyWindow(d, beside);
    XSync(d, False);
}
