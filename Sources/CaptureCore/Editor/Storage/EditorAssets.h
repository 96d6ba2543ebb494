#pragma once
// The process-wide store of the pictures annotations and backdrops name (image layers, image
// stamps, backdrop pictures) and of the desktop wallpaper, guarded by one lock taken only to read or
// write the fields; files are read outside it. It forgets a picture only when its owner removes it
// (the lens of an on-screen markup that was undone or cancelled).

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

class EditorAssets {
public:
    // Where the desktop picture is: the app installs the desktop's own lookup; none by default.
    using WallpaperLocator = std::function<std::optional<Url>()>;
    // Reads a picture file; throws on failure. By default the capture files' reader at the
    // editor's pixel limit, which refuses a larger file from its header.
    using ImageReader = std::function<Image(const Url&)>;

    EditorAssets();
    static EditorAssets& shared();

    // Stamp and wallpaper files are reduced to these sizes when read.
    static constexpr int kWallpaperSide = 2560;

    // A name a stored picture may have on disk: 1 to 64 of A-Z, a-z, 0-9, "_" and "-". Anything else
    // (a "/", "..") can name no file, so a stored name never reaches outside the stamps folder.
    static bool isAssetName(std::string_view name);

    // The stored picture of that name, else the stamp file "Stamps/<name>.png" under the support
    // folder, which is then stored. Null when neither exists or the name is no asset name.
    Image stampImage(const std::string& name);

    Image image(const std::string& name) const;
    void setImage(const std::string& name, Image picture);
    // Forgets the picture of that name; nothing when there is none.
    void removeImage(const std::string& name);
    std::unordered_map<std::string, Image> images() const;

    // Brings the wallpaper up to date with the desktop picture: the file is read again only when the
    // desktop's picture changed or none is held; a failed read keeps the previous picture.
    void refreshWallpaper();
    // Looks the wallpaper up when no picture is held: a flattening with a wallpaper backdrop before
    // any editor opened (a default preset applied to a new capture) finds the desktop picture too.
    void ensureWallpaper();
    Image wallpaperImage() const;
    std::optional<Url> wallpaperURL() const;

    void setWallpaperLocator(WallpaperLocator locator);
    void setImageReader(ImageReader reader);
    // The folder stamp files are read from; AppFolders::support() + "Stamps" unless set.
    void setStampsFolder(std::optional<Url> folder);

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, Image> images_;
    std::optional<Url> wallpaperURL_;
    Image wallpaperImage_;
    WallpaperLocator locator_;
    ImageReader reader_;
    std::optional<Url> stampsFolder_;
};

}  // namespace capture
