#pragma once
// The real application for on-screen markup tests: the markup command on Super+Alt+J (⌃⌥J; it
// has no default key) over a desktop of one colour, the user's hands on the X server, and where
// the panels and the bar's buttons are. Header-only; link the app and XTest.

#include <gtest/gtest.h>

#include <signal.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// Before Xlib, whose macros clash with their names.
#include "BriskletCapture/Capture/Markup/InlineMarkupSession.h"
#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/SelectionToolbarProbe.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"

namespace capture::test {

inline constexpr unsigned long kGround = 0x3c6e91;

// Where the bar the application shows has its copy button, laid out here as it is there.
inline QPoint copyButtonCentre(QSize& size) {
    std::unique_ptr<QWidget> bar(app::InlineMarkupSession::makeBar());
    bar->setAttribute(Qt::WA_DontShowOnScreen);
    bar->show();
    bar->layout()->activate();
    size = bar->size();
    return bar->findChild<QPushButton*>(QStringLiteral("copy"))->geometry().center();
}

// The application with the markup command on its key, over a desktop of one colour.
struct MarkupApp {
    KeyboardTurn turn;
    OtherClient other;
    X11User user{40};
    AppHome h{R"({"app.onboardingDone":true})"};
    std::unique_ptr<Process> process;
    std::optional<QRect> surface, bar;
    int commands = 0;

    ::Display* display() const { return user.display(); }

    void start() {
        ::Display* d = display();
        ASSERT_NE(d, nullptr);
        XSetWindowBackground(d, DefaultRootWindow(d), kGround);
        XClearWindow(d, DefaultRootWindow(d));
        XSync(d, False);
        {
            capture::UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
            capture::SettingsBox<capture::ShortcutOverrides> keys(app::GlobalShortcuts::settingsKey, {},
                                                                  &defaults);
            capture::ShortcutOverrides overrides;
            overrides["capture.markup"].shortcut = capture::Shortcut{38, 0x1800, "J"};
            keys.save(overrides);
        }
        process =
            std::make_unique<Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(process->pid(), 0);
        ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
            << h.log();
    }

    // The markup command and a drag over (200, 300, 300, 200), until both panels are shown.
    void open(QPoint from = {200, 300}, QPoint to = {500, 500}) {
        other.press({XK_Super_L, XK_Alt_L}, XK_j);
        ++commands;
        ASSERT_TRUE(eventually([&] {
            return occurrences(h.log(), "[app] command capture.markup") == size_t(commands);
        })) << h.log();
        settleEvents(400);
        drag(from, to);
        ASSERT_TRUE(waitForEvents(
            [&] {
                surface = shownWindow(display(), app::InlineMarkupSession::kSurfaceTitle);
                bar = shownWindow(display(), app::InlineMarkupSession::kBarTitle);
                return surface && bar;
            },
            5000))
            << h.log() << h.output();
        settleEvents(200);
    }

    void drag(QPoint from, QPoint to) {
        user.moveTo(from.x(), from.y());
        user.button(true);
        user.moveTo((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        user.moveTo(to.x(), to.y());
        user.button(false);
        settleEvents(200);
    }

    void click(QPoint at) {
        user.moveTo(at.x(), at.y());
        user.button(true);
        user.button(false);
    }

    // The image the copy put on the clipboard, once "복사했어요" was said `times` times.
    QImage copied(size_t times) {
        EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[notice] 복사했어요") == times; }))
            << h.log();
        QImage image;
        waitForEvents(
            [&] {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                if (data && data->hasFormat("image/png")) image.loadFromData(data->data("image/png"), "PNG");
                return !image.isNull();
            },
            5000);
        return image;
    }

    void stop() {
        ASSERT_EQ(::kill(process->pid(), SIGTERM), 0);
        EXPECT_EQ(process->wait(), 0);
        ::Display* d = display();
        XSetWindowBackground(d, DefaultRootWindow(d), 0);
        XClearWindow(d, DefaultRootWindow(d));
        XSync(d, False);
    }
};

inline bool nearColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

inline QRgb rectangleColour() {
    const capture::RGBA red = capture::AnnotationStyle::defaults(capture::AnnotationKind::rectangle).color;
    return qRgb(int(red.r * 255), int(red.g * 255), int(red.b * 255));
}

}  // namespace capture::test
