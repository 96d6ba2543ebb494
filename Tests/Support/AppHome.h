#pragma once
// A home of the application's own for a test that starts the real binary: its folders under a
// temporary directory, the stored defaults it should find, and the variables that put it there.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Support/AppProcess.h"
#include "Support/TempDir.h"

namespace capture::test {

struct AppHome {
    TempDir dir;
    std::string home = dir.file("home"), run = dir.file("run");
    std::vector<std::pair<std::string, std::string>> env;

    // `defaults`: the text of defaults.json, or nothing for a first launch.
    explicit AppHome(const std::string& defaults = {}) {
        namespace fs = std::filesystem;
        fs::create_directories(home + "/config/Brisklet Capture");
        fs::create_directories(run);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
        if (!defaults.empty()) std::ofstream(home + "/config/Brisklet Capture/defaults.json") << defaults;
        // The application on this X server, whatever platform the test itself was given.
        env = {{"BRISKLET_CAPTURE_HOME", home}, {"XDG_RUNTIME_DIR", run}, {"QT_QPA_PLATFORM", "xcb"}};
    }
    std::string log() const { return readAll(std::filesystem::path(home) / "state/Brisklet Capture/Logs", ".log"); }
    // What the application wrote to its standard output and error (the tests name those files *.txt).
    std::string output() const { return readAll(dir.path(), ".txt"); }
    std::string file(const std::string& name) const { return dir.file(name); }
};

}  // namespace capture::test
