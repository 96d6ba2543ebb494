#pragma once
// The history's previews and file facts: one thumbnail file per entry in the "Thumbnails" folder,
// named by the entry's id ("<UUID>.jpg" for an opaque picture, "<UUID>.png" with transparency),
// and the capture file's byte size, displayed pixel size and, for movies, length. Images go
// through the project's readers (the reduced decode of the cards' previews, EXIF orientation
// applied); movies through the MovieReader. Stateless.
//
//   auto facts = HistoryThumbnailer::make(item, HistoryThumbnailer::folder(AppFolders::support()),
//                                         HistoryThumbnailer::maxPixel, movies);
//
// Thread: any; concurrent calls never share a temporary file.

#include <cstdint>
#include <optional>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"
#include "Platform/MovieReader.h"

namespace capture::app::HistoryThumbnailer {

inline constexpr int maxPixel = 400;
inline constexpr double kJpegQuality = 0.8;

struct Facts {
    std::optional<Url> thumbnail;
    std::optional<int64_t> byteSize;
    std::optional<Size> pixelSize;  // as displayed, after rotation
    std::optional<double> duration;
    friend bool operator==(const Facts&, const Facts&) = default;
};

// "Thumbnails" inside the base folder; creates nothing.
Url folder(const Url& base);

// The id's PNG thumbnail when it exists, else its JPEG one, else nothing.
std::optional<Url> existing(const Uuid& id, const Url& thumbnails);

// Never fails: whatever cannot be read stays absent. A thumbnail that exists for the id is reused
// without opening the capture for a new one.
Facts make(const MediaItem& item, const Url& thumbnails, int maxPixel, const platform::MovieReader& movies);

// A reduced, upright picture of the file (a movie's first frame); nothing when it cannot be read.
std::optional<Image> image(const Url& file, MediaItem::Kind kind, int maxPixel, const platform::MovieReader& movies);

// Writes "<id>.jpg" (opaque, quality 0.8) or "<id>.png" through a temporary file that rename()
// puts over any older thumbnail in one step, so a reader never finds the name missing. Creates
// the folder. Throws std::system_error for the file system, CaptureFileError::saveFailed when
// the image cannot be encoded.
Url write(const Image& image, const Uuid& id, const Url& thumbnails);

}  // namespace capture::app::HistoryThumbnailer
