// The editor canvas in a real window on a private X server with openbox, driven through XTest as a
// user's hands would: a drag draws a rectangle, the notched wheel pans ten points a notch and with
// Ctrl zooms about the pointer, and Alt pressed after the button (openbox moves windows on
// Alt + press) still draws from the centre; Ctrl+Z in the text field after a zoom takes back typing.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QTextEdit>
#include <QWindow>
#include <cmath>

#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/EditorModelServices.h"
#include "Support/TempDir.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

#include <X11/keysym.h>

using namespace capture;
using capture::test::X11TestServer;

namespace {

capture::test::ProcessX11Server privateServer("1600x1000");

struct X11CanvasTest : ::testing::Test {
    test::TempDir dir;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{dir.file("defaults.json")};
    EditorAssets assets;
    EditorSessions sessions;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<app::EditorCanvasView> canvas;
    test::X11User user{40};

    void SetUp() override {
        ImageBuffer b(100, 60);
        b.fill(PixelBGRA{128, 128, 128, 255});
        EditorModel::Services s = test::editorServices(main, scheduler, defaults, sessions, assets);
        s.measure = [](const std::string& text, const AnnotationStyle& style) {
            return EditorAnnotationDrawing::measure(text, style);
        };
        model = EditorModel::create(Url::fileURL(dir.file("a.png")), Image(std::move(b)), [](const MediaItem&) {},
                                    [] {}, std::move(s));
        model->setTool(EditorTool::rectangle);
        canvas = std::make_unique<app::EditorCanvasView>(model);
        canvas->resize(800, 600);
        canvas->move(100, 100);
        ASSERT_TRUE(test::showUntilExposed(*canvas));
        canvas->activateWindow();
        test::settleEvents(300);
    }
    void TearDown() override {
        canvas.reset();
        main->drain();
    }

    QPoint screenAt(Point document) const {
        return canvas->mapToGlobal(canvas->widgetFromView(canvas->viewPoint(document)).toPoint());
    }
    void moveTo(QPoint p) { user.moveTo(p.x(), p.y()); }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(user.display(), XKeysymToKeycode(user.display(), sym), down, CurrentTime);
        XSync(user.display(), False);
        test::settleEvents(40);
    }
    void wheelUp() {
        XTestFakeButtonEvent(user.display(), 4, True, CurrentTime);
        XTestFakeButtonEvent(user.display(), 4, False, CurrentTime);
        XSync(user.display(), False);
        test::settleEvents(80);
    }
};

}  // namespace

TEST_F(X11CanvasTest, ADragDrawsARectangleAndAltAfterTheButtonDrawsFromTheCentre) {
    const QPoint from = screenAt({20, 40});
    moveTo(from);
    user.button(true);
    for (int i = 1; i <= 5; ++i) moveTo(from + QPoint(15 * i, 10 * i));
    user.button(false);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Rect r = model->doc().annotations[0].rect;
    EXPECT_NEAR(r.width(), 75 / canvas->zoomValue(), 0.2);
    EXPECT_NEAR(r.height(), 50 / canvas->zoomValue(), 0.2);
    EXPECT_NEAR(r.minX(), 20, 0.2);
    EXPECT_NEAR(r.maxY(), 40, 0.2);

    model->setSelection({});
    const QPoint centre = screenAt({60, 30});
    moveTo(centre);
    user.button(true);
    key(XK_Alt_L, true);
    for (int i = 1; i <= 4; ++i) moveTo(centre + QPoint(20 * i, 10 * i));
    user.button(false);
    key(XK_Alt_L, false);
    ASSERT_EQ(model->doc().annotations.size(), 2u);
    const Rect c = model->doc().annotations[1].rect;
    EXPECT_NEAR(c.midX(), 60, 0.2);
    EXPECT_NEAR(c.midY(), 30, 0.2);
    EXPECT_NEAR(c.width(), 160 / canvas->zoomValue(), 0.3);
}

TEST_F(X11CanvasTest, TheNotchedWheelPansTenPointsAndWithCtrlZoomsAboutThePointer) {
    const double fit = canvas->zoomValue();
    const Point before = canvas->viewPoint({50, 30});
    moveTo(screenAt({30, 20}));
    wheelUp();
    const Point after = canvas->viewPoint({50, 30});
    EXPECT_NEAR(after.x - before.x, 0, 1e-6);
    EXPECT_NEAR(after.y - before.y, -10, 1e-6);

    const QPoint pointer = screenAt({30, 20});
    moveTo(pointer);
    const Point view = canvas->viewFromWidget(canvas->mapFromGlobal(QPointF(pointer)));
    const Point under = canvas->documentPoint(view);
    key(XK_Control_L, true);
    wheelUp();
    key(XK_Control_L, false);
    EXPECT_NEAR(canvas->zoomValue(), fit * std::exp(0.08), 1e-6);
    EXPECT_NEAR(canvas->documentPoint(view).x, under.x, 1e-6);
    EXPECT_NEAR(canvas->documentPoint(view).y, under.y, 1e-6);
    EXPECT_TRUE(model->doc().annotations.empty());
}

TEST_F(X11CanvasTest, CtrlZInTheTextFieldAfterZoomingAndPanningTakesBackTheTyping) {
    model->setTool(EditorTool::text);
    moveTo(screenAt({20, 40}));
    user.button(true);
    user.button(false);
    QTextEdit* field = canvas->textView();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(test::waitForEvents([&] { return field->hasFocus(); }, 2000));
    user.press(XK_a);
    user.press(XK_b);
    ASSERT_EQ(field->toPlainText(), QStringLiteral("ab"));
    const int typingSteps = field->document()->availableUndoSteps();

    // Away from the field, so that the wheel reaches the canvas.
    moveTo(screenAt({90, 10}));
    key(XK_Control_L, true);
    wheelUp();
    wheelUp();
    key(XK_Control_L, false);
    wheelUp();
    ASSERT_EQ(canvas->textView(), field);
    EXPECT_EQ(field->document()->availableUndoSteps(), typingSteps);

    key(XK_Control_L, true);
    user.press(XK_z);
    key(XK_Control_L, false);
    EXPECT_NE(field->toPlainText(), QStringLiteral("ab"));
    EXPECT_TRUE(QStringLiteral("ab").startsWith(field->toPlainText()));
    EXPECT_TRUE(model->doc().annotations.empty());  // the document's own undo was not reached either
}
