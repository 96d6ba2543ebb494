#pragma once
// The running application's windows as its own census reports them (BRISKLET_TEST_CENSUS, in
// builds with the tests): where each window is on the screen, where its texts and controls are,
// and what the keyboard reaches in it. `AppCensusTest` is a test with one such application, and
// the hands and eyes to work its windows.
// Header-only; Qt before Xlib.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Services/LegibilityCensus.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "CaptureCore/Shared/Url.h"
#include "Legibility.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"

#include <X11/keysym.h>
#include <csignal>

namespace capture::test {

// A window of the running application as its own census reports it: where it is on the screen
// and where its texts and controls are inside it (window coordinates).
struct ShownWindow {
    std::string className, title;
    QRect frame;
    std::vector<app::LegibilityCensus::Entry> entries;
    // What the keyboard reaches: each control, whether Tab stops at it; the focused widget.
    struct Control {
        std::string what;
        QRect whole;
        bool stop = false;
    };
    std::vector<Control> controls;
    std::optional<Control> focus;
    bool active = false;
};

inline QRect rectOf(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
}

// Every window of ours that shows now; nothing when the application does not answer.
inline std::vector<ShownWindow> census(const std::string& path) {
    namespace fs = std::filesystem;
    std::ofstream(path + ".want") << "";
    if (!waitForEvents([&] { return !fs::exists(path + ".want"); }, 5000)) return {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::vector<ShownWindow> out;
    for (const QJsonValue& w : QJsonDocument::fromJson(file.readAll()).object().value("windows").toArray()) {
        const QJsonObject o = w.toObject();
        ShownWindow shown{o.value("class").toString().toStdString(),
                          o.value("title").toString().toStdString(),
                          rectOf(o.value("frame")),
                          {},
                          {},
                          {},
                          false};
        for (const QJsonValue& e : o.value("entries").toArray()) {
            const QJsonObject entry = e.toObject();
            shown.entries.push_back({entry.value("kind").toString() == "text"
                                         ? app::LegibilityCensus::Entry::Kind::text
                                         : app::LegibilityCensus::Entry::Kind::block,
                                     entry.value("what").toString().toStdString(),
                                     rectOf(entry.value("area")), rectOf(entry.value("whole"))});
        }
        const QJsonObject keyboard = o.value("keyboard").toObject();
        for (const QJsonValue& c : keyboard.value("controls").toArray())
            shown.controls.push_back({c.toObject().value("what").toString().toStdString(),
                                      rectOf(c.toObject().value("whole")),
                                      c.toObject().value("stop").toBool()});
        if (const QJsonObject focus = keyboard.value("focus").toObject(); !focus.isEmpty()) {
            shown.focus = ShownWindow::Control{focus.value("what").toString().toStdString(),
                                               rectOf(focus.value("whole")), true};
            shown.active = focus.value("active").toBool();
        }
        out.push_back(std::move(shown));
    }
    return out;
}

inline std::string names(const std::vector<ShownWindow>& windows) {
    std::string out;
    for (const ShownWindow& w : windows)
        out += w.className + " \"" + w.title + "\" " + std::to_string(w.frame.width()) + "x" +
               std::to_string(w.frame.height()) + "\n";
    return out;
}

// A test with one running application (started by the test's SetUp into `app`) whose census is
// written to the home's census.json.
class AppCensusTest {
protected:
    AppCensusTest() { h.env.emplace_back("BRISKLET_TEST_CENSUS", h.file("census.json")); }
    ~AppCensusTest() { stop(); }

    // Ends the application, as its session ends.
    void stop() {
        if (app) {
            ::kill(app->pid(), SIGTERM);
            app->wait();
            app.reset();
        }
    }

    // A first launch (the onboarding comes first) in `appearance`, with keys that stop a
    // recording, combine pictures (which the file dialog finds in the capture folder, a.png and
    // b.png) and capture to translate: Super+Alt+0, J and Y.
    void prepareFirstLaunch(const std::string& appearance) {
        namespace fs = std::filesystem;
        UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        CapturePreferences prefs = CapturePreferences::box(defaults).load();
        prefs.appearance = appearance;
        // The card of a recording would stand over the windows opened after it.
        prefs.recordingCard = false;
        prefs.folder = Url::fileURL(h.file("captures"));
        fs::create_directories(h.file("captures"));
        for (const char* name : {"a.png", "b.png"}) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(200, 40, 40));
            picture.save(QString::fromStdString(h.file("captures/") + name));
        }
        CapturePreferences::box(defaults).save(prefs);
        ShortcutOverrides shortcuts;
        shortcuts["record.stop"].shortcut = Shortcut{29, KeyCodes::control | KeyCodes::option, "0"};
        shortcuts["tools.combine"].shortcut = Shortcut{38, KeyCodes::control | KeyCodes::option, "J"};
        shortcuts["capture.translate"].shortcut = Shortcut{16, KeyCodes::control | KeyCodes::option, "Y"};
        SettingsBox<ShortcutOverrides>("settings.shortcuts", {}, &defaults).save(shortcuts);
        defaults.flush();
    }

    std::vector<ShownWindow> windows() { return census(h.file("census.json")); }

    // The window titled `name` or whose class name ends in it as it shows now, of several so
    // named the one that shows controls.
    std::optional<ShownWindow> find(const std::string& name) {
        for (ShownWindow& w : windows())
            if ((w.title == name || w.className.ends_with(name)) && !w.entries.empty()) return std::move(w);
        return std::nullopt;
    }

    // The shown window titled `name` or whose class name ends in it, once it has settled; of
    // several so named, the one that shows controls.
    // `showing`, when given, is a text the window must show.
    std::optional<ShownWindow> await(const std::string& name, const std::string& showing = {},
                                     int settle = 900) {
        std::optional<ShownWindow> found;
        auto look = [&] {
            for (ShownWindow& w : windows())
                if ((w.title == name || w.className.ends_with(name)) && !w.entries.empty() &&
                    (showing.empty() || shows(w, showing)))
                    return bool(found = std::move(w));
            return false;
        };
        if (!waitForEvents(look, 15000)) return std::nullopt;
        // Laid out, drawn, and any opening animation over.
        settleEvents(settle);
        found.reset();
        look();
        return found;
    }

    std::string opened() { return names(windows()); }

    void click(QPoint at) {
        user.moveTo(at.x(), at.y());
        user.button(true);
        user.button(false);
    }
    // The control of `window` that says `text`.
    static const app::LegibilityCensus::Entry* saying(const ShownWindow& window, const std::string& text) {
        for (const auto& e : window.entries)
            if (e.kind == app::LegibilityCensus::Entry::Kind::text && e.what.ends_with(" \"" + text + "\""))
                return &e;
        return nullptr;
    }
    static bool shows(const ShownWindow& window, const std::string& text) {
        return saying(window, text) != nullptr;
    }
    // Clicks the control of `window` that says `text`; false when it shows none.
    bool click(const ShownWindow& window, const std::string& text) {
        const auto* e = saying(window, text);
        if (e) click(window.frame.topLeft() + e->whole.center());
        return e != nullptr;
    }
    // The texts `window` shows, one line each, for a failure message.
    static std::string textsOf(const ShownWindow& window) {
        std::string out;
        for (const auto& e : window.entries)
            if (e.kind == app::LegibilityCensus::Entry::Kind::text) out += "  " + e.what + "\n";
        return out;
    }
    // Shows a page of English and captures it to translate (Super+Alt+Y, from
    // `prepareFirstLaunch`) by a drag across it; the translation window "캡처 번역" then opens.
    // False when the page does not show. Under a compositing manager the page is not on the
    // screen yet when the capture freezes it, and nothing is read.
    // Until the translation window shows, the page then gone from the screen.
    bool translatePage() {
        QLabel page(QStringLiteral("The quick brown fox jumps over the lazy dog."));
        page.setWindowFlag(Qt::FramelessWindowHint);
        page.setStyleSheet(QStringLiteral("background: white; color: #141414; padding: 40px"));
        QFont large(QStringLiteral("Noto Sans CJK KR"));
        large.setPixelSize(32);
        page.setFont(large);
        page.setGeometry(200, 200, 800, 160);
        if (!showUntilExposed(page)) return false;
        settleEvents(300);
        // A key pressed while the last window is still settling can go unseen: pressed until heard.
        for (int i = 0; i < 3 && occurrences(h.log(), "[app] command capture.translate") == 0; ++i) {
            keys.press({XK_Super_L, XK_Alt_L}, XK_y);
            waitForEvents([&] { return occurrences(h.log(), "[app] command capture.translate") > 0; }, 2000);
        }
        settleEvents(1000);  // the overlay is up and holds the pointer
        const QRect area = page.geometry().adjusted(10, 10, -10, -10);
        user.moveTo(area.left(), area.top());
        user.button(true);
        user.moveTo(area.center().x(), area.center().y());
        user.moveTo(area.right(), area.bottom());
        user.button(false);
        // The page stays until the translation shows: with a compositing manager nothing freezes
        // the screen, which is read once the selection ends.
        const bool shown = bool(await("캡처 번역"));
        page.hide();
        return shown;
    }

    // Until the window titled `name` no longer shows.
    bool gone(const std::string& name) {
        return waitForEvents(
            [&] {
                for (const ShownWindow& w : windows())
                    if (w.title == name) return false;
                return true;
            },
            8000);
    }

    AppHome h;
    X11User user{40};
    OtherClient keys;
    std::unique_ptr<Process> app;
};

}  // namespace capture::test
