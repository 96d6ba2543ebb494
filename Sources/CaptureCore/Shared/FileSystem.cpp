#include "CaptureCore/Shared/FileSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace capture {

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

std::vector<std::string_view> splitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

int renameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
    errno = ENOSYS;
    return -1;
#endif
}

void fsyncDirectoryOf(const std::string& path) {
    int dfd = ::open(parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// A private mode is made exact (the umask may be looser than the file needs); any other mode is
// left as open() made it, trimmed by the user's umask.
void settleMode(int fd, mode_t mode) {
    if ((mode & 077) == 0) ::fchmod(fd, mode);
}

// Creates an exclusive temporary beside `target` and hands back its fd and path.
int openExclusiveTemporary(const std::string& target, mode_t mode, std::string& tmpPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpPath = temporarySiblingPath(target);
        int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Puts an already complete temporary under `to` without replacing anything there.
std::error_code placeTemporaryNoReplace(const std::string& tmp, const std::string& to) {
    if (renameNoReplace(tmp.c_str(), to.c_str()) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        auto ec = lastError();
        ::unlink(tmp.c_str());
        return ec;
    }
    if (::link(tmp.c_str(), to.c_str()) != 0) {
        auto ec = lastError();
        ::unlink(tmp.c_str());
        return ec;
    }
    ::unlink(tmp.c_str());
    return {};
}

}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {
// An absolute path with nothing to remove: no empty, "." or ".." component and no trailing slash.
bool isStandardAbsolute(std::string_view path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    auto ends = [&](std::string_view tail) {
        return path.size() >= tail.size() && path.substr(path.size() - tail.size()) == tail;
    };
    return path.find("//") == std::string_view::npos && path.find("/./") == std::string_view::npos &&
           path.find("/../") == std::string_view::npos && !ends("/.") && !ends("/..");
}
}  // namespace

std::string standardizedPath(std::string_view path) {
    if (path.empty()) return {};
    if (isStandardAbsolute(path)) return std::string(path);
    bool absolute = path[0] == '/';
    std::vector<std::string_view> out;
    for (auto c : splitComponents(path)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
            } else if (!absolute) {
                out.push_back(c);
            }
            continue;
        }
        out.push_back(c);
    }
    std::string result;
    if (absolute) result.push_back('/');
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0) result += '/';
        result += out[i];
    }
    if (result.empty()) result.push_back('.');
    return result;
}

std::string lastPathComponent(std::string_view path) {
    auto parts = splitComponents(path);
    if (parts.empty()) return path.empty() ? std::string() : std::string("/");
    return std::string(parts.back());
}

std::string pathExtension(std::string_view path) {
    std::string name = lastPathComponent(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view path) {
    std::string ext = pathExtension(path);
    std::string p = standardizedPath(path);
    if (ext.empty()) return p;
    return p.substr(0, p.size() - ext.size() - 1);
}

std::string parentPath(std::string_view path) {
    std::string p = standardizedPath(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    std::string p(path);
    if (p.empty()) return std::string(component);
    if (p.back() != '/') p += '/';
    p += component;
    return p;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint64_t> fileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::error_code createDirectories(const std::string& path, mode_t mode) {
    std::string p = standardizedPath(path);
    if (p.empty()) return std::make_error_code(std::errc::invalid_argument);
    std::string current = p[0] == '/' ? "" : ".";
    for (auto c : splitComponents(p)) {
        current += "/";
        current += c;
        if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST) return lastError();
    }
    if (!isDirectory(p)) return std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::error_code createPrivateDirectory(const std::string& path) {
    if (auto ec = createDirectories(path, 0700)) return ec;
    if (::chmod(standardizedPath(path).c_str(), 0700) != 0) return lastError();
    return {};
}

int openRegularFile(const std::string& path, std::error_code& error, FileLinks links, uint64_t* size) {
    error.clear();
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == FileLinks::refuse ? O_NOFOLLOW : 0);
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = lastError();
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = lastError();
    } else if (S_ISDIR(st.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(st.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    }
    if (error) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

namespace {

// Reads from `fd` until its end or `maxBytes`; false on a read error (errno tells which).
bool readUpTo(int fd, uint64_t maxBytes, std::vector<uint8_t>& out, bool& more) {
    uint8_t buf[65536];
    more = false;
    for (;;) {
        // One byte past the limit is asked for, to learn whether there is more.
        const uint64_t left = maxBytes - out.size();
        const size_t want = left >= sizeof buf ? sizeof buf : size_t(left) + 1;
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (static_cast<uint64_t>(n) > maxBytes - out.size()) {
            out.insert(out.end(), buf, buf + (maxBytes - out.size()));
            more = true;
            return true;
        }
        out.insert(out.end(), buf, buf + n);
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, std::error_code& error,
                                                  uint64_t maxBytes, FileLinks links) {
    uint64_t size = 0;
    const int fd = openRegularFile(path, error, links, &size);
    if (fd < 0) return std::nullopt;
    auto refuse = [&](std::error_code why) {
        error = why;
        ::close(fd);
        return std::nullopt;
    };
    if (size > maxBytes) return refuse(std::make_error_code(std::errc::file_too_large));
    std::vector<uint8_t> out;
    try {
        out.reserve(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return refuse(std::make_error_code(std::errc::not_enough_memory));
    }
    bool more = false;
    if (!readUpTo(fd, maxBytes, out, more)) return refuse(lastError());
    // A file that grows while it is read is held to the same limit.
    if (more) return refuse(std::make_error_code(std::errc::file_too_large));
    ::close(fd);
    return out;
}

std::optional<std::vector<uint8_t>> readFilePrefix(const std::string& path, size_t maxBytes, bool& whole,
                                                   FileLinks links) {
    std::error_code error;
    whole = false;
    const int fd = openRegularFile(path, error, links);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> out;
    bool more = false;
    const bool read = readUpTo(fd, maxBytes, out, more);
    ::close(fd);
    if (!read) return std::nullopt;
    whole = !more;
    return out;
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, uint64_t maxBytes, FileLinks links) {
    std::error_code ignored;
    return readFileBytes(path, ignored, maxBytes, links);
}

std::string temporarySiblingPath(const std::string& path) {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp-%d-%llu-%08llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)),
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFULL));
    std::string name(1, '.');
    name += lastPathComponent(path);
    name += suffix;
    return appendingPathComponent(parentPath(path), name);
}

std::error_code writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode) {
    std::string tmp;
    int fd = openExclusiveTemporary(path, mode, tmp);
    if (fd < 0) return lastError();
    if (!writeAll(fd, data, size) || ::fsync(fd) != 0) {
        auto ec = lastError();
        ::close(fd);
        ::unlink(tmp.c_str());
        return ec;
    }
    settleMode(fd, mode);
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        auto ec = lastError();
        ::unlink(tmp.c_str());
        return ec;
    }
    fsyncDirectoryOf(path);
    return {};
}

std::error_code writeNewFileNoReplace(const std::string& to, const void* data, size_t size, mode_t mode) {
    std::string tmp;
    int fd = openExclusiveTemporary(to, mode, tmp);
    if (fd < 0) return lastError();
    if (!writeAll(fd, data, size) || ::fsync(fd) != 0) {
        auto ec = lastError();
        ::close(fd);
        ::unlink(tmp.c_str());
        return ec;
    }
    settleMode(fd, mode);
    ::close(fd);
    auto ec = placeTemporaryNoReplace(tmp, to);
    if (!ec) fsyncDirectoryOf(to);
    return ec;
}

std::error_code copyFileNoReplace(const std::string& from, const std::string& to, mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return lastError();
    std::string tmp;
    int out = openExclusiveTemporary(to, mode, tmp);
    if (out < 0) {
        auto ec = lastError();
        ::close(in);
        return ec;
    }
    uint8_t buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !writeAll(out, buf, static_cast<size_t>(n)))) {
            auto ec = lastError();
            ::close(in);
            ::close(out);
            ::unlink(tmp.c_str());
            return ec;
        }
        if (n == 0) break;
    }
    ::close(in);
    settleMode(out, mode);
    if (::fsync(out) != 0) {
        auto ec = lastError();
        ::close(out);
        ::unlink(tmp.c_str());
        return ec;
    }
    ::close(out);
    auto ec = placeTemporaryNoReplace(tmp, to);
    if (!ec) fsyncDirectoryOf(to);
    return ec;
}

std::error_code moveItemNoReplace(const std::string& from, const std::string& to) {
    if (renameNoReplace(from.c_str(), to.c_str()) == 0) return {};
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // The filesystem cannot rename without replacing: a hard link fails on an existing
        // target, which gives the same guarantee for files.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return {};
        }
        err = errno;
        if (err != EXDEV && err != EPERM) return std::error_code(err, std::generic_category());
        if (err == EPERM) {
            // No hard links here (some FUSE and vfat mounts): copy, then remove the source.
            if (auto ec = copyFileNoReplace(from, to)) return ec;
            ::unlink(from.c_str());
            return {};
        }
    }
    if (err == EXDEV) {
        struct stat st;
        mode_t mode = ::stat(from.c_str(), &st) == 0 ? (st.st_mode & 07777) : kUserFileMode;
        if (auto ec = copyFileNoReplace(from, to, mode)) return ec;
        ::unlink(from.c_str());
        return {};
    }
    return std::error_code(err, std::generic_category());
}

}  // namespace capture
