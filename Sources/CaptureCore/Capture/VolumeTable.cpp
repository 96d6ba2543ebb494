#include "CaptureCore/Capture/VolumeTable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "CaptureCore/Shared/Url.h"

namespace capture {

namespace {

// The kernel writes space, tab, newline and backslash in mountinfo paths as \ooo.
std::string unescapeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

bool parseDevice(std::string_view field, unsigned& major, unsigned& minor) {
    size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= field.size()) return false;
    auto parse = [](std::string_view digits, unsigned& out) {
        if (digits.empty() || digits.size() > 9) return false;
        unsigned v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        out = v;
        return true;
    };
    return parse(field.substr(0, colon), major) && parse(field.substr(colon + 1), minor);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

}  // namespace

VolumeTable::VolumeTable(std::vector<MountEntry> mounts, std::vector<DiskUuid> disks)
    : mounts_(std::move(mounts)), disks_(std::move(disks)) {}

VolumeTable VolumeTable::current() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return VolumeTable(parseMountInfo(text.str()), readDiskUuids());
}

std::vector<MountEntry> VolumeTable::parseMountInfo(std::string_view text) {
    std::vector<MountEntry> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto fields = splitFields(text.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional fields…] - type source super-options
        if (fields.size() < 7) continue;
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 2 >= fields.size()) continue;
        MountEntry entry;
        if (!parseDevice(fields[2], entry.major, entry.minor)) continue;
        entry.root = unescapeOctal(fields[3]);
        entry.mountPoint = unescapeOctal(fields[4]);
        if (entry.root.empty() || entry.root[0] != '/' || entry.mountPoint.empty() ||
            entry.mountPoint[0] != '/')
            continue;
        entry.fsType = unescapeOctal(fields[dash + 1]);
        entry.source = unescapeOctal(fields[dash + 2]);
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<DiskUuid> VolumeTable::readDiskUuids(const std::string& folder) {
    std::vector<DiskUuid> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string link = folder + "/" + name;
        char buf[PATH_MAX];
        if (!::realpath(link.c_str(), buf)) continue;
        struct stat st;
        if (::stat(buf, &st) != 0 || !S_ISBLK(st.st_mode)) continue;
        // udev writes characters it does not allow in link names as \xNN.
        out.push_back({decodeHexEscapes(name, "\\x"), buf, ::major(st.st_rdev), ::minor(st.st_rdev)});
    }
    ::closedir(dir);
    return out;
}

std::optional<std::string> VolumeTable::relativePath(std::string_view path, std::string_view base) {
    if (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (base == "/") {
        if (path.empty() || path[0] != '/') return std::nullopt;
        return std::string(path.substr(1));
    }
    if (path.substr(0, base.size()) != base) return std::nullopt;
    if (path.size() == base.size()) return std::string();
    if (path[base.size()] != '/') return std::nullopt;
    return std::string(path.substr(base.size() + 1));
}

const MountEntry* VolumeTable::mountContaining(std::string_view path) const {
    const MountEntry* best = nullptr;
    for (const auto& m : mounts_) {
        if (!relativePath(path, m.mountPoint)) continue;
        // ">=": of equal depth the later entry was mounted over the earlier one.
        if (!best || m.mountPoint.size() >= best->mountPoint.size()) best = &m;
    }
    return best;
}

std::optional<std::string> VolumeTable::uuidOf(const MountEntry& mount) const {
    for (const auto& d : disks_)
        if (d.major == mount.major && d.minor == mount.minor) return d.uuid;
    // Filesystems that report an anonymous device number (btrfs subvolumes) still name their node.
    if (!mount.source.empty() && mount.source[0] == '/') {
        std::string node = canonical(mount.source);
        for (const auto& d : disks_)
            if (d.devicePath == node) return d.uuid;
    }
    return std::nullopt;
}

std::vector<const MountEntry*> VolumeTable::mountsOf(std::string_view uuid) const {
    std::vector<const MountEntry*> out;
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
        auto u = uuidOf(*it);
        if (u && equalsIgnoringCase(*u, uuid)) out.push_back(&*it);
    }
    return out;
}

}  // namespace capture
