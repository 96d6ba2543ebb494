#include "CaptureCore/Shared/AppFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture::AppFolders {

namespace {

constexpr const char* kProductFolder = "Brisklet Capture";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string overrideHome() { return env("BRISKLET_CAPTURE_HOME"); }

// An XDG base variable counts only when it holds an absolute path.
std::string xdgBase(const char* variable, const char* fallbackUnderHome) {
    std::string v = env(variable);
    if (!v.empty() && v[0] == '/') return standardizedPath(v);
    return appendingPathComponent(homeDirectory(), fallbackUnderHome);
}

}  // namespace

std::string userDirectoryIn(std::string_view text, std::string_view key, const std::string& home) {
    const std::string prefix = std::string(key) + "=";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        std::string value(line.substr(start + prefix.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') {
            std::string p = standardizedPath(value);
            // xdg-user-dirs sets a folder to the home itself to say "none": use the default then.
            if (p != standardizedPath(home)) return p;
        }
    }
    return {};
}

namespace {

// What `xdg-user-dir` answers: the entry of user-dirs.dirs, "$HOME/" expanded. The file is the
// user's, but whatever lies in its place (a FIFO, a device, a huge file) must not hold up the
// lookup, which start-up makes too.
std::string userDirectory(const char* key, const char* fallbackName) {
    constexpr uint64_t kUserDirsLimit = 64 * 1024;
    const std::string home = homeDirectory();
    if (const auto bytes = readFileBytes(appendingPathComponent(configHome(), "user-dirs.dirs"), kUserDirsLimit)) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (std::string p = userDirectoryIn(text, key, home); !p.empty()) return p;
    }
    return appendingPathComponent(home, fallbackName);
}

}  // namespace

std::string homeDirectory() {
    std::string h = env("HOME");
    if (!h.empty()) return standardizedPath(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return standardizedPath(pw->pw_dir);
    return "/";
}

std::string dataHome() {
    std::string o = overrideHome();
    if (!o.empty()) return appendingPathComponent(standardizedPath(o), "data");
    return xdgBase("XDG_DATA_HOME", ".local/share");
}

std::string stateHome() {
    std::string o = overrideHome();
    if (!o.empty()) return appendingPathComponent(standardizedPath(o), "state");
    return xdgBase("XDG_STATE_HOME", ".local/state");
}

std::string configHome() {
    std::string o = overrideHome();
    if (!o.empty()) return appendingPathComponent(standardizedPath(o), "config");
    return xdgBase("XDG_CONFIG_HOME", ".config");
}

std::string picturesDirectory() {
    std::string o = overrideHome();
    if (!o.empty()) return appendingPathComponent(standardizedPath(o), "Pictures");
    return userDirectory("XDG_PICTURES_DIR", "Pictures");
}

std::string videosDirectory() {
    std::string o = overrideHome();
    if (!o.empty()) return appendingPathComponent(standardizedPath(o), "Videos");
    return userDirectory("XDG_VIDEOS_DIR", "Videos");
}

Url support() { return Url::fileURL(appendingPathComponent(dataHome(), kProductFolder)); }

Url managedCaptures() { return support().appending("Captures"); }

Url memoryCaptures() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return {};
    return Url::fileURL(appendingPathComponent(appendingPathComponent(runtime, kProductFolder), "Captures"));
}

Url logs() {
    return Url::fileURL(appendingPathComponent(appendingPathComponent(stateHome(), kProductFolder), "Logs"));
}

Url defaultCaptures() { return Url::fileURL(appendingPathComponent(picturesDirectory(), "Brisklet 캡처")); }

Url defaultRecordings() { return Url::fileURL(appendingPathComponent(videosDirectory(), "Brisklet 녹화")); }

Url recordingMetadata() { return support().appending("Recordings"); }

Url separateAudio(const Url& movie) { return recordingMetadata().appending(movie.lastPathComponent() + ".tracks.mov"); }

std::string configDirectory() { return appendingPathComponent(configHome(), kProductFolder); }

std::string defaultsFile() { return appendingPathComponent(configDirectory(), "defaults.json"); }

}  // namespace capture::AppFolders
