// The keyboard and the right-click menu as the real canvas delivers them: key events sent to the
// canvas widget, gestures in progress, cursors, and the menu it pops up.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>

#include "BriskletCapture/Editor/Canvas/EditorCanvasKeyboard.h"
#include "CanvasFixture.h"

using namespace capture;

namespace {

struct CanvasKeys : test::CanvasTest {
    void SetUp() override { open(400, 300); }
    bool send(QEvent::Type type, int key, Qt::KeyboardModifiers mods = {}, quint32 keycode = 0, const QString& text = {},
              bool repeat = false) {
        QKeyEvent e(type, key, mods, keycode, 0, 0, text, repeat);
        e.ignore();
        QApplication::sendEvent(canvas.get(), &e);
        return e.isAccepted();
    }
};

TEST_F(CanvasKeys, TheHangulVKeyReachesTheModelThroughTheCanvas) {
    model->setTool(EditorTool::rectangle);
    EXPECT_TRUE(send(QEvent::KeyPress, 0x3149, {}, 55, QStringLiteral("ㅍ")));
    EXPECT_EQ(model->tool(), EditorTool::select);
}

TEST_F(CanvasKeys, EscapeDuringADrawingCancelsItAndTheReleaseAddsNothing) {
    model->setTool(EditorTool::rectangle);
    mouse(QEvent::MouseButtonPress, at({50, 50}));
    mouse(QEvent::MouseMove, at({120, 120}));
    ASSERT_EQ(canvas->drag().kind, app::EditorCanvasView::DragKind::create);
    send(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(canvas->drag().kind, app::EditorCanvasView::DragKind::none);
    EXPECT_FALSE(model->draft());
    mouse(QEvent::MouseButtonRelease, at({120, 120}));
    EXPECT_TRUE(model->doc().annotations.empty());
}

TEST_F(CanvasKeys, SpaceShowsTheOpenHandUntilReleasedThenTheToolsCursor) {
    model->setTool(EditorTool::rectangle);
    send(QEvent::KeyPress, Qt::Key_Space, {}, 65, QStringLiteral(" "));
    EXPECT_TRUE(canvas->spaceDown());
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);
    send(QEvent::KeyRelease, Qt::Key_Space, {}, 65, QStringLiteral(" "), true);
    EXPECT_TRUE(canvas->spaceDown()) << "an auto-repeat release is no release";
    send(QEvent::KeyRelease, Qt::Key_Space, {}, 65, QStringLiteral(" "));
    EXPECT_FALSE(canvas->spaceDown());
    EXPECT_NE(canvas->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(CanvasKeys, TheCanvasClaimsCtrlZBeforeTheWindowsShortcutsButNotWhileTyping) {
    model->add({Annotation(Uuid::random(), AnnotationKind::filledRectangle, Rect(10, 10, 40, 40))}, false);
    EXPECT_TRUE(send(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier, 52, QStringLiteral("\x1a")));
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, 52, QStringLiteral("\x1a")));
    EXPECT_TRUE(model->doc().annotations.empty());

    canvas->beginTextEditing(nullptr, {100, 100});
    ASSERT_TRUE(canvas->isTextEditing());
    EXPECT_FALSE(send(QEvent::ShortcutOverride, Qt::Key_Y, Qt::ControlModifier, 29, QStringLiteral("\x19")));
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_R, {}, 27, QStringLiteral("r")));
    EXPECT_EQ(model->tool(), EditorTool::select) << "R went to the text editor, not the tool";
}

TEST_F(CanvasKeys, ARightClickSelectsTheItemUnderItAndPopsUpItsEntries) {
    const Annotation a(Uuid::random(), AnnotationKind::filledRectangle, Rect(100, 100, 60, 60));
    model->add({a}, false);
    const QPoint p = at({130, 130});
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, canvas->mapToGlobal(p));
    QApplication::sendEvent(canvas.get(), &e);
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{a.id});
    QMenu* menu = canvas->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles.size(), 10);
    EXPECT_EQ(titles.front(), QStringLiteral("글자 추출"));
    EXPECT_TRUE(titles.contains(QStringLiteral("맨 앞으로")));
    menu->close();
    QApplication::processEvents();
}

}  // namespace
