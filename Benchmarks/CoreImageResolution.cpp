// What opening a photo pays to learn its scale: the resolution from the headers of a 24-megapixel
// JPEG and TIFF, against the reference of decoding the same file (what learning it cost before).
//
//   build/test/benchmarks/CoreImageResolution
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Shared/FileSystem.h"

using namespace capture;

namespace {

const std::string& photo(CaptureImageFormat format) {
    static std::map<std::string, std::string> files;
    auto [it, made] = files.try_emplace(std::string(format.fileExtension()));
    if (made) {
        ImageBuffer b(6000, 4000);
        uint32_t seed = 3;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                b.setPixel(x, y, PixelBGRA{uint8_t(x / 24), uint8_t(y / 16), uint8_t(seed >> 28), 255});
            }
        const auto dir = std::filesystem::temp_directory_path() / ("brisklet-bench-dpi-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        it->second = (dir / ("photo." + std::string(format.fileExtension()))).string();
        writeFileAtomically(it->second, ImageExport::encode(Image(std::move(b)), format, 0.9, 2).data);
    }
    return it->second;
}

void Headers(benchmark::State& state, CaptureImageFormat format) {
    const Url file = Url::fileURL(photo(format));
    for (auto _ : state) benchmark::DoNotOptimize(EditorFiles::scaleOf(file));
}

void Decode(benchmark::State& state, CaptureImageFormat format) {
    const std::string& file = photo(format);
    for (auto _ : state) benchmark::DoNotOptimize(ImageDecoder::decodeFile(file));
}

BENCHMARK_CAPTURE(Headers, jpeg, CaptureImageFormat::jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, jpeg, CaptureImageFormat::jpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Headers, tiff, CaptureImageFormat::tiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, tiff, CaptureImageFormat::tiff)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
