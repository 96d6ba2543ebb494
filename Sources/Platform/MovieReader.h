#pragma once
// What the system reads from a movie file without playing it: its displayed size and length, and
// its first frame as a still. The cards' thumbnails, the capture history and the recorder's
// checks of what it wrote all ask through this interface; the FFmpeg implementation lives in its
// own library (Platform/FFmpeg) so that only the application links FFmpeg, and tests fake it.
//
//   std::shared_ptr<const MovieReader> movies = std::make_shared<FFmpegMovieReader>();
//   auto frame = movies->firstFrame(path, 480);   // upright, longer side at most 480
//
// Thread: any; implementations keep no state between calls.

#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::platform {

struct MovieFacts {
    // Width and height as the movie is shown: a portrait recording stored sideways with a
    // rotation reports its upright size. Absent when the file has no readable video track.
    std::optional<Size> pixelSize;
    // Seconds; absent when the container does not say.
    std::optional<double> duration;
};

class MovieReader {
public:
    virtual ~MovieReader() = default;
    // Both fields absent for a file that is not a movie.
    virtual MovieFacts facts(const std::string& path) const = 0;
    // The first frame, turned upright as the movie's rotation says and shrunk (never grown) so
    // its longer side is at most maxPixels; nothing for a file that is not a readable movie.
    virtual std::optional<Image> firstFrame(const std::string& path, int maxPixels) const = 0;
};

}  // namespace capture::platform
