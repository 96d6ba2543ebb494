#include "CaptureCore/Editor/Storage/EditorExport.h"

#include "CaptureCore/Files/ImageFacts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

namespace {

// The path with every symbolic link resolved; the lexical standard form when it does not exist.
std::string resolvedPath(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    return standardizedPath(path);
}

}  // namespace

// ---- file facts -------------------------------------------------------------------------------

namespace EditorFiles {

double scaleOf(const Url& file) {
    if (!file.isFileURL()) return 1;
    // Every format says its resolution before its pixels: a 24-megapixel photo opens without a
    // second decode. Only headers that cannot be read to their end fall back to the decoder.
    std::optional<double> dpi;
    if (const ImageFacts::Resolution header = ImageFacts::resolutionOfFile(file.path()); header.known) {
        dpi = header.dpiX;
    } else {
        const auto decoded = ImageDecoder::decodeFile(file.path());
        if (decoded) dpi = decoded->dpiX;
    }
    if (!dpi) return 1;
    double d = *dpi;
    if (!std::isfinite(d) || !(d > 0)) return 1;
    if (std::fabs(d - std::round(d)) < 0.05) d = std::round(d);
    const double s = d / 72;
    return s >= 1 && s <= 4 ? s : 1;
}

CaptureImageFormat formatFor(const Url& file) {
    std::string ext = file.pathExtension();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return c < 0x80 ? char(std::tolower(c)) : char(c); });
    if (ext == "jpg" || ext == "jpeg") return CaptureImageFormat::jpeg;
    if (ext == "heic" || ext == "heif") return CaptureImageFormat::heic;
    if (ext == "avif") return CaptureImageFormat::avif;
    if (ext == "webp") return CaptureImageFormat::webp;
    if (ext == "tif" || ext == "tiff") return CaptureImageFormat::tiff;
    return CaptureImageFormat::png;
}

bool sameFile(const Url& a, const Url& b) {
    if (!a.isFileURL() || !b.isFileURL()) return a == b && !a.isEmpty();
    if (resolvedPath(a.path()) == resolvedPath(b.path())) return true;
    return isSameFile(a.path(), b.path());
}

}  // namespace EditorFiles

// ---- encoding ---------------------------------------------------------------------------------

namespace EditorExport {

Error::Error(CaptureImageFormat format)
    : std::runtime_error("이 이미지를 " + std::string(format.label()) +
                         " 형식으로 저장할 수 없어요. 다른 이름으로 저장에서 PNG를 선택하세요."),
      format_(format) {}

std::vector<uint8_t> encode(const Image& image, CaptureImageFormat format, double scale) {
    ImageExport::Encoded encoded = ImageExport::encode(image, format, kQuality, scale);
    if (encoded.format != format) throw Error(format);
    return std::move(encoded.data);
}

}  // namespace EditorExport

// ---- temporary exports ------------------------------------------------------------------------

namespace EditorTemporary {

namespace {

std::mutex& overrideLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::optional<Url>& folderOverride() {
    static auto* u = new std::optional<Url>;
    return *u;
}

// A file name that stays inside its folder: no "/", no NUL, not "." or "..", not empty.
std::string plainName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    if (name.empty() || name == "." || name == "..") name = "image";
    return name;
}

constexpr int kMaxDepth = 32;

// Removes `name` inside the open folder `parent`: a link or file is unlinked, a folder emptied the
// same way first. Opening each folder with O_NOFOLLOW relative to its parent means a link swapped
// in along the way is never walked through; a folder on another device is left alone.
void removeEntry(int parent, const char* name, dev_t device, int depth) {
    struct stat st;
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    if (st.st_dev != device || depth > kMaxDepth) return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> children;
    while (dirent* e = ::readdir(dir)) {
        const std::string child = e->d_name;
        if (child != "." && child != "..") children.push_back(child);
    }
    for (const std::string& child : children) removeEntry(::dirfd(dir), child.c_str(), device, depth + 1);
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

bool inside(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

}  // namespace

void setFolderOverride(std::optional<Url> folder) {
    std::lock_guard guard(overrideLock());
    folderOverride() = std::move(folder);
}

Url folder() {
    {
        std::lock_guard guard(overrideLock());
        if (folderOverride()) return *folderOverride();
    }
    return AppFolders::support().appending("Temporary").appending("Editor");
}

std::optional<Url> write(const Image& image, const std::string& name, double scale) {
    const Url dir = folder().appending(Uuid::random().string());
    if (createDirectories(dir.path(), 0700)) return std::nullopt;
    try {
        const std::vector<uint8_t> bytes = EditorExport::encode(image, CaptureImageFormat::png, scale);
        const Url file = dir.appending(plainName(name) + ".png");
        if (writeFileAtomically(file.path(), bytes, 0600)) return std::nullopt;
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool anyExpired(Date now) {
    const int fd = ::open(folder().path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    const double cutoff = now.unixSeconds() - kMaxAgeSeconds;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9 < cutoff) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

size_t prune(const std::vector<Url>& referenced, Date now) {
    const std::string root = folder().path();
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat rootStat;
    DIR* dir = ::fstat(fd, &rootStat) == 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        ::close(fd);
        return 0;
    }
    const std::string resolvedRoot = resolvedPath(root);
    std::vector<std::string> held;
    for (const Url& u : referenced)
        if (u.isFileURL()) held.push_back(resolvedPath(u.path()));

    const double cutoff = now.unixSeconds() - kMaxAgeSeconds;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    size_t removed = 0;
    for (const std::string& name : names) {
        const std::string entry = resolvedRoot + "/" + name;
        if (std::any_of(held.begin(), held.end(), [&](const std::string& h) { return inside(h, entry); }))
            continue;
        struct stat st;
        // A date that cannot be read counts as long ago.
        const bool dated = ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const double modified = dated ? double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9 : -INFINITY;
        if (!(modified < cutoff)) continue;
        removeEntry(::dirfd(dir), name.c_str(), rootStat.st_dev, 0);
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace EditorTemporary

}  // namespace capture
