// The command line's "ocr" and "qr", whole processes started as a script would, against the
// reference tools on the same file in the same run:
//   OcrTesseract  `tesseract FILE stdout -l kor+eng` on a 2560×1440 screenshot of Korean and
//                 English text
//   OcrOurs       `brisklet-capture --cli ocr FILE` on the same file, without a display
//   QrZbarimg     `zbarimg -q FILE` on an image holding three QR codes
//   QrOurs        `brisklet-capture --cli qr FILE` on the same image
//   QrRead        the same reading inside this process: what "qr" does after the process started
//   CliStart      `brisklet-capture --cli version`: starting the executable alone
// Each of ours reports `vs_tool`, its time over the tool's (below 1 is faster); the OCR pair
// reports `cer`, the character error rate of what it read against the text drawn (spaces
// ignored), and the QR pair `found`, how many of the three payloads it printed.
//
//   build/test/benchmarks/AppCommandLine --benchmark_min_time=1x
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QGuiApplication>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "CharacterErrorRate.h"
#include "Platform/Recognition/ImageRecognition.h"
#include "Support/QrImages.h"
#include "Support/TextImages.h"

extern char** environ;

using namespace capture;

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/brisklet-cli-bench-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return dir;
}

const test::TextPage& page() {
    static const test::TextPage p = test::screenOfText(2560, 1440);
    return p;
}

const std::string& screenshot() {
    static const std::string file = [] {
        const std::string path = folder() + "/screen-2560.png";
        test::renderTextPage(page()).save(QString::fromStdString(path), "PNG");
        return path;
    }();
    return file;
}

const std::vector<std::string> kPayloads{"https://example.com/one", "WIFI:S:Home;T:WPA;P:secret;;",
                                         "세 번째 코드 3"};

const std::string& codes() {
    static const std::string file = [] {
        QImage sheet(1500, 600, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (size_t i = 0; i < kPayloads.size(); ++i)
            painter.drawImage(int(60 + i * 480), 120, test::qrImage(kPayloads[i], 320, 4));
        painter.end();
        const std::string path = folder() + "/codes.png";
        sheet.save(QString::fromStdString(path), "PNG");
        return path;
    }();
    return file;
}

struct Ran {
    double seconds = 0;
    std::string out;
};

// One process with its standard output kept, DISPLAY removed (the command line needs none).
std::optional<Ran> run(std::vector<std::string> args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> argv, cenv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string out = folder() + "/out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), cenv.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    Ran ran;
    ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::ifstream in(out);
    ran.out.assign(std::istreambuf_iterator<char>(in), {});
    return ran;
}

std::string truth() {
    std::string text;
    for (const std::string& line : page().lines) text += line + "\n";
    return text;
}

std::map<std::string, double>& toolSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void measure(benchmark::State& state, const std::string& pair, bool reference, std::vector<std::string> args,
             const std::function<void(const std::string&)>& check) {
    double total = 0;
    size_t runs = 0;
    std::string last;
    for (auto _ : state) {
        const std::optional<Ran> ran = run(args);
        if (!ran) {
            state.SkipWithError((args[0] + " did not run").c_str());
            return;
        }
        total += ran->seconds;
        last = ran->out;
        ++runs;
    }
    const double mean = total / double(runs);
    state.counters["seconds"] = mean;
    if (reference)
        toolSeconds()[pair] = mean;
    else if (auto it = toolSeconds().find(pair); it != toolSeconds().end())
        state.counters["vs_tool"] = mean / it->second;
    check(last);
    (void)state;
}

void OcrTesseract(benchmark::State& state) {
    measure(state, "ocr", true, {"tesseract", screenshot(), "stdout", "-l", "kor+eng"},
            [&](const std::string& out) { state.counters["cer"] = bench::characterErrorRate(out, truth()); });
}

void OcrOurs(benchmark::State& state) {
    measure(state, "ocr", false, {BRISKLET_APP_BINARY, "--cli", "ocr", screenshot()}, [&](const std::string& out) {
        std::string text;
        for (const std::string& line : nlohmann::json::parse(out).get<std::vector<std::string>>()) text += line + "\n";
        state.counters["cer"] = bench::characterErrorRate(text, truth());
    });
}

size_t found(const std::string& out) {
    size_t n = 0;
    for (const std::string& payload : kPayloads) n += out.find(payload) != std::string::npos;
    return n;
}

void QrZbarimg(benchmark::State& state) {
    measure(state, "qr", true, {"zbarimg", "-q", codes()},
            [&](const std::string& out) { state.counters["found"] = double(found(out)); });
}

void QrOurs(benchmark::State& state) {
    measure(state, "qr", false, {BRISKLET_APP_BINARY, "--cli", "qr", codes()}, [&](const std::string& out) {
        const auto list = nlohmann::json::parse(out).get<std::vector<std::string>>();
        std::string joined;
        for (const std::string& s : list) joined += s + "\n";
        state.counters["found"] = double(found(joined));
    });
}

void QrRead(benchmark::State& state) {
    size_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) n = platform::ImageRecognition::codes(Url::fileURL(codes())).size();
    const double mean = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        double(state.iterations());
    state.counters["found"] = double(n);
    if (auto it = toolSeconds().find("qr"); it != toolSeconds().end()) state.counters["vs_tool"] = mean / it->second;
}

void CliStart(benchmark::State& state) {
    measure(state, "version", false, {BRISKLET_APP_BINARY, "--cli", "version"}, [](const std::string&) {});
    if (auto it = toolSeconds().find("qr"); it != toolSeconds().end())
        state.counters["vs_zbarimg"] = state.counters["seconds"] / it->second;
}

BENCHMARK(OcrTesseract)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OcrOurs)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QrZbarimg)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QrOurs)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QrRead)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CliStart)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
