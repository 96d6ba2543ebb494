// One history thumbnail with its file facts as a command, so history-thumbnails.sh can time it
// with hyperfine beside vipsthumbnail, each a whole process that reads the file and writes a
// thumbnail:
//   AppHistoryThumbnail <input> <thumbnails folder>
// Exactly the media library's step: HistoryThumbnailer::make at 400 px, writing "<UUID>.jpg"
// (or ".png" with transparency) into the folder.
#include <cstdio>
#include <filesystem>

#include "BriskletCapture/Library/History/HistoryThumbnailer.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"

int main(int argc, char** argv) {
    using namespace capture;
    if (argc != 3) {
        std::fprintf(stderr, "usage: AppHistoryThumbnail <input> <thumbnails folder>\n");
        return 2;
    }
    MediaItem item;
    item.id = Uuid::random();
    item.url = Url::fileURL(std::filesystem::absolute(argv[1]).string());
    const auto facts = app::HistoryThumbnailer::make(item, Url::fileURL(std::filesystem::absolute(argv[2]).string()),
                                                     app::HistoryThumbnailer::maxPixel, platform::FFmpegMovieReader());
    if (!facts.thumbnail || !facts.pixelSize) {
        std::fprintf(stderr, "AppHistoryThumbnail: no thumbnail\n");
        return 1;
    }
    return 0;
}
