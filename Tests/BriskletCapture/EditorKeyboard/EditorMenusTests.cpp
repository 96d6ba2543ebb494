// The canvas's right-click menu and the window's Edit menu over a real editor model.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QWidget>

#include "BriskletCapture/Editor/Canvas/EditorCanvasKeyboard.h"
#include "BriskletCapture/Editor/Canvas/EditorContextMenu.h"
#include "EditorKeyboardSupport.h"

using namespace capture;
using app::EditorCanvasKeyboard;
using app::EditorEditAction;

namespace {

QStringList titles(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QAction* entry(const QMenu& menu, const char* title) {
    for (QAction* a : menu.actions())
        if (a->text() == QString::fromUtf8(title)) return a;
    return nullptr;
}

struct Menus : ::testing::Test, test::EditorFixture {
    std::shared_ptr<EditorModel> model = open();
    test::FakeKeyboardCanvas canvas;
    QWidget view;
    EditorCanvasKeyboard* keyboard = new EditorCanvasKeyboard(model, canvas, &view);

    // The view point over a document point (the fake canvas: 400 × 300, zoom 2, middle (150, 100)).
    static QPointF viewPoint(Point d) { return {200 + (d.x - 150) * 2, 150 - (d.y - 100) * 2}; }
};

const QStringList kSelectionEntries{
    "글자 추출", "-", "복사", "잘라내기", "복제", "삭제", "-", "맨 앞으로", "앞으로", "뒤로", "맨 뒤로", "붙여넣기"};
const QStringList kEmptyEntries{"글자 추출", "-", "이미지 복사", "붙여넣기"};

TEST_F(Menus, RightClickingAnUnselectedItemSelectsItAndOffersTheSelectionEntries) {
    const Annotation left = rectangle(Rect(10, 10, 40, 40));
    const Annotation right = rectangle(Rect(200, 10, 40, 40));
    model->add({left, right}, false);
    model->setSelection({left.id});
    auto menu = app::EditorContextMenu::build(*keyboard, viewPoint({220, 30}));
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{right.id});
    EXPECT_EQ(titles(*menu), kSelectionEntries);
    EXPECT_GT(canvas.redraws, 0);

    entry(*menu, "맨 뒤로")->trigger();
    EXPECT_EQ(model->doc().annotations.front().id, right.id);
}

TEST_F(Menus, RightClickingEmptyCanvasKeepsTheSelectionAndItsEntries) {
    const Annotation a = rectangle(Rect(10, 10, 40, 40));
    model->add({a}, true);
    // 3 view points (1.5 document points) beyond the edge is within the 4-point tolerance.
    auto near = app::EditorContextMenu::build(*keyboard, viewPoint({51.5, 30}));
    EXPECT_EQ(titles(*near), kSelectionEntries);
    auto menu = app::EditorContextMenu::build(*keyboard, viewPoint({150, 150}));
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{a.id});
    EXPECT_EQ(titles(*menu), kSelectionEntries);
}

TEST_F(Menus, WithNothingSelectedTheMenuOffersThePictureAndPasting) {
    model->add({rectangle(Rect(10, 10, 40, 40))}, false);
    auto menu = app::EditorContextMenu::build(*keyboard, viewPoint({150, 150}));
    EXPECT_EQ(titles(*menu), kEmptyEntries);
    entry(*menu, "이미지 복사")->trigger();
    EXPECT_EQ(imageCopies, 1);
}

TEST_F(Menus, TheCropToolHitTestsNothing) {
    const Annotation a = rectangle(Rect(10, 10, 40, 40));
    model->add({a}, false);
    model->setTool(EditorTool::crop);
    auto menu = app::EditorContextMenu::build(*keyboard, viewPoint({30, 30}));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(titles(*menu), kEmptyEntries);
}

TEST_F(Menus, CutFromTheMenuCopiesThenDeletesAndPasteBringsItBack) {
    const Annotation a = rectangle(Rect(10, 10, 40, 40));
    model->add({a}, false);
    auto menu = app::EditorContextMenu::build(*keyboard, viewPoint({30, 30}));
    entry(*menu, "잘라내기")->trigger();
    EXPECT_TRUE(model->doc().annotations.empty());
    auto again = app::EditorContextMenu::build(*keyboard, viewPoint({150, 150}));
    entry(*again, "붙여넣기")->trigger();
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->doc().annotations[0].kind, AnnotationKind::filledRectangle);
}

TEST_F(Menus, EntriesOutlivingTheCanvasDoNothing) {
    const Annotation a = rectangle(Rect(10, 10, 40, 40));
    model->add({a}, false);
    auto menu = app::EditorContextMenu::build(*keyboard, viewPoint({30, 30}));
    delete keyboard;
    entry(*menu, "삭제")->trigger();
    EXPECT_EQ(model->doc().annotations.size(), 1u);
}

TEST_F(Menus, TheEditMenuUndoesOnTheModelAndFollowsWhatCanBeUndone) {
    QMenuBar bar;
    QMenu* edit = app::EditorEditMenu::create(*keyboard, &bar);
    EXPECT_EQ(edit->title(), QStringLiteral("편집"));
    EXPECT_EQ(titles(*edit), (QStringList{"실행 취소", "다시 실행", "-", "잘라내기", "복사", "붙여넣기", "모두 선택"}));
    QAction* undo = entry(*edit, "실행 취소");
    QAction* redo = entry(*edit, "다시 실행");
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_FALSE(undo->isEnabled());

    model->add({rectangle(Rect(10, 10, 40, 40))}, false);
    EXPECT_TRUE(undo->isEnabled()) << "the state follows the model, so the shortcut works";
    undo->trigger();
    EXPECT_TRUE(model->doc().annotations.empty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    entry(*edit, "모두 선택")->trigger();
    redo->trigger();
    EXPECT_EQ(model->doc().annotations.size(), 1u);

    delete keyboard;
    EXPECT_FALSE(undo->isEnabled()) << "nothing to reach once the canvas is gone";
}

TEST_F(Menus, WhileTheTextEditorIsOpenUndoIsItsOwn) {
    model->add({rectangle(Rect(10, 10, 40, 40))}, false);
    canvas.editing = true;
    EXPECT_FALSE(keyboard->enabled(EditorEditAction::undo)) << "the editor has nothing to undo yet";
    keyboard->run(EditorEditAction::undo);
    EXPECT_EQ(model->doc().annotations.size(), 1u);
    canvas.canUndoText = true;
    EXPECT_TRUE(keyboard->enabled(EditorEditAction::undo));
    keyboard->run(EditorEditAction::undo);
    EXPECT_EQ(canvas.textUndos, 1);
    EXPECT_EQ(model->doc().annotations.size(), 1u);
}

TEST_F(Menus, TheEditMenuGoesToAFocusedTextFieldFirst) {
    QWidget window;
    auto* field = new QTextEdit(&window);
    auto* canvasWidget = new QWidget(&window);
    auto* windowKeyboard = new EditorCanvasKeyboard(model, canvas, canvasWidget);
    window.show();
    window.activateWindow();
    field->setPlainText(QStringLiteral("abc"));
    field->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != field) GTEST_SKIP() << "no focus on this platform";
    const Annotation a = rectangle(Rect(10, 10, 40, 40));
    model->add({a}, true);
    QMenuBar bar;
    QMenu* edit = app::EditorEditMenu::create(*windowKeyboard, &bar);
    entry(*edit, "모두 선택")->trigger();
    EXPECT_EQ(field->textCursor().selectedText(), QStringLiteral("abc"));
    entry(*edit, "잘라내기")->trigger();
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_EQ(model->doc().annotations.size(), 1u) << "the canvas's selection stays";
}

}  // namespace
