#include "CaptureCore/Recording/VideoFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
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

int sweepWorkingFolder(Date now, double maximumAge) {
    const std::string folder = workingFolder().path();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    const double cutoff = now.unixSeconds() - maximumAge;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st{};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const double changed = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        if (changed < cutoff && ::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace VideoFiles

}  // namespace capture
