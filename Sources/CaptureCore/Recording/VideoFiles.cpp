#include "CaptureCore/Recording/VideoFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Recording/FragmentedMovie.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

namespace {
constexpr const char* kTexts[] = {
    "이 형식으로 동영상을 내보낼 수 없어요.",
    "저장할 영상이 없어요.",
    "녹화 파일을 만들 수 없어요.",
    "GIF로 만들 구간을 30초 이하로 줄여 주세요.",
};
// Far more than any second can produce; a folder that clashes this often is not one we can use.
constexpr int kMaxNumber = 10000;
}  // namespace

std::string_view VideoFileError::errorDescription(Code code) { return kTexts[code]; }
const char* VideoFileError::what() const noexcept { return kTexts[code_]; }

namespace VideoFiles {

Url workingFolder() { return AppFolders::support().appending("Working"); }

Url workingFile(std::string_view extension) {
    const Url folder = workingFolder();
    if (auto error = createPrivateDirectory(folder.path())) throw std::system_error(error, "working folder");
    return folder.appending(Uuid::random().string() + "." + std::string(extension));
}

Url keep(const Url& file, const Url& folder, std::string_view prefix, Date now) {
    if (auto error = createDirectories(folder.path())) throw std::system_error(error, "keep folder");
    const std::string extension = file.pathExtension();
    const std::string name = CaptureFiles::filename(prefix, now, extension);
    const std::string base = deletingPathExtension(name);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string candidate =
            n == 1 ? name : base + " (" + std::to_string(n) + ")" + (extension.empty() ? "" : "." + extension);
        const Url target = folder.appending(candidate);
        const std::error_code error = moveItemNoReplace(file.path(), target.path());
        if (!error) return target;
        if (error != std::errc::file_exists) throw std::system_error(error, "keep");
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "keep");
}

namespace {

bool heldByWriter(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

std::vector<MediaItem> recoverWorkingFolder(const Url& recordings, std::string_view prefix, Date launch) {
    std::vector<MediaItem> kept;
    const std::string folder = workingFolder().path();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return kept;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return kept;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) {
        struct stat st{};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const Date changed = Date::fromUnixSeconds(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
        if (changed.unixSeconds() >= launch.unixSeconds()) continue;
        const Url file = Url::fileURL(folder).appending(name);
        if (heldByWriter(file.path())) continue;
        const std::string extension = file.pathExtension();
        const FragmentedMovie::Facts facts = extension == "mp4" || extension == "mov"
                                                 ? FragmentedMovie::inspect(file.path())
                                                 : FragmentedMovie::Facts{};
        if (facts.kind != FragmentedMovie::Kind::working && facts.kind != FragmentedMovie::Kind::indexed) {
            ::unlinkat(dirFd, name.c_str(), 0);
            logEvent("recording", "removed unfinished working file " + name);
            continue;
        }
        try {
            FragmentedMovie::makeIndexed(file.path());
            MediaItem item;
            item.id = Uuid::random();
            item.url = keep(file, recordings, prefix, changed);
            item.kind = MediaItem::Kind::video;
            item.source = MediaItem::Source::recording;
            item.created = changed;
            if (facts.width > 0 && facts.height > 0) item.pixelSize = Size{double(facts.width), double(facts.height)};
            item.duration = FragmentedMovie::inspect(item.url.path()).duration;
            logEvent("recording", "recovered " + item.url.lastPathComponent());
            kept.push_back(std::move(item));
        } catch (const FragmentedMovie::Error& e) {
            ::unlinkat(dirFd, name.c_str(), 0);
            logEvent("recording", "removed unplayable working movie " + name + ": " + e.what());
        } catch (const std::exception& e) {
            logEvent("recording", "working movie " + name + " not recovered: " + e.what(), Diagnostics::Level::warning);
        }
    }
    ::closedir(dir);
    return kept;
}

}  // namespace VideoFiles

}  // namespace capture
