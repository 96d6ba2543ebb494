// The markup panels as the user drives them: drags on the canvas, the undo button and key, the
// text field, the end by each button or Esc, the bar beside the region, and what a change of the
// displays does to an open session.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/Markup/InlineMarkupSession.h"

using namespace capture;
using namespace capture::app;
using Output = InlineMarkupOutput;

namespace {

OverlayScreen screen(Rect frame, QRect geometry, Rect visible) {
    OverlayScreen s;
    s.displayId = 1;
    s.frame = frame;
    s.geometry = geometry;
    s.visibleFrame = visible;
    return s;
}

Image solid(int w, int h) {
    ImageBuffer b(w, h);
    b.fill(PixelBGRA{40, 80, 120, 255});
    return Image(std::move(b));
}

class InlineMarkupSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One 1000 by 800 display; the region (400, 500, 200, 100) is Qt's (400, 200, 200, 100).
        screens = {screen(Rect(0, 0, 1000, 800), QRect(0, 0, 1000, 800), Rect(0, 0, 1000, 780))};
        markup = std::make_shared<InlineMarkup>(solid(200, 100), 1);
        InlineMarkupSession::Options options;
        options.screens = [this] { return screens; };
        options.observeScreens = false;
        session = InlineMarkupSession::open(
            markup, Rect(400, 500, 200, 100), [this](std::optional<Output> o) { outputs.push_back(o); },
            options);
        QApplication::processEvents();
    }
    void TearDown() override {
        session.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void mouse(QEvent::Type type, QPoint at) {
        QWidget* canvas = session->canvas();
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    // A key as it reaches the focused widget of the surface.
    bool key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : session->canvas();
        if (target->window() != session->surface()) target = session->canvas();
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    std::vector<OverlayScreen> screens;
    std::shared_ptr<InlineMarkup> markup;
    std::shared_ptr<InlineMarkupSession> session;
    std::vector<std::optional<Output>> outputs;
};

TEST_F(InlineMarkupSessionTest, ThePanelsCoverTheRegionAndSitInTheChromeWindowsWhileOpen) {
    ASSERT_TRUE(session->surface() && session->bar());
    EXPECT_EQ(session->surface()->geometry(), QRect(400, 200, 200, 100));
    EXPECT_EQ(session->canvas()->size(), QSize(200, 100));
    EXPECT_EQ(session->surface()->windowTitle().toStdString(), "캡처 영역에 직접 그리기");
    EXPECT_EQ(session->bar()->windowTitle().toStdString(), "화면에 바로 주석");
    EXPECT_EQ(session->canvas()->accessibleName().toStdString(), "화면 주석 영역");
    EXPECT_EQ(session->toolMenu()->accessibleName().toStdString(), "주석 도구");
    ASSERT_EQ(session->toolMenu()->count(), 9);
    EXPECT_EQ(session->toolMenu()->itemText(6).toStdString(), "측정");
    // Above the region: its bottom edge 4 points over the region's top.
    EXPECT_EQ(session->bar()->geometry().bottom() + 1, 200 - 4);
    EXPECT_NEAR(session->bar()->geometry().center().x(), 500, 1);
    const int64_t surface = session->surface()->windowNumber();
    const auto bar = static_cast<int64_t>(session->bar()->winId());
    EXPECT_TRUE(ChromeWindows::numbers().count(surface) && ChromeWindows::numbers().count(bar));

    session->finish(std::nullopt);
    EXPECT_FALSE(ChromeWindows::numbers().count(surface) || ChromeWindows::numbers().count(bar));
    EXPECT_EQ(outputs, std::vector<std::optional<Output>>{std::nullopt});
    session->finish(Output::copy);
    EXPECT_EQ(outputs.size(), 1u) << "the completion runs once";
}

TEST_F(InlineMarkupSessionTest, DragsDrawTheUndoButtonFollowsTheStackAndCtrlZUndoes) {
    QPushButton* undo = session->undoButton();
    EXPECT_FALSE(undo->isEnabled());
    drag({50, 50}, {51, 50});
    EXPECT_TRUE(markup->document.annotations.empty()) << "a click draws no rectangle";
    EXPECT_FALSE(undo->isEnabled());
    drag({20, 80}, {120, 30});
    ASSERT_EQ(markup->document.annotations.size(), 1u);
    // View rows run down, the document's y up.
    EXPECT_EQ(markup->document.annotations[0].rect, Rect(20, 20, 100, 50));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(session->canvas()->draft().empty());

    EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Z")) << "Ctrl+Shift+Z is no undo";
    EXPECT_EQ(markup->document.annotations.size(), 1u);
    EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier, "\x1a"));
    EXPECT_TRUE(markup->document.annotations.empty());
    EXPECT_FALSE(undo->isEnabled());

    // The bar's button and the tool menu.
    session->pickTool(6);
    EXPECT_EQ(markup->tool, InlineMarkup::Tool::measure);
    drag({0, 50}, {100, 50});
    EXPECT_EQ(markup->document.annotations.size(), 2u);
    undo->click();
    EXPECT_TRUE(markup->document.annotations.empty());
    EXPECT_TRUE(outputs.empty());
}

TEST_F(InlineMarkupSessionTest, TheTextFieldKeepsItsOwnUndoAndIsCommittedBySaveButLostByEsc) {
    session->pickTool(2);
    mouse(QEvent::MouseButtonPress, {190, 95});
    mouse(QEvent::MouseButtonRelease, {190, 95});
    QLineEdit* field = session->canvas()->input();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText().toStdString(), "글자 입력");
    // Kept inside the view: 200 − 200 wide at most, its top at most 100 − 27.
    EXPECT_EQ(field->geometry(), QRect(0, 73, 200, 27));
    field->setText(QStringLiteral("메모"));
    key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
    EXPECT_TRUE(markup->document.annotations.empty()) << "the field had the key";
    EXPECT_NE(session->canvas()->input(), nullptr);

    session->button(Output::save)->click();
    ASSERT_EQ(outputs, std::vector<std::optional<Output>>{Output::save});
    ASSERT_EQ(markup->document.annotations.size(), 1u) << "saving commits the open field first";
    EXPECT_EQ(markup->document.annotations[0].text, "메모");
}

TEST_F(InlineMarkupSessionTest, EscCancelsTheWholeSessionAndDropsTheTypedText) {
    session->pickTool(2);
    mouse(QEvent::MouseButtonPress, {10, 10});
    ASSERT_NE(session->canvas()->input(), nullptr);
    session->canvas()->input()->setText(QStringLiteral("사라질 글자"));
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(outputs, std::vector<std::optional<Output>>{std::nullopt});
    EXPECT_TRUE(markup->document.annotations.empty());
}

TEST_F(InlineMarkupSessionTest, ADisplayChangeMovesThePanelsAndKeepsTheMarksWhenTheRegionLeftEveryScreen) {
    drag({20, 80}, {120, 30});
    // A display added to the left becomes part of the desktop: Qt's coordinates shift by 500.
    screens = {screen(Rect(-500, 0, 500, 800), QRect(0, 0, 500, 800), Rect(-500, 0, 500, 800)),
               screen(Rect(0, 0, 1000, 800), QRect(500, 0, 1000, 800), Rect(0, 0, 1000, 780))};
    session->screensChanged();
    ASSERT_TRUE(session->isOpen());
    EXPECT_EQ(session->surface()->geometry(), QRect(900, 200, 200, 100)) << "still over the same region";
    EXPECT_NEAR(session->bar()->geometry().center().x(), 1000, 1);

    // The display under the region went.
    screens = {screen(Rect(-500, 0, 500, 800), QRect(0, 0, 500, 800), Rect(-500, 0, 500, 800))};
    session->screensChanged();
    EXPECT_EQ(outputs, std::vector<std::optional<Output>>{Output::keep}) << "the marks are never dropped";
    EXPECT_EQ(markup->document.annotations.size(), 1u);
}

TEST(InlineMarkupBar, TheBarGoesAboveTheRegionWhenItFitsElseBelowAndStaysOnItsScreen) {
    const std::vector<OverlayScreen> two = {
        screen(Rect(0, 0, 1000, 800), QRect(0, 0, 1000, 800), Rect(0, 0, 1000, 770)),
        screen(Rect(1000, 0, 800, 600), QRect(1000, 200, 800, 600), Rect(1000, 0, 800, 600))};
    const Size bar{300, 40};
    struct Case {
        const char* name;
        Rect region;
        std::vector<OverlayScreen> screens;
        Point origin;
    } cases[] = {
        {"above", Rect(400, 300, 200, 100), two, {350, 404}},
        {"below when the top is near", Rect(400, 700, 200, 50), two, {350, 656}},
        {"pushed right from the left edge", Rect(0, 300, 100, 100), two, {0, 404}},
        {"on the screen holding more of it", Rect(950, 100, 250, 100), two, {1000, 204}},
        {"a region as tall as its screen", Rect(1100, 0, 200, 600), two, {1050, 0}},
        {"no screens: the region bounds it", Rect(0, 0, 100, 100), {}, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Point origin = InlineMarkupSession::barOrigin(bar, k.region, k.screens);
        EXPECT_DOUBLE_EQ(origin.x, k.origin.x);
        EXPECT_DOUBLE_EQ(origin.y, k.origin.y);
    }
}

}  // namespace
