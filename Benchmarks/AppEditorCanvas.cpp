// What the editor canvas costs per pointer move (and, for comparison, its first frame after a zoom): a rectangle dragged over a 5120 x 2880 capture
// with 40 annotations, at the fit zoom and at 400 %, the whole frame repainted (the canvas's own
// painting into a window-sized bitmap, as the backing store gets it); and a pen stroke of 5,000
// points growing by one point per move (the move alone, then with its repaint). The reference in
// the same run is a plain QPainter drawImage of the same picture into the same bitmap at the same
// zoom: what a canvas that draws the picture itself on every frame pays before any annotation.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <filesystem>
#include <random>

#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/Qt/QtImage.h"
#include "Support/EditorModelServices.h"

using namespace capture;

namespace {

constexpr int kWidth = 5120, kHeight = 2880;
const QSize kView(1280, 800);

Image picture() {
    ImageBuffer b(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            b.setPixel(x, y, PixelBGRA{uint8_t(x / 7), uint8_t(y / 5), uint8_t((x ^ y) >> 3), 255});
    return Image(std::move(b));
}

struct Editor {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::string folder = [] {
        char t[] = "/tmp/brisklet-canvas-bench-XXXXXX";
        return std::string(mkdtemp(t));
    }();
    UserDefaults defaults{folder + "/defaults.json"};
    EditorAssets assets;
    EditorSessions sessions;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<app::EditorCanvasView> canvas;
    QImage target{kView, QImage::Format_ARGB32_Premultiplied};

    explicit Editor(const Image& image) {
        EditorModel::Services s = test::editorServices(main, scheduler, defaults, sessions, assets);
        s.measure = [](const std::string& text, const AnnotationStyle& style) {
            return EditorAnnotationDrawing::measure(text, style);
        };
        model = EditorModel::create(Url::fileURL(folder + "/capture.png"), image, [](const MediaItem&) {}, [] {},
                                    std::move(s));
        std::mt19937 random(40);
        std::uniform_real_distribution<double> x(100, kWidth - 600), y(100, kHeight - 300);
        std::vector<Annotation> items;
        for (int i = 0; i < 40; ++i) {
            const double px = x(random), py = y(random);
            Annotation a;
            switch (i % 4) {
                case 0:
                    a = Annotation(Uuid::random(), AnnotationKind::arrow, Rect(), {{px, py}, {px + 400, py + 150}});
                    break;
                case 1:
                    a = Annotation(Uuid::random(), AnnotationKind::rectangle, Rect(px, py, 300, 160));
                    break;
                case 2:
                    a = Annotation(Uuid::random(), AnnotationKind::text, Rect(px, py, 300, 60));
                    a.text = "확인 필요";
                    break;
                default:
                    a = Annotation(Uuid::random(), AnnotationKind::counter, Rect(px, py, 48, 48));
                    a.number = i / 4 + 1;
                    break;
            }
            items.push_back(a);
        }
        model->add(items, false);
        canvas = std::make_unique<app::EditorCanvasView>(model);
        canvas->resize(kView);
        canvas->show();
        QApplication::processEvents();
    }
    ~Editor() {
        canvas.reset();
        model.reset();
        std::filesystem::remove_all(folder);
    }

    void send(QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, canvas->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &e);
    }
    void paint() {
        QPainter p(&target);
        canvas->paintFrame(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
};

const Image& sharedPicture() {
    static const Image image = picture();
    return image;
}

// range(0): the zoom in per cent, 0 for the fit zoom.
void BM_CanvasDragRectangle(benchmark::State& state) {
    Editor editor(sharedPicture());
    editor.model->setTool(EditorTool::rectangle);
    if (state.range(0) > 0) editor.canvas->setZoom(state.range(0) / 100.0);
    editor.paint();  // the document's picture, made once
    const QPointF start(300, 250);
    editor.send(QEvent::MouseButtonPress, start);
    int step = 0;
    for (auto _ : state) {
        ++step;
        editor.send(QEvent::MouseMove, start + QPointF(100 + step % 400, 60 + step % 300));
        editor.paint();
    }
    editor.send(QEvent::MouseButtonRelease, start + QPointF(200, 200));
    state.counters["zoom"] = editor.canvas->zoomValue();
}
BENCHMARK(BM_CanvasDragRectangle)->Arg(0)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// Moving a selected item: each move changes the document, so the document's picture is drawn anew.
void BM_CanvasMoveItem(benchmark::State& state) {
    Editor editor(sharedPicture());
    editor.model->setTool(EditorTool::select);
    const Annotation item = editor.model->doc().annotations[1];  // a rectangle
    editor.model->setSelection({item.id});
    const Point corner = editor.canvas->viewPoint({item.rect.minX(), item.rect.midY()});
    const QPointF start = editor.canvas->widgetFromView(corner);
    editor.paint();
    editor.send(QEvent::MouseButtonPress, start);
    int step = 0;
    for (auto _ : state) {
        ++step;
        editor.send(QEvent::MouseMove, start + QPointF(step % 200, step % 100));
        editor.paint();
    }
    editor.send(QEvent::MouseButtonRelease, start);
}
BENCHMARK(BM_CanvasMoveItem)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame after a zoom: the document's picture drawn anew, every item included.
void BM_CanvasFirstFrame(benchmark::State& state) {
    Editor editor(sharedPicture());
    const double zoom = state.range(0) > 0 ? state.range(0) / 100.0 : editor.canvas->fitZoom();
    int step = 0;
    for (auto _ : state) {
        // Alternate between two zooms a hair apart, so each frame is drawn anew.
        editor.canvas->setZoom(zoom * (1 + 1e-6 * (++step % 2)));
        editor.paint();
    }
}
BENCHMARK(BM_CanvasFirstFrame)->Arg(0)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same picture drawn into the same bitmap at the same zoom, nothing else.
void BM_ReferenceDrawImage(benchmark::State& state) {
    const QImage image = platform::toQImage(sharedPicture());
    QImage target(kView, QImage::Format_ARGB32_Premultiplied);
    const double fit = std::min((kView.width() - 72.0) / kWidth, (kView.height() - 72.0) / kHeight);
    const double z = state.range(0) > 0 ? state.range(0) / 100.0 : fit;
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, z < 2.5);
        p.translate(kView.width() / 2.0, kView.height() / 2.0);
        p.scale(z, z);
        p.translate(-kWidth / 2.0, -kHeight / 2.0);
        p.drawImage(QPointF(0, 0), image);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ReferenceDrawImage)->Arg(0)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stroke of 5,000 points, then one more point per move. range(0): 1 to repaint after each move.
void BM_PenStrokeMove(benchmark::State& state) {
    Editor editor(sharedPicture());
    editor.model->setTool(EditorTool::pen);
    editor.canvas->setZoom(1);
    editor.paint();
    editor.send(QEvent::MouseButtonPress, QPointF(100, 100));
    auto position = [](int i) { return QPointF(100 + (i % 1000) * 1.0, 100 + 2.0 * (i / 1000) + (i % 2)); };
    int i = 1;
    for (; i < 5000; ++i) editor.send(QEvent::MouseMove, position(i));
    for (auto _ : state) {
        editor.send(QEvent::MouseMove, position(i++));
        if (state.range(0)) editor.paint();
    }
    state.counters["points"] = double(editor.model->draft() ? editor.model->draft()->points.size() : 0);
    editor.send(QEvent::MouseButtonRelease, position(i));
}
BENCHMARK(BM_PenStrokeMove)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
