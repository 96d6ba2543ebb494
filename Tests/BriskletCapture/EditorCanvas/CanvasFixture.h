#pragma once
// An editor model over a made-up picture, its canvas shown offscreen at a chosen size, and the
// helpers that turn document points into the widget positions a mouse event needs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <memory>

#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/EditorModelServices.h"
#include "Support/TempDir.h"

namespace capture::test {

struct CanvasTest : ::testing::Test {
    TempDir dir;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{dir.file("defaults.json")};
    EditorAssets assets;
    EditorSessions sessions;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<app::EditorCanvasView> canvas;
    // Word boxes the model's recognition finds, in top-left pixels; none when unset.
    std::function<std::vector<TextWordBox>(const Image&)> wordBoxes;

    // `paint` gives each pixel of the picture, top-left origin; opaque mid grey when none.
    void open(int width, int height, QSize view = {800, 600},
              std::function<PixelBGRA(int x, int y)> paint = nullptr, double scale = 1) {
        ImageBuffer b(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) b.setPixel(x, y, paint ? paint(x, y) : PixelBGRA{128, 128, 128, 255});
        EditorModel::Services s = test::editorServices(main, scheduler, defaults, sessions, assets);
        s.measure = [](const std::string& text, const AnnotationStyle& style) {
            return EditorAnnotationDrawing::measure(text, style);
        };
        s.scaleOf = [scale](const Url&) { return scale; };
        s.wordBoxes = wordBoxes;
        model = EditorModel::create(Url::fileURL(dir.file("a.png")), Image(std::move(b)), [](const MediaItem&) {},
                                    [] {}, std::move(s));
        model->setTool(EditorTool::select);
        canvas = std::make_unique<app::EditorCanvasView>(model);
        canvas->resize(view);
        canvas->show();
        QApplication::processEvents();
    }

    void TearDown() override {
        canvas.reset();
        main->drain();
    }

    QPoint at(Point document) const {
        return canvas->widgetFromView(canvas->viewPoint(document)).toPoint();
    }
    QPoint atView(Point view) const { return canvas->widgetFromView(view).toPoint(); }

    // Mouse events as the window system delivers them to the canvas.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(p), canvas->mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, mods);
        QApplication::sendEvent(canvas.get(), &e);
    }
    void click(QPoint p, Qt::KeyboardModifiers mods = {}) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, mods);
    }
    void doubleClick(QPoint p) {
        click(p);
        mouse(QEvent::MouseButtonDblClick, p);
        mouse(QEvent::MouseButtonRelease, p);
    }
    // A press, moves in `steps` equal steps and a release, as a hand would drag.
    void dragWidget(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}, int steps = 4,
                    Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, from, button, mods);
        for (int i = 1; i <= steps; ++i) mouse(QEvent::MouseMove, from + (to - from) * i / steps, button, mods);
        mouse(QEvent::MouseButtonRelease, to, button, mods);
    }
    // A key typed into `target`, with its shortcut check first as the application does it.
    static void key(QWidget* target, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
        QKeyEvent over(QEvent::ShortcutOverride, key, mods, text);
        QApplication::sendEvent(target, &over);
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(target, &release);
    }
    static void type(QWidget* target, const QString& text) {
        for (QChar c : text) key(target, 0, {}, QString(c));
    }

    QColor pixelAtView(const QImage& frame, Point view) const {
        return frame.pixelColor(canvas->widgetFromView(view).toPoint());
    }
    // The grabbed frame at one pixel a point, so that probes are in widget points at any device
    // ratio (QT_SCALE_FACTOR=2 runs the same tests on a high-density frame).
    QImage frame() const {
        const QImage image = canvas->grab().toImage();
        if (image.size() == canvas->size()) return image;
        QImage logical = image.scaled(canvas->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        logical.setDevicePixelRatio(1);
        return logical;
    }
};

}  // namespace capture::test
