// Against a real X server with a window manager (scripts/test starts Xvfb and openbox).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "BriskletCapture/Shell/NoticePanel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace capture;
using namespace capture::app;

namespace {

Display* display() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

std::vector<std::string> atomList(Window w, const char* property) {
    Display* d = display();
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            out.emplace_back(name);
            XFree(name);
        }
        XFree(data);
    }
    return out;
}

std::optional<unsigned long> cardinal(Window w, const char* property) {
    Display* d = display();
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (count == 1) out = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return out;
}

bool viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display(), w, &a) && a.map_state == IsViewable;
}

}  // namespace

TEST(NoticeWindow, FloatsOnEveryDesktopOutOfTheTaskbarWithoutTakingFocus) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget front;
    front.setWindowTitle(QStringLiteral("front"));
    front.resize(300, 200);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == front.windowHandle(); }));
    Window focusBefore;
    int revert;
    XGetInputFocus(display(), &focusBefore, &revert);

    auto clock = std::make_shared<ManualClock>();
    auto scheduler = std::make_shared<ManualScheduler>(clock);
    NoticePanel panel{{clock, scheduler, nullptr}};
    std::vector<WId> shown;
    QObject::connect(&panel, &NoticePanel::windowShown, [&](WId id) { shown.push_back(id); });
    panel.notify(QStringLiteral("영역 크기를 복사했어요"));
    scheduler->advance(NoticePanel::kFadeIn);
    GlassPanel* window = panel.current();
    ASSERT_NE(window, nullptr);
    const auto id = static_cast<Window>(window->winId());
    ASSERT_EQ(shown, std::vector<WId>{window->winId()});
    ASSERT_TRUE(waitFor([&] { return viewable(id); }));
    // Let the window manager settle.
    waitFor([] { return false; }, 200);

    // As the window manager keeps them once the window is mapped. Some managers express
    // "sticky" only as the all-desktops number and drop the state atom.
    const auto states = atomList(id, "_NET_WM_STATE");
    auto has = [&](const char* state) {
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    EXPECT_TRUE(has("_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(has("_NET_WM_STATE_SKIP_TASKBAR"));
    const auto desktop = cardinal(id, "_NET_WM_DESKTOP");
    ASSERT_TRUE(desktop.has_value());
    EXPECT_EQ(*desktop & 0xFFFFFFFFul, 0xFFFFFFFFul);
    XWMHints* hints = XGetWMHints(display(), id);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input);
    XFree(hints);

    Window focusAfter;
    XGetInputFocus(display(), &focusAfter, &revert);
    EXPECT_EQ(focusAfter, focusBefore);
    EXPECT_EQ(QGuiApplication::focusWindow(), front.windowHandle());

    // On the pointer's screen, 20 from the right edge and 16 below the top of its work area.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QRect surface = window->surfaceGeometry();
    EXPECT_EQ(surface.right() + 1, area.right() + 1 - 20);
    EXPECT_EQ(surface.top(), area.top() + 16);
}
