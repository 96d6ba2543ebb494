#include "CaptureCore/Shared/AppFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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

// What `xdg-user-dir` answers: the entry of user-dirs.dirs, "$HOME/" expanded.
std::string userDirectory(const char* key, const char* fallbackName) {
    std::ifstream in(appendingPathComponent(configHome(), "user-dirs.dirs"));
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(start + prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = homeDirectory() + value.substr(5);
        if (!value.empty() && value[0] == '/') {
            std::string p = standardizedPath(value);
            // xdg-user-dirs sets a folder to the home itself to say "none": use the default then.
            if (p != standardizedPath(homeDirectory())) return p;
        }
    }
    return appendingPathComponent(homeDirectory(), fallbackName);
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
