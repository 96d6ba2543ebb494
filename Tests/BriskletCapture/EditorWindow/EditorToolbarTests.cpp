// The editor toolbar over a real window: what each control shows of the model, and what it
// asks of the model.
#include "EditorWindowFixture.h"

using namespace capture;
using capture::test::EditorWindowFixture;

namespace {

struct EditorToolbarTest : EditorWindowFixture {};

TEST_F(EditorToolbarTest, ToolButtonsNameTheirKeyAndTheCurrentToolRunsItsChangeAgain) {
    openWindow();
    struct Case {
        EditorTool tool;
        const char* help;
    } cases[] = {{EditorTool::select, "선택 (V)"},
                 {EditorTool::filledRectangle, "채운 사각형 (F)"},
                 {EditorTool::stamp, "스탬프 (G)"}};
    for (const Case& c : cases) EXPECT_EQ(toolbar().toolButton(c.tool)->toolTip(), QString::fromUtf8(c.help));

    toolbar().toolButton(EditorTool::ellipse)->click();
    EXPECT_EQ(model().tool(), EditorTool::ellipse);
    EXPECT_TRUE(toolbar().toolButton(EditorTool::ellipse)->isActive());
    EXPECT_FALSE(toolbar().toolButton(EditorTool::arrow)->isActive());

    // A drawing tool clears the selection on every change, also a change to itself.
    Annotation item = box(AnnotationKind::rectangle, Rect(10, 10, 50, 50));
    model().add({item}, true);
    ASSERT_FALSE(model().selection().empty());
    toolbar().toolButton(EditorTool::ellipse)->click();
    EXPECT_TRUE(model().selection().empty()) << "pressing the current tool runs the change step";
}

TEST_F(EditorToolbarTest, UndoAndRedoAreEnabledOnlyWithSomethingToUndoOrRedo) {
    openWindow();
    EXPECT_FALSE(toolbar().undoButton()->isEnabled());
    EXPECT_FALSE(toolbar().redoButton()->isEnabled());
    model().add({box(AnnotationKind::rectangle, Rect(10, 10, 50, 50))}, false);
    EXPECT_TRUE(toolbar().undoButton()->isEnabled());
    EXPECT_FALSE(toolbar().redoButton()->isEnabled());
    toolbar().undoButton()->click();
    EXPECT_TRUE(model().doc().annotations.empty());
    EXPECT_FALSE(toolbar().undoButton()->isEnabled());
    EXPECT_TRUE(toolbar().redoButton()->isEnabled());
    toolbar().redoButton()->click();
    EXPECT_EQ(model().doc().annotations.size(), 1u);
}

TEST_F(EditorToolbarTest, TheBackdropButtonOpensSwitchesOrClosesThePanel) {
    openWindow();
    struct Case {
        bool shown;
        SidebarTab tab;
        bool shownAfter;
        SidebarTab tabAfter;
    } cases[] = {
        {false, SidebarTab::adjust, true, SidebarTab::background},
        {true, SidebarTab::adjust, true, SidebarTab::background},
        {true, SidebarTab::watermark, true, SidebarTab::background},
        {true, SidebarTab::background, false, SidebarTab::background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.tab)) + (c.shown ? " shown" : " hidden"));
        model().setSidebarTab(c.tab);
        model().setShowSidebar(c.shown);
        toolbar().backdropButton()->click();
        EXPECT_EQ(model().showSidebar(), c.shownAfter);
        EXPECT_EQ(model().sidebarTab(), c.tabAfter);
    }
}

TEST_F(EditorToolbarTest, TheBackdropAndPanelTogglesLightForWhatTheyStandFor) {
    openWindow();
    struct Case {
        BackdropKind backdrop;
        bool shown;
        SidebarTab tab;
        bool backdropLit;
        bool panelLit;
    } cases[] = {
        {BackdropKind::none, false, SidebarTab::background, false, false},
        {BackdropKind::gradient, false, SidebarTab::adjust, true, false},
        {BackdropKind::none, true, SidebarTab::background, true, false},
        {BackdropKind::none, true, SidebarTab::adjust, false, true},
        {BackdropKind::solid, true, SidebarTab::watermark, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.backdrop)) + " " + std::string(rawValue(c.tab)) +
                     (c.shown ? " shown" : " hidden"));
        AnnotationDocument doc = model().doc();
        doc.backdrop.kind = c.backdrop;
        model().commit(doc);
        model().setSidebarTab(c.tab);
        model().setShowSidebar(c.shown);
        EXPECT_EQ(toolbar().backdropButton()->isActive(), c.backdropLit);
        EXPECT_EQ(toolbar().sidebarToggle()->isActive(), c.panelLit);
        EXPECT_EQ(toolbar().sidebarToggle()->toolTip(),
                  c.shown ? QStringLiteral("옆 패널 닫기") : QStringLiteral("옆 패널 (배경·조정·워터마크)"));
    }
    // Closing and reopening keeps the tab.
    model().setSidebarTab(SidebarTab::watermark);
    model().setShowSidebar(true);
    toolbar().sidebarToggle()->click();
    toolbar().sidebarToggle()->click();
    EXPECT_TRUE(model().showSidebar());
    EXPECT_EQ(model().sidebarTab(), SidebarTab::watermark);
}

TEST_F(EditorToolbarTest, WhileProcessingOnlyTheAutomaticToolsWaitAndTheIndicatorShows) {
    openWindow();
    EXPECT_FALSE(toolbar().progressIndicator()->isVisibleTo(&toolbar()));
    model().setProcessing(true);
    EXPECT_TRUE(toolbar().progressIndicator()->isVisibleTo(&toolbar()));
    EXPECT_FALSE(toolbar().automaticMenu()->isEnabled());
    for (QAbstractButton* usable : std::initializer_list<QAbstractButton*>{
             toolbar().rotateMenu(), toolbar().assistantToggle(), toolbar().backdropButton(),
             toolbar().sidebarToggle(), toolbar().toolButton(EditorTool::pen)})
        EXPECT_TRUE(usable->isEnabled());
    model().setProcessing(false);
    EXPECT_TRUE(toolbar().automaticMenu()->isEnabled());
    EXPECT_FALSE(toolbar().progressIndicator()->isVisibleTo(&toolbar()));
}

TEST_F(EditorToolbarTest, WithoutAnAssistantModelTheActionPillHoldsFourControls) {
    // This system's assistant: no language model, so no toggle and never a bar.
    openWindow(test::solidImage(400, 300), std::nullopt, false);
    EXPECT_FALSE(view->assistantAvailable());
    EXPECT_EQ(visibleChildren(toolbar().actionPill()), 4);
    EXPECT_FALSE(toolbar().assistantToggle()->isVisibleTo(&toolbar()));
    view->setShowingAssistant(true);
    settle();
    EXPECT_TRUE(view->assistantBar() == nullptr || !view->assistantBar()->isVisible());

    // A model that can answer: the toggle is the fifth control and shows and hides the bar.
    view.reset();
    openWindow();
    EXPECT_EQ(visibleChildren(toolbar().actionPill()), 5);
    toolbar().assistantToggle()->click();
    settle();
    ASSERT_NE(view->assistantBar(), nullptr);
    EXPECT_TRUE(view->assistantBar()->isVisible());
    EXPECT_TRUE(toolbar().assistantToggle()->isActive());
    toolbar().assistantToggle()->click();
    EXPECT_FALSE(view->assistantBar()->isVisible());
    // A model that becomes unavailable takes the toggle away at the next refresh.
    assistant.isAvailable = false;
    toolbar().refresh();
    EXPECT_EQ(visibleChildren(toolbar().actionPill()), 4);
}

TEST_F(EditorToolbarTest, TheMenusCallTheirCommands) {
    openWindow(test::solidImage(400, 300));
    QMenu* rotate = toolbar().rotateMenu()->menu();
    QStringList titles;
    for (QAction* a : rotate->actions())
        if (!a->isSeparator()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("왼쪽으로 90° 회전"), QStringLiteral("오른쪽으로 90° 회전"),
                                   QStringLiteral("좌우 뒤집기"), QStringLiteral("상하 뒤집기"),
                                   QStringLiteral("이미지 레이어 넣기…")}));
    rotate->actions()[0]->trigger();
    drain();
    EXPECT_EQ(model().doc().imageSize, (Size{300, 400})) << "a quarter turn swaps the sides";
    EXPECT_TRUE(model().canUndo());
}

}  // namespace
