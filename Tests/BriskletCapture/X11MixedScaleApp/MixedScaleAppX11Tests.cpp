// Displays of mixed scales through the real application: each case starts a private X server with
// two RandR monitors laid out as a desktop does (side by side, stacked, offset), gives them their
// scales through QT_SCREEN_SCALE_FACTORS, and drags across the seam between them as a user does.
// The still capture must be the dragged area in points, each display's part made of its own
// pixels at the side of the seam where it lies; a recording area must be the dragged area on the
// display holding most of it, in that display's pixels.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "CaptureCore/Recording/RecordingPreferences.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/keysym.h>
#include <sqlite3.h>

namespace fs = std::filesystem;

using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;
using capture::test::X11TestServer;

namespace {

constexpr unsigned long kFirst = 0xd02020, kSecond = 0x2040e0;

struct Monitor {
    const char* name;
    int x, y, width, height;  // pixels
    double scale;
};

struct Layout {
    const char* what;
    Monitor first, second;       // the first is the primary
    int fromX, fromY, toX, toY;  // the drag, in root pixels: from the first display into the second
    double areaWidth, areaHeight;  // the area in points
    // The still capture: its pixel size, and where in it the second display's part starts (a
    // column for displays side by side, a row for stacked ones); `secondBefore` when that part
    // comes first (left or above).
    int width, height;
    bool sideBySide;
    int seam;
    bool secondBefore;
    // The recording of the same area: the size the stream starts with.
    const char* stream;
};

// The drags of the point space's own table, with what the two files must be.
const Layout kLayouts[] = {
    // 220 points on the first display, 140 on the second, at 2×.
    {"1x | 2x", {"L", 0, 0, 1920, 1080, 1}, {"R", 1920, 0, 1920, 1080, 2}, 1700, 300, 2200, 700, 360, 50, 720, 100,
     true, 440, false, "started 220x50 "},
    // 110 points on the first (at 2×), 280 on the second, which holds most of the area.
    {"2x | 1x", {"L", 0, 0, 1920, 1080, 2}, {"R", 1920, 0, 1920, 1080, 1}, 1700, 300, 2200, 500, 390, 350, 780, 700,
     true, 220, false, "started 280x350 "},
    {"side by side", {"L", 0, 0, 1920, 1080, 1}, {"R", 1920, 0, 1920, 1080, 1}, 1700, 300, 2200, 700, 500, 400, 500,
     400, true, 220, false, "started 280x400 "},
    // 80 rows on the upper display, 100 on the 2× one below it.
    {"stacked, 2x below", {"T", 0, 0, 1920, 1080, 1}, {"B", 0, 1080, 1920, 1080, 2}, 100, 1000, 900, 1280, 350, 180,
     700, 360, false, 160, false, "started 700x200 "},
    // From the primary up into the 2× display above it: 90 rows there, 20 on the primary.
    {"stacked, 2x above", {"B", 0, 1080, 1920, 1080, 1}, {"T", 0, 0, 1920, 1080, 2}, 100, 1100, 900, 900, 350, 110,
     700, 220, false, 180, true, "started 700x180 "},
    // The second display 300 pixels lower.
    {"offset", {"L", 0, 0, 1920, 1080, 1}, {"R", 1920, 300, 1920, 1080, 2}, 1700, 400, 2200, 700, 360, 100, 720, 200,
     true, 440, false, "started 220x100 "},
    // At 1.5×: 220 points on the first display, which holds most.
    {"1x | 1.5x", {"L", 0, 0, 1920, 1080, 1}, {"R", 1920, 0, 2880, 1620, 1.5}, 1700, 300, 2220, 900, 420, 300, 630,
     450, true, 330, false, "started 220x300 "},
};

// The area in points of the last capture in the history, as the application recorded it.
std::optional<std::pair<double, double>> recordedArea(const std::string& support) {
    sqlite3* db = nullptr;
    std::optional<std::pair<double, double>> area;
    if (sqlite3_open_v2((support + "/History.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT screen_w, screen_h FROM captures WHERE screen_w IS NOT NULL", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            area = std::pair{sqlite3_column_double(statement, 0), sqlite3_column_double(statement, 1)};
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return area;
}

std::string monitorArg(const Monitor& m) {
    // Millimetres for about 96 dots per inch; Qt's scale comes from the environment.
    return std::to_string(m.width) + "/" + std::to_string(m.width * 254 / 960) + "x" + std::to_string(m.height) + "/" +
           std::to_string(m.height * 254 / 960) + "+" + std::to_string(m.x) + "+" + std::to_string(m.y);
}

std::string number(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The server of one case, and $DISPLAY pointing at it while the case runs.
struct CaseServer {
    std::unique_ptr<X11TestServer> server;
    std::string previous;
    explicit CaseServer(const Layout& k) {
        const int width = std::max(k.first.x + k.first.width, k.second.x + k.second.width);
        const int height = std::max(k.first.y + k.first.height, k.second.y + k.second.height);
        server = std::make_unique<X11TestServer>(std::to_string(width) + "x" + std::to_string(height));
        if (const char* d = getenv("DISPLAY")) previous = d;
        setenv("DISPLAY", server->name().c_str(), 1);
    }
    ~CaseServer() {
        if (previous.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", previous.c_str(), 1);
    }
    bool monitors(const Layout& k) {
        return server->run({"xrandr", "--setmonitor", std::string("*") + k.first.name, monitorArg(k.first), "screen"}) ==
                   0 &&
               server->run({"xrandr", "--setmonitor", k.second.name, monitorArg(k.second), "none"}) == 0;
    }
};

std::optional<fs::path> newestPicture(const fs::path& home) {
    std::optional<fs::path> found;
    fs::file_time_type newest{};
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->path().extension() != ".png" || !it->is_regular_file(ec)) continue;
        if (!found || it->last_write_time(ec) > newest) {
            found = it->path();
            newest = it->last_write_time(ec);
        }
    }
    return found;
}

QColor colour(unsigned long rgb) { return QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff)); }

}  // namespace

TEST(X11MixedScaleApp, ADragAcrossEverySeamIsTheDraggedAreaForAStillCaptureAndARecording) {
    for (const Layout& k : kLayouts) {
        SCOPED_TRACE(k.what);
        CaseServer s(k);
        ASSERT_TRUE(s.monitors(k)) << "xrandr --setmonitor failed";
        X11TestServer& server = *s.server;
        // One colour per display, so the file shows where each part came from.
        server.makeWindow(X11TestServer::window(k.first.x, k.first.y, k.first.width, k.first.height, kFirst).unmanaged());
        server.makeWindow(
            X11TestServer::window(k.second.x, k.second.y, k.second.width, k.second.height, kSecond).unmanaged());

        capture::test::OtherClient keys;
        capture::test::X11User user(40);
        ASSERT_NE(user.display(), nullptr);
        capture::test::AppHome h;
        h.env.emplace_back("QT_SCREEN_SCALE_FACTORS", std::string(k.first.name) + "=" + number(k.first.scale) + ";" +
                                                          k.second.name + "=" + number(k.second.scale));
        {
            capture::UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
            defaults.setBool("app.onboardingDone", true);
            capture::ShortcutOverrides given;
            given["record.area"].shortcut = capture::Shortcut{25, 0x1800, "9"};  // Super+Alt+9
            capture::SettingsBox<capture::ShortcutOverrides>("settings.shortcuts", {}, &defaults).save(given);
            capture::RecordingPreferences prefs;
            prefs.countdown = 0;
            prefs.systemAudio = false;
            prefs.microphone = false;
            capture::RecordingPreferences::box(defaults).save(prefs);
        }
        Process app({}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(capture::test::keysRegistered(h)) << h.log() << h.output();
        auto drag = [&] {
            capture::test::settleEvents(600);
            user.moveTo(k.fromX, k.fromY);
            user.button(true);
            user.moveTo((k.fromX + k.toX) / 2, (k.fromY + k.toY) / 2);
            user.moveTo(k.toX, k.toY);
            capture::test::settleEvents(100);
            user.button(false);
        };

        // The still capture: Ctrl+Shift+4, a drag.
        keys.press({XK_Control_L, XK_Shift_L}, XK_4);
        ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] command capture.area") == 1; })) << h.log();
        drag();
        const std::string saved = "saved png " + std::to_string(k.width) + "x" + std::to_string(k.height) + " mode=area";
        EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "saved png ") == 1; }, std::chrono::seconds(10)))
            << h.log();
        EXPECT_EQ(occurrences(h.log(), saved), 1u) << h.log();
        std::optional<fs::path> file;
        ASSERT_TRUE(eventually([&] { return (file = newestPicture(h.home)).has_value(); })) << h.log();
        const QImage written(QString::fromStdString(file->string()));
        ASSERT_EQ(written.size(), QSize(k.width, k.height)) << *file;
        // Each display's part lies on its side of the seam, in its own colour, up to the seam.
        const int across = k.sideBySide ? k.height / 2 : k.width / 2;
        auto at = [&](int along) {
            return k.sideBySide ? written.pixelColor(along, across) : written.pixelColor(across, along);
        };
        const QColor before = colour(k.secondBefore ? kSecond : kFirst), after = colour(k.secondBefore ? kFirst : kSecond);
        EXPECT_EQ(at(2), before);
        EXPECT_EQ(at(k.seam - 2), before);
        EXPECT_EQ(at(k.seam + 1), after);
        EXPECT_EQ(at((k.sideBySide ? k.width : k.height) - 2), after);
        // The area the history keeps is the dragged one, in points.
        std::optional<std::pair<double, double>> area;
        EXPECT_TRUE(eventually([&] { return (area = recordedArea(h.home + "/data/Brisklet Capture")).has_value(); }));
        if (area) {
            EXPECT_NEAR(area->first, k.areaWidth, 0.5);
            EXPECT_NEAR(area->second, k.areaHeight, 0.5);
        }

        // A recording of an area dragged the same way, started with Return.
        keys.press({XK_Super_L, XK_Alt_L}, XK_9);
        ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] command record.area") == 1; })) << h.log();
        drag();
        capture::test::settleEvents(700);
        keys.press({}, XK_Return);
        EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[recording] started ") == 1; },
                               std::chrono::seconds(10)))
            << h.log();
        EXPECT_EQ(occurrences(h.log(), std::string("[recording] ") + k.stream), 1u) << h.log();

        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        app.wait();
    }
}
