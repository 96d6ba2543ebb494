// The video treatment's frame rate with zoom, backdrop and caption at 1920 × 1080 and 3840 × 2160
// on one core, beside ffmpeg's crop,scale,pad,overlay chain (one filter thread) on the same frame,
// padded with the backdrop's start colour and overlaid with our own caption box.
//
//   AppVideoTreatment [--benchmark_filter=…]
//
// Ours runs with fresh memory for every output frame (pool=0) and with a pool of two frames as a
// movie's renderer holds one (pool=1).
// Counters: frames per second ("items_per_second"), and for ours the cache builds and hits over
// the run, which show that every frame after the first reuses one backdrop, mask pair and caption.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "CaptureCore/Editor/Imaging/BackdropGradients.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "Platform/Qt/QtCaptionTypesetter.h"
#include "Platform/Qt/QtImage.h"

using namespace capture;

namespace {

constexpr int kReferenceFrames = 240;
const char* kCaption = "브리스클릿 캡처로 녹화한 화면";

// A frame with detail everywhere, so no sampler gets an easy run of equal pixels.
Image testFrame(int w, int h) {
    ImageBuffer buffer = ImageBuffer::uninitialised(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = buffer.row(y);
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = uint8_t(x * 7 + y);
            row[x * 4 + 1] = uint8_t(y * 3);
            row[x * 4 + 2] = uint8_t((x ^ y) * 5);
            row[x * 4 + 3] = 255;
        }
    }
    return Image(std::move(buffer));
}

VideoTreatment treatment() {
    VideoTreatment t;
    t.zoom = 1.5;
    t.start = 0;
    t.end = 1000;
    t.backdrop = true;
    t.backdropStyle = 2;
    t.caption = kCaption;
    return t;
}

void Ours(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    // With a pool, as a movie's renderer holds one: each frame reuses the memory of the last.
    const auto pool = state.range(2) ? std::make_shared<ImageBufferPool>(2) : nullptr;
    const Image frame = testFrame(w, h);
    const VideoTreatment t = treatment();
    VideoTreatment::clearCaches();
    int64_t n = 0;
    for (auto _ : state) {
        // 30 frames a second through the ramp and the held zoom.
        Image out = t.apply(frame, double(n % 600) / 30.0, pool);
        benchmark::DoNotOptimize(out.row(0));
        ++n;
    }
    state.SetItemsProcessed(n);
    const TreatmentCacheCounts c = VideoTreatment::cacheCounts();
    state.counters["backdropBuilds"] = double(c.backdropBuilds);
    state.counters["maskBuilds"] = double(c.maskBuilds);
    state.counters["captionBuilds"] = double(c.captionBuilds);
    state.counters["cacheHits"] = double(c.backdropHits + c.maskHits + c.captionHits);
}

bool writeRaw(const Image& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int y = 0; y < image.height(); ++y)
        out.write(reinterpret_cast<const char*>(image.row(y)), std::streamsize(image.width()) * 4);
    return bool(out);
}

void FFmpegChain(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    char dirTemplate[] = "/tmp/brisklet-treatment-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = dirTemplate;
    const Image caption = VideoTreatment::captionImage(kCaption, w, h);
    if (!writeRaw(testFrame(w, h), dir + "/frame.raw") || caption.isNull() ||
        !platform::toQImage(caption).save(QString::fromStdString(dir + "/caption.png"))) {
        state.SkipWithError("fixtures not written");
        return;
    }
    const RGBA c = backdropGradient(VideoTreatment::backdropIndices[2]).start;
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", int(c.r * 255), int(c.g * 255), int(c.b * 255));
    const int iw = int(0.88 * w) & ~1, ih = int(0.88 * h) & ~1;
    const std::string filter = "[0:v]crop=w=iw/1.5:h=ih/1.5,scale=" + std::to_string(iw) + ":" + std::to_string(ih) +
                               ":flags=bilinear,pad=" + std::to_string(w) + ":" + std::to_string(h) + ":" +
                               std::to_string((w - iw) / 2) + ":" + std::to_string((h - ih) / 2) + ":color=" + colour +
                               "[p];[p][1:v]overlay=x=(W-w)/2:y=H-h-" + std::to_string(int(0.08 * h)) +
                               ":shortest=1,format=bgra";
    const std::string command = "ffmpeg -v error -nostdin -threads 1 -filter_threads 1 -filter_complex_threads 1 "
                                "-f rawvideo -pix_fmt bgra -s " +
                                std::to_string(w) + "x" + std::to_string(h) + " -stream_loop " +
                                std::to_string(kReferenceFrames - 1) + " -i '" + dir + "/frame.raw' -loop 1 -i '" +
                                dir + "/caption.png' -filter_complex '" + filter + "' -f null - >/dev/null 2>&1";
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.SetItemsProcessed(state.iterations() * kReferenceFrames);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

BENCHMARK(Ours)
    ->ArgNames({"w", "h", "pool"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK(FFmpegChain)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VideoTreatment::setCaptionTypesetter(std::make_shared<platform::QtCaptionTypesetter>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
