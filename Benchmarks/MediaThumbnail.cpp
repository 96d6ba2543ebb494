// One card thumbnail as a command, so that thumbnails/compare.sh can time it with hyperfine
// beside vipsthumbnail and ffmpeg, each a whole process that reads the file and writes a JPEG:
//   MediaThumbnail <input> <output.jpg> <maxPixels>
// Movies (.mp4, .mov, .mkv) go through the FFmpeg movie reader, everything else through the
// image thumbnailer, exactly as the cards' previews do.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/ImageThumbnail.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"

int main(int argc, char** argv) {
    using namespace capture;
    if (argc != 4) {
        std::fprintf(stderr, "usage: MediaThumbnail <input> <output.jpg> <maxPixels>\n");
        return 2;
    }
    // The movie reader takes absolute paths only.
    const std::string input = std::filesystem::absolute(argv[1]).string(), output = argv[2];
    const int maxPixels = std::atoi(argv[3]);
    const std::string ext = pathExtension(input);
    std::optional<Image> thumb;
    if (ext == "mp4" || ext == "mov" || ext == "mkv")
        thumb = platform::FFmpegMovieReader().firstFrame(input, maxPixels);
    else
        thumb = ImageThumbnail::fromFile(input, maxPixels);
    if (!thumb) {
        std::fprintf(stderr, "no thumbnail for %s\n", input.c_str());
        return 1;
    }
    const auto jpeg = JpegCodec::encode(*thumb, JpegCodec::Options{0.9, 72});
    if (writeFileAtomically(output, jpeg)) return 1;
    return 0;
}
