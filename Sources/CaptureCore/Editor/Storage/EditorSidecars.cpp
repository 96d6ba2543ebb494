#include "CaptureCore/Editor/Storage/EditorSidecars.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <set>

#include "CaptureCore/Editor/EditorSessions.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

namespace {

class MainActorExecutor : public Executor {
public:
    void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
};

void warn(const std::string& message) { logEvent("editor", message, Diagnostics::Level::warning); }

// PNG or the error: a sidecar never holds another format under a ".png" name.
std::vector<uint8_t> png(const Image& image, double scale) {
    ImageExport::Encoded encoded = ImageExport::encode(image, CaptureImageFormat::png, 0.9, scale);
    if (encoded.format != CaptureImageFormat::png) throw CaptureFileError(CaptureFileError::encodingFailed);
    return std::move(encoded.data);
}

bool sameSize(const Image& image, Size size) {
    return double(image.width()) == size.width && double(image.height()) == size.height;
}

Size flattenedSize(const AnnotationDocument& doc, bool autoExpand) {
    const Rect outer = doc.outerRect(autoExpand);
    if (!std::isfinite(outer.width()) || !std::isfinite(outer.height())) return {};
    const AnnotationDocument::PixelSize px = doc.pixelSize(doc.pixelAligned(outer));
    return {double(px.width), double(px.height)};
}

}  // namespace

EditorSidecars::EditorSidecars() : EditorSidecars(Options{}) {}

EditorSidecars::EditorSidecars(Options options)
    : options_(std::move(options)),
      mainThread_(options_.mainThread ? options_.mainThread : std::make_shared<MainActorExecutor>()),
      queue_(std::make_unique<SerialQueue>(kQueueLabel)) {}

// The queue goes first and finishes the writes queued on it.
EditorSidecars::~EditorSidecars() { queue_.reset(); }

void EditorSidecars::setFlatten(Flatten flatten) { options_.flatten = std::move(flatten); }

std::string EditorSidecars::root() const {
    return options_.root ? *options_.root : appendingPathComponent(AppFolders::support().path(), "Sidecars");
}

EditorAssets& EditorSidecars::assets() const { return options_.assets ? *options_.assets : EditorAssets::shared(); }

double EditorSidecars::fileScale(double dpi) {
    // PNG stores dots per metre: 72 dpi reads back as 72.009, which must still be scale 1, or a
    // picture's point size would miss whole pixels.
    const double s = std::round(dpi) / 72;
    return std::isfinite(s) && s >= 1 && s <= 4 ? s : 1;
}

CaptureImageFormat EditorSidecars::formatForExtension(const std::string& extension) {
    std::string e;
    for (char c : extension) e += char(std::tolower(static_cast<unsigned char>(c)));
    if (e == "jpg" || e == "jpeg") return CaptureImageFormat::jpeg;
    if (e == "heic" || e == "heif") return CaptureImageFormat::heic;
    if (e == "avif") return CaptureImageFormat::avif;
    if (e == "webp") return CaptureImageFormat::webp;
    if (e == "tif" || e == "tiff") return CaptureImageFormat::tiff;
    return CaptureImageFormat::png;
}

std::vector<EditorSidecars::Asset> EditorSidecars::assetsOf(const AnnotationDocument& doc) const {
    std::set<std::string> names;
    for (const Annotation& a : doc.annotations)
        if (a.asset) names.insert(*a.asset);
    if (doc.backdrop.imageAsset) names.insert(*doc.backdrop.imageAsset);
    std::vector<Asset> out;
    for (const std::string& name : names) {
        Image image = assets().image(name);
        if (!image.isNull()) out.push_back({name, std::move(image)});
    }
    return out;
}

std::optional<std::string> EditorSidecars::encodeAndStore(const std::string& path, const AnnotationDocument& doc,
                                                          const Image& base, const std::vector<Asset>& assets,
                                                          const FileSignature& signature) const {
    try {
        const std::vector<uint8_t> baseData = png(base, doc.scale);
        std::map<std::string, std::vector<uint8_t>> assetData;
        for (const Asset& a : assets) assetData.emplace(a.name, png(a.image, 1));
        if (std::error_code e = store().write(path, doc, baseData, assetData, signature)) return e.message();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void EditorSidecars::write(const Url& file, const AnnotationDocument& doc, const Image& base) {
    std::vector<Asset> pictures = assetsOf(doc);
    const auto signature = FileSignature::of(file.path());
    if (!signature) {
        warn("edited file missing before sidecar write");
        return;
    }
    EditorSessions* sessions = options_.sessions;
    std::shared_ptr<Executor> main = mainThread_;
    queue_->async([this, file, doc, base, pictures = std::move(pictures), signature = *signature, sessions, main] {
        if (auto error = encodeAndStore(file.path(), doc, base, pictures, signature)) {
            warn("sidecar write failed: " + *error);
            return;
        }
        if (sessions) main->post([sessions, file, doc] { sessions->sidecarWritten(file, doc); });
    });
}

std::optional<std::string> EditorSidecars::writeNow(const Url& file, const AnnotationDocument& doc, const Image& base,
                                                    const FileSignature& signature) {
    std::vector<Asset> pictures = assetsOf(doc);
    std::optional<std::string> error;
    queue_->sync([&] { error = encodeAndStore(file.path(), doc, base, pictures, signature); });
    return error;
}

void EditorSidecars::waitForWrites() { queue_->sync([] {}); }

std::optional<EditorSidecars::Restored> EditorSidecars::read(const Url& file, std::optional<Size> filePixels) {
    std::optional<SidecarPackage> package;
    queue_->sync([&] { package = store().read(file.path()); });
    if (!package) return std::nullopt;
    const AnnotationDocument& doc = package->manifest.document;
    // The base is the picture its document describes: a size and scale saying otherwise mean the
    // files of this folder do not belong together. Judged from the header, before a pixel is
    // decoded, and never beyond what the editor can hold.
    const Size declared{std::round(doc.imageSize.width * doc.scale), std::round(doc.imageSize.height * doc.scale)};
    if (!EditorFilters::bitmapAllowed(int64_t(declared.width), int64_t(declared.height))) return std::nullopt;
    if (ImageFacts::pixelSize(package->base.data(), package->base.size()) != std::optional<Size>(declared))
        return std::nullopt;
    auto decoded = ImageDecoder::decode(package->base.data(), package->base.size());
    if (!decoded || decoded->image.isNull()) return std::nullopt;
    Image base = std::move(decoded->image);
    if (!sameSize(base, declared)) return std::nullopt;
    // The file is the base itself (a session kept at quit, perhaps after a quarter turn) or the
    // base flattened under the document; any other picture of the same size and time is some
    // other image.
    if (filePixels) {
        const Size b{double(base.width()), double(base.height())};
        const bool belongs = b == *filePixels || Size{b.height, b.width} == *filePixels ||
                             flattenedSize(doc, true) == *filePixels || flattenedSize(doc, false) == *filePixels;
        if (!belongs) return std::nullopt;
    }
    for (const auto& [name, data] : package->assets) {
        const auto size = ImageFacts::pixelSize(data.data(), data.size());
        if (!size || !EditorFilters::bitmapAllowed(int64_t(size->width), int64_t(size->height))) continue;
        auto picture = ImageDecoder::decode(data.data(), data.size());
        if (picture && !picture->image.isNull()) assets().setImage(name, std::move(picture->image));
    }
    return Restored{doc, std::move(base)};
}

void EditorSidecars::fileMoved(const Url& from, const Url& to) {
    // Queued behind the writes rather than waited for: a rename in the editor or the library
    // comes from the UI thread, and a later read still sees the move, since reads use the queue.
    queue_->async([store = store(), main = mainThread_, sessions = options_.sessions, from, to] {
        if (std::error_code error = store.move(from.path(), to.path())) warn("sidecar move failed: " + error.message());
        if (sessions) main->post([sessions, from, to] { sessions->move(from, to); });
    });
}

bool EditorSidecars::applyDefaultPreset(const Url& file, const EditorPreferences& prefs) {
    if (!prefs.applyDefaultPresetToNewCaptures) return false;
    const CanvasPreset* preset = prefs.defaultPreset();
    if (!preset || preset->backdrop.kind == BackdropKind::none) return false;
    auto decoded = ImageDecoder::decodeFile(file.path());
    if (!decoded || decoded->image.isNull()) {
        warn(std::string("default preset failed: ") + CaptureFileError(CaptureFileError::unreadable).what());
        return false;
    }
    const double scale = std::max(AnnotationDocument::minimumScale, fileScale(decoded->dpiX.value_or(72)));
    AnnotationDocument doc(decoded->image.width(), decoded->image.height(), scale);
    doc.backdrop = preset->backdrop;
    const Image flat = options_.flatten ? options_.flatten(doc, decoded->image, prefs.autoExpandCanvas) : Image();
    if (flat.isNull()) return false;

    const CaptureImageFormat format = formatForExtension(file.pathExtension());
    const std::string temporary = appendingPathComponent(file.deletingLastPathComponent().path(),
                                                         ".preset-" + Uuid::random().string());
    struct Cleanup {
        std::string path;
        ~Cleanup() { ::unlink(path.c_str()); }
    } cleanup{temporary};
    try {
        ImageExport::Encoded encoded = ImageExport::encode(flat, format, CaptureImageFormat::defaultQuality, doc.scale);
        if (encoded.format != format) throw CaptureFileError(CaptureFileError::encodingFailed);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kUserFileMode);
        if (fd < 0) throw std::system_error(errno, std::generic_category());
        const bool written = writeAll(fd, encoded.data.data(), encoded.data.size()) && ::fsync(fd) == 0;
        const int saved = errno;
        ::close(fd);
        if (!written) throw std::system_error(saved, std::generic_category());
        const std::vector<uint8_t> baseData = png(decoded->image, doc.scale);
        const auto signature = FileSignature::of(temporary);
        if (!signature) throw std::system_error(ENOENT, std::generic_category());
        if (std::error_code e = store().write(file.path(), doc, baseData, {}, *signature)) throw std::system_error(e);
        // Same folder: the rename swaps the capture for the result in one step, keeping the
        // result's size and time that the sidecar names.
        if (::rename(temporary.c_str(), file.path().c_str()) != 0) throw std::system_error(errno, std::generic_category());
        return true;
    } catch (const std::exception& e) {
        warn(std::string("default preset failed: ") + e.what());
        return false;
    }
}

}  // namespace capture
