// Text recognition of whole screenshots of Korean and English text, against the `tesseract`
// command-line tool (-l kor+eng) on the same PNG in the same run:
//   Cli          the tool, start to end (reading the file, loading the languages, recognising)
//   First        ours in a new recogniser: reading the file, starting its engines, one recognition
//   Cached       ours again in the same process: the engines are already loaded
//   FourPasses   the worst case: all four passes (as is, without correction, boosted, turned)
//   IdleMemory   resident memory before a text capture, just after it, and 90 s later with the
//                application's timers running (the engines are let go after a minute idle);
//                `above_idle_MB` is what the capture still holds then
// Each of ours reports `vs_cli`, its time over the tool's (below 1 is faster).
//
//   build/test/benchmarks/AppTextRecognition --benchmark_min_time=1x
#include <benchmark/benchmark.h>


#include <QCoreApplication>
#include <QGuiApplication>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <cstdlib>
#include <map>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Tools/TextRecognition.h"
#include "Platform/Recognition/TesseractRecognizer.h"
#include "Support/QuietTool.h"
#include "Support/TextImages.h"

using namespace capture;
using namespace capture::TextRecognition;

namespace {

const std::vector<std::string> kLanguages{"ko-KR", "en-US"};

// Left in /tmp for a look at what was read; the names say what they are.
const std::string& folder() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/brisklet-ocr-bench-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return dir;
}

// The screenshot of `width` × `height` as a PNG file, made once.
const std::string& screenshot(int width, int height) {
    static std::map<int, std::string> files;
    auto [it, made] = files.try_emplace(width);
    if (made) {
        it->second = folder() + "/screen-" + std::to_string(width) + ".png";
        test::renderTextPage(test::screenOfText(width, height)).save(QString::fromStdString(it->second), "PNG");
    }
    return it->second;
}

std::map<int, double>& cliSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

double elapsed(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void report(benchmark::State& state, int width, double seconds, size_t runs) {
    const double mean = seconds / double(runs);
    state.counters["seconds"] = mean;
    if (auto it = cliSeconds().find(width); it != cliSeconds().end()) state.counters["vs_cli"] = mean / it->second;
}

void Cli(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::string& file = screenshot(width, height);
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const std::optional<double> seconds = test::timeQuietly({"tesseract", file, "stdout", "-l", "kor+eng"});
        if (!seconds) {
            state.SkipWithError("tesseract is not installed");
            break;
        }
        total += *seconds;
        ++runs;
    }
    if (runs) {
        cliSeconds()[width] = total / double(runs);
        report(state, width, total, runs);
    }
}

void First(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::string& file = screenshot(width, height);
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::TesseractRecognizer fresh;
        const Image image = CaptureFiles::readImage(Url::fileURL(file));
        benchmark::DoNotOptimize(arrange(recognize(image, kLanguages, fresh)));
        total += elapsed(start);
        ++runs;
    }
    report(state, width, total, runs);
}

void Cached(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::string& file = screenshot(width, height);
    platform::TesseractRecognizer& engine = *platform::TesseractRecognizer::shared();
    recognize(CaptureFiles::readImage(Url::fileURL(file)), kLanguages, engine);  // loads the engines
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Image image = CaptureFiles::readImage(Url::fileURL(file));
        benchmark::DoNotOptimize(arrange(recognize(image, kLanguages, engine)));
        total += elapsed(start);
        ++runs;
    }
    report(state, width, total, runs);
}

void FourPasses(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::string& file = screenshot(width, height);
    platform::TesseractRecognizer& engine = *platform::TesseractRecognizer::shared();
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Image image = *redraw(CaptureFiles::readImage(Url::fileURL(file)));
        size_t lines = run(image, kLanguages, true, true, 0, engine).size();
        lines += run(image, kLanguages, true, false, kMinimumTextHeight, engine).size();
        lines += run(*contrastBoosted(image), kLanguages, true, false, 0, engine).size();
        lines += run(*rotateClockwise(image), kLanguages, true, false, 0, engine).size();
        benchmark::DoNotOptimize(lines);
        total += elapsed(start);
        ++runs;
    }
    report(state, width, total, runs);
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

void IdleMemory(benchmark::State& state) {
    const std::string& file = screenshot(2880, 1800);
    for (auto _ : state) {
        const double idle = residentMegabytes();
        platform::TesseractRecognizer recognizer;  // the application's timers, as in the tray
        benchmark::DoNotOptimize(arrange(recognize(CaptureFiles::readImage(Url::fileURL(file)), kLanguages, recognizer)));
        const double captured = residentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        while (elapsed(start) < 90) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const double later = residentMegabytes();
        state.counters["idle_MB"] = idle;
        state.counters["after_capture_MB"] = captured;
        state.counters["after_90s_MB"] = later;
        state.counters["above_idle_MB"] = later - idle;
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({1440, 900})->Args({2880, 1800})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// First, while nothing else has loaded engines in this process.
BENCHMARK(IdleMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Cli)->Apply(sizes);
BENCHMARK(First)->Apply(sizes);
BENCHMARK(Cached)->Apply(sizes);
BENCHMARK(FourPasses)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
