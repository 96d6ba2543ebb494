#pragma once
// MovieReader over libavformat, libavcodec and libswscale. Only container formats a recording or
// an imported movie can have are opened (MP4/MOV family, Matroska/WebM, AVI), from local files
// only, so a still image, a playlist or a URL-like path handed in as a "video" is refused rather
// than interpreted by a demuxer. The first frame is scaled and converted to BGRA in one swscale
// pass (BT.709 unless the stream says BT.601), then turned by the display matrix.

#include "Platform/MovieReader.h"

namespace capture::platform {

class FFmpegMovieReader : public MovieReader {
public:
    MovieFacts facts(const std::string& path) const override;
    std::optional<Image> firstFrame(const std::string& path, int maxPixels) const override;
};

}  // namespace capture::platform
