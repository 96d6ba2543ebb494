// On-screen markup through the real application: its command by a hot key, a drag for the region,
// a rectangle drawn on the panel over it and the bar's copy, checked on the clipboard.
#include <gtest/gtest.h>

#include <signal.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>

// Before Xlib, whose macros clash with their names.
#include "BriskletCapture/Capture/InlineMarkupSession.h"
#include "BriskletCapture/Shared/GlobalShortcuts.h"
#include "CaptureCore/Editor/AnnotationStyle.h"
#include "CaptureCore/Shared/SettingsBox.h"
#include "CaptureCore/Shared/ShortcutOverride.h"
#include "CaptureCore/Shared/UserDefaults.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/SelectionToolbarProbe.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"

using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;

namespace {

constexpr unsigned long kGround = 0x3c6e91;

// The shown top-level window of that name, in root coordinates.
std::optional<QRect> shownWindow(::Display* d, const std::string& title) {
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<QRect> found;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (capture::test::netWmName(d, children[i]) == title) found = QRect(a.x, a.y, a.width, a.height);
    }
    if (children) XFree(children);
    return found;
}

// Where the bar the application shows has its copy button, laid out here as it is there.
QPoint copyButtonCentre(QSize& size) {
    std::unique_ptr<QWidget> bar(capture::app::InlineMarkupSession::makeBar());
    bar->setAttribute(Qt::WA_DontShowOnScreen);
    bar->show();
    bar->layout()->activate();
    size = bar->size();
    return bar->findChild<QPushButton*>(QStringLiteral("copy"))->geometry().center();
}

}  // namespace

TEST(X11Launch, MarkupDrawsARectangleOverTheRegionAndCopiesTheMarkedCapture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    capture::test::X11User user(40);
    ::Display* d = user.display();
    ASSERT_NE(d, nullptr);
    XSetWindowBackground(d, DefaultRootWindow(d), kGround);
    XClearWindow(d, DefaultRootWindow(d));
    XSync(d, False);

    capture::test::AppHome h(R"({"app.onboardingDone":true})");
    {
        // The markup command has no default key: Super+Alt+M (⌃⌥M) here.
        capture::UserDefaults defaults(h.home + "/config/Brisklet Capture/defaults.json");
        capture::SettingsBox<capture::ShortcutOverrides> keys(capture::app::GlobalShortcuts::settingsKey, {},
                                                             &defaults);
        capture::ShortcutOverrides overrides;
        overrides["capture.markup"].shortcut = capture::Shortcut{46, 0x1800, "M"};
        keys.save(overrides);
    }
    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; })) << h.log();

    other.press({XK_Super_L, XK_Alt_L}, XK_m);
    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] command capture.markup") == 1; })) << h.log();
    capture::test::settleEvents(400);
    // The region: 300 by 200 from (200, 300).
    user.moveTo(200, 300);
    user.button(true);
    user.moveTo(350, 400);
    user.moveTo(500, 500);
    user.button(false);

    std::optional<QRect> surface, bar;
    ASSERT_TRUE(capture::test::waitForEvents(
        [&] {
            surface = shownWindow(d, capture::app::InlineMarkupSession::kSurfaceTitle);
            bar = shownWindow(d, capture::app::InlineMarkupSession::kBarTitle);
            return surface && bar;
        },
        5000))
        << h.log() << h.output();
    EXPECT_EQ(*surface, QRect(200, 300, 300, 200)) << "the panel covers exactly the region";
    QSize barSize;
    const QPoint copy = copyButtonCentre(barSize);
    ASSERT_EQ(bar->size(), barSize) << "the bar is laid out as here";
    EXPECT_EQ(bar->bottom() + 1, 300 - 4) << "above the region";

    // A rectangle from (250, 350) to (400, 450): 50 by 50 in, 150 by 100.
    capture::test::settleEvents(200);
    user.moveTo(250, 350);
    user.button(true);
    user.moveTo(320, 400);
    user.moveTo(400, 450);
    user.button(false);
    capture::test::settleEvents(200);
    const QPoint at = bar->topLeft() + copy;
    user.moveTo(at.x(), at.y());
    user.button(true);
    user.button(false);

    ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[notice] 복사했어요") == 1; })) << h.log();
    QImage copied;
    ASSERT_TRUE(capture::test::waitForEvents(
        [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (data && data->hasFormat("image/png")) copied.loadFromData(data->data("image/png"), "PNG");
            return !copied.isNull();
        },
        5000))
        << "the clipboard holds the capture";
    ASSERT_EQ(copied.size(), QSize(300, 200));
    EXPECT_FALSE(shownWindow(d, capture::app::InlineMarkupSession::kSurfaceTitle)) << "the panels went";
    const capture::RGBA red = capture::AnnotationStyle::defaults(capture::AnnotationKind::rectangle).color;
    const QRgb stroke = qRgb(int(red.r * 255), int(red.g * 255), int(red.b * 255));
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
               std::abs(qBlue(a) - qBlue(b)) < 40;
    };
    // Each edge of the rectangle in the rectangle's colour; the region itself elsewhere.
    for (QPoint edge : {QPoint(50, 100), QPoint(200, 100), QPoint(120, 50), QPoint(120, 150)})
        EXPECT_TRUE(near(copied.pixel(edge), stroke))
            << edge.x() << "," << edge.y() << ": " << std::hex << (copied.pixel(edge) & 0xFFFFFF);
    for (QPoint ground : {QPoint(120, 100), QPoint(10, 10), QPoint(290, 190)})
        EXPECT_EQ(copied.pixel(ground) & 0xFFFFFF, kGround) << ground.x() << "," << ground.y();
    EXPECT_EQ(occurrences(h.log(), "mode=markup"), 1u) << h.log();

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0);
    XSetWindowBackground(d, DefaultRootWindow(d), 0);
    XClearWindow(d, DefaultRootWindow(d));
    XSync(d, False);
}
