#pragma once
// The real application under a test on a private X server, as the card tests drive it: started in
// a home of its own, a whole-screen capture by its hot key, and its windows found by their names.
// The test process keeps its Qt event loop running in every wait (drop targets answer from it).
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "Support/AppProcess.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"

#include <X11/Xlib.h>

namespace capture::test {

namespace fs = std::filesystem;

// The captures written so far, oldest first.
inline std::vector<fs::path> captures(const std::string& home) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home, ec))
        if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("브리스클릿 캡처", 0) == 0)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    return files;
}

// A window's UTF-8 name (_NET_WM_NAME): Korean titles do not survive WM_NAME's Latin-1.
inline std::string netName(::Display* d, ::Window w) {
    const Atom property = XInternAtom(d, "_NET_WM_NAME", False), type = XInternAtom(d, "UTF8_STRING", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// A mapped window whose name is `title`, with its place on the root window.
inline std::optional<QRect> mappedWindow(::Display* d, const std::string& title) {
    std::function<std::optional<QRect>(::Window)> search = [&](::Window w) -> std::optional<QRect> {
        if (netName(d, w) == title) {
            const bool match = true;
            XWindowAttributes a{};
            if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
                int x = 0, y = 0;
                ::Window child = 0;
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
                return QRect(x, y, a.width, a.height);
            }
        }
        ::Window r = 0, p = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &p, &kids, &n)) return std::nullopt;
        std::optional<QRect> found;
        for (unsigned i = 0; i < n && !found; ++i) found = search(kids[i]);
        if (kids) XFree(kids);
        return found;
    };
    return search(DefaultRootWindow(d));
}

// The real application in a private home on the server of $DISPLAY, its first card found on screen.
class X11CardApp : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        if (!defaults.empty()) {
            fs::create_directories(home + "/config/Brisklet Capture");
            std::ofstream(home + "/config/Brisklet Capture/defaults.json") << defaults;
        }
        XTestFakeMotionEvent(keys.display(), -1, 900, 300, CurrentTime);
        XSync(keys.display(), False);
        app = std::make_unique<Process>(
            std::vector<std::string>{}, home,
            std::vector<std::pair<std::string, std::string>>{
                {"BRISKLET_CAPTURE_HOME", home}, {"HOME", home}, {"XDG_RUNTIME_DIR", runtime()}},
            home + "/app.txt");
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(wait([&] { return log().find("[app] hot keys registered: ") != std::string::npos; })) << log();
    }
    std::string runtime() {
        const std::string dir = home + "/run";
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        return dir;
    }
    std::string log() {
        std::string text;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(home, ec))
            if (entry.path().extension() == ".log" || entry.path().filename() == "app.txt") {
                std::ifstream in(entry.path());
                text += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        return text;
    }
    static bool wait(const std::function<bool()>& done, int ms = 15000) {
        return waitForEvents(done, ms);
    }
    // A whole-screen capture (Ctrl+Shift+3) and the rectangle of its card once it has settled.
    std::optional<QRect> captureAndFindCard(size_t expected) {
        keys.press({XK_Control_L, XK_Shift_L}, XK_3);
        if (!wait([&] { return captures(home).size() == expected; })) return std::nullopt;
        std::optional<QRect> panel;
        // Settled: 4 points inside the bottom right corner.
        if (!wait([&] {
                panel = mappedWindow(keys.display(), "Brisklet Capture cards");
                return panel && panel->right() == 1920 - 4 - 1 && panel->bottom() == 1080 - 4 - 1;
            }))
            return std::nullopt;
        settleEvents(400);  // the newest card's rise into its slot
        return QRect(panel->left() + 16, panel->bottom() + 1 - 16 - 158, 244, 158);
    }

    // From a point of the card, with `modifier` held from before the press: upwards past the 6
    // points that open the ring and on over its first slice ("JPG", straight up), then let go.
    void radialDragUp(QPoint start, KeySym modifier) {
        pointer.moveTo(start.x() - 10, start.y());
        pointer.moveTo(start.x(), start.y());
        const unsigned key = keys.keycode(modifier);
        XTestFakeKeyEvent(pointer.display(), key, True, CurrentTime);
        XSync(pointer.display(), False);
        pointer.button(true);
        for (int dy = 4; dy <= 64; dy += 10) pointer.moveTo(start.x(), start.y() - dy);
        pointer.button(false);
        XTestFakeKeyEvent(pointer.display(), key, False, CurrentTime);
        XSync(pointer.display(), False);
    }

    TempDir dir;
    const std::string home = dir.file("home");
    // The stored defaults the application starts with (set in a fixture's constructor); empty: a
    // first launch.
    std::string defaults;
    OtherClient keys;
    X11User pointer{25};
    std::unique_ptr<Process> app;
};


}  // namespace capture::test
