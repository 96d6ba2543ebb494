// The inline text editor as a user types in it: every close keeps the text, an empty new text
// leaves nothing, its own undo never reaches the document, and it follows the zoom.
#include <QTextBlock>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>

#include "BriskletCapture/Editor/Canvas/InlineTextEditor.h"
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

namespace {

// What changes the field's look while it is open: the canvas's zoom and pan, or the option bar.
enum class Restyle { wheelZoomIn, wheelZoomOut, wheelScroll, halfZoom, alignCentre, boxedLarger };

struct RestyleCase {
    const char* name;
    TextBoxStyle box;
    TextAlign align;
    std::vector<Restyle> steps;
    friend void PrintTo(const RestyleCase& c, std::ostream* os) { *os << c.name; }
};

class CanvasTextRestyle : public CanvasTest, public ::testing::WithParamInterface<RestyleCase> {
protected:
    void wheel(QPoint angle, Qt::KeyboardModifiers mods) {
        const QPointF p(canvas->width() / 2.0 + 37, canvas->height() / 2.0 - 21);
        QWheelEvent e(p, canvas->mapToGlobal(p), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &e);
    }

    void apply(Restyle r) {
        switch (r) {
            case Restyle::wheelZoomIn:
                wheel({0, 120}, Qt::ControlModifier);
                break;
            case Restyle::wheelZoomOut:
                wheel({0, -120}, Qt::ControlModifier);
                break;
            case Restyle::wheelScroll:
                wheel({-120, 240}, {});
                break;
            case Restyle::halfZoom:
                canvas->setZoom(canvas->zoomValue() / 2);
                break;
            case Restyle::alignCentre:
                model->editStyle("align", [](AnnotationStyle& s) { s.align = TextAlign::center; });
                break;
            case Restyle::boxedLarger:
                model->editStyle("textStyle", [](AnnotationStyle& s) {
                    s.textStyle = TextBoxStyle::label;
                    s.fontSize = 40;
                });
                break;
        }
        QApplication::processEvents();
    }

    // Where a line's text starts and ends across the field, in the field's own points.
    static std::pair<double, double> lineEdges(QTextEdit* editor, const QTextBlock& block) {
        QTextCursor c(block);
        const QPoint start = editor->viewport()->mapTo(editor, editor->cursorRect(c).topLeft());
        c.movePosition(QTextCursor::EndOfBlock);
        const QPoint end = editor->viewport()->mapTo(editor, editor->cursorRect(c).topLeft());
        return {double(start.x()), double(end.x())};
    }

    // The field as the committed annotation will draw: the font at the zoom, the text inset by the
    // style's padding and aligned in the box as the style says, every line alike.
    void expectLook(QTextEdit* editor, const AnnotationStyle& style) const {
        const double z = canvas->zoomValue();
        const double dpi = editor->logicalDpiY() > 0 ? editor->logicalDpiY() : 72;
        EXPECT_NEAR(editor->font().pointSizeF(), z * style.fontSize * 72 / dpi, 0.01);
        const bool boxed = style.textStyle != TextBoxStyle::plain;
        const double across = boxed ? 0.45 * style.fontSize * z : 2 * z;
        const double upDown = boxed ? 0.25 * style.fontSize * z : 1 * z;
        const double tolerance = 1.5;
        QTextCursor first(editor->document()->begin());
        const QPoint top = editor->viewport()->mapTo(editor, editor->cursorRect(first).topLeft());
        EXPECT_NEAR(top.y(), upDown, tolerance);
        int line = 0;
        for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next(), ++line) {
            SCOPED_TRACE(::testing::Message() << "line " << line << " \"" << b.text().toStdString() << '"');
            const auto [start, end] = lineEdges(editor, b);
            switch (style.align) {
                case TextAlign::left:
                    EXPECT_NEAR(start, across, tolerance);
                    break;
                case TextAlign::center:
                    EXPECT_NEAR((start + end) / 2, editor->width() / 2.0, tolerance);
                    break;
                case TextAlign::right:
                    EXPECT_NEAR(end, editor->width() - across, tolerance);
                    break;
            }
        }
    }
};

}  // namespace

// Restyling the open field is no edit of its text: its own undo takes back the typing, never a
// step of the look, and the look stays as the zoom and style need.
TEST_P(CanvasTextRestyle, TheFieldsUndoTakesBackTypingNeverTheLook) {
    const RestyleCase& c = GetParam();
    open(100, 60);
    model->setTool(EditorTool::text);
    model->editStyle("textStyle", [&](AnnotationStyle& s) {
        s.textStyle = c.box;
        s.align = c.align;
    });
    click(at({30, 40}));
    QTextEdit* editor = canvas->textView();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->document()->availableUndoSteps(), 0);  // opening is no step either

    const QString typed = QStringLiteral("ab\ncd");
    type(editor, QStringLiteral("ab"));
    key(editor, Qt::Key_Return, {}, QStringLiteral("\r"));
    type(editor, QStringLiteral("cd"));
    ASSERT_EQ(editor->toPlainText(), typed);
    const int typingSteps = editor->document()->availableUndoSteps();
    ASSERT_GT(typingSteps, 0);

    for (size_t i = 0; i < c.steps.size(); ++i) {
        apply(c.steps[i]);
        ASSERT_EQ(canvas->textView(), editor);
        EXPECT_EQ(editor->document()->availableUndoSteps(), typingSteps) << "after step " << i;
        EXPECT_EQ(editor->toPlainText(), typed);
    }
    const AnnotationStyle style = canvas->editing()->style;
    expectLook(editor, style);

    key(editor, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    const QString undone = editor->toPlainText();
    EXPECT_NE(undone, typed);
    EXPECT_TRUE(typed.startsWith(undone)) << undone.toStdString();
    EXPECT_EQ(editor->document()->availableUndoSteps(), typingSteps - 1);
    {
        SCOPED_TRACE("after the undo");
        expectLook(editor, style);
    }

    // Undoing every step leaves the field empty in the same look, and redoing brings all back.
    while (editor->document()->isUndoAvailable()) editor->document()->undo();
    EXPECT_EQ(editor->toPlainText(), QString());
    {
        SCOPED_TRACE("emptied");
        expectLook(editor, style);
    }
    while (editor->document()->isRedoAvailable()) editor->document()->redo();
    EXPECT_EQ(editor->toPlainText(), typed);
    {
        SCOPED_TRACE("redone");
        expectLook(editor, style);
    }

    key(editor, Qt::Key_Escape);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->doc().annotations[0].text, typed.toStdString());
    EXPECT_EQ(model->doc().annotations[0].style.align, style.align);
}

INSTANTIATE_TEST_SUITE_P(
    Restyles, CanvasTextRestyle,
    ::testing::Values(
        RestyleCase{"PlainLeftZoomedAndScrolled", TextBoxStyle::plain, TextAlign::left,
                    {Restyle::wheelZoomIn, Restyle::wheelZoomIn, Restyle::wheelScroll, Restyle::halfZoom}},
        RestyleCase{"LabelCentredZoomedOut", TextBoxStyle::label, TextAlign::center,
                    {Restyle::wheelZoomOut, Restyle::wheelScroll, Restyle::wheelZoomIn}},
        RestyleCase{"BubbleRightZoomedTwice", TextBoxStyle::bubble, TextAlign::right,
                    {Restyle::halfZoom, Restyle::wheelZoomIn, Restyle::wheelZoomIn}},
        RestyleCase{"RightRealignedByTheOptionBar", TextBoxStyle::plain, TextAlign::right,
                    {Restyle::wheelZoomIn, Restyle::alignCentre, Restyle::wheelScroll}},
        RestyleCase{"PlainBoxedByTheOptionBar", TextBoxStyle::plain, TextAlign::left,
                    {Restyle::boxedLarger, Restyle::wheelZoomOut}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, TheBoxsPaddingShowsItsFillAndBorderAndAPressThereStaysInTheField) {
    open(100, 60);
    model->setTool(EditorTool::text);
    model->editStyle("textStyle", [](AnnotationStyle& s) {
        s.textStyle = TextBoxStyle::label;
        s.fill = RGBA{0, 0, 1, 1};
        s.color = RGBA{1, 1, 1, 1};
    });
    click(at({30, 40}));
    auto* editor = qobject_cast<app::InlineTextView*>(canvas->textView());
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("abc"));
    const QImage look = editor->grab().toImage().scaled(editor->size());
    const int midY = editor->height() / 2;
    EXPECT_EQ(look.pixelColor(0, midY), editor->border);
    EXPECT_EQ(look.pixelColor(editor->width() - 1, midY), editor->border);
    EXPECT_EQ(look.pixelColor(3, midY), QColor(0, 0, 255));  // the padding is the box, not the picture
    EXPECT_EQ(look.pixelColor(editor->width() / 2, 3), QColor(0, 0, 255));

    // The scroll area would hand a press outside its text area to the canvas, which closes the field.
    const std::pair<QPoint, int> presses[] = {{QPoint(3, midY), 0}, {QPoint(editor->width() - 3, midY), 3}};
    for (const auto& [p, nearest] : presses) {
        SCOPED_TRACE(::testing::Message() << "press at " << p.x());
        const QPointF global = editor->mapToGlobal(QPointF(p));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(editor, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), global, Qt::LeftButton, {}, {});
        QApplication::sendEvent(editor, &release);
        ASSERT_EQ(canvas->textView(), editor);
        EXPECT_TRUE(model->doc().annotations.empty());
        EXPECT_EQ(editor->textCursor().position(), nearest);  // the text's end nearest the press
    }
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abc"));
}
