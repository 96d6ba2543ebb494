// The editor window as a whole: it closes without asking and keeps the edits for the file, lets
// the model close its window, and makes room for the side panel.
#include "EditorWindowFixture.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace capture;
using capture::test::EditorWindowFixture;

namespace {

struct ImageEditorWindowTest : EditorWindowFixture {};

TEST_F(ImageEditorWindowTest, ClosingKeepsTheEditsForTheNextWindowOfTheSameFile) {
    openWindow();
    model().add({box(AnnotationKind::rectangle, Rect(20, 20, 80, 60))}, false);
    EXPECT_TRUE(view->close()) << "the window never asks";
    view.reset();
    openWindow();
    ASSERT_EQ(model().doc().annotations.size(), 1u);
    EXPECT_EQ(model().doc().annotations[0].rect, Rect(20, 20, 80, 60));
}

TEST_F(ImageEditorWindowTest, TheModelClosesItsWindowOnceWrappedAndEvenWhenTheOpenerForgotIt) {
    // As the shell hosts it: a window around the view; the opener's close finds nothing to close.
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    auto* content = new app::ImageEditorView(file, test::solidImage(400, 300), {}, [this] { ++closes; },
                                             options(services()));
    layout->addWidget(content);
    QPointer<QWidget> guard(window);
    EXPECT_FALSE(content->model().windowCloseAttached());
    window->resize(980, 660);
    window->show();
    settle();
    EXPECT_TRUE(content->model().windowCloseAttached());
    // Shown again: wrapped once only, so the opener's close still runs once per request.
    window->hide();
    window->show();
    content->model().closeWindow()();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window->isVisible()) << "the canvas's window closed";
    delete guard.data();
}

TEST_F(ImageEditorWindowTest, TheSidePanelTakes260PointsFromTheCanvas) {
    openWindow();
    const int wide = canvas().width();
    EXPECT_FALSE(view->sidebarColumn()->isVisible());
    auto* panel = new QWidget;
    view->setSidebar(panel);
    model().setShowSidebar(true);
    settle();
    EXPECT_TRUE(view->sidebarColumn()->isVisible());
    EXPECT_EQ(panel->width(), app::ImageEditorView::kSidebarWidth);
    EXPECT_EQ(canvas().width(), wide - app::ImageEditorView::kSidebarWidth - 1) << "a hairline and the panel";
    model().setShowSidebar(false);
    settle();
    EXPECT_EQ(canvas().width(), wide);
}

}  // namespace
