// What flattening an edited capture costs: a 5120 x 2880 capture on a gradient backdrop with
// rounded corners and a shadow, and the same capture bare; and the blur regions of 2000 x 1500
// pixels beside `vips gaussblur` and ImageMagick's `-scale` pixelation of the same region, run in
// the same process (the tools' times include their start and their file reading and writing).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"

using namespace capture;

namespace {

Image capture5k(int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255});
    return Image(std::move(b));
}

void BM_Flatten(benchmark::State& state) {
    const Image base = capture5k(5120, 2880);
    AnnotationDocument doc(5120, 2880, 2);
    if (state.range(0)) {
        doc.backdrop.kind = BackdropKind::gradient;
        doc.backdrop.cornerRadius = 10;
        doc.backdrop.shadow = 0.5;
    }
    for (auto _ : state) benchmark::DoNotOptimize(EditorRenderer::exportImage(doc, base, std::nullopt, false));
}
BENCHMARK(BM_Flatten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: style (0 gaussian, 1 pixelate).
void BM_BlurRegion(benchmark::State& state) {
    const Image base = capture5k(2400, 1800);
    const BlurStyle style = state.range(0) ? BlurStyle::pixelate : BlurStyle::gaussian;
    for (auto _ : state)
        benchmark::DoNotOptimize(EditorFilters::blurRegion(base, Size{2400, 1800}, Rect(0, 0, 2000, 1500), style, 12));
}
BENCHMARK(BM_BlurRegion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& regionFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/brisklet-bench-region-" + std::to_string(::getpid()) + ".v";
        const std::string png = p + ".png";
        auto bytes = PngCodec::encode(capture5k(2000, 1500));
        FILE* f = std::fopen(png.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // vips' own format, so its run is the blur and not PNG coding.
        std::system(("vips copy " + png + " " + p + " >/dev/null 2>&1").c_str());
        return p;
    }();
    return path;
}

void BM_VipsGaussblur(benchmark::State& state) {
    const std::string in = regionFile();
    // Strength 12 at scale 1: sigma 0.8 x 12.
    const std::string command = "vips gaussblur " + in + " " + in + ".out.v 9.6 >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("vips failed");
}
BENCHMARK(BM_VipsGaussblur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagickScalePixelate(benchmark::State& state) {
    const std::string in = regionFile() + ".png";
    // Cells of 12: down by 12 and back up, the usual pixelation; written as uncompressed MIFF.
    const std::string command = "convert " + in + " -scale 8.3333% -scale 1200% miff:/dev/null 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}
BENCHMARK(BM_MagickScalePixelate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(regionFile().c_str());
    std::remove((regionFile() + ".png").c_str());
    std::remove((regionFile() + ".out.v").c_str());
    return 0;
}
