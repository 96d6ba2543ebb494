#include "BriskletCapture/Tools/CommandLine.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Version.h"

namespace capture::app::CommandLine {

namespace {

constexpr const char* kUnknown = "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n";

std::string currentDirectory() {
    std::string buffer(4096, '\0');
    if (!::getcwd(buffer.data(), buffer.size())) return "/";
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::string homeOf(const std::string& user) {
    if (user.empty()) {
        if (const char* home = std::getenv("HOME"); home && *home) return home;
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
        return {};
    }
    const passwd* entry = ::getpwnam(user.c_str());
    return entry && entry->pw_dir ? entry->pw_dir : std::string();
}

// Refuses what the image readers would refuse, by the file's metadata alone: a missing file, a
// folder, a pipe or device (which would block or never end), a file beyond the readers' limit.
void checkFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        uint64_t(st.st_size) > ImageDecoder::kMaxFileBytes)
        throw CaptureFileError(CaptureFileError::unreadable);
}

}  // namespace

std::string expandedPath(const std::string& path, const std::string& workingDirectory) {
    std::string expanded = path;
    if (!path.empty() && path[0] == '~') {
        const size_t slash = path.find('/');
        const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::string home = homeOf(user);
        if (!home.empty()) expanded = home + (slash == std::string::npos ? std::string() : path.substr(slash));
    }
    if (expanded.empty() || expanded[0] != '/') expanded = appendingPathComponent(workingDirectory, expanded);
    return standardizedPath(expanded);
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, const Readers& readers) {
    if (arguments.empty()) {
        out << kUsage << "\n";
        return success;
    }
    const std::string& command = arguments[0];
    if (command == "version") {
        if (arguments.size() != 1) return usage;
        const std::string version = kAppVersion;
        out << (version.empty() ? "development" : version) << "\n";
        return success;
    }
    if (command == "ocr" || command == "qr") {
        if (arguments.size() != 2) return usage;
        std::string json;
        try {
            const std::string path = expandedPath(arguments[1], currentDirectory());
            checkFile(path);
            const Url file = Url::fileURL(path);
            const auto& read = command == "ocr" ? readers.text : readers.codes;
            if (!read) throw CaptureFileError(CaptureFileError::unreadable);
            // Compact, on one line; bytes that are not UTF-8 become U+FFFD.
            json = nlohmann::json(read(file)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        } catch (const std::exception& e) {
            err << e.what() << "\n";
            return failure;
        }
        out << json << "\n";
        return success;
    }
    err << kUnknown;
    return usage;
}

}  // namespace capture::app::CommandLine
