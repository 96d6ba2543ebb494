// Resizing an animated GIF, side by side with gifsicle, as whole runs:
//   AppGifResize <gif> <percent>
// prints both times and sizes, each copy's frame count, our peak memory, and each copy's PSNR
// against the source's frames scaled by ffmpeg's area filter (the mean of the pixels each new
// pixel covers, in full colour).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BriskletCapture/Video/GIF/GIFResizer.h"
#include "CaptureCore/Recording/GIFResize.h"
#include "Support/CommandOutput.h"

using namespace capture;

namespace {
std::string psnr(const std::string& gif, const std::string& source, int width, int height) {
    const std::string text = capture::test::commandOutput(
        "ffmpeg -v info -i '" + gif + "' -i '" + source + "' -lavfi \"[1:v]scale=" + std::to_string(width) + ":" +
        std::to_string(height) + ":flags=area,format=rgb24[ref];[0:v]format=rgb24[g];[g][ref]psnr\" -f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
    return text.empty() ? "?" : text.substr(0, text.size() - 1);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: AppGifResize <gif> <percent>\n");
        return 2;
    }
    char home[] = "/tmp/brisklet-gifresize-XXXXXX";
    const std::string dir = ::mkdtemp(home);
    ::setenv("BRISKLET_CAPTURE_HOME", dir.c_str(), 1);
    const std::string source = dir + "/source.gif";
    std::filesystem::copy_file(argv[1], source);
    const int percent = std::atoi(argv[2]);
    const auto info = app::GIFResizer::info(Url::fileURL(source));
    const Size target = GIFResize::size(info.size, percent, std::nullopt);
    auto t0 = std::chrono::steady_clock::now();
    const auto copy = app::GIFResizer::saveResizedCopy(Url::fileURL(source), target, Url::fileURL(dir));
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string theirs = dir + "/gifsicle.gif";
    t0 = std::chrono::steady_clock::now();
    std::system(("gifsicle --scale " + std::to_string(percent / 100.0) + " '" + source + "' -o '" + theirs + "'").c_str());
    const double gifsicle = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto oursSize = std::filesystem::file_size(copy->path()), theirsSize = std::filesystem::file_size(theirs);
    const int w = int(target.width), h = int(target.height);
    std::printf("resize %d frames %gx%g to %d%%: ours %.2fs %ju bytes (%d frames) PSNR %s, peak %ld MB; gifsicle %.2fs %ju bytes PSNR %s; "
                "time %.2fx, size %.2fx\n",
                info.frames, info.size.width, info.size.height, percent, ours, uintmax_t(oursSize), app::GIFResizer::info(*copy).frames,
                psnr(copy->path(), source, w, h).c_str(), usage.ru_maxrss / 1024, gifsicle, uintmax_t(theirsSize),
                psnr(theirs, source, w, h).c_str(), ours / gifsicle, double(oursSize) / double(theirsSize));
    std::filesystem::remove_all(dir);
    return 0;
}
