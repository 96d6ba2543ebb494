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
#include <memory>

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

// The application with the markup command on Super+Alt+M (⌃⌥M; it has no default key), over a
// desktop of one colour, and the user's hands.
struct MarkupApp {
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    capture::test::X11User user{40};
    capture::test::AppHome h{R"({"app.onboardingDone":true})"};
    std::unique_ptr<Process> app;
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
            capture::SettingsBox<capture::ShortcutOverrides> keys(capture::app::GlobalShortcuts::settingsKey,
                                                                  {}, &defaults);
            capture::ShortcutOverrides overrides;
            overrides["capture.markup"].shortcut = capture::Shortcut{46, 0x1800, "M"};
            keys.save(overrides);
        }
        app = std::make_unique<Process>(std::vector<std::string>{}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(app->pid(), 0);
        ASSERT_TRUE(eventually([&] { return occurrences(h.log(), "[app] hot keys registered: ") >= 1; }))
            << h.log();
    }

    // The markup command and a drag over (200, 300, 300, 200), until both panels are shown.
    void open() {
        other.press({XK_Super_L, XK_Alt_L}, XK_m);
        ++commands;
        ASSERT_TRUE(eventually([&] {
            return occurrences(h.log(), "[app] command capture.markup") == size_t(commands);
        })) << h.log();
        capture::test::settleEvents(400);
        drag({200, 300}, {500, 500});
        ASSERT_TRUE(capture::test::waitForEvents(
            [&] {
                surface = shownWindow(display(), capture::app::InlineMarkupSession::kSurfaceTitle);
                bar = shownWindow(display(), capture::app::InlineMarkupSession::kBarTitle);
                return surface && bar;
            },
            5000))
            << h.log() << h.output();
        capture::test::settleEvents(200);
    }

    void drag(QPoint from, QPoint to) {
        user.moveTo(from.x(), from.y());
        user.button(true);
        user.moveTo((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        user.moveTo(to.x(), to.y());
        user.button(false);
        capture::test::settleEvents(200);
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
        capture::test::waitForEvents(
            [&] {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                if (data && data->hasFormat("image/png")) image.loadFromData(data->data("image/png"), "PNG");
                return !image.isNull();
            },
            5000);
        return image;
    }

    void stop() {
        ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
        EXPECT_EQ(app->wait(), 0);
        ::Display* d = display();
        XSetWindowBackground(d, DefaultRootWindow(d), 0);
        XClearWindow(d, DefaultRootWindow(d));
        XSync(d, False);
    }
};

bool nearColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

QRgb rectangleColour() {
    const capture::RGBA red = capture::AnnotationStyle::defaults(capture::AnnotationKind::rectangle).color;
    return qRgb(int(red.r * 255), int(red.g * 255), int(red.b * 255));
}

}  // namespace

TEST(X11Launch, MarkupDrawsARectangleOverTheRegionAndCopiesTheMarkedCapture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    MarkupApp m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    ASSERT_NO_FATAL_FAILURE(m.open());
    EXPECT_EQ(*m.surface, QRect(200, 300, 300, 200)) << "the panel covers exactly the region";
    QSize barSize;
    const QPoint copy = copyButtonCentre(barSize);
    ASSERT_EQ(m.bar->size(), barSize) << "the bar is laid out as here";
    EXPECT_EQ(m.bar->bottom() + 1, 300 - 4) << "above the region";

    // A rectangle from (250, 350) to (400, 450): 50 by 50 in, 150 by 100.
    m.drag({250, 350}, {400, 450});
    m.click(m.bar->topLeft() + copy);
    const QImage copied = m.copied(1);
    ASSERT_EQ(copied.size(), QSize(300, 200)) << "the clipboard holds the region";
    EXPECT_FALSE(shownWindow(m.display(), capture::app::InlineMarkupSession::kSurfaceTitle))
        << "the panels went";
    // Each edge of the rectangle in the rectangle's colour; the region itself elsewhere.
    for (QPoint edge : {QPoint(50, 100), QPoint(200, 100), QPoint(120, 50), QPoint(120, 150)})
        EXPECT_TRUE(nearColour(copied.pixel(edge), rectangleColour()))
            << edge.x() << "," << edge.y() << ": " << std::hex << (copied.pixel(edge) & 0xFFFFFF);
    for (QPoint ground : {QPoint(120, 100), QPoint(10, 10), QPoint(290, 190)})
        EXPECT_EQ(copied.pixel(ground) & 0xFFFFFF, kGround) << ground.x() << "," << ground.y();
    EXPECT_EQ(occurrences(m.h.log(), "mode=markup"), 1u) << m.h.log();
    m.stop();
}

TEST(X11Launch, MarkupTakesItsKeysCtrlZUndoesAndEscEndsWithNothingWritten) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    MarkupApp m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    QSize barSize;
    const QPoint copy = copyButtonCentre(barSize);

    // Esc, pressed as the user would, ends the markup and writes nothing.
    ASSERT_NO_FATAL_FAILURE(m.open());
    m.drag({250, 350}, {400, 450});
    m.other.press({}, XK_Escape);
    EXPECT_TRUE(capture::test::waitForEvents(
        [&] { return !shownWindow(m.display(), capture::app::InlineMarkupSession::kSurfaceTitle); }, 5000))
        << "Esc reached the markup";
    capture::test::settleEvents(300);
    EXPECT_EQ(occurrences(m.h.log(), "mode=markup"), 0u) << m.h.log();

    // Two rectangles, Ctrl+Z takes back the second only.
    ASSERT_NO_FATAL_FAILURE(m.open());
    m.drag({220, 320}, {300, 380});
    m.drag({250, 350}, {400, 450});
    m.other.press({XK_Control_L}, XK_z);
    capture::test::settleEvents(200);
    m.click(m.bar->topLeft() + copy);
    const QImage copied = m.copied(1);
    ASSERT_EQ(copied.size(), QSize(300, 200));
    EXPECT_TRUE(nearColour(copied.pixel(20, 40), rectangleColour())) << "the first rectangle stays";
    EXPECT_EQ(copied.pixel(200, 100) & 0xFFFFFF, kGround) << "the second was taken back";
    m.stop();
}
