// The editor's picture analysis on screenshots:
//   Faces / People   a 3840 × 2160 screen of text with a drawn face and a drawn figure on it
//   TextBoxes        the boxes of sensitive text of a 2880 × 1800 screen of text (some lines with
//                    mail addresses and phone numbers), against the `tesseract` command-line tool
//                    reading the same PNG with the same languages (Cli); `vs_cli` is ours over it
//   Cutout           the subject of a 3840 × 2160 screenshot (a window-like panel on a wallpaper)
//
//   build/test/benchmarks/AppImageRecognition --benchmark_min_time=1x
#include <benchmark/benchmark.h>


#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <chrono>
#include <cstdlib>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Recognition/ImageRecognition.h"
#include "Platform/Recognition/TesseractRecognizer.h"
#include "Support/DrawnSubjects.h"
#include "Support/QuietTool.h"
#include "Support/TextImages.h"

using namespace capture;
namespace IR = capture::platform::ImageRecognition;

namespace {

double gCliSeconds = 0;

const std::string& folder() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/brisklet-recognition-bench-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return dir;
}

QImage textScreen(int width, int height) {
    test::TextPage page = test::screenOfText(width, height);
    const std::string mail = std::string("help") + "@" + "example.com";
    for (size_t i = 3; i < page.lines.size(); i += 5) page.lines[i] = "문의 " + mail + " 또는 010-1234-5678 으로 연락하세요";
    return test::renderTextPage(page);
}

const Image& peopleScreen() {
    static const Image image = [] {
        QImage screen = textScreen(3840, 2160);
        QPainter p(&screen);
        p.drawImage(2400, 300, test::drawnFaceImage());
        p.drawImage(3000, 1200, test::drawnFigureImage());
        p.end();
        return platform::fromQImage(screen);
    }();
    return image;
}

const std::string& textFile() {
    static const std::string file = [] {
        const std::string path = folder() + "/screen-2880.png";
        textScreen(2880, 1800).save(QString::fromStdString(path), "PNG");
        return path;
    }();
    return file;
}

double elapsed(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Faces(benchmark::State& state) {
    const Image& image = peopleScreen();
    size_t found = 0;
    for (auto _ : state) found = IR::faceRegions(image).size();
    state.counters["found"] = double(found);
}

void People(benchmark::State& state) {
    const Image& image = peopleScreen();
    size_t found = 0;
    for (auto _ : state) found = IR::peopleRegions(image).size();
    state.counters["found"] = double(found);
}

void Cli(benchmark::State& state) {
    const std::string& file = textFile();
    double total = 0;
    size_t runs = 0;
    for (auto _ : state) {
        const std::optional<double> seconds = test::timeQuietly({"tesseract", file, "stdout", "-l", "kor+eng+jpn"});
        if (!seconds) {
            state.SkipWithError("tesseract is not installed");
            break;
        }
        total += *seconds;
        ++runs;
    }
    if (runs) gCliSeconds = total / double(runs);
}

void TextBoxes(benchmark::State& state) {
    const Image image = CaptureFiles::readImage(Url::fileURL(textFile()));
    IR::sensitiveTextRegions(image);  // loads the engines once, as a running editor has them
    double total = 0;
    size_t runs = 0, found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = IR::sensitiveTextRegions(image).size();
        total += elapsed(start);
        ++runs;
    }
    state.counters["found"] = double(found);
    if (runs && gCliSeconds > 0) state.counters["vs_cli"] = total / double(runs) / gCliSeconds;
}

void Cutout(benchmark::State& state) {
    static const Image image = [] {
        QImage screen(3840, 2160, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&screen);
        QLinearGradient g(0, 0, 3840, 2160);
        g.setColorAt(0, QColor(70, 110, 170));
        g.setColorAt(1, QColor(150, 90, 160));
        p.fillRect(screen.rect(), g);
        p.drawImage(900, 500, textScreen(1800, 1100));
        p.end();
        return platform::fromQImage(screen);
    }();
    for (auto _ : state) benchmark::DoNotOptimize(IR::cutout(image, true));
}

BENCHMARK(Faces)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(People)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cli)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TextBoxes)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Cutout)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
