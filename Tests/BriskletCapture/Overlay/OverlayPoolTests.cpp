// The overlay pool over made-up screens with hand-driven timers: panels are made ahead and reused,
// remade when their screen's frame changes, dropped with their screen, rebuilt once after a burst
// of changes but never while a selection holds them, and their window numbers follow them in and
// out of the set of our own windows. Also the panel's keyboard entry points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

using namespace capture;
using namespace capture::app;

namespace {

OverlayScreen screen(uint32_t id, Rect frame, QRect geometry) {
    OverlayScreen s;
    s.displayId = id;
    s.frame = frame;
    s.geometry = geometry;
    s.visibleFrame = frame;
    return s;
}

class PoolTest : public ::testing::Test {
protected:
    void TearDown() override {
        pool.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int64_t n :
             std::vector<int64_t>(ChromeWindows::numbers().begin(), ChromeWindows::numbers().end()))
            ChromeWindows::remove(n);
    }

    std::vector<OverlayPanel*> borrowed() {
        std::vector<OverlayPanel*> out;
        for (auto& [s, p] : pool->begin()) out.push_back(p);
        return out;
    }

    std::vector<OverlayScreen> screens = {screen(1, Rect(0, 0, 400, 300), QRect(0, 100, 400, 300)),
                                          screen(2, Rect(400, 0, 500, 400), QRect(400, 0, 500, 400))};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<OverlayPool> pool = std::make_unique<OverlayPool>(
        scheduler, [this] { return screens; }, false);
};

class RecordingHandler : public OverlayKeyHandling {
public:
    bool handles = true;
    std::vector<uint32_t> downs, ups, flags;
    bool overlayKeyDown(const platform::KeyPress& key) override {
        downs.push_back(key.keyCode);
        return handles;
    }
    void overlayKeyUp(const platform::KeyPress& key) override { ups.push_back(key.keyCode); }
    void overlayFlagsChanged(uint32_t modifiers) override { flags.push_back(modifiers); }
};

}  // namespace

TEST_F(PoolTest, ASecondSelectionBorrowsTheSamePanels) {
    pool->warmUp();
    EXPECT_EQ(pool->panelsMade(), 2);
    const std::vector<OverlayPanel*> first = borrowed();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(pool->inUse());
    EXPECT_EQ(first[0]->frame(), screens[0].frame);
    EXPECT_EQ(first[0]->geometry(), screens[0].geometry);
    for (OverlayPanel* p : first) {
        EXPECT_TRUE(ChromeWindows::contains(uint32_t(p->windowNumber())));
        EXPECT_TRUE(p->windowFlags() & Qt::X11BypassWindowManagerHint);
        EXPECT_FALSE(p->isVisible());  // made ready, not shown
    }
    pool->handBack();
    EXPECT_FALSE(pool->inUse());
    EXPECT_EQ(borrowed(), first);
    EXPECT_EQ(pool->panelsMade(), 2);
}

TEST_F(PoolTest, APanelWhoseScreenMovedIsRemadeAndOneThatWentIsClosed) {
    pool->warmUp();
    const std::vector<OverlayPanel*> before = pool->panels();
    const int64_t oldNumber = before[0]->windowNumber();

    screens[0].frame = Rect(0, 0, 1280, 800);
    screens[0].geometry = QRect(0, 0, 1280, 800);
    const std::vector<OverlayPanel*> after = borrowed();
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[0]->frame(), Rect(0, 0, 1280, 800));
    EXPECT_EQ(after[1], before[1]);  // an identical frame keeps its panel
    EXPECT_FALSE(ChromeWindows::contains(uint32_t(oldNumber)));
    EXPECT_TRUE(ChromeWindows::contains(uint32_t(after[0]->windowNumber())));
    pool->handBack();

    const int64_t goneNumber = after[1]->windowNumber();
    screens.pop_back();
    EXPECT_EQ(borrowed().size(), 1u);
    EXPECT_EQ(pool->panels().size(), 1u);
    EXPECT_FALSE(ChromeWindows::contains(uint32_t(goneNumber)));
}

TEST_F(PoolTest, ABurstOfScreenChangesRebuildsOnceAfterTheLastOne) {
    pool->warmUp();
    const std::vector<OverlayPanel*> before = pool->panels();
    for (int i = 0; i < 5; ++i) {
        pool->scheduleRebuild();
        scheduler->advance(0.1);
    }
    scheduler->advance(0.19);
    EXPECT_EQ(pool->panelsMade(), 2);
    scheduler->advance(0.02);
    EXPECT_EQ(pool->panelsMade(), 4);  // one rebuild: a fresh panel per screen
    for (OverlayPanel* p : pool->panels())
        EXPECT_TRUE(std::find(before.begin(), before.end(), p) == before.end());
    for (OverlayPanel* p : before) EXPECT_FALSE(ChromeWindows::contains(uint32_t(p->windowNumber())));
    scheduler->advance(5);
    EXPECT_EQ(pool->panelsMade(), 4);
}

TEST_F(PoolTest, NoRebuildWhileASelectionHoldsThePanelsNorAfterItByItself) {
    pool->warmUp();
    pool->scheduleRebuild();
    const std::vector<OverlayPanel*> held = borrowed();  // cancels the pending rebuild
    pool->scheduleRebuild();                             // a change during the selection
    scheduler->advance(1);
    EXPECT_EQ(pool->panelsMade(), 2);
    pool->handBack();
    scheduler->advance(1);
    EXPECT_EQ(pool->panelsMade(), 2);
    EXPECT_EQ(borrowed(), held);
}

TEST_F(PoolTest, ScreensWithoutADisplayGetNoPanelAndForeignPanelsAreNotReplaced) {
    screens[1].displayId.reset();
    EXPECT_EQ(borrowed().size(), 1u);
    EXPECT_EQ(pool->panel(screens[1]), nullptr);

    OverlayPanel foreign(screens[0], false);
    EXPECT_EQ(pool->replace(&foreign, screens[0]), nullptr);
    EXPECT_EQ(pool->panels().size(), 1u);

    OverlayPanel* own = pool->panels().front();
    const int64_t number = own->windowNumber();
    OverlayPanel* fresh = pool->replace(own, screens[0]);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, own);
    EXPECT_FALSE(ChromeWindows::contains(uint32_t(number)));
    EXPECT_EQ(pool->panels(), std::vector<OverlayPanel*>{fresh});
}

TEST_F(PoolTest, HandingBackOrdersOutAndEmptiesEveryPanel) {
    auto handler = std::make_shared<RecordingHandler>();
    for (OverlayPanel* p : borrowed()) {
        p->setContent(new QWidget);
        p->keyHandler = handler;
        p->show();
    }
    pool->handBack();
    for (OverlayPanel* p : pool->panels()) {
        EXPECT_FALSE(p->isVisible());
        EXPECT_EQ(p->content(), nullptr);
        EXPECT_TRUE(p->keyHandler.expired());
    }
}

TEST_F(PoolTest, PanelKeysGoToTheHandlerAndEscapeNeverClosesAPanel) {
    OverlayPanel* panel = borrowed().front();
    panel->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(panel, &escape);
    EXPECT_TRUE(panel->isVisible());

    auto handler = std::make_shared<RecordingHandler>();
    panel->keyHandler = handler;
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(panel, &ret);
    EXPECT_TRUE(ret.isAccepted());
    handler->handles = false;
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    QApplication::sendEvent(panel, &x);
    EXPECT_FALSE(x.isAccepted());  // passed on
    EXPECT_EQ(handler->downs, (std::vector<uint32_t>{KeyCodes::returnKey, 7}));

    // Modifiers alone are flag changes, counted as they are after the key.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(panel, &shift);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier);
    QApplication::sendEvent(panel, &alt);
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::AltModifier);
    QApplication::sendEvent(panel, &shiftUp);
    EXPECT_EQ(handler->flags,
              (std::vector<uint32_t>{KeyCodes::shift, KeyCodes::shift | KeyCodes::option, KeyCodes::option}));

    // A held Space repeats as releases and presses; only the last release is a key-up.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(panel, &repeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(panel, &release);
    EXPECT_EQ(handler->ups, (std::vector<uint32_t>{KeyCodes::space}));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(PoolTest, TranslucencyIsDecidedForEachSessionAndPanelsOfTheWrongKindAreMadeAnew) {
    bool managed = true;
    pool = std::make_unique<OverlayPool>(
        scheduler, [this] { return screens; }, std::function<bool()>([&] { return managed; }));
    pool->warmUp();
    ASSERT_EQ(pool->panelsMade(), 2);
    for (OverlayPanel* p : borrowed()) EXPECT_TRUE(p->testAttribute(Qt::WA_TranslucentBackground));
    pool->handBack();

    // The manager stops while the panels are idle: the next session gets opaque panels.
    managed = false;
    EXPECT_FALSE(pool->decideTranslucency());
    for (OverlayPanel* p : borrowed()) EXPECT_FALSE(p->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(pool->panelsMade(), 4);
    EXPECT_FALSE(pool->translucent());

    // While a session holds the panels nothing changes under it.
    managed = true;
    EXPECT_FALSE(pool->decideTranslucency());
    EXPECT_EQ(pool->panelsMade(), 4);
    pool->handBack();
    // The same answer as before keeps the panels.
    managed = false;
    borrowed();
    EXPECT_EQ(pool->panelsMade(), 4);
    pool->handBack();
    // A rebuild asks again.
    managed = true;
    pool->scheduleRebuild();
    scheduler->advance(0.3);
    EXPECT_TRUE(pool->translucent());
    for (OverlayPanel* p : pool->panels()) EXPECT_TRUE(p->testAttribute(Qt::WA_TranslucentBackground));
}

// A pointer event that lands on the panel itself goes on to its content once, and one the content
// ignores comes back up to the panel without being passed on again.
TEST_F(PoolTest, APointerEventOnThePanelReachesItsContentOnceEvenWhenTheContentIgnoresIt) {
    class Content : public QWidget {
    public:
        using QWidget::QWidget;
        int presses = 0;
        bool accepts = true;

    protected:
        void mousePressEvent(QMouseEvent* event) override {
            ++presses;
            event->setAccepted(accepts);
        }
    };
    OverlayPanel panel(screen(1, Rect(0, 0, 800, 400), QRect(0, 0, 800, 400)), false);
    auto* content = new Content(&panel);
    content->setGeometry(0, 0, 800, 400);
    panel.setContent(content);
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts ? "accepted" : "ignored");
        content->accepts = accepts;
        content->presses = 0;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(800, 400), QPointF(800, 400), QPointF(800, 400),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &press);
        EXPECT_EQ(content->presses, 1);
        EXPECT_EQ(press.isAccepted(), accepts);
    }
}
