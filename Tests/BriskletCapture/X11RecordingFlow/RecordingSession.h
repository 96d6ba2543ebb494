#pragma once
// What the recording tests through the real application share: the stored settings of a first
// recording over a remembered area, the record keys pressed as a user would, and the saved files
// looked at with FFmpeg's own tools. Header-only.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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
#include "Support/CommandOutput.h"
#include "Support/X11Keyboard.h"

namespace capture::test {

// Carbon key codes of 8, 0 and - with ⌃⌥ (Super+Alt here); the pause keeps its own ⌃⌥Space.
constexpr uint32_t kControlOption = 0x1800;

// A window of a fixed size and plain `background` asked for at (left, top), mapped and raised;
// `left` and `top` then say where the manager put its client on the root.
inline ::Window mapFixedWindow(Display* display, int& left, int& top, int width, int height, unsigned long background,
                               const char* name) {
    XSetWindowAttributes a{};
    a.background_pixel = background;
    const ::Window window = XCreateWindow(display, DefaultRootWindow(display), left, top, width, height, 0,
                                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = left;
    hints.y = top;
    hints.width = hints.min_width = hints.max_width = width;
    hints.height = hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, name);
    XMapRaised(display, window);
    XSync(display, False);
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes w{};
        XGetWindowAttributes(display, window, &w);
        if (w.map_state == IsViewable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    return window;
}

struct Colour {
    int r, g, b;
};
inline constexpr Colour kPalette[] = {{220, 40, 40}, {40, 200, 60}, {40, 60, 220}, {230, 210, 40}};
inline constexpr int kLeft = 100, kTop = 100, kWidth = 320, kHeight = 240;

// A window that shows the next colour of the palette every `period` (a second unless told), from
// a thread of its own.
class ChangingWindow {
public:
    explicit ChangingWindow(std::chrono::milliseconds period = std::chrono::milliseconds(1000))
        : display_(XOpenDisplay(nullptr)) {
        window_ = mapFixedWindow(display_, left, top, kWidth, kHeight, pixel(kPalette[0]), "colours");
        thread_ = std::thread([this, period] {
            for (int n = 1; !stop_; ++n) {
                for (auto slept = std::chrono::milliseconds(0); slept < period && !stop_; slept += std::chrono::milliseconds(50))
                    std::this_thread::sleep_for(std::min(period, std::chrono::milliseconds(50)));
                XSetWindowBackground(display_, window_, pixel(kPalette[n % 4]));
                XClearWindow(display_, window_);
                XSync(display_, False);
            }
        });
    }
    ~ChangingWindow() {
        stop_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    int rootHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }
    int left = kLeft, top = kTop;

private:
    static unsigned long pixel(Colour c) { return (unsigned long)(c.r << 16 | c.g << 8 | c.b); }
    Display* display_;
    ::Window window_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline std::vector<std::filesystem::path> filesWithExtension(const std::filesystem::path& folder,
                                                             const std::string& extension) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == extension) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
inline std::string probe(const std::string& what, const std::filesystem::path& file) {
    return commandOutput("ffprobe -v error " + what + " -of csv=p=0 " + quoted(file));
}

// The stored settings of a first recording: no countdown, the area (root coordinates, y down)
// remembered, the desktop's sound and the microphone both on, and keys for the record commands;
// `edit` changes the recording settings further.
inline void storeSettings(const AppHome& h, int rootHeight, int left, int top, int width, int height,
                          const std::function<void(RecordingPreferences&)>& edit = {}) {
    UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
    defaults.setBool("app.onboardingDone", true);
    RecordingPreferences prefs = RecordingPreferences::box(defaults).load();
    prefs.countdown = 0;
    prefs.rememberRegion = true;
    prefs.systemAudio = true;
    prefs.microphone = true;
    if (edit) edit(prefs);
    RecordingPreferences::box(defaults).save(prefs);
    defaults.setString("recording.lastRegion", RectString::encode(Rect(left, rootHeight - top - height, width, height)));
    ShortcutOverrides keys;
    keys["record.area"].shortcut = Shortcut{28, kControlOption, "8"};
    keys["record.stop"].shortcut = Shortcut{29, kControlOption, "0"};
    keys["record.gif"].shortcut = Shortcut{27, kControlOption, "-"};
    keys["record.restart"].shortcut = Shortcut{25, kControlOption, "9"};
    keys["record.delete"].shortcut = Shortcut{22, kControlOption, "6"};
    SettingsBox<ShortcutOverrides>("settings.shortcuts", {}, &defaults).save(keys);  // GlobalShortcuts::settingsKey
    defaults.flush();
}

struct Session {
    AppHome& h;
    OtherClient& keys;
    size_t starts = 0;
    size_t commands = 0;

    // The record key, then Return on the preparation toolbar; the moment the stream is seen running.
    std::chrono::steady_clock::time_point record(KeySym key) {
        keys.press({XK_Super_L, XK_Alt_L}, key);
        EXPECT_TRUE(eventually([&] { return occurrences(h.log(), std::string("[app] command ")) > commands; })) << h.log();
        commands = occurrences(h.log(), "[app] command ");
        // The toolbar takes the keyboard once it shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        keys.press({}, XK_Return);
        ++starts;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (occurrences(h.log(), "[recording] started ") < starts && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(occurrences(h.log(), "[recording] started "), starts) << h.log();
        return std::chrono::steady_clock::now();
    }
    void stop() { keys.press({XK_Super_L, XK_Alt_L}, XK_0); }
};

}  // namespace capture::test
