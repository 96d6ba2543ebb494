// What a PNG save costs on real images: our writer against libpng at level 6 with its adaptive
// filters (what most programs write), libpng at level 9, and `optipng -o1`, all in one run, image
// by image. Every image given on the command line (PNG, JPEG, WebP: anything the application
// reads) is decoded, written by each, and our file is read back with libpng and compared pixel by
// pixel. Benchmarks/png-corpus.sh gathers the images (packaged wallpapers, photos, icons and
// screenshots of real applications on a private X server) and runs this.
//
// Times are the median of the runs (ms columns); t/lib6 divides the fastest run of ours by the
// fastest of libpng's, the pair least disturbed by other work on a shared machine, and "median"
// the medians. Exit status 1 when our file is larger than libpng level 9's on any image, when one
// of our files does not read back exactly, or when t/lib6 is above 0.25 on an image of 2 MP or more.
//
//   PngCorpus [--runs N] image…
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"

extern char** environ;

using namespace capture;

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    double median = 0, fastest = 0;
};

Times timesOf(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

double medianMs(int runs, const std::function<void()>& work) { return timesOf(runs, work).median; }

// The rows libpng is given: straight samples in the layout our writer also starts from (grey for
// grey images, RGB when opaque), so that libpng is timed on its own work only.
struct Samples {
    int width = 0, height = 0, channels = 0, colorType = 0;
    std::vector<uint8_t> bytes;
};

Samples samplesOf(const Image& image) {
    Samples s{image.width(), image.height(), 0, 0, {}};
    const bool gray = PixelConversion::isGrayImage(image), opaque = image.isOpaque();
    s.channels = gray ? (opaque ? 1 : 2) : (opaque ? 3 : 4);
    s.colorType = gray ? (opaque ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA)
                       : (opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA);
    const size_t stride = size_t(s.width) * s.channels;
    s.bytes.resize(stride * s.height);
    for (int y = 0; y < s.height; ++y) {
        uint8_t* out = &s.bytes[stride * y];
        switch (s.channels) {
            case 1: PixelConversion::unpremultiplyToGray(image.row(y), out, size_t(s.width)); break;
            case 2: PixelConversion::unpremultiplyToGrayAlpha(image.row(y), out, size_t(s.width)); break;
            case 3: PixelConversion::unpremultiplyToRGB(image.row(y), out, size_t(s.width)); break;
            default: PixelConversion::unpremultiplyToRGBA(image.row(y), out, size_t(s.width)); break;
        }
    }
    return s;
}

void appendPng(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> libpng(const Samples& s, int level) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, s.width, s.height, 8, s.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const size_t stride = size_t(s.width) * s.channels;
    for (int y = 0; y < s.height; ++y) png_write_row(png, const_cast<png_bytep>(&s.bytes[stride * y]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Our file read back by libpng, independently of our own reader, as straight RGBA.
std::vector<uint8_t> libpngRgba(const std::vector<uint8_t>& file, int* w, int* h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return {};
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
    // No colour conversion: a file with a profile or a gamma must still give its stored samples.
    img.flags |= PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB;
    if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) return {};
    *w = int(img.width), *h = int(img.height);
    return out;
}

bool readsBackExactly(const Image& image, const std::vector<uint8_t>& file) {
    int w = 0, h = 0;
    std::vector<uint8_t> got = libpngRgba(file, &w, &h);
    if (got.empty() || w != image.width() || h != image.height()) return false;
    std::vector<uint8_t> want(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        PixelConversion::unpremultiplyToRGBA(image.row(y), want.data(), size_t(w));
        if (std::memcmp(want.data(), &got[size_t(y) * w * 4], want.size()) != 0) return false;
    }
    return true;
}

int runOptipng(const std::string& in, const std::string& out) {
    std::filesystem::remove(out);
    const char* argv[] = {"optipng", "-quiet", "-o1", "-out", out.c_str(), in.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "optipng", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else paths.emplace_back(argv[i]);
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: PngCorpus [--runs N] image…\n");
        return 2;
    }
    const auto scratch = std::filesystem::temp_directory_path() / ("brisklet-png-corpus-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);

    std::printf("%-30s %11s %-5s | %10s %10s %10s %10s | %7s %7s | %8s %8s %8s %8s | %6s %6s\n", "image", "size",
                "kind", "ours B", "lib6 B", "lib9 B", "opti1 B", "B/lib6", "B/lib9", "ours ms", "lib6 ms", "lib9 ms",
                "opti ms", "t/lib6", "median");
    int failures = 0;
    double worstBytes = 0, worstNine = 0, worstTime = 0;
    for (const std::string& path : paths) {
        auto decoded = ImageDecoder::decodeFile(path);
        std::string name = std::filesystem::path(path).filename().string();
        if (!decoded) {
            std::printf("%-30s unreadable\n", name.c_str());
            ++failures;
            continue;
        }
        const Image& image = decoded->image;
        const Samples samples = samplesOf(image);

        std::vector<uint8_t> ours, six, nine;
        // Ours and libpng's runs alternate, so that a change in the machine's load falls on both.
        Times oursT, sixT;
        {
            std::vector<double> a, b;
            for (int i = 0; i < runs; ++i) {
                a.push_back(timesOf(1, [&] { ours = PngCodec::encode(image); }).median);
                b.push_back(timesOf(1, [&] { six = libpng(samples, 6); }).median);
            }
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            oursT = {a[a.size() / 2], a.front()};
            sixT = {b[b.size() / 2], b.front()};
        }
        const double oursMs = oursT.median, sixMs = sixT.median;
        // The slow references run once: their times are an order above ours.
        const double nineMs = medianMs(1, [&] { nine = libpng(samples, 9); });
        const std::string in = (scratch / "libpng6.png").string(), out = (scratch / "optipng.png").string();
        writeFile(in, six);
        double optiMs = 0;
        long long optiBytes = -1;
        int optiStatus = -1;
        optiMs = medianMs(1, [&] { optiStatus = runOptipng(in, out); });
        if (optiStatus == 0) optiBytes = (long long)std::filesystem::file_size(out);

        const bool exact = readsBackExactly(image, ours);
        // The machine is shared: the fastest run of each is the one least disturbed by other work.
        const double bytesRatio = double(ours.size()) / double(six.size()), timeRatio = oursT.fastest / sixT.fastest;
        const double medianRatio = oursMs / sixMs;
        const bool large = int64_t(image.width()) * image.height() >= 2'000'000;
        const char* kind = ours[25] == 3 ? "pal" : ours[25] == 0 ? "grey" : ours[25] == 4 ? "greyA"
                           : ours[25] == 2 ? "rgb" : "rgba";
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", image.width(), image.height());
        std::printf("%-30s %11s %-5s | %10zu %10zu %10zu %10lld | %7.3f %7.3f | %8.1f %8.1f %8.1f %8.1f | %6.3f %6.3f",
                    name.c_str(), size, kind, ours.size(), six.size(), nine.size(), optiBytes, bytesRatio,
                    double(ours.size()) / double(nine.size()), oursMs, sixMs, nineMs, optiMs, timeRatio, medianRatio);
        if (ours.size() > six.size()) std::printf("  LARGER THAN LIBPNG 6"), ++failures;
        else if (ours.size() > nine.size()) std::printf("  LARGER THAN LIBPNG 9"), ++failures;
        if (!exact) std::printf("  DOES NOT READ BACK EXACTLY"), ++failures;
        if (large && timeRatio > 0.25) std::printf("  SLOWER THAN A QUARTER OF LIBPNG 6"), ++failures;
        std::printf("\n");
        std::fflush(stdout);
        worstBytes = std::max(worstBytes, bytesRatio);
        worstNine = std::max(worstNine, double(ours.size()) / double(nine.size()));
        if (large) worstTime = std::max(worstTime, timeRatio);
    }
    std::filesystem::remove_all(scratch);
    std::printf("\nworst bytes ratio against libpng 6: %.3f, against libpng 9: %.3f; worst time ratio on images "
                "of 2 MP or more: %.3f\n",
                worstBytes, worstNine, worstTime);
    std::printf("%s\n", failures ? "FAIL" : "PASS");
    return failures ? 1 : 0;
}
