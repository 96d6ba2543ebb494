// Translation on this computer: 2,000 characters of English into Spanish, against running
// `apertium eng-spa` on the same text from the shell in the same run:
//   Shell        `sh -c 'apertium eng-spa < text'`, start to end
//   First        ours as the panel runs it: a new translator, the source language detected, the
//                child `apertium -u eng-spa` started and its output read
//   PanelOpens   from the recognised text to the "캡처 번역" window drawn for the first time
// First reports `vs_shell`, its time over the shell's (below 1 is faster); PanelOpens reports its
// milliseconds and `vs_150ms`.
//
//   build/test/benchmarks/AppTranslation --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "BriskletCapture/Services/DocumentWindows.h"
#include "Platform/Recognition/ApertiumTranslator.h"
#include "Support/QuietTool.h"

using namespace capture;

namespace {

std::string english() {
    const std::string sentences =
        "The application takes screenshots of the desktop and saves them in the pictures folder. "
        "You can open every capture in the editor, draw arrows and boxes, and copy the result to the "
        "clipboard. A short recording of the screen becomes a movie or an animated picture. ";
    std::string text;
    while (text.size() < 2000) text += sentences;
    text.resize(2000);
    return text;
}

const std::string& textFile() {
    static const std::string path = [] {
        std::string pattern = "/tmp/brisklet-translation-bench-XXXXXX";
        const std::string dir = mkdtemp(pattern.data()) ? pattern : "/tmp";
        const std::string file = dir + "/english.txt";
        std::ofstream(file) << english();
        return file;
    }();
    return path;
}

double& shellSeconds() {
    static double seconds = 0;
    return seconds;
}

double elapsed(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Shell(benchmark::State& state) {
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const std::optional<double> seconds = test::timeQuietly({"sh", "-c", "apertium eng-spa < '" + textFile() + "'"});
        if (!seconds) {
            state.SkipWithError("sh is missing");
            break;
        }
        total += *seconds;
        ++runs;
    }
    if (runs) {
        shellSeconds() = total / double(runs);
        state.counters["seconds"] = shellSeconds();
    }
}

void First(benchmark::State& state) {
    const std::string text = english();
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::ApertiumTranslator fresh;
        benchmark::DoNotOptimize(fresh.translate(text, "es"));
        total += elapsed(start);
        ++runs;
    }
    const double mean = total / double(runs);
    state.counters["seconds"] = mean;
    if (shellSeconds() > 0) state.counters["vs_shell"] = mean / shellSeconds();
}

void PanelOpens(benchmark::State& state) {
    app::DocumentWindows windows;
    windows.translator = std::make_shared<platform::ApertiumTranslator>();
    const std::string text = english();
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        windows.translate(text);
        QWidget* window = windows.window(windows.windowIds().back());
        benchmark::DoNotOptimize(window->grab());
        total += elapsed(start);
        ++runs;
        state.PauseTiming();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double ms = 1000 * total / double(runs);
    state.counters["ms"] = ms;
    state.counters["vs_150ms"] = ms / 150;
}

BENCHMARK(Shell)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(First)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PanelOpens)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
