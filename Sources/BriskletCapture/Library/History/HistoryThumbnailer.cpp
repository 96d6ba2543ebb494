#include "BriskletCapture/Library/History/HistoryThumbnailer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

#include "BriskletCapture/Library/MediaFiles.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app::HistoryThumbnailer {

namespace {

std::system_error lastError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Url folder(const Url& base) { return base.appending("Thumbnails"); }

std::optional<Url> existing(const Uuid& id, const Url& thumbnails) {
    for (const char* extension : {"png", "jpg"}) {
        Url candidate = thumbnails.appending(id.string() + "." + extension);
        if (fileExists(candidate.path())) return candidate;
    }
    return std::nullopt;
}

std::optional<Image> image(const Url& file, MediaItem::Kind kind, int maxPixel, const platform::MovieReader& movies) {
    MediaItem item;
    item.url = file;
    item.kind = kind;
    try {
        std::optional<Image> picture = MediaFiles::makeThumbnail(item, maxPixel, movies);
        if (picture && !picture->isNull()) return picture;
    } catch (...) {
        // An unreadable file simply has no preview.
    }
    return std::nullopt;
}

Facts make(const MediaItem& item, const Url& thumbnails, int maxPixel, const platform::MovieReader& movies) {
    Facts facts;
    if (!item.url.isFileURL()) return facts;
    const std::string path = item.url.path();
    if (std::optional<uint64_t> size = fileSize(path)) facts.byteSize = int64_t(*size);
    try {
        if (item.kind == MediaItem::Kind::video) {
            const platform::MovieFacts movie = movies.facts(path);
            if (movie.pixelSize)
                facts.pixelSize = Size{std::fabs(movie.pixelSize->width), std::fabs(movie.pixelSize->height)};
            if (movie.duration && std::isfinite(*movie.duration)) facts.duration = movie.duration;
        } else {
            facts.pixelSize = ImageFacts::pixelSizeOfFile(path);
        }
    } catch (...) {
        // Facts that cannot be read stay absent.
    }
    if (std::optional<Url> found = existing(item.id, thumbnails)) {
        facts.thumbnail = found;
        return facts;
    }
    std::optional<Image> picture = image(item.url, item.kind, maxPixel, movies);
    if (!picture) return facts;
    try {
        facts.thumbnail = write(*picture, item.id, thumbnails);
    } catch (...) {
        // The entry simply waits for the backfill of the next launch.
    }
    return facts;
}

Url write(const Image& image, const Uuid& id, const Url& thumbnails) {
    const std::string folderPath = thumbnails.path();
    if (std::error_code error = createDirectories(folderPath, 0700))
        throw std::system_error(error, folderPath);
    const bool opaque = image.isOpaque();
    std::vector<uint8_t> bytes;
    try {
        bytes = opaque ? JpegCodec::encode(image, JpegCodec::Options{kJpegQuality, 72}) : PngCodec::encode(image);
    } catch (...) {
        throw CaptureFileError(CaptureFileError::saveFailed);
    }
    if (bytes.empty()) throw CaptureFileError(CaptureFileError::saveFailed);
    const Url final = thumbnails.appending(id.string() + (opaque ? ".jpg" : ".png"));
    const std::string temporary =
        appendingPathComponent(folderPath, "." + id.string() + "-" + Uuid::random().string() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw lastError(temporary);
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        throw std::system_error(written ? errno : savedErrno, std::generic_category(), temporary);
    }
    // rename() replaces an older thumbnail atomically: there is never a moment without one.
    if (::rename(temporary.c_str(), final.path().c_str()) != 0) {
        const std::system_error error = lastError(final.path());
        ::unlink(temporary.c_str());
        throw error;
    }
    return final;
}

}  // namespace capture::app::HistoryThumbnailer
