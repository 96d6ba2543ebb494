// The camera's MJPEG path side by side with the ffmpeg tool, per frame:
//   AppCameraFrames [frames]
// makes that many 1280 × 720 MJPEG frames (a moving test picture, as a webcam would send them)
// with ffmpeg, then converts each to BGRA with the camera source's converter on one thread, and
// times `ffmpeg -threads 1 -f mjpeg -i frames.mjpeg -pix_fmt bgra -f null -` over the same frames.
// Prints the processor time per frame of each (the best of five runs) and their ratio.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/FFmpeg/FFmpegCameraFrames.h"

using namespace capture;

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/brisklet-bench-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The JPEG images of an MJPEG stream, split at their start-of-image markers.
std::vector<std::vector<uint8_t>> splitJpegs(const std::vector<uint8_t>& stream) {
    std::vector<std::vector<uint8_t>> frames;
    size_t start = std::string::npos;
    for (size_t i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xD8 && stream[i + 2] == 0xFF) {
            if (start != std::string::npos)
                frames.emplace_back(stream.begin() + long(start), stream.begin() + long(i));
            start = i;
        }
    }
    if (start != std::string::npos) frames.emplace_back(stream.begin() + long(start), stream.end());
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 300;
    Scratch scratch;
    const std::string stream = scratch.file("frames.mjpeg");
    // yuvj422p at quality 5: what USB cameras commonly send.
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v " +
                             std::to_string(count) + " -pix_fmt yuvj422p -q:v 5 -f mjpeg '" + stream + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the frames\n");
        return 1;
    }
    std::ifstream in(stream, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto jpegs = splitJpegs(bytes);
    if (int(jpegs.size()) != count) {
        std::fprintf(stderr, "expected %d frames, found %zu\n", count, jpegs.size());
        return 1;
    }

    platform::CameraFrameConverter converter;
    // One frame first, so the decoder and scaler are made outside the timing, as in a running camera.
    platform::CameraRawFrame raw{
        platform::CameraPixelFormat::mjpeg, 1280, 720, 0, jpegs[0].data(), jpegs[0].size()};
    if (converter.convert(raw).isNull()) return 1;
    // The best of five runs of each: the machine is shared, and the least disturbed run is the
    // closest to what one free core does.
    double oursCpu = 1e9, oursWall = 1e9, refCpu = 1e9, refWall = 1e9;
    const std::string reference =
        "ffmpeg -v error -threads 1 -filter_threads 1 -f mjpeg -i '" + stream + "' -pix_fmt bgra -f null -";
    for (int run = 0; run < 5; ++run) {
        const double cpu0 = cpuSeconds(RUSAGE_THREAD);
        const auto wall0 = std::chrono::steady_clock::now();
        for (const auto& jpeg : jpegs) {
            raw.data = jpeg.data();
            raw.size = jpeg.size();
            if (converter.convert(raw).width() != 1280) return 1;
        }
        oursCpu = std::min(oursCpu, (cpuSeconds(RUSAGE_THREAD) - cpu0) / count * 1000);
        oursWall = std::min(
            oursWall,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count() /
                count);

        const double child0 = cpuSeconds(RUSAGE_CHILDREN);
        const auto refWall0 = std::chrono::steady_clock::now();
        if (std::system(reference.c_str()) != 0) return 1;
        refCpu = std::min(refCpu, (cpuSeconds(RUSAGE_CHILDREN) - child0) / count * 1000);
        refWall = std::min(
            refWall,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - refWall0).count() /
                count);
    }

    std::printf("frames %d of 1280x720 MJPEG (mean %zu bytes)\n", count, bytes.size() / size_t(count));
    std::printf("ours:   %.2f ms processor, %.2f ms wall per frame\n", oursCpu, oursWall);
    std::printf("ffmpeg: %.2f ms processor, %.2f ms wall per frame (whole process)\n", refCpu, refWall);
    std::printf("ratio (processor): %.2f\n", oursCpu / refCpu);
    return 0;
}
