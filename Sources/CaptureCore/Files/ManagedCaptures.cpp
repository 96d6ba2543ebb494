#include "CaptureCore/Files/ManagedCaptures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::ManagedCaptures {

namespace {

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

bool isInside(const std::string& resolvedFile, std::string resolvedFolder) {
    if (resolvedFolder.empty() || resolvedFolder.back() != '/') resolvedFolder += '/';
    return resolvedFile.size() > resolvedFolder.size() && resolvedFile.compare(0, resolvedFolder.size(), resolvedFolder) == 0;
}

struct Walk {
    double cutoffUnixSeconds;
    const std::unordered_set<std::string>* kept;
    std::vector<Url>* deleted;
};

// Below an already opened folder, never following a link: every name is looked at with
// AT_SYMLINK_NOFOLLOW, sub-folders are opened with O_NOFOLLOW, and removal is unlinkat() of one
// entry (AT_REMOVEDIR only takes empty folders). A folder swapped for a link mid-walk is skipped.
void walk(int dirfd, const std::string& path, Walk& w, int depth) {
    if (depth > 256) return;
    int listFd = ::dup(dirfd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);

    for (const auto& name : names) {
        struct stat st;
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string child = appendingPathComponent(path, name);
        if (S_ISDIR(st.st_mode)) {
            int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            walk(fd, child, w, depth + 1);
            ::close(fd);
            // Its own contents are done, so deeper folders always go before their parents.
            ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        double modified = double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
        if (!(modified < w.cutoffUnixSeconds)) continue;
        if (w.kept->count(child)) continue;
        if (::unlinkat(dirfd, name.c_str(), 0) == 0) w.deleted->push_back(Url::fileURL(child));
    }
}

}  // namespace

std::string resolvedPath(const std::string& path) {
    std::string p = standardizedPath(path);
    if (auto r = realPath(p)) return *r;
    // Resolve the longest part that exists and keep the rest as written.
    auto parts = components(p);
    for (size_t keep = parts.size(); keep-- > 0;) {
        std::string prefix = p.empty() || p[0] != '/' ? "" : "/";
        for (size_t i = 0; i < keep; ++i) prefix = appendingPathComponent(prefix, parts[i]);
        auto r = prefix.empty() ? std::nullopt : realPath(prefix);
        if (!r) continue;
        std::string out = *r;
        for (size_t i = keep; i < parts.size(); ++i) out = appendingPathComponent(out, parts[i]);
        return standardizedPath(out);
    }
    return p;
}

bool contains(const Url& file, const Url& folder) {
    return isInside(resolvedPath(file.path()), resolvedPath(folder.path()));
}

Url exportFile(const Url& source, const Url& folder, const std::optional<std::string>& name,
               const Url& managedFolder) {
    const std::string sourcePath = source.path();
    const std::string ext = pathExtension(sourcePath);
    std::vector<std::string> parts;
    if (name) parts = CaptureFiles::nameComponents(*name);
    if (parts.empty()) parts.push_back(lastPathComponent(deletingPathExtension(sourcePath)));
    std::string destination = folder.path();
    for (const auto& c : parts) destination = appendingPathComponent(destination, c);
    if (!ext.empty()) destination += "." + ext;

    if (resolvedPath(destination) == resolvedPath(sourcePath)) return source;
    if (contains(source, managedFolder)) {
        Url moved = CaptureFiles::moveToNewFile(source, Url::fileURL(destination));
        logEvent("files", "moved managed capture to export folder", Diagnostics::Level::info);
        return moved;
    }
    // Streamed: a long recording outside the managed folder is never read into memory whole.
    return CaptureFiles::copyToNewFile(source, Url::fileURL(destination));
}

bool isSafeToClean(const std::string& folder) {
    // The folder itself must be a folder, not a link to one: a link put there (by the user or
    // anyone) points at files that were never captures, such as a photo library.
    struct stat own;
    if (::lstat(standardizedPath(folder).c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) return false;
    std::string resolved = resolvedPath(folder);
    if (resolved.empty() || resolved[0] != '/') return false;
    if (components(resolved).size() + 1 < 4) return false;
    std::string home = resolvedPath(AppFolders::homeDirectory());
    if (resolved == home || isInside(home, resolved)) return false;
    struct stat st;
    return ::lstat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<Url> cleanup(int days, const std::unordered_set<Url>& keeping, Date now, const Url& folder) {
    std::vector<Url> deleted;
    if (!isSafeToClean(folder.path())) return deleted;
    const std::string root = resolvedPath(folder.path());
    std::unordered_set<std::string> kept;
    for (const auto& url : keeping) kept.insert(resolvedPath(url.path()));

    // Opened by the name it was given, not following a link there, so a folder swapped for a
    // link since the check is not walked either.
    int fd = ::open(standardizedPath(folder.path()).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return deleted;
    Walk w{now.unixSeconds() - double(days < 1 ? 0 : days) * 86400.0, &kept, &deleted};
    walk(fd, root, w, 0);
    ::close(fd);
    if (!deleted.empty())
        logEvent("files", "cleaned " + std::to_string(deleted.size()) + " old managed captures",
                 Diagnostics::Level::info);
    return deleted;
}

}  // namespace capture::ManagedCaptures
