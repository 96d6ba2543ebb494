#include "BriskletCapture/Library/MediaFiles.h"

#include <cmath>
#include <system_error>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Capture/WindowBackdropRenderer.h"
#include "CaptureCore/Files/BudgetFit.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Files/ImageThumbnail.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app::MediaFiles {

namespace {

struct Source {
    Image image;
    double scale = 1;
};

// One decode gives both the pixels and the resolution the copy keeps.
Source readSource(const Url& file) {
    auto decoded = ImageDecoder::decodeFile(file.path());
    if (!decoded) throw CaptureFileError(CaptureFileError::unreadable);
    return {std::move(decoded->image), scaleForDpi(decoded->dpiX)};
}

std::string stem(const Url& file) { return deletingPathExtension(file.lastPathComponent()); }

Url target(const Url& folder, const std::string& name, std::string_view extension) {
    return folder.appending(name + "." + std::string(extension));
}

}  // namespace

double scaleForDpi(std::optional<double> dpi) {
    if (!dpi || !std::isfinite(*dpi) || *dpi <= 0) return 1;
    double s = *dpi / 72;
    // PNG keeps its resolution in whole pixels per metre, so a 144-dpi capture reads back as
    // 143.99: a scale that close to a whole number is that number.
    if (std::fabs(s - std::round(s)) < 0.001) s = std::round(s);
    return s > 1 ? s : 1;
}

double scale(const Url& file) {
    // A pin reads its picture once: the resolution comes from the headers, and only headers that
    // cannot be read to their end leave it to the decoder.
    if (const ImageFacts::Resolution header = ImageFacts::resolutionOfFile(file.path()); header.known)
        return scaleForDpi(header.dpiX);
    auto decoded = ImageDecoder::decodeFile(file.path());
    return decoded ? scaleForDpi(decoded->dpiX) : 1;
}

Url smallerCopy(const Url& file) {
    Source source = readSource(file);
    const CaptureImageFormat format =
        CaptureImageFormat(CaptureImageFormat::heic).isAvailable() ? CaptureImageFormat::heic : CaptureImageFormat::jpeg;
    ImageExport::Encoded encoded = ImageExport::encode(source.image, format, kSmallerQuality, source.scale);
    const Url preferred =
        target(file.deletingLastPathComponent(), stem(file) + kSmallerSuffix, encoded.format.fileExtension());
    return CaptureFiles::writeNewFile(encoded.data, preferred);
}

Url exportCopy(const Url& file, const ExportKind& kind, const Url& folder, const WindowBackdrop& backdrop) {
    Source source = readSource(file);
    if (auto ec = createDirectories(folder.path())) throw std::system_error(ec, "create folder " + folder.path());

    std::string name = stem(file);
    std::vector<uint8_t> data;
    std::string extension;
    switch (kind.kind) {
        case ExportKind::Kind::fit: {
            // The few-encode search: a 5K capture fits in two or three encodes instead of eight.
            auto fitted = BudgetFit::fit(source.image, kind.maxBytes, CaptureImageFormat::jpeg, source.scale);
            data = std::move(fitted.data);
            extension = fitted.format.fileExtension();
            name += kSmallerSuffix;
            break;
        }
        case ExportKind::Kind::jpeg:
        case ExportKind::Kind::webp: {
            const bool jpeg = kind.kind == ExportKind::Kind::jpeg;
            auto encoded = ImageExport::encode(source.image, jpeg ? CaptureImageFormat::jpeg : CaptureImageFormat::webp,
                                               jpeg ? 0.9 : 1.0, source.scale);
            data = std::move(encoded.data);
            extension = encoded.format.fileExtension();
            break;
        }
        case ExportKind::Kind::pdf:
            data = ImageExport::pdfData(source.image, source.scale);
            extension = "pdf";
            break;
        case ExportKind::Kind::backdrop: {
            WindowBackdrop settings = backdrop;
            if (settings.style == WindowBackdrop::Style::transparent) settings.style = WindowBackdrop::Style::gradient;
            Image drawn = WindowBackdropRenderer::applyWithDesktopPicture(source.image, source.scale, settings);
            auto encoded = ImageExport::encode(drawn, CaptureImageFormat::png, 1.0, source.scale);
            data = std::move(encoded.data);
            extension = encoded.format.fileExtension();
            name += kBackdropSuffix;
            break;
        }
    }
    return CaptureFiles::writeNewFile(data, target(folder, name, extension));
}

std::optional<Image> makeThumbnail(const MediaItem& item, int maxPixels, const platform::MovieReader& movies) {
    if (!item.url.isFileURL()) return std::nullopt;
    if (item.kind == MediaItem::Kind::video) return movies.firstFrame(item.url.path(), maxPixels);
    return ImageThumbnail::fromFile(item.url.path(), maxPixels);
}

void thumbnail(const MediaItem& item, int maxPixels, std::shared_ptr<const platform::MovieReader> movies,
               std::function<void(std::optional<Image>)> done) {
    TaskPool::shared().run([item, maxPixels, movies = std::move(movies), done = std::move(done)]() mutable {
        std::optional<Image> image;
        try {
            if (movies) image = makeThumbnail(item, maxPixels, *movies);
        } catch (...) {
            // A preview is never worth a failure: no image is the answer.
        }
        MainActor::post([done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); });
    });
}

}  // namespace capture::app::MediaFiles
