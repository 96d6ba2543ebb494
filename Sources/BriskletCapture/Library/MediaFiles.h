#pragma once
// The file work behind a card's shrink and export actions and its preview: a smaller copy beside
// the capture, export copies in another format into the capture folder, a thumbnail of an image
// or a movie, and the image's display scale from its resolution. Nothing here shows or logs
// anything: the card actions turn the thrown errors into notices.
//
// New files never replace anything: a taken name gets "_2", "_3", … before the extension, and
// when two exports race for one name the later takes the next number (CaptureFiles'
// never-overwrite move), so neither fails and neither file is lost.
//
//   Url copy = MediaFiles::smallerCopy(card.url);                       // "Shot 작게.heic"
//   Url out = MediaFiles::exportCopy(card.url, ExportKind::jpeg(), folder, prefs.windowBackdrop);
//   MediaFiles::thumbnail(item, 480, movies, [](std::optional<Image> preview) { … });
//
// Thread: any (thumbnail() delivers on the main actor).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "CaptureCore/Capture/WindowBackdrop.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "Platform/MovieReader.h"

namespace capture::app::MediaFiles {

inline constexpr const char* kSmallerSuffix = " 작게";
inline constexpr const char* kBackdropSuffix = " 배경";
inline constexpr double kSmallerQuality = 0.72;

struct ExportKind {
    enum class Kind { fit, jpeg, webp, pdf, backdrop };
    Kind kind = Kind::jpeg;
    int64_t maxBytes = 0;  // fit only

    static ExportKind fit(int64_t maxBytes) { return {Kind::fit, maxBytes}; }
    static ExportKind jpeg() { return {Kind::jpeg, 0}; }
    static ExportKind webp() { return {Kind::webp, 0}; }
    static ExportKind pdf() { return {Kind::pdf, 0}; }
    static ExportKind backdrop() { return {Kind::backdrop, 0}; }
    friend bool operator==(const ExportKind&, const ExportKind&) = default;
};

// "<name> 작게" beside the file: HEIC where this machine encodes it, else JPEG, at quality 0.72
// and the file's own scale. Throws CaptureFileError (unreadable, encodingFailed, saveFailed) or
// std::system_error for a folder or file the system refuses.
Url smallerCopy(const Url& file);

// A copy of the image in `folder` (created with its parents when missing): fit → "<name> 작게"
// within the byte budget, JPEG preferred (CaptureFileError::cannotFit when nothing fits); jpeg
// and webp → "<name>"; pdf → "<name>.pdf"; backdrop → "<name> 배경.png" on `backdrop`, with the
// gradient standing in for a transparent style so the copy always shows one. The source is
// never touched. Errors as smallerCopy.
Url exportCopy(const Url& file, const ExportKind& kind, const Url& folder, const WindowBackdrop& backdrop);

// Upright, longer side at most maxPixels, never enlarged. Videos ask `movies` for their first
// frame; every other kind is read as an image. Nothing for a file that cannot be read.
std::optional<Image> makeThumbnail(const MediaItem& item, int maxPixels, const platform::MovieReader& movies);
// makeThumbnail on the shared task pool; `done` runs on the main actor with the result.
void thumbnail(const MediaItem& item, int maxPixels, std::shared_ptr<const platform::MovieReader> movies,
               std::function<void(std::optional<Image>)> done);

// Pixels per point from the file's horizontal resolution: dpi ÷ 72 when that is above 1, else 1
// (also for a file that is no image or has no resolution). Within 0.001 of a whole number it is
// that number, undoing the rounding of resolutions stored per metre.
double scale(const Url& file);
// The same rule for a resolution already read.
double scaleForDpi(std::optional<double> dpi);

}  // namespace capture::app::MediaFiles
