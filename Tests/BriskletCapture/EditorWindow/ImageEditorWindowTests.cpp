// The editor window as a whole: it closes without asking and keeps the edits for the file, lets
// the model close its window, and makes room for the side panel.
#include "BriskletCapture/Widgets/Appearance.h"
#include "EditorWindowFixture.h"
#include "Support/AppearanceProbe.h"

#include "BriskletCapture/Editor/Bars/EditorSidebar.h"

#include <QPointer>
#include <QMenuBar>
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

// Opened through the document windows, the bars are built in the turn after the canvas's first
// paint, into room kept for them: the canvas is not laid out again when they come. A window that
// is never painted still gets them.
TEST_F(ImageEditorWindowTest, BarsOfALaterTurnComeAfterTheCanvasPaintedWithoutMovingIt) {
    struct PaintSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) seen = true;
            return false;
        }
    };
    app::ImageEditorView::Options o = options(services());
    o.barsInALaterTurn = true;
    view = std::make_unique<app::ImageEditorView>(file, test::solidImage(400, 300), nullptr, nullptr, std::move(o));
    PaintSeen paint;
    view->canvas()->installEventFilter(&paint);
    view->resize(980, 660);
    view->show();
    drain();
    EXPECT_EQ(view->bottomBar(), nullptr) << "nothing of the bars before the canvas has painted";
    for (int i = 0; i < 50 && !paint.seen; ++i) QApplication::processEvents();
    ASSERT_TRUE(paint.seen);
    QApplication::processEvents();
    EXPECT_EQ(view->bottomBar(), nullptr) << "the build waits for a later turn";
    const QRect canvasBefore = view->canvas()->geometry();
    settle();
    ASSERT_NE(view->bottomBar(), nullptr);
    settle();
    EXPECT_EQ(view->canvas()->geometry(), canvasBefore);
    EXPECT_EQ(view->bottomBar()->geometry().bottom(), view->rect().bottom());
    EXPECT_TRUE(view->bottomBar()->isVisible());
    view.reset();

    o = options(services());
    o.barsInALaterTurn = true;
    view = std::make_unique<app::ImageEditorView>(file, test::solidImage(400, 300), nullptr, nullptr, std::move(o));
    QTest::qWait(app::ImageEditorView::kBarsAtTheLatest + 100);
    EXPECT_NE(view->bottomBar(), nullptr) << "never shown, yet built";
}

TEST_F(ImageEditorWindowTest, TheWindowsEditMenuIsTheCanvassOwn) {
    // As the shell frames it: the application's menus, with a plain "편집", above the content.
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    auto* bar = new QMenuBar(window);
    bar->addMenu(QStringLiteral("브리스클릿 캡처"));
    QPointer<QMenu> plain = bar->addMenu(QStringLiteral("편집"));
    bar->addMenu(QStringLiteral("윈도우"));
    layout->setMenuBar(bar);
    auto* content = new app::ImageEditorView(file, test::solidImage(400, 300), {}, {}, options(services()));
    layout->addWidget(content);
    window->resize(980, 660);
    window->show();
    settle();
    QStringList titles;
    QMenu* edit = nullptr;
    for (QAction* a : bar->actions()) {
        titles << a->text();
        if (a->text() == QStringLiteral("편집")) edit = a->menu();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("브리스클릿 캡처"), QStringLiteral("편집"), QStringLiteral("윈도우")}));
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit, plain.data()) << "the plain menu was replaced";
    // Its undo reaches the canvas's model.
    content->model().add({box(AnnotationKind::rectangle, Rect(10, 10, 40, 40))}, false);
    QAction* undo = nullptr;
    for (QAction* a : edit->actions())
        if (a->text().startsWith(QStringLiteral("실행 취소"))) undo = a;
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    EXPECT_TRUE(content->model().doc().annotations.empty());
    delete window;
}

TEST_F(ImageEditorWindowTest, TheSidePanelTakes260PointsFromTheCanvas) {
    openWindow();
    const int wide = canvas().width();
    EXPECT_FALSE(view->sidebarColumn()->isVisible());
    model().setShowSidebar(true);
    settle();
    // No meta-object of its own: findChild would take any widget for it.
    app::EditorSidebar* panel = nullptr;
    for (QWidget* child : view->sidebarColumn()->findChildren<QWidget*>())
        if (!panel) panel = dynamic_cast<app::EditorSidebar*>(child);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(view->sidebarColumn()->isVisible());
    EXPECT_EQ(panel->width(), app::ImageEditorView::kSidebarWidth);
    EXPECT_EQ(canvas().width(), wide - app::ImageEditorView::kSidebarWidth - 1) << "a hairline and the panel";
    model().setShowSidebar(false);
    settle();
    EXPECT_EQ(canvas().width(), wide);
}

}  // namespace

// The editor open while the look changes repaints as one opened in the new look, with the option
// bar of each kind of tool readable in both.
TEST_F(ImageEditorWindowTest, AnOpenEditorRestylesAtOnceWhenTheLookChanges) {
    namespace probe = test::AppearanceProbe;
    app::Appearance::apply(app::AppearanceMode::light);
    openWindow();
    app::Appearance::apply(app::AppearanceMode::dark);
    auto fresh = std::make_unique<app::ImageEditorView>(file, test::solidImage(400, 300), [](const MediaItem&) {}, [] {},
                                                        options(services()));
    fresh->resize(view->size());
    fresh->show();
    settle();
    for (EditorTool tool : {EditorTool::select, EditorTool::rectangle, EditorTool::text, EditorTool::crop}) {
        SCOPED_TRACE(int(tool));
        model().setTool(tool);
        fresh->model().setTool(tool);
        settle();
        const QImage seen = probe::render(view.get()), expected = probe::render(fresh.get());
        EXPECT_EQ(probe::faint(view.get(), seen, 3.0), "");
        const probe::Difference d =
            probe::difference(seen, expected, probe::labels(view.get()), probe::labels(fresh.get()));
        EXPECT_EQ(d.pixels, 0) << "first under " << probe::widgetAt(view.get(), d.first) << " at " << d.first.x()
                               << "," << d.first.y();
    }
    fresh.reset();
    app::Appearance::apply(app::AppearanceMode::light);
}
