#include "CaptureCore/Editor/Storage/EditorAssets.h"

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Shared/AppFolders.h"

namespace capture {

// The decoders refuse a file beyond the editor's pixel limit from its header, before a pixel is
// allocated; the side limit (32768) is the decoders' own smaller one.
EditorAssets::EditorAssets()
    : reader_([](const Url& url) { return CaptureFiles::readImage(url, EditorFilters::kMaxBitmapPixels); }) {}

EditorAssets& EditorAssets::shared() {
    static EditorAssets* assets = new EditorAssets();  // lives for the whole process
    return *assets;
}

bool EditorAssets::isAssetName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

namespace {
// Pictures read from files count only within the editor's bitmap limits.
bool withinLimits(const Image& picture) {
    return !picture.isNull() && EditorFilters::bitmapAllowed(picture.width(), picture.height());
}
}  // namespace

Image EditorAssets::stampImage(const std::string& name) {
    Url folder;
    ImageReader reader;
    {
        std::lock_guard guard(lock_);
        if (auto it = images_.find(name); it != images_.end()) return it->second;
        if (!isAssetName(name)) return Image();
        folder = stampsFolder_ ? *stampsFolder_ : AppFolders::support().appending("Stamps");
        reader = reader_;
    }
    Image picture;
    try {
        picture = reader(folder.appending(name + ".png"));
    } catch (...) {
        return Image();
    }
    if (!withinLimits(picture)) return Image();
    std::lock_guard guard(lock_);
    images_[name] = picture;
    return picture;
}

Image EditorAssets::image(const std::string& name) const {
    std::lock_guard guard(lock_);
    auto it = images_.find(name);
    return it == images_.end() ? Image() : it->second;
}

void EditorAssets::setImage(const std::string& name, Image picture) {
    std::lock_guard guard(lock_);
    images_[name] = std::move(picture);
}

void EditorAssets::removeImage(const std::string& name) {
    std::lock_guard guard(lock_);
    images_.erase(name);
}

std::unordered_map<std::string, Image> EditorAssets::images() const {
    std::lock_guard guard(lock_);
    return images_;
}

void EditorAssets::refreshWallpaper() {
    WallpaperLocator locator;
    ImageReader reader;
    {
        std::lock_guard guard(lock_);
        locator = locator_;
        reader = reader_;
    }
    const std::optional<Url> url = locator ? locator() : std::nullopt;
    {
        std::lock_guard guard(lock_);
        if (url == wallpaperURL_ && !wallpaperImage_.isNull()) return;
        wallpaperURL_ = url;
    }
    if (!url) return;
    Image picture;
    try {
        picture = reader(*url);
    } catch (...) {
        return;
    }
    if (!withinLimits(picture)) return;
    picture = EditorFilters::downscaled(picture, kWallpaperSide);
    std::lock_guard guard(lock_);
    wallpaperImage_ = std::move(picture);
}

void EditorAssets::ensureWallpaper() {
    {
        std::lock_guard guard(lock_);
        if (!wallpaperImage_.isNull()) return;
    }
    refreshWallpaper();
}

Image EditorAssets::wallpaperImage() const {
    std::lock_guard guard(lock_);
    return wallpaperImage_;
}

std::optional<Url> EditorAssets::wallpaperURL() const {
    std::lock_guard guard(lock_);
    return wallpaperURL_;
}

void EditorAssets::setWallpaperLocator(WallpaperLocator locator) {
    std::lock_guard guard(lock_);
    locator_ = std::move(locator);
}

void EditorAssets::setImageReader(ImageReader reader) {
    std::lock_guard guard(lock_);
    reader_ = std::move(reader);
}

void EditorAssets::setStampsFolder(std::optional<Url> folder) {
    std::lock_guard guard(lock_);
    stampsFolder_ = std::move(folder);
}

}  // namespace capture
