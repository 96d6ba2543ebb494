#include "Platform/Process/RunningPrograms.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <memory>

namespace capture::platform {

namespace {

// The kernel's process names are at most this long (TASK_COMM_LEN less the terminator).
constexpr size_t kCommLength = 15;

bool isProcessId(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    return true;
}

std::string readComm(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    std::string comm(buffer, static_cast<size_t>(n));
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
    return comm;
}

std::string executableName(const std::string& link) {
    char buffer[4096];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string target(buffer, static_cast<size_t>(n));
    // An executable replaced on disk since the process started (an update) still names the program.
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

}  // namespace

bool programRunning(const std::string& name, const std::string& procRoot) {
    if (name.empty()) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(procRoot.c_str()), ::closedir);
    if (!dir) return false;
    const std::string shortName = name.substr(0, kCommLength);
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isProcessId(entry->d_name)) continue;
        const std::string base = procRoot + "/" + entry->d_name;
        if (readComm(base + "/comm") == shortName) return true;
        if (executableName(base + "/exe") == name) return true;
    }
    return false;
}

}  // namespace capture::platform
