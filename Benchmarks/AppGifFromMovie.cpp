// A GIF from a movie, side by side with the ffmpeg tool's two-pass palette recipe, as whole runs:
//   AppGifFromMovie <movie> <seconds> <width>
// prints both times and sizes, and each GIF's PSNR against the movie's frames at the GIF's size
// (ffmpeg's psnr filter), 15 frames a second; both processes' peak memory, and the size of
// ffmpeg's GIF after gifsicle -O2.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BriskletCapture/Video/GIF/GIFMaker.h"
#include "Support/CommandOutput.h"

using namespace capture;

namespace {
std::string output(const std::string& command) { return capture::test::commandOutput(command); }
long peakKilobytes(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}
std::string psnr(const std::string& gif, const std::string& movie, int width, double seconds) {
    const std::string text = output("ffmpeg -v info -t " + std::to_string(seconds) + " -i '" + gif + "' -t " + std::to_string(seconds) +
                                    " -i '" + movie + "' -lavfi \"[1:v]fps=15,scale=" + std::to_string(width) +
                                    ":-2[ref];[0:v]fps=15[g];[g][ref]psnr\" -f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
    return text.empty() ? "?" : text.substr(0, text.size() - 1);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: AppGifFromMovie <movie> <seconds> <width>\n");
        return 2;
    }
    const std::string movie = std::filesystem::absolute(argv[1]).string();
    const double seconds = std::atof(argv[2]);
    const int width = std::atoi(argv[3]);
    char home[] = "/tmp/brisklet-gif-XXXXXX";
    ::setenv("BRISKLET_CAPTURE_HOME", ::mkdtemp(home), 1);
    auto t0 = std::chrono::steady_clock::now();
    app::GIFMaker::Request request;
    request.movie = Url::fileURL(movie);
    request.end = seconds;
    request.maximumWidth = width;
    const Url gif = app::GIFMaker::make(request);
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string reference = std::string(home) + "/ffmpeg.gif";
    t0 = std::chrono::steady_clock::now();
    std::system(("ffmpeg -v error -y -t " + std::to_string(seconds) + " -i '" + movie + "' -vf \"fps=15,scale=" + std::to_string(width) +
                 ":-1,split[a][b];[a]palettegen[p];[b][p]paletteuse\" '" + reference + "'")
                    .c_str());
    const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto oursSize = std::filesystem::file_size(gif.path()), theirsSize = std::filesystem::file_size(reference);
    const long theirPeak = peakKilobytes(RUSAGE_CHILDREN);
    const std::string optimised = std::string(home) + "/gifsicle.gif";
    std::system(("gifsicle -O2 '" + reference + "' -o '" + optimised + "'").c_str());
    const auto optimisedSize = std::filesystem::exists(optimised) ? std::filesystem::file_size(optimised) : 0;
    std::printf("gif %.0fs at %dpx: ours %.2fs %ju bytes PSNR %s, peak %ld MB; ffmpeg %.2fs %ju bytes PSNR %s, peak %ld MB; "
                "gifsicle -O2 of ffmpeg's %ju bytes; time %.2fx, size %.2fx ffmpeg's, %.2fx gifsicle's\n",
                seconds, width, ours, uintmax_t(oursSize), psnr(gif.path(), movie, width, seconds).c_str(), peakKilobytes() / 1024,
                theirs, uintmax_t(theirsSize), psnr(reference, movie, width, seconds).c_str(), theirPeak / 1024,
                uintmax_t(optimisedSize), ours / theirs, double(oursSize) / double(theirsSize),
                optimisedSize ? double(oursSize) / double(optimisedSize) : 0.0);
    if (std::getenv("BRISKLET_BENCH_KEEP"))
        std::printf("kept %s and %s\n", gif.path().c_str(), reference.c_str());
    else
        std::filesystem::remove_all(home);
    return 0;
}
