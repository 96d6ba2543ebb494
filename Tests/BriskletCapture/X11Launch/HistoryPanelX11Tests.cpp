// The history panel through the real application on the X server the test script starts: the
// shortcut opens it with the captures as cards, typing narrows them, a click elsewhere hides it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/AppProcess.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;
using capture::test::readAll;

namespace {

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

std::string windowName(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// The viewable window of that name among the top-level windows and the clients a reparenting
// window manager framed, with its place on the root.
std::optional<Frame> viewable(Display* d, Window under, const std::string& name, int depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    std::optional<Frame> found;
    if (!XQueryTree(d, under, &root, &parent, &children, &n)) return found;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (windowName(d, children[i]) == name) {
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &child);
            found = Frame{x, y, a.width, a.height};
        } else if (depth > 0) {
            found = viewable(d, children[i], name, depth - 1);
        }
    }
    if (children) XFree(children);
    return found;
}

std::optional<Frame> viewable(Display* d, const std::string& name) {
    return viewable(d, DefaultRootWindow(d), name, 2);
}

// The most red runs of at least 20 pixels on one row of the area: the cards whose picture shows
// the red window that every capture holds.
int redCards(Display* d, const Frame& f) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), f.x, f.y, unsigned(f.width), unsigned(f.height),
                              AllPlanes, ZPixmap);
    if (!image) return -1;
    int best = 0;
    for (int y = 0; y < f.height; y += 3) {
        int runs = 0, run = 0;
        for (int x = 0; x < f.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            const bool red = r > 170 && g < 90 && b < 90;
            run = red ? run + 1 : 0;
            if (run == 20) ++runs;
        }
        best = std::max(best, runs);
    }
    XDestroyImage(image);
    return best;
}

std::vector<std::string> captures(const fs::path& home) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".png" && p.parent_path().filename() != "Thumbnails")
            names.push_back(p.filename());
    }
    return names;
}

// An ASCII piece of `a`'s name that `b`'s name does not hold.
std::string distinguishing(const std::string& a, const std::string& b) {
    for (size_t length = 4; length <= a.size(); ++length)
        for (size_t at = 0; at + length <= a.size(); ++at) {
            const std::string piece = a.substr(at, length);
            const bool ascii = std::all_of(piece.begin(), piece.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
            });
            if (ascii && b.find(piece) == std::string::npos) return piece;
        }
    return {};
}

TEST(X11HistoryPanel, TheShortcutShowsTheCapturesTypingNarrowsThemAndAClickElsewhereHidesThePanel) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    capture::test::TempDir dir;
    const std::string home = dir.file("home"), run = dir.file("run");
    fs::create_directories(home);
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path logs = fs::path(home) / "state/Brisklet Capture/Logs";
    auto log = [&] { return readAll(logs, ".log"); };
    auto output = [&] { return readAll(dir.path(), ".txt"); };

    Process app({}, dir.path(), {{"BRISKLET_CAPTURE_HOME", home}, {"XDG_RUNTIME_DIR", run}},
                dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] hot keys registered: ") >= 1; }))
        << output();

    // Another program's red window over the lower part of the screen, above everything else.
    const int screenWidth = DisplayWidth(d, DefaultScreen(d)),
              screenHeight = DisplayHeight(d, DefaultScreen(d));
    XSetWindowAttributes attributes;
    attributes.background_pixel = 0xff0000;
    attributes.override_redirect = True;
    const Window red = XCreateWindow(d, DefaultRootWindow(d), 0, screenHeight / 2, unsigned(screenWidth),
                                     unsigned(screenHeight / 2), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(d, red);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    for (size_t n = 1; n <= 2; ++n) {
        other.press({XK_Control_L, XK_Shift_L}, XK_3);
        ASSERT_TRUE(eventually([&] { return occurrences(log(), "[capture] saved png") == n; })) << log();
        ASSERT_TRUE(eventually([&] { return captures(home).size() == n; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // another second in the next name
    }
    const std::vector<std::string> names = captures(home);
    const std::string piece = distinguishing(names[0], names[1]);
    ASSERT_FALSE(piece.empty()) << names[0] << " / " << names[1];

    // ⌃⌥H is Super+Alt+H.
    other.press({XK_Super_L, XK_Alt_L}, XK_h);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[history] panel opened") == 1; })) << log();
    std::optional<Frame> panel;
    ASSERT_TRUE(eventually([&] { return bool(panel = viewable(d, "캡처 기록")); })) << log();
    EXPECT_EQ(panel->y, 10) << "10 points under the top of the screen";
    EXPECT_EQ(panel->width, 560) << "two cards take the narrowest strip";
    EXPECT_EQ(panel->height, 200);
    EXPECT_TRUE(eventually([&] { return redCards(d, *panel) == 2; })) << redCards(d, *panel);

    // Ctrl+F opens the grid with the search field focused; typing narrows the cards.
    other.press({XK_Control_L}, XK_f);
    ASSERT_TRUE(eventually([&] {
        panel = viewable(d, "캡처 기록");
        return panel && panel->width == 746;
    }));
    EXPECT_TRUE(eventually([&] { return redCards(d, *panel) == 2; })) << redCards(d, *panel);
    EXPECT_TRUE(capture::test::typeText(other, piece));
    EXPECT_TRUE(eventually([&] { return redCards(d, *panel) == 1; })) << "searching for " << piece;

    // A click in the other program's window hides the panel.
    XTestFakeMotionEvent(d, -1, screenWidth / 2, screenHeight - 40, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(eventually([&] { return !viewable(d, "캡처 기록"); })) << log();

    XDestroyWindow(d, red);
    XSync(d, False);
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << output();
}

}  // namespace
