// A scrolling capture offers the stitcher one 2880-pixel-wide frame after every wheel step, and
// saves up to 30000 rows at the end: measure one offered frame beside OpenCV's matchTemplate
// (TM_SQDIFF) doing the same shift search on the same grey maps, a whole session of 50, 100 and
// 150 frames (CPU and peak memory beside the final image), and saving the result beside
// ImageMagick's `convert -append` of the same bands, in one run.
// Targets: append ≤ 0.5× matchTemplate; session CPU linear in frames, peak memory ≤ 1.3× the final
// image; saving ≤ 0.5× convert -append.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <string>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Capture/ScrollStitcher.h"

using namespace capture;

namespace {

constexpr int kWidth = 2880, kFrameRows = 1800, kShift = 189;  // 1800 + 149 × 189 = 29961 rows

uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// What the screen shows with a long page of text-like lines scrolled to `offset`: the page is
// computed row by row, so no page of 30000 rows sits in memory beside the stitcher.
Image frameAt(int offset) {
    ImageBuffer b(kWidth, kFrameRows);
    for (int y = 0; y < kFrameRows; ++y) {
        const int pageRow = offset + y;
        const uint32_t line = mix(uint32_t(pageRow / 24) + 17);
        const bool ink = pageRow % 24 > 6 && pageRow % 24 < 19;
        uint8_t* row = b.row(y);
        for (int x = 0; x < kWidth; ++x) {
            const bool glyph = ink && (mix(line + uint32_t(x / 9) * 131 + uint32_t(pageRow % 24)) & 3) == 0 &&
                               x < 200 + int(line % 2400);
            const uint8_t v = glyph ? uint8_t(30 + (line & 63)) : 250;
            row[x * 4] = v, row[x * 4 + 1] = v, row[x * 4 + 2] = glyph ? uint8_t(v + 40) : v,
                    row[x * 4 + 3] = 255;
        }
    }
    return Image(std::move(b));
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}
// The peak resident size starts again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

const Image& firstFrame() {
    static const Image frame = frameAt(0);
    return frame;
}
const Image& secondFrame() {
    static const Image frame = frameAt(kShift);
    return frame;
}
const Image& thirdFrame() {
    static const Image frame = frameAt(2 * kShift);
    return frame;
}

// A frame in the middle of a session: the one before it has been taken, so the band it closes
// is one step high, as it is for every frame but the second.
void BM_AppendFrame1800x2880(benchmark::State& state) {
    ScrollStitcher start(firstFrame());
    if (start.append(secondFrame()) != ScrollStitcher::Update::accepted) state.SkipWithError("not taken");
    for (auto _ : state) {
        ScrollStitcher stitcher = start;
        const ScrollStitcher::Update update = stitcher.append(thirdFrame());
        if (update != ScrollStitcher::Update::accepted) state.SkipWithError("the frame was not taken");
        benchmark::DoNotOptimize(stitcher);
    }
}
BENCHMARK(BM_AppendFrame1800x2880)->Unit(benchmark::kMillisecond);

// The reference: every shift from 0 to three quarters of the frame, squared differences of the
// whole overlap on the same 96-column grey maps.
void BM_OpenCvMatchTemplateSameMaps(benchmark::State& state) {
    ScrollStitcher::RowMap last(secondFrame()), next(thirdFrame());
    const cv::Mat image(last.height, ScrollStitcher::kMapWidth, CV_8UC1, last.pixels.data());
    const int largest = (3 * kFrameRows) / 4;
    const cv::Mat templ(kFrameRows - largest, ScrollStitcher::kMapWidth, CV_8UC1, next.pixels.data());
    cv::Mat result;
    for (auto _ : state) {
        cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
        double least = 0;
        cv::Point at;
        cv::minMaxLoc(result, &least, nullptr, &at, nullptr);
        if (at.y != kShift) state.SkipWithError("matchTemplate found another shift");
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_OpenCvMatchTemplateSameMaps)->Unit(benchmark::kMillisecond);

// Frames are made outside the timing; their making is not the stitcher's.
void BM_Session(benchmark::State& state) {
    const int frames = int(state.range(0));
    double heldRatio = 0, peakRatio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = residentKiB();
        resetPeak();
        ScrollStitcher stitcher(frameAt(0));
        state.ResumeTiming();
        for (int i = 1; i < frames; ++i) {
            state.PauseTiming();
            Image frame = frameAt(i * kShift);
            state.ResumeTiming();
            if (stitcher.append(frame) != ScrollStitcher::Update::accepted)
                state.SkipWithError("a frame was refused");
        }
        state.PauseTiming();
        const double finalBytes = double(stitcher.width()) * stitcher.height() * 4;
        peakRatio = double(peakResidentKiB() - before) * 1024 / finalBytes;
        double held = double(stitcher.last().width()) * stitcher.last().height() * 4;
        for (const Image& band : stitcher.sections()) held += double(band.width()) * band.height() * 4;
        heldRatio = held / finalBytes;
        state.counters["rows"] = stitcher.height();
        state.ResumeTiming();
    }
    state.counters["peak_over_final"] = peakRatio;
    state.counters["held_over_final"] = heldRatio;
}
BENCHMARK(BM_Session)
    ->Arg(50)
    ->Arg(100)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

struct Finished {
    ScrollStitcher stitcher{frameAt(0)};
    std::string folder = "/tmp/brisklet-bench-scroll-" + std::to_string(getpid());
    std::string bandList;
    Finished() {
        for (int i = 1; i < 150; ++i) stitcher.append(frameAt(i * kShift));
        std::filesystem::create_directories(folder + "/bands");
        // The same bands as PNG files for the reference, the last frame's part below its seam too.
        int n = 0;
        auto write = [&](const Image& band) {
            char name[32];
            std::snprintf(name, sizeof name, "/bands/%04d.png", n++);
            CaptureFiles::saveImage(band, Url::fileURL(folder + "/bands"), CaptureImageFormat::png, Date(), 1,
                                    "band", std::string(name + 7, 4), 0.9);
            bandList += " '" + folder + name + "'";
        };
        for (const Image& band : stitcher.sections()) write(band);
        const Image& last = stitcher.last();
        write(
            last.cropped(Rect(0, stitcher.tailStart(), last.width(), last.height() - stitcher.tailStart())));
    }
    ~Finished() { std::filesystem::remove_all(folder); }
};
Finished& finished() {
    static Finished f;
    return f;
}

void BM_SaveThirtyThousandRowsPng(benchmark::State& state) {
    Finished& f = finished();
    for (auto _ : state) {
        const Image image = f.stitcher.render();
        const Url file =
            CaptureFiles::saveImage(image, Url::fileURL(f.folder + "/ours"), CaptureImageFormat::png, Date(),
                                    1, "stitched", std::nullopt, 0.9);
        state.PauseTiming();
        std::filesystem::remove(file.path());
        state.ResumeTiming();
    }
    state.counters["rows"] = f.stitcher.height();
}
BENCHMARK(BM_SaveThirtyThousandRowsPng)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ConvertAppendSameBands(benchmark::State& state) {
    Finished& f = finished();
    // Debian's ImageMagick refuses images over 16384 rows; the limits are raised for this run only,
    // through a policy file of the benchmark's own.
    std::ofstream(f.folder + "/policy.xml")
        << "<policymap><policy domain=\"resource\" name=\"width\" value=\"64KP\"/>"
           "<policy domain=\"resource\" name=\"height\" value=\"64KP\"/>"
           "<policy domain=\"resource\" name=\"area\" value=\"1GP\"/>"
           "<policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>"
           "<policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>"
           "<policy domain=\"resource\" name=\"disk\" value=\"8GiB\"/></policymap>\n";
    const std::string command = "MAGICK_CONFIGURE_PATH='" + f.folder + "' convert" + f.bandList + " -append '" +
                                f.folder + "/convert.png'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert is not installed");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ConvertAppendSameBands)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
