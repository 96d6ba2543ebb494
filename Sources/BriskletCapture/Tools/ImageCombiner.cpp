#include "BriskletCapture/Tools/ImageCombiner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Editor/Storage/SidecarStore.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/HelperThreads.h"
#include "CaptureCore/Shared/Imaging/ImageResampler.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app::ImageCombiner {

namespace {

// Only a regular file within the readers' limit is looked into: a FIFO named like a picture
// would otherwise hold the header read forever.
bool readableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= ImageDecoder::kMaxFileBytes;
}

// Why a file's header gives no size: the reader's own verdict, which it reaches from the header
// without allocating the picture (tooLarge for a claim beyond its limits, else unreadable).
[[noreturn]] void refuse(const Url& file) {
    if (readableFile(file.path())) {
        try {
            (void)CaptureFiles::readImage(file);
        } catch (const CaptureFileError&) {
            throw;
        } catch (...) {
        }
    }
    throw CaptureFileError(CaptureFileError::unreadable);
}

Size fileSize(const Url& file) {
    if (!file.isFileURL() || !readableFile(file.path())) refuse(file);
    const std::optional<Size> size = ImageFacts::pixelSizeOfFile(file.path());
    if (!size || !(size->width >= 1 && size->height >= 1)) refuse(file);
    return *size;
}

double fileScale(const Url& file) {
    const ImageFacts::Resolution resolution = ImageFacts::resolutionOfFile(file.path());
    if (!resolution.known || !resolution.dpiX) return 1;
    return EditorSidecars::fileScale(*resolution.dpiX);
}

int workerCount(const Environment& environment, size_t files) {
    int n = environment.workers;
    if (n <= 0) n = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
    return std::clamp(n, 1, int(files));
}

// Puts `picture` into the canvas at `at`, resampled when its size differs from the place's.
void place(ImageBuffer& canvas, const Image& picture, const PixelRect& at, std::mutex& canvasLock) {
    if (at.width <= 0 || at.height <= 0) return;
    Image fitted = picture;
    if (picture.width() != at.width || picture.height() != at.height)
        fitted = Image(ImageResampler::resized(picture, int(at.width), int(at.height), ImageResampler::Filter::lanczos3));
    // Places meet edge to edge and never overlap; the lock only keeps a rounding that puts two
    // edges on one column from being a data race.
    std::lock_guard guard(canvasLock);
    for (int64_t y = 0; y < at.height; ++y) {
        const int64_t cy = at.y + y;
        if (cy < 0 || cy >= canvas.height()) continue;
        const int64_t x0 = std::max<int64_t>(0, at.x), x1 = std::min<int64_t>(canvas.width(), at.x + at.width);
        if (x1 <= x0) continue;
        std::memcpy(canvas.row(int(cy)) + x0 * 4, fitted.row(int(y)) + (x0 - at.x) * 4, size_t(x1 - x0) * 4);
    }
}

std::vector<uint8_t> png(const Image& image, double scale) {
    return EditorExport::encode(image, CaptureImageFormat::png, scale);
}

EditorAssets& assetsOf(const Environment& environment) {
    return environment.assets ? *environment.assets : EditorAssets::shared();
}

// Takes the item pictures of a failed job out of the cache again.
void forget(const AnnotationDocument& doc, EditorAssets& assets) {
    for (const Annotation& item : doc.annotations)
        if (item.asset) assets.removeImage(*item.asset);
}

Url write(const std::vector<Url>& files, const CombineOptions& options, const Url& folder, Date date,
          bool editable, const Environment& environment) {
    Built built = build(files, options, editable, environment);
    EditorAssets& assets = assetsOf(environment);
    std::optional<Url> written;
    try {
        const std::vector<uint8_t> bytes = png(built.image, built.doc.scale);
        built.image = Image();  // the canvas goes before the sidecar's work
        if (std::error_code error = createDirectories(folder.path())) throw std::system_error(error);
        written = CaptureFiles::writeNewFile(bytes, folder.appending(CaptureFiles::filename(kPrefix, date, "png")));
        if (editable) {
            const SidecarStore store(environment.sidecarRoot ? *environment.sidecarRoot : EditorSidecars::shared().root());
            if (std::error_code error = store.write(written->path(), built.doc, built.basePng, built.assetPngs)) {
                store.remove(written->path());
                throw std::system_error(error);
            }
        }
    } catch (...) {
        if (written) ::unlink(written->path().c_str());
        forget(built.doc, assets);
        throw;
    }
    return *written;
}

}  // namespace

SettingsBox<CombineOptions> optionsBox(UserDefaults* defaults) {
    return SettingsBox<CombineOptions>(kOptionsKey, CombineOptions{}, defaults);
}

Size headerSize(const Url& file) {
    try {
        return fileSize(file);
    } catch (const CaptureFileError&) {
        return {100, 100};
    }
}

std::vector<Size> pointSizes(const std::vector<Url>& files) {
    std::vector<Size> sizes;
    if (files.empty()) return sizes;
    const double scale = readableFile(files.front().path()) ? fileScale(files.front()) : 1;
    for (const Url& file : files) {
        const Size px = headerSize(file);
        sizes.push_back({px.width / scale, px.height / scale});
    }
    return sizes;
}

PixelRect pixelRect(const AnnotationDocument& doc, const Rect& rect) {
    const Rect c = doc.crop ? *doc.crop : doc.imageRect();
    const double s = doc.scale;
    const int64_t left = std::llround((rect.minX() - c.minX()) * s);
    const int64_t right = std::llround((rect.maxX() - c.minX()) * s);
    const int64_t top = std::llround((c.maxY() - rect.maxY()) * s);
    const int64_t bottom = std::llround((c.maxY() - rect.minY()) * s);
    return {left, top, right - left, bottom - top};
}

Plan plan(const std::vector<Url>& files, const CombineOptions& options) {
    if (files.size() < kMinFiles || files.size() > kMaxFiles) throw CaptureFileError(CaptureFileError::unreadable);
    Plan p;
    p.pixelSizes.reserve(files.size());
    for (const Url& file : files) p.pixelSizes.push_back(fileSize(file));
    p.scale = fileScale(files.front());
    std::vector<Size> points;
    points.reserve(files.size());
    for (const Size& px : p.pixelSizes) points.push_back({px.width / p.scale, px.height / p.scale});
    p.rects = CombineLayout::documentFrames(CombineLayout::frames(points, options));

    const double s = std::max(p.scale, AnnotationDocument::minimumScale);
    p.doc = AnnotationDocument(int64_t(p.pixelSizes[0].width), int64_t(p.pixelSizes[0].height), s);
    Rect all = p.rects.front();
    for (const Rect& r : p.rects) all = all.unionWith(r);
    p.doc.crop = p.doc.pixelAligned(all);
    p.canvas = p.doc.pixelSize(*p.doc.crop);
    if (p.canvas.width > kMaxSide || p.canvas.height > kMaxSide || p.canvas.width * p.canvas.height > kMaxPixels)
        throw CaptureFileError(CaptureFileError::encodingFailed);
    return p;
}

Built build(const std::vector<Url>& files, const CombineOptions& options, bool editable,
            const Environment& environment) {
    Plan p = plan(files, options);
    Built built;
    built.doc = std::move(p.doc);
    for (size_t i = 1; i < files.size(); ++i)
        built.doc.annotations.emplace_back(Uuid::random(), AnnotationKind::image, p.rects[i], std::vector<Point>{},
                                           std::nullopt, 0, std::nullopt, std::string(), 0, std::nullopt,
                                           Uuid::random().string(), false);
    ImageBuffer canvas(int(p.canvas.width), int(p.canvas.height));
    std::mutex canvasLock, resultLock;
    EditorAssets& assets = assetsOf(environment);
    try {
        const int workers = workerCount(environment, files.size());
        HelperThreads::forEach(files.size(), workers - 1, [&](size_t i) {
            Image picture = CaptureFiles::readImage(files[i]);
            // The file changed since its header was read: its place no longer fits it.
            if (picture.pixelSize() != p.pixelSizes[i]) throw CaptureFileError(CaptureFileError::unreadable);
            const Rect& rect = i == 0 ? p.rects[0] : built.doc.annotations[i - 1].rect;
            place(canvas, picture, pixelRect(built.doc, rect), canvasLock);
            if (!editable) return;  // released here: the flat result holds one picture per worker
            if (i == 0) {
                std::vector<uint8_t> bytes = png(picture, built.doc.scale);
                std::lock_guard guard(resultLock);
                built.base = std::move(picture);
                built.basePng = std::move(bytes);
                return;
            }
            const std::string& name = *built.doc.annotations[i - 1].asset;
            assets.setImage(name, picture);
            std::vector<uint8_t> bytes = png(picture, 1);
            std::lock_guard guard(resultLock);
            built.assetPngs.emplace(name, std::move(bytes));
        });
    } catch (...) {
        forget(built.doc, assets);
        throw;
    }
    built.image = Image(std::move(canvas), ColorSpace::sRGB(), built.doc.scale);
    return built;
}

Url combineEditable(const std::vector<Url>& files, const CombineOptions& options, const Url& folder, Date date,
                    const Environment& environment) {
    return write(files, options, folder, date, true, environment);
}

Url combine(const std::vector<Url>& files, const CombineOptions& options, const Url& folder, Date date,
            const Environment& environment) {
    return write(files, options, folder, date, false, environment);
}

}  // namespace capture::app::ImageCombiner
