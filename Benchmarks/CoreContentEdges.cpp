// Smart crop and auto-trim run on every crop gesture and auto-crop click of a 5K capture, and the
// redaction scanner over every recognised line: measure both beside the everyday tools that do the
// same job (ImageMagick's fuzzy trim, grep -P with the same patterns), in one run.
// Targets: edges and trim ≥ 5× faster than `convert -fuzz N -trim`; 1,000 lines under 50 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "CaptureCore/Editor/Imaging/ContentEdges.h"
#include "CaptureCore/Editor/SensitiveTextScanner.h"
#include "CaptureCore/Files/ImageExport.h"
#include "ScreenshotImages.h"

using namespace capture;

namespace {

struct Screen {
    int64_t w = 5120, h = 2880;
    std::vector<uint8_t> rgba, gray;
    std::string png;
    Screen() {
        // A window on a flat backdrop, so trim has a border to find.
        const Image shot = bench::screenshot(4000, 2200, 2);
        rgba.resize(size_t(w * h * 4));
        gray.resize(size_t(w * h));
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const bool inside = x >= 500 && x < 4500 && y >= 300 && y < 2500;
                static const uint8_t backdrop[4] = {240, 236, 236, 255};
                const uint8_t* p = inside ? shot.row(int(y - 300)) + (x - 500) * 4 : backdrop;
                uint8_t* o = &rgba[size_t((y * w + x) * 4)];
                o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
                gray[size_t(y * w + x)] = uint8_t((o[0] * 77 + o[1] * 150 + o[2] * 29) >> 8);
            }
        png = "/tmp/brisklet-bench-edges-" + std::to_string(getpid()) + ".png";
        ImageBuffer buffer{int(w), int(h)};
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const uint8_t* s = &rgba[size_t((y * w + x) * 4)];
                uint8_t* d = buffer.row(int(y)) + x * 4;
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
            }
        const auto bytes = ImageExport::data(Image(std::move(buffer)), CaptureImageFormat::png, 1, 1);
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    ~Screen() { std::remove(png.c_str()); }
};

const Screen& screen() {
    static Screen s;
    return s;
}

double secondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EdgeLines5K(benchmark::State& state) {
    const Screen& s = screen();
    for (auto _ : state) benchmark::DoNotOptimize(ContentEdges::lines(s.gray, s.w, s.h, 12));
}
BENCHMARK(BM_EdgeLines5K)->Unit(benchmark::kMillisecond);

void BM_Trim5K(benchmark::State& state) {
    const Screen& s = screen();
    for (auto _ : state) benchmark::DoNotOptimize(ContentEdges::trim(s.rgba, s.w, s.h, 16));
}
BENCHMARK(BM_Trim5K)->Unit(benchmark::kMillisecond);

// The reference: ImageMagick reading the same capture and trimming it with the same tolerance
// (16 of 255 is about 6 %). Its time includes decoding the PNG, which ours does not need to do
// again (the editor has the pixels).
void BM_ConvertFuzzTrim5K(benchmark::State& state) {
    const Screen& s = screen();
    for (auto _ : state) {
        const double t = secondsOf("convert '" + s.png + "' -fuzz 6% -trim info:- >/dev/null 2>&1");
        if (t < 0) {
            state.SkipWithError("convert is not installed");
            return;
        }
        state.SetIterationTime(t);
    }
}
BENCHMARK(BM_ConvertFuzzTrim5K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::string> scannerLines() {
    std::mt19937 rng(5);
    const std::vector<std::string> parts = {
        "회의록 정리와 다음 주 일정 공유드립니다 ",
        "Please review the attached design before Friday ",
        "문의: help@example.org ",
        "전화 010-3456-7812 ",
        "see https://example.com/path/to/page?id=42 ",
        std::string("api") + "_key=" + "Zx9Qw8Er7Ty6Ui5Op4 ",
        "카드 4539 1488 0343 6467 유효 09/28 ",
        "build 3fa9c2d14be87a6f0c21d9e4b7a5f3c8d2e1b0a9 ",
        "평범한 문장이 이어집니다. ",
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        std::string line;
        while (line.size() < 80) line += parts[rng() % parts.size()];
        lines.push_back(line);
    }
    return lines;
}

void BM_ScanThousandLines(benchmark::State& state) {
    const auto lines = scannerLines();
    (void)SensitiveTextScanner::scan(lines);  // builds the patterns once, as the process does
    for (auto _ : state) benchmark::DoNotOptimize(SensitiveTextScanner::scan(lines));
}
BENCHMARK(BM_ScanThousandLines)->Unit(benchmark::kMillisecond);

// The reference: grep -P searching the same lines once per pattern of the scanner's own phases.
void BM_GrepSamePatterns(benchmark::State& state) {
    const auto lines = scannerLines();
    const std::string file = "/tmp/brisklet-bench-lines-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(file);
        for (const auto& l : lines) out << l << '\n';
    }
    const char* patterns[] = {
        R"([A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,})",
        R"((?<!\d)0(?:1[016789]|2|[3-6][1-5]|70|50\d?)[-. ]?\d{3,4}[-. ]?\d{4}(?!\d))",
        R"(\+\d{1,3}[ \-.]?\(?\d{1,4}\)?[ \-.]?\d{2,4}[ \-.]?\d{3,4}(?!\d))",
        R"((?<!\d)(?:\d[ \-]?){11,18}\d(?!\d))",
        R"((?<![\d/])(0[1-9]|1[0-2])\s?/\s?(\d{2}|20\d{2})(?![\d/]))",
        R"((?i)\bBearer\s+([A-Za-z0-9\-._~+/]{8,}=*))",
        R"([A-Za-z0-9+/_\-]{32,}={0,2})",
        R"((?i)(password|secret|token|api[_\-]?key)\b["']?\s*[:=]\s*["']?([^\s"',;]+))",
    };
    std::string command;
    for (const char* p : patterns) {
        std::string quoted = p;
        for (size_t i = 0; (i = quoted.find('\'', i)) != std::string::npos; i += 4) quoted.replace(i, 1, "'\\''");
        command += "grep -oP '" + quoted + "' '" + file + "' >/dev/null; ";
    }
    for (auto _ : state) state.SetIterationTime(secondsOf(command));
    std::remove(file.c_str());
}
BENCHMARK(BM_GrepSamePatterns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
