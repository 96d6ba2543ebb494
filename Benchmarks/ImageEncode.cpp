// What saving a capture costs: our PNG and JPEG encoders on screenshot-like images (1920×1080 at
// scale 1 and 3840×2160 at scale 2) and on a photo-like one, against libpng with its defaults
// (zlib level 6, adaptive filters) and against libjpeg-turbo's own cjpeg at the same quality, in
// the same run. The table at the end gives our time and size divided by the reference's. HEIC and
// AVIF of a 5K capture show that their encoder speeds keep a save within seconds.
#include <benchmark/benchmark.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "CaptureCore/Files/Codecs/PixelConversion.h"
#include "CaptureCore/Files/ImageExport.h"
#include "ScreenshotImages.h"

extern char** environ;

using namespace capture;

namespace {

struct Sample {
    const char* name;
    Image image;
    double scale;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = [] {
        auto home = std::filesystem::temp_directory_path() / ("brisklet-bench-encode-" + std::to_string(getpid()));
        setenv("BRISKLET_CAPTURE_HOME", home.c_str(), 1);
        return std::vector<Sample>{{"screen1080", bench::screenshot(1920, 1080, 1), 1},
                                   {"screen2160", bench::screenshot(3840, 2160, 2), 2},
                                   {"photo1080", bench::photoLike(1920, 1080), 1}};
    }();
    return all;
}

std::vector<uint8_t> rgbOf(const Image& img) {
    std::vector<uint8_t> rgb(size_t(img.width()) * img.height() * 3);
    for (int y = 0; y < img.height(); ++y)
        PixelConversion::unpremultiplyToRGB(img.row(y), &rgb[size_t(y) * img.width() * 3], size_t(img.width()));
    return rgb;
}

void appendPng(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// libpng as most programs use it: level 6, its own adaptive filter choice, RGB rows ready.
std::vector<uint8_t> libpngLevel6(const std::vector<uint8_t>& rgb, int w, int h) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * w * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string ppmFor(const Sample& s) {
    auto path = std::filesystem::temp_directory_path() / ("brisklet-bench-" + std::string(s.name) + ".ppm");
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << s.image.width() << " " << s.image.height() << "\n255\n";
        auto rgb = rgbOf(s.image);
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    return path.string();
}

int runCjpeg(const std::string& ppm, const std::string& out) {
    std::string outArg = out;
    const char* argv[] = {"cjpeg", "-quality", "90", "-outfile", outArg.c_str(), ppm.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_PngOurs(benchmark::State& state) {
    const Sample& s = samples()[state.range(0)];
    size_t bytes = 0;
    for (auto _ : state) bytes = ImageExport::data(s.image, CaptureImageFormat::png, 0.9, s.scale).size();
    state.counters["bytes"] = double(bytes);
    state.SetLabel(s.name);
}

void BM_PngLibpngLevel6(benchmark::State& state) {
    const Sample& s = samples()[state.range(0)];
    auto rgb = rgbOf(s.image);
    size_t bytes = 0;
    for (auto _ : state) bytes = libpngLevel6(rgb, s.image.width(), s.image.height()).size();
    state.counters["bytes"] = double(bytes);
    state.SetLabel(s.name);
}

void BM_JpegOurs(benchmark::State& state) {
    const Sample& s = samples()[state.range(0)];
    size_t bytes = 0;
    for (auto _ : state) bytes = ImageExport::data(s.image, CaptureImageFormat::jpeg, 0.9, s.scale).size();
    state.counters["bytes"] = double(bytes);
    state.SetLabel(s.name);
}

// The whole cjpeg process: start, read the PPM, encode, write.
void BM_JpegCjpeg(benchmark::State& state) {
    const Sample& s = samples()[state.range(0)];
    std::string ppm = ppmFor(s), out = ppm + ".jpg";
    for (auto _ : state)
        if (runCjpeg(ppm, out) != 0) {
            state.SkipWithError("cjpeg (libjpeg-turbo-progs) did not run");
            return;
        }
    state.counters["bytes"] = double(std::filesystem::file_size(out));
    state.SetLabel(s.name);
}

void BM_Heif5K(benchmark::State& state) {
    static const Image five = bench::screenshot(5120, 2880, 2);
    CaptureImageFormat f = state.range(0) == 0 ? CaptureImageFormat::heic : CaptureImageFormat::avif;
    size_t bytes = 0;
    for (auto _ : state) bytes = ImageExport::data(five, f, 0.9, 2).size();
    state.counters["bytes"] = double(bytes);
    state.SetLabel(std::string(f.rawValue()));
}

BENCHMARK(BM_PngOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLibpngLevel6)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegCjpeg)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heif5K)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Prints the usual console output and remembers each run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double ms = 0, bytes = 0;
    };
    std::map<std::string, Result> results;  // "BM_PngOurs/0" → result

    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // The median of repetitions when there are any, else the single run.
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || !(median || r.run_type == Run::RT_Iteration)) continue;
            std::string key = r.run_name.function_name + "/" + r.run_name.args;
            if (!median && medians_.count(key)) continue;
            if (median) medians_.insert(key);
            Result& out = results[key];
            out.ms = r.GetAdjustedRealTime();
            auto it = r.counters.find("bytes");
            if (it != r.counters.end()) out.bytes = it->second.value;
        }
    }

    void printRatios() {
        std::printf("\n%-12s %-5s %12s %12s\n", "image", "codec", "time ratio", "size ratio");
        for (size_t i = 0; i < samples().size(); ++i) {
            auto row = [&](const char* codec, const std::string& ours, const std::string& ref) {
                auto a = results.find(ours + "/" + std::to_string(i)), b = results.find(ref + "/" + std::to_string(i));
                if (a == results.end() || b == results.end() || b->second.ms == 0 || b->second.bytes == 0) return;
                std::printf("%-12s %-5s %12.2f %12.3f\n", samples()[i].name, codec, a->second.ms / b->second.ms,
                            a->second.bytes / b->second.bytes);
            };
            row("png", "BM_PngOurs", "BM_PngLibpngLevel6");
            row("jpeg", "BM_JpegOurs", "BM_JpegCjpeg");
        }
    }

private:
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
