// What drawing an annotated capture costs: 200 mixed annotations (text boxes, arrows in their
// three styles, counters, symbol, emoji and badge stamps) over a 3840 x 2160 picture, drawn into a
// ready bitmap as the canvas does for every frame, and flattened into a new one as a save does.
// The references in the same run: the same picture with no annotations (what the picture alone
// costs), and ImageMagick drawing comparable primitives (rectangles, lines, circles, text) given
// as one MVG text onto a canvas of that size (its time includes its start; it writes no file).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "BriskletCapture/Editor/Rendering/AnnotationPictures.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "Platform/Qt/QtImage.h"

using namespace capture;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

Image picture() {
    ImageBuffer b(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            b.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255});
    return Image(std::move(b));
}

const char* kSymbols[] = {"star.fill", "heart.fill", "checkmark.circle.fill", "bolt.fill", "flag.fill"};
const char* kEmoji[] = {"😀", "👍", "🔥", "🎉", "❤️"};
const char* kWords[] = {"확인 필요", "여기를 누르세요", "Bug #42", "새 기능", "오류 메시지"};

// `only` picks one of the four kinds for all items (the breakdown); -1 mixes them.
AnnotationDocument document(int count, int only = -1) {
    AnnotationDocument doc(kWidth, kHeight, 1);
    std::mt19937 random(36);
    std::uniform_real_distribution<double> x(40, kWidth - 400), y(40, kHeight - 200);
    for (int i = 0; i < count; ++i) {
        Annotation a;
        const double px = x(random), py = y(random);
        switch (only >= 0 ? only : i % 4) {
            case 0:
                a = Annotation(Uuid::random(), AnnotationKind::text, Rect(px, py, 260, 60));
                a.text = kWords[i / 4 % 5];
                a.style.textStyle = (i / 4) % 2 ? TextBoxStyle::label : TextBoxStyle::plain;
                break;
            case 1:
                a = Annotation(Uuid::random(), AnnotationKind::arrow, Rect(),
                               {{px, py}, {px + 300, py + 120}});
                a.style.arrowStyle = ArrowStyle((i / 4) % 3);
                if ((i / 4) % 2) a.control = Point{px + 100, py + 200};
                break;
            case 2:
                a = Annotation(Uuid::random(), AnnotationKind::counter, Rect(px, py, 48, 48));
                a.number = i / 4 + 1;
                break;
            default: {
                const int k = (i / 4) % 3;
                a = Annotation(Uuid::random(), AnnotationKind::stamp, Rect(px, py, 96, k == 2 ? 48 : 96));
                a.stampKind = k == 0 ? StampKind::symbol : k == 1 ? StampKind::emoji : StampKind::badge;
                a.text = k == 0 ? kSymbols[i / 12 % 5] : k == 1 ? kEmoji[i / 12 % 5] : "NEW";
                break;
            }
        }
        doc.annotations.push_back(a);
    }
    return doc;
}

// Draws the document's content into a bitmap made once, through the y-up transform of a scale-1
// view: the canvas's work for one frame (its preview mode keeps item pictures between frames).
void BM_DrawAnnotations(benchmark::State& state) {
    const Image base = picture();
    const AnnotationDocument doc = document(int(state.range(0)));
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    BlurPreviewCache blurs;
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setTransform(QTransform(1, 0, 0, -1, 0, kHeight));
        EditorRenderer::drawContent(painter, doc, base, doc.imageRect(),
                                    EditorRenderer::Mode::preview(blurs, 1));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["annotations"] = double(doc.annotations.size());
}
BENCHMARK(BM_DrawAnnotations)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame after the document or the zoom changed: every item drawn anew.
void BM_DrawAnnotationsCold(benchmark::State& state) {
    const Image base = picture();
    const AnnotationDocument doc = document(200);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    BlurPreviewCache blurs;
    for (auto _ : state) {
        AnnotationPictures::clear();
        QPainter painter(&target);
        painter.setTransform(QTransform(1, 0, 0, -1, 0, kHeight));
        EditorRenderer::drawContent(painter, doc, base, doc.imageRect(),
                                    EditorRenderer::Mode::preview(blurs, 1));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawAnnotationsCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 items of one kind: 0 text, 1 arrows, 2 counters, 3 stamps.
void BM_DrawOneKind(benchmark::State& state) {
    const Image base = picture();
    const AnnotationDocument doc = document(200, int(state.range(0)));
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setTransform(QTransform(1, 0, 0, -1, 0, kHeight));
        EditorRenderer::drawContent(painter, doc, base, doc.imageRect(), EditorRenderer::Mode::exporting());
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawOneKind)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlattenAnnotations(benchmark::State& state) {
    const Image base = picture();
    const AnnotationDocument doc = document(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(EditorRenderer::exportImage(doc, base, base, false));
}
BENCHMARK(BM_FlattenAnnotations)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tiled watermark over the same picture, drawn on every frame of the canvas.
void BM_TiledWatermark(benchmark::State& state) {
    const Image base = picture();
    AnnotationDocument doc(kWidth, kHeight, 1);
    doc.watermark.text = "CONFIDENTIAL 대외비";
    doc.watermark.layout = WatermarkLayout::tiled;
    doc.watermark.size = 36;
    doc.watermark.rotation = 30;
    doc.watermark.opacity = 0.25;
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    BlurPreviewCache blurs;
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setTransform(QTransform(1, 0, 0, -1, 0, kHeight));
        EditorRenderer::drawContent(painter, doc, base, doc.imageRect(),
                                    EditorRenderer::Mode::preview(blurs, 1));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TiledWatermark)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same kinds of primitive at the same places for ImageMagick.
std::string mvgFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/brisklet-bench-annotations-" + std::to_string(::getpid()) + ".mvg";
        FILE* f = std::fopen(p.c_str(), "w");
        std::mt19937 random(36);
        std::uniform_real_distribution<double> x(40, kWidth - 400), y(40, kHeight - 200);
        std::fprintf(f, "font '/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc' font-size 24\n");
        for (int i = 0; i < 200; ++i) {
            const double px = x(random), py = kHeight - y(random);
            switch (i % 4) {
                case 0:
                    std::fprintf(f, "fill white stroke none roundrectangle %g,%g %g,%g 9,9\n", px, py - 60,
                                 px + 260, py);
                    std::fprintf(f, "fill red text %g,%g 'Bug 42 NEW'\n", px + 10, py - 20);
                    break;
                case 1:
                    std::fprintf(f, "fill none stroke red stroke-width 4 line %g,%g %g,%g\n", px, py,
                                 px + 300, py - 120);
                    std::fprintf(f, "fill red stroke none polygon %g,%g %g,%g %g,%g\n", px + 300, py - 120,
                                 px + 284, py - 100, px + 290, py - 130);
                    break;
                case 2:
                    std::fprintf(f, "fill red stroke white stroke-width 2 circle %g,%g %g,%g\n", px + 24,
                                 py - 24, px + 48, py - 24);
                    std::fprintf(f, "fill white stroke none text %g,%g '%d'\n", px + 16, py - 16, i / 4 + 1);
                    break;
                default:
                    std::fprintf(f, "fill red stroke white stroke-width 3 roundrectangle %g,%g %g,%g 14,14\n",
                                 px, py - 48, px + 96, py);
                    std::fprintf(f, "fill white stroke none text %g,%g 'NEW'\n", px + 20, py - 16);
                    break;
            }
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_MagickDraw(benchmark::State& state) {
    const std::string command = "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                " xc:white -draw \"$(cat " + mvgFile() + ")\" miff:/dev/null 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}
BENCHMARK(BM_MagickDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(mvgFile().c_str());
    return 0;
}
