// The inline text editor as a user types in it: every close keeps the text, an empty new text
// leaves nothing, its own undo never reaches the document, and it follows the zoom.
#include <QTextEdit>
#include <cmath>

#include "BriskletCapture/Editor/InlineTextEditor.h"
#include "CanvasFixture.h"

using namespace capture;
using capture::test::CanvasTest;

namespace {

struct CloseCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
};

class CanvasTextClose : public CanvasTest, public ::testing::WithParamInterface<CloseCase> {};

}  // namespace

TEST_P(CanvasTextClose, EveryCloseKeepsTheTypedTextAtTheClickedPoint) {
    const CloseCase& c = GetParam();
    open(100, 60);
    model->setTool(EditorTool::text);
    const QPoint p = at({20, 40});
    const Point clicked = canvas->documentPoint(canvas->viewFromWidget(p));
    click(p);
    QTextEdit* editor = canvas->textView();
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(editor->width(), 40);
    type(editor, QStringLiteral("Hi"));
    key(editor, Qt::Key_Return, {}, QStringLiteral("\r"));  // a line break, not a close
    type(editor, QStringLiteral("글"));
    EXPECT_TRUE(model->doc().annotations.empty());  // nothing reaches the document while typing
    ASSERT_NE(canvas->textView(), nullptr);

    if (c.key)
        key(editor, c.key, c.mods);
    else
        canvas->finishTextEditing();  // what a press on the canvas or the model does
    EXPECT_EQ(canvas->textView(), nullptr);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Annotation& t = model->doc().annotations[0];
    EXPECT_EQ(t.kind, AnnotationKind::text);
    EXPECT_EQ(t.text, "Hi\n글");
    EXPECT_NEAR(t.rect.minX(), clicked.x, 1e-9);
    EXPECT_NEAR(t.rect.maxY(), clicked.y, 1e-9);
    // The whole text is one step of the document.
    model->undo();
    EXPECT_TRUE(model->doc().annotations.empty());
}

INSTANTIATE_TEST_SUITE_P(Closes, CanvasTextClose,
                         ::testing::Values(CloseCase{"Escape", Qt::Key_Escape, {}},
                                           CloseCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier},
                                           CloseCase{"Finish", 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, AnEmptyNewTextLeavesNothingAndEmptyingAnOldOneRemovesIt) {
    open(100, 60);
    model->setTool(EditorTool::text);
    click(at({20, 40}));
    ASSERT_NE(canvas->textView(), nullptr);
    type(canvas->textView(), QStringLiteral("  "));
    key(canvas->textView(), Qt::Key_Escape);
    EXPECT_TRUE(model->doc().annotations.empty());
    EXPECT_FALSE(model->canUndo());

    Annotation old(Uuid::random(), AnnotationKind::text, Rect(10, 10, 40, 20));
    old.text = "old";
    model->add({old}, false);
    canvas->beginTextEditing(&model->doc().annotations[0], {});
    ASSERT_NE(canvas->textView(), nullptr);
    EXPECT_EQ(canvas->textView()->toPlainText(), QStringLiteral("old"));
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{old.id});
    canvas->textView()->selectAll();
    key(canvas->textView(), Qt::Key_Delete);
    key(canvas->textView(), Qt::Key_Escape);
    EXPECT_TRUE(model->doc().annotations.empty());
}

TEST_F(CanvasTest, CtrlZInsideTheEditorUndoesOnlyTheTyping) {
    open(100, 60);
    Annotation box(Uuid::random(), AnnotationKind::rectangle, Rect(5, 5, 10, 10));
    model->add({box}, false);
    model->setTool(EditorTool::text);
    click(at({40, 40}));
    QTextEdit* editor = canvas->textView();
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("abc"));
    key(editor, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    EXPECT_NE(editor->toPlainText(), QStringLiteral("abc"));
    EXPECT_EQ(model->doc().annotations.size(), 1u);  // the rectangle is still there
    key(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x1a"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abc"));

    // The window's own Ctrl+Z shortcut never sees the key while the editor has it.
    QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    over.ignore();
    QApplication::sendEvent(editor, &over);
    EXPECT_TRUE(over.isAccepted());

    key(editor, Qt::Key_Escape);
    ASSERT_EQ(model->doc().annotations.size(), 2u);
    model->undo();
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->doc().annotations[0].id, box.id);
}

TEST_F(CanvasTest, ZoomingKeepsTheEditorsTopLeftOnItsDocumentPointAndScalesItsFont) {
    open(100, 60);
    model->setTool(EditorTool::text);
    const QPoint p = at({30, 40});
    const Point topLeft = canvas->documentPoint(canvas->viewFromWidget(p));
    click(p);
    QTextEdit* editor = canvas->textView();
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("zoom"));
    const double fontBefore = editor->font().pointSizeF();
    const QSize sizeBefore = editor->size();

    canvas->setZoom(canvas->zoomValue() / 2, canvas->viewFromWidget(QPointF(500, 200)));
    const Point corner = canvas->documentPoint(canvas->viewFromWidget(QPointF(editor->geometry().topLeft())));
    const double unit = 1 / canvas->zoomValue();  // one view point in document units
    EXPECT_NEAR(corner.x, topLeft.x, unit);
    EXPECT_NEAR(corner.y, topLeft.y, unit);
    EXPECT_NEAR(editor->font().pointSizeF(), fontBefore / 2, 0.01);
    EXPECT_NEAR(editor->height(), sizeBefore.height() / 2.0, 1.5);

    // A pan moves it with the picture too.
    canvas->setZoom(canvas->zoomValue(), canvas->viewFromWidget(QPointF(100, 100)));
    mouse(QEvent::MouseButtonPress, QPoint(600, 500), Qt::MiddleButton);
    // The press ended the editing: the typed text is kept where it was.
    EXPECT_EQ(canvas->textView(), nullptr);
    mouse(QEvent::MouseButtonRelease, QPoint(600, 500), Qt::MiddleButton);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_NEAR(model->doc().annotations[0].rect.minX(), topLeft.x, 1e-9);
}

TEST_F(CanvasTest, DoubleClickingATextOpensItAndTheCanvasLeavesItOutOfItsDrawing) {
    open(100, 60, {800, 600}, [](int, int) { return PixelBGRA{255, 255, 255, 255}; });
    Annotation label(Uuid::random(), AnnotationKind::text, Rect(20, 20, 60, 20));
    label.text = "note";
    label.style.textStyle = TextBoxStyle::label;
    label.style.fill = RGBA{0, 0, 0, 1};
    label.style.color = RGBA{1, 1, 1, 1};
    model->add({label}, false);
    model->setTool(EditorTool::arrow);

    auto darkPixels = [&](const QImage& f) {
        int n = 0;
        const QRectF r = canvas->widgetRect(canvas->viewRect(model->doc().annotations[0].rect));
        for (int y = int(r.top()); y < int(r.bottom()); y += 2)
            for (int x = int(r.left()); x < int(r.right()); x += 2)
                if (f.pixelColor(x, y).lightness() < 80) ++n;
        return n;
    };
    EXPECT_GT(darkPixels(frame()), 50);

    doubleClick(at({22, 38}));
    ASSERT_NE(canvas->textView(), nullptr);
    ASSERT_TRUE(canvas->editing());
    EXPECT_EQ(canvas->editing()->id, label.id);
    canvas->textView()->hide();  // the canvas's own drawing alone
    EXPECT_EQ(darkPixels(frame()), 0);
    canvas->finishTextEditing();
    EXPECT_EQ(model->doc().annotations[0].text, "note");
}
