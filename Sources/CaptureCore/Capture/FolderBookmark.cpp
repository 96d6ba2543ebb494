#include "CaptureCore/Capture/FolderBookmark.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {

std::optional<std::string> canonicalPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

bool sameUuid(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string joinPath(const std::string& base, const std::string& relative) {
    if (relative.empty()) return base;
    return standardizedPath(base + "/" + relative);
}

}  // namespace

std::optional<FolderBookmark> FolderBookmark::make(const std::string& folder, const VolumeTable& volumes) {
    auto path = canonicalPath(folder);
    if (!path || !isDirectory(*path)) return std::nullopt;
    FolderBookmark b;
    b.path = *path;
    if (const MountEntry* mount = volumes.mountContaining(*path)) {
        if (auto uuid = volumes.uuidOf(*mount)) {
            auto inside = VolumeTable::relativePath(*path, mount->mountPoint);
            b.volumeUuid = *uuid;
            b.volumePath = standardizedPath(mount->root + "/" + inside.value_or(""));
        }
    }
    return b;
}

std::vector<uint8_t> FolderBookmark::data() const {
    std::string text = coding::serialize(coding::encode(*this));
    return {text.begin(), text.end()};
}

std::optional<FolderBookmark> FolderBookmark::fromData(const std::vector<uint8_t>& data) {
    try {
        return coding::decode<FolderBookmark>(coding::parse(data));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<FolderBookmark::Resolution> FolderBookmark::resolve(const VolumeTable& volumes) const {
    auto at = [this](const std::string& found) {
        std::string now = canonicalPath(found).value_or(found);
        return Resolution{now, now != path};
    };
    // The same place inside the filesystem, wherever that is mounted now. A bind mount shows only
    // part of it: the folder must lie inside that part.
    auto onItsVolume = [&]() -> std::optional<std::string> {
        if (!volumeUuid || !volumePath) return std::nullopt;
        for (const MountEntry* m : volumes.mountsOf(*volumeUuid)) {
            auto inside = VolumeTable::relativePath(*volumePath, m->root);
            if (!inside) continue;
            std::string candidate = joinPath(m->mountPoint, *inside);
            if (isDirectory(candidate)) return candidate;
        }
        return std::nullopt;
    };

    if (isDirectory(path)) {
        if (!volumeUuid) return at(path);
        std::string now = canonicalPath(path).value_or(path);
        const MountEntry* mount = volumes.mountContaining(now);
        auto uuid = mount ? volumes.uuidOf(*mount) : std::nullopt;
        if (uuid && sameUuid(*uuid, *volumeUuid)) return at(path);
        // With no UUID for the disk that is there now we cannot tell it from ours: the path is
        // trusted unless ours turns up elsewhere. A different known disk (or the empty mount point
        // left behind on the disk below) is never taken for ours.
        if (!uuid) {
            if (auto elsewhere = onItsVolume()) return at(*elsewhere);
            return at(path);
        }
    }
    if (auto elsewhere = onItsVolume()) return at(*elsewhere);
    return std::nullopt;
}

void to_json(Json& j, const FolderBookmark& b) {
    j = Json::object();
    j["version"] = FolderBookmark::kVersion;
    j["path"] = b.path;
    coding::encodeIfPresent(j, "volumeUUID", b.volumeUuid);
    coding::encodeIfPresent(j, "volumePath", b.volumePath);
}

void from_json(const Json& j, FolderBookmark& b) {
    if (coding::require<int64_t>(j, "version") != FolderBookmark::kVersion)
        throw DecodingError("unknown bookmark version");
    b.path = coding::require<std::string>(j, "path");
    if (b.path.empty() || b.path[0] != '/') throw DecodingError("bookmark path is not absolute");
    b.volumeUuid = coding::optional<std::string>(j, "volumeUUID");
    b.volumePath = coding::optional<std::string>(j, "volumePath");
    if (b.volumePath && (b.volumePath->empty() || (*b.volumePath)[0] != '/'))
        throw DecodingError("bookmark volume path is not absolute");
}

}  // namespace capture
