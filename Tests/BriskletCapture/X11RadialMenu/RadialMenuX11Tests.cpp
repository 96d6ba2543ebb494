// On a real X server: the radial menu sits over the card that opened it and lets every press and
// motion through to the windows beneath, while it follows the pointer and after.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <QWidget>
#include <memory>

#include "BriskletCapture/Library/Cards/RadialMenu.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

using namespace capture;
using namespace capture::app;
using capture::test::waitForEvents;

namespace {

// These tests move the pointer: on a server of their own, other tests running at the same time
// cannot move it under them. Static: made before main() opens the Qt application.
capture::test::ProcessX11Server privateServer("1920x1080");

Display* display() { return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display(); }

// Stands in for a card: an Alt-drag on it opens the menu at the press, feeds it the pointer and
// finishes it on release, the way the card host does.
class FakeCard : public QWidget {
public:
    FakeCard() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setMouseTracking(true);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(40, 120, 60));
        setPalette(p);
    }
    bool opensMenu = true;
    std::unique_ptr<RadialMenu> menu;
    std::vector<std::string> ran;
    int presses = 0, releases = 0, movesInsidePanel = 0, hoversInsidePanel = 0;
    QPoint lastPress;
    QRect panelArea;  // global; where the menu's panel stood

protected:
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        lastPress = e->globalPosition().toPoint();
        if (!opensMenu) return;
        std::vector<RadialMenu::Item> items;
        for (const char* name : {"copy", "save", "pin", "delete"}) {
            items.push_back({QString::fromUtf8(name), "doc.on.doc", [this, name] { ran.push_back(name); }});
        }
        menu = std::make_unique<RadialMenu>(lastPress, std::move(items), [this] { menu.reset(); });
        panelArea = menu->panel()->geometry();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->globalPosition().toPoint();
        if (menu) {
            menu->track(p);
            if (panelArea.contains(p)) ++movesInsidePanel;
        } else if (panelArea.contains(p)) {
            ++hoversInsidePanel;
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        ++releases;
        if (menu) menu->finish(e->globalPosition().toPoint());
    }
};

class RadialMenuX11 : public ::testing::Test {
protected:
    void SetUp() override {
        card.setGeometry(300, 200, 700, 600);
        card.show();
        ASSERT_TRUE(waitForEvents([&] { return card.isVisible() && card.windowHandle()->isExposed(); }, 3000));
        test::settleEvents(100);
    }
    FakeCard card;
    test::X11User user{40};
};

TEST_F(RadialMenuX11, DragRunsTheItemUnderThePointerWhileTheCardKeepsTheMouse) {
    user.moveTo(650, 500);
    user.button(true);
    ASSERT_TRUE(card.menu);
    ASSERT_TRUE(waitForEvents([&] { return card.menu->panel()->windowHandle()->isExposed(); }, 3000));
    EXPECT_EQ(card.panelArea, QRect(510, 360, 280, 280));

    // Up and to the right across the panel: the highlight follows.
    user.moveTo(650, 470);
    user.moveTo(660, 440);
    ASSERT_TRUE(card.menu);
    EXPECT_EQ(card.menu->model().selected(), 0);
    user.moveTo(720, 505);
    EXPECT_EQ(card.menu->model().selected(), 1);
    EXPECT_GE(card.movesInsidePanel, 3);

    user.button(false);
    EXPECT_EQ(card.releases, 1);
    EXPECT_FALSE(card.menu);
    EXPECT_EQ(card.ran, std::vector<std::string>{"save"});
}

TEST_F(RadialMenuX11, PanelIsAnInputTransparentPopUpWindow) {
    card.opensMenu = false;
    RadialMenu menu({650, 500}, {{"복사", "doc.on.doc", [] {}}}, [] {});
    card.panelArea = menu.panel()->geometry();
    ASSERT_TRUE(waitForEvents([&] { return menu.panel()->windowHandle()->isExposed(); }, 3000));

    const Window w = static_cast<Window>(menu.panel()->winId());
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display(), w, &attributes));
    EXPECT_TRUE(attributes.override_redirect);  // above managed windows, as pop-up menus are
    int count = -1, ordering = 0;
    XRectangle* input = XShapeGetRectangles(display(), w, ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0) << "the panel must have an empty input shape";
    if (input) XFree(input);

    // With no button held, the pointer over the ring and a click on it reach the card beneath.
    user.moveTo(640, 490);
    user.moveTo(660, 470);
    EXPECT_GE(card.hoversInsidePanel, 1);
    user.button(true);
    user.button(false);
    EXPECT_EQ(card.presses, 1);
    EXPECT_EQ(card.lastPress, QPoint(660, 470));
    EXPECT_EQ(card.releases, 1);
    EXPECT_TRUE(menu.panel()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
}

}  // namespace
