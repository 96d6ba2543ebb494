// Text recognition with no language chosen (automatic detection among the fallback languages: each
// line read first with the Latin model, then, unless that reading is sure and Latin, with the model
// of its script) against the `tesseract` command-line tool on the same crops in the same run, with
// each single language (-l eng, -l kor, -l jpn), with -l kor+eng, and with the five fallback
// languages at once (what the application did before), each as one block of text (--psm 6: with its
// automatic page layout the tool finds no line at all in the one-line Korean crop). For each crop: the character error rate
// (edit distance over the text's code points, white space left out, ÷ the true length) and the
// time, ours in a recogniser whose engines are loaded (the tool loads its own every run).
//   ours_cer, best_single_cer   ours and the best single -l choice of the tool
//   vs_kor_eng                  our time over the tool's with -l kor+eng (below 1 is faster)
//
//   build/test/benchmarks/AppTextAutoLanguage --benchmark_min_time=1x
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "CaptureCore/Tools/TextRecognition.h"
#include "CharacterErrorRate.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Recognition/TesseractRecognizer.h"
#include "Support/QuietTool.h"
#include "Support/TextImages.h"

using namespace capture;

namespace {

struct Crop {
    const char* name;
    int width, height, pixelSize;
    std::vector<std::string> lines;
};

const std::vector<Crop>& crops() {
    static const std::vector<Crop> all = {
        {"hex_id", 418, 200, 36, {"cf1c6a44e276"}},
        {"code", 760, 200, 24, {"let id = 0x7fa3b91e;", "if (id != seen) return 404;"}},
        {"english", 900, 260, 22,
         {"The quick brown fox jumps over the lazy dog.", "Capture the screen and copy the recognised text,",
          "then paste it into any document you like."}},
        {"korean", 620, 160, 28, {"오늘은 날씨가 정말 좋습니다."}},
        {"mixed", 760, 200, 26, {"설정에서 Wi-Fi 비밀번호를 바꾸세요", "Brisklet 캡처 버전 2.4"}},
        {"mixed_latin", 900, 160, 26, {"Press Ctrl+Shift+2 to copy 글자 from the screen"}},
        {"japanese", 620, 160, 28, {"今日はとても良い天気です。"}},
    };
    return all;
}

const std::string& folder() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/brisklet-ocr-auto-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return dir;
}

std::string file(const Crop& crop) {
    const std::string path = folder() + "/" + crop.name + ".png";
    if (access(path.c_str(), F_OK) != 0)
        test::renderTextPage(test::TextPage{crop.width, crop.height, crop.pixelSize, true, crop.lines})
            .save(QString::fromStdString(path), "PNG");
    return path;
}

std::string truth(const Crop& crop) {
    std::string out;
    for (const std::string& line : crop.lines) out += line + "\n";
    return out;
}

struct Figures {
    double cer = 0, seconds = 0;
};
std::map<std::string, std::map<std::string, Figures>>& tool() {
    static std::map<std::string, std::map<std::string, Figures>> figures;
    return figures;
}

void Tool(benchmark::State& state, const Crop& crop, const std::string& languages) {
    const std::string image = file(crop);
    const std::string base = folder() + "/" + crop.name + "-" + languages;
    Figures f;
    size_t runs = 0;
    for (auto _ : state) {
        const std::optional<double> seconds = test::timeQuietly({"tesseract", image, base, "-l", languages, "--psm", "6"});
        if (!seconds) {
            state.SkipWithError("tesseract is not installed");
            return;
        }
        f.seconds += *seconds;
        ++runs;
    }
    std::ifstream in(base + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    f.cer = bench::characterErrorRate(text.str(), truth(crop));
    f.seconds /= double(std::max<size_t>(runs, 1));
    tool()[crop.name][languages] = f;
    state.counters["cer"] = f.cer;
    state.counters["seconds"] = f.seconds;
}

void Ours(benchmark::State& state, const Crop& crop) {
    const Image image = platform::fromQImage(QImage(QString::fromStdString(file(crop))));
    platform::TesseractRecognizer& engine = *platform::TesseractRecognizer::shared();
    std::string read;
    try {
        read = TextRecognition::arrange(TextRecognition::recognize(image, {}, engine));  // loads the engines
    } catch (const std::exception&) {
    }
    double seconds = 0;
    size_t runs = 0;
    const size_t startedBefore = engine.enginesStarted();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        try {
            read = TextRecognition::arrange(TextRecognition::recognize(image, {}, engine));
        } catch (const std::exception&) {
            read.clear();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    seconds /= double(std::max<size_t>(runs, 1));
    const auto& measured = tool()[crop.name];
    double bestSingle = 1e9;
    for (const char* single : {"eng", "kor", "jpn"})
        if (auto it = measured.find(single); it != measured.end()) bestSingle = std::min(bestSingle, it->second.cer);
    state.counters["ours_cer"] = bench::characterErrorRate(read, truth(crop));
    state.counters["best_single_cer"] = bestSingle;
    state.counters["seconds"] = seconds;
    // Engines started while timed: none once each language's engine is kept.
    state.counters["engines_started"] = double(engine.enginesStarted() - startedBefore);
    if (auto it = measured.find("kor+eng"); it != measured.end()) state.counters["vs_kor_eng"] = seconds / it->second.seconds;
    state.SetLabel(read.substr(0, std::min<size_t>(read.size(), 60)));
}

int registerAll() {
    for (const Crop& crop : crops()) {
        for (const char* languages : {"eng", "kor", "jpn", "kor+eng", "kor+eng+jpn+chi_sim+chi_tra"})
            benchmark::RegisterBenchmark((std::string("Tool/") + crop.name + "/" + languages).c_str(),
                                         [&crop, l = std::string(languages)](benchmark::State& s) { Tool(s, crop, l); })
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Ours/") + crop.name).c_str(),
                                     [&crop](benchmark::State& s) { Ours(s, crop); })
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
