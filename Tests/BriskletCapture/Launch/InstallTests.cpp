// What `cmake --install` puts on a desktop: the program, its desktop entry, icon and AppStream
// metainfo, checked with the desktop's own validators.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
    int status = -1;
    std::string output;
};

// Runs a command line of fixed programs and paths of our own making, with its output.
Ran run(const std::string& command) {
    Ran result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> desktopEntry(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    bool group = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            group = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (group && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

std::set<std::string> listed(const std::string& value) {
    std::set<std::string> items;
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ';'))
        if (!item.empty()) items.insert(item);
    return items;
}

}  // namespace

TEST(Install, PutsAValidDesktopEntryIconAndMetainfoBesideTheProgram) {
    capture::test::TempDir dir;
    const fs::path prefix = dir.file("prefix");
    const Ran install =
        run(quoted(BRISKLET_CMAKE) + " --install " + quoted(BRISKLET_BUILD_DIR) + " --prefix " + quoted(prefix));
    ASSERT_EQ(install.status, 0) << install.output;

    const fs::path entry = prefix / "share/applications/brisklet-capture.desktop";
    const fs::path icon = prefix / "share/icons/hicolor/scalable/apps/brisklet-capture.svg";
    const fs::path metainfo = prefix / "share/metainfo/com.brisklet.capture.metainfo.xml";
    for (const fs::path& file : {prefix / "bin/brisklet-capture", prefix / "bin/brisklet-capture-app", entry, icon,
                                 metainfo})
        EXPECT_TRUE(fs::is_regular_file(file)) << file << "\n" << install.output;
    // The installed program finds the application beside itself: the screen probe is the
    // application's (status 1 without a display), which the small program does not answer.
    const Ran probe = run("env -u DISPLAY " + quoted(prefix / "bin/brisklet-capture") + " --check-screen");
    EXPECT_EQ(probe.status, 1) << probe.output;
    EXPECT_EQ(probe.output, "");

    const Ran entryCheck = run("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(entryCheck.status, 0) << entryCheck.output;
    EXPECT_EQ(entryCheck.output, "") << "not even a hint";
    const Ran metainfoCheck = run("appstreamcli validate --no-net --pedantic " + quoted(metainfo));
    EXPECT_EQ(metainfoCheck.status, 0) << metainfoCheck.output;

    std::map<std::string, std::string> keys = desktopEntry(entry);
    EXPECT_EQ(keys["Exec"], "brisklet-capture %F") << "files from \"open with\" reach the program";
    EXPECT_EQ(keys["Icon"], icon.stem().string());
    EXPECT_EQ(keys["StartupWMClass"], "Brisklet Capture") << "the application name Qt gives WM_CLASS";
    // Every image type the readers open, and the movies the video editor reads.
    EXPECT_EQ(listed(keys["MimeType"]),
              (std::set<std::string>{"image/png", "image/jpeg", "image/tiff", "image/webp", "image/gif",
                                     "image/heic", "image/heif", "image/avif", "video/mp4", "video/quicktime",
                                     "video/x-matroska", "video/webm", "video/x-msvideo"}));

    std::ifstream in(metainfo);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<launchable type=\"desktop-id\">brisklet-capture.desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(text.str().find("<binary>brisklet-capture</binary>"), std::string::npos);
}
