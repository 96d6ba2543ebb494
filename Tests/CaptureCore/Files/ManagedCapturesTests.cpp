#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "CaptureCore/Files/ManagedCaptures.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Fixtures.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;
namespace fs = std::filesystem;

namespace {

const Date kNow = Date::fromUnixSeconds(1750000000);

std::string text(const std::string& path) {
    auto b = readFileBytes(path);
    return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
}

// Writes a file whose modification time lies `daysAgo` days before kNow.
std::string aged(const TempDir& dir, const std::string& name, double daysAgo) {
    std::string path = dir.write(name, name);
    timespec times[2];
    double t = kNow.unixSeconds() - daysAgo * 86400;
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return path;
}

std::vector<std::string> paths(const std::vector<Url>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
    }
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(ManagedCaptures, ContainsTable) {
    TempDir dir;
    fs::create_directories(dir.file("data/Captures/2025"));
    fs::create_directories(dir.file("data/CapturesOld"));
    fs::create_directory_symlink(dir.file("data/Captures"), dir.file("link"));
    std::string managed = dir.file("data/Captures");
    struct Case {
        std::string file, folder;
        bool inside;
    } cases[] = {
        {managed + "/a.png", managed, true},
        {managed + "/a.png", managed + "/", true},
        {managed + "/2025/b.png", managed, true},
        {dir.file("data/CapturesOld/a.png"), managed, false},  // a sibling sharing the prefix
        {dir.file("link/a.png"), managed, true},                 // through a link to the folder
        {managed + "/2025/../a.png", managed, true},
        {managed + "/../x.png", managed, false},
        {managed, managed, false},  // the folder itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManagedCaptures::contains(Url::fileURL(c.file), Url::fileURL(c.folder)), c.inside) << c.file;
}

TEST(ManagedCaptures, ExportMovesManagedCapturesAndCopiesOthers) {
    TempDir dir;
    Url managed = Url::fileURL(dir.file("Captures"));
    Url out = Url::fileURL(dir.file("Pictures"));
    dir.write("Pictures/Shot.png", "already there");

    // From the managed folder with no name: moved, numbered past the taken name.
    std::string capture = dir.write("Captures/Shot.png", "capture");
    Url moved = ManagedCaptures::exportFile(Url::fileURL(capture), out, std::nullopt, managed);
    EXPECT_EQ(moved.path(), dir.file("Pictures/Shot_2.png"));
    EXPECT_EQ(text(moved.path()), "capture");
    EXPECT_FALSE(fileExists(capture));
    EXPECT_EQ(text(dir.file("Pictures/Shot.png")), "already there");

    // A name of two components: a sub-folder and the source's extension.
    std::string second = dir.write("Captures/x.jpg", "second");
    Url named = ManagedCaptures::exportFile(Url::fileURL(second), out, std::string("Trip/Beach"), managed);
    EXPECT_EQ(named.path(), dir.file("Pictures/Trip/Beach.jpg"));

    // From elsewhere: a copy, the source stays.
    std::string outside = dir.write("Desktop/Clip.mov", std::string(3 << 20, 'v'));
    Url copied = ManagedCaptures::exportFile(Url::fileURL(outside), out, std::nullopt, managed);
    EXPECT_EQ(copied.path(), dir.file("Pictures/Clip.mov"));
    EXPECT_EQ(text(copied.path()), text(outside));
    EXPECT_TRUE(fileExists(outside));

    // Onto itself: nothing happens.
    Url same = ManagedCaptures::exportFile(copied, out, std::string("Clip"), managed);
    EXPECT_EQ(same, copied);
    EXPECT_FALSE(fileExists(dir.file("Pictures/Clip_2.mov")));
}

TEST(ManagedCaptures, CopyOfALargeFileIsStreamed) {
    TempDir dir;
    std::string big = dir.write("Desktop/Long.mov", std::string(48 << 20, 'r'));
    size_t largest = largestAllocationDuring([&] {
        ManagedCaptures::exportFile(Url::fileURL(big), Url::fileURL(dir.file("Movies")), std::nullopt,
                                    Url::fileURL(dir.file("Captures")));
    });
    EXPECT_EQ(fileSize(dir.file("Movies/Long.mov")), std::optional<uint64_t>(48u << 20));
    EXPECT_LT(largest, size_t(4) << 20);
}

TEST(ManagedCaptures, CleanupRefusesDangerousFolders) {
    TempDir dir;
    ScopedEnv home("HOME", dir.file("home/user"));
    fs::create_directories(dir.file("home/user/Captures"));
    struct Case {
        std::string folder;
        bool safe;
    } cases[] = {
        {"/", false},
        {"/tmp", false},
        {dir.path(), false},  // /tmp/brisklet-test-…: three components
        {dir.file("home/user"), false},
        {dir.file("home/user/../user/"), false},
        {dir.file("home"), false},  // holds the home folder
        {dir.file("missing/Captures"), false},
        {dir.file("home/user/Captures"), true},
        {dir.file("data/Brisklet Capture/Captures"), false},  // a link to the user's photos
        {dir.file("data/Brisklet Capture/Captures/"), false},
    };
    fs::create_directories(dir.file("home/user/photos/2019"));
    fs::create_directories(dir.file("data/Brisklet Capture"));
    fs::create_symlink(dir.file("home/user/photos"), dir.file("data/Brisklet Capture/Captures"));
    for (const auto& c : cases) EXPECT_EQ(ManagedCaptures::isSafeToClean(c.folder), c.safe) << c.folder;

    // And the calls themselves delete nothing there.
    std::string old = aged(dir, "home/user/notes.txt", 400);
    std::string top = aged(dir, "toplevel.txt", 400);
    EXPECT_TRUE(ManagedCaptures::cleanup(1, {}, kNow, Url::fileURL(dir.file("home/user"))).empty());
    EXPECT_TRUE(ManagedCaptures::cleanup(1, {}, kNow, Url::fileURL(dir.path())).empty());
    EXPECT_TRUE(ManagedCaptures::cleanup(1, {}, kNow, Url::fileURL(dir.file("missing/Captures"))).empty());
    EXPECT_TRUE(fileExists(old));
    EXPECT_TRUE(fileExists(top));
    // Start-up cleaned through such a link and deleted the photos in its target.
    std::string holiday = aged(dir, "home/user/photos/holiday.jpg", 400);
    std::string kids = aged(dir, "home/user/photos/2019/kids.jpg", 400);
    EXPECT_TRUE(ManagedCaptures::cleanup(1, {}, kNow, Url::fileURL(dir.file("data/Brisklet Capture/Captures"))).empty());
    EXPECT_TRUE(fileExists(holiday));
    EXPECT_TRUE(fileExists(kids));
}

TEST(ManagedCaptures, CleanupDeletesOnlyOldUnkeptRegularFiles) {
    TempDir dir;
    std::string managed = dir.file("data/app/Captures");
    std::string outside = dir.file("elsewhere");
    aged(dir, "elsewhere/precious.png", 400);
    fs::create_directories(managed);

    std::string old = aged(dir, "data/app/Captures/old.png", 10);
    std::string hidden = aged(dir, "data/app/Captures/.old-hidden.png", 10);
    std::string fresh = aged(dir, "data/app/Captures/fresh.png", 1);
    std::string kept = aged(dir, "data/app/Captures/kept.png", 10);
    std::string deep = aged(dir, "data/app/Captures/2025/03/deep.png", 30);
    std::string stays = aged(dir, "data/app/Captures/2024/new.png", 0.5);
    fs::create_directories(managed + "/empty/inner");
    fs::create_symlink(outside, managed + "/outside-link");          // a link to a folder outside
    fs::create_symlink(old, managed + "/old-link.png");               // a link to a capture
    timespec ancient[2] = {{1000, 0}, {1000, 0}};
    utimensat(AT_FDCWD, (managed + "/old-link.png").c_str(), ancient, AT_SYMLINK_NOFOLLOW);
    utimensat(AT_FDCWD, (managed + "/outside-link").c_str(), ancient, AT_SYMLINK_NOFOLLOW);

    // Kept through a different spelling of its path.
    std::unordered_set<Url> keeping = {Url::fileURL(dir.file("data/app/../app/Captures/kept.png"))};
    const int linesBefore = logLinesContaining("old managed captures");
    auto deleted = ManagedCaptures::cleanup(7, keeping, kNow, Url::fileURL(managed + "/"));

    EXPECT_EQ(paths(deleted), sorted({deep, hidden, old}));
    EXPECT_TRUE(fileExists(fresh));
    EXPECT_TRUE(fileExists(kept));
    EXPECT_TRUE(fileExists(stays));
    EXPECT_TRUE(fs::is_symlink(managed + "/old-link.png"));
    EXPECT_TRUE(fs::is_symlink(managed + "/outside-link"));
    EXPECT_TRUE(fileExists(dir.file("elsewhere/precious.png")));
    // Emptied and empty sub-folders go, deepest first; the managed folder itself stays.
    EXPECT_FALSE(fs::exists(managed + "/2025"));
    EXPECT_FALSE(fs::exists(managed + "/empty"));
    EXPECT_TRUE(fs::exists(managed + "/2024"));
    EXPECT_TRUE(fs::is_directory(managed));
    EXPECT_EQ(logLinesContaining("cleaned 3 old managed captures"), 1);
    EXPECT_EQ(logLinesContaining("old managed captures"), linesBefore + 1);

    // Zero days: everything older than now goes, still not what is kept; an empty run logs nothing.
    auto rest = ManagedCaptures::cleanup(0, keeping, kNow, Url::fileURL(managed));
    EXPECT_EQ(paths(rest), sorted({fresh, stays}));
    EXPECT_FALSE(fs::exists(managed + "/2024"));
    EXPECT_TRUE(ManagedCaptures::cleanup(0, keeping, kNow, Url::fileURL(managed)).empty());
    EXPECT_EQ(logLinesContaining("old managed captures"), linesBefore + 2);
    EXPECT_TRUE(fileExists(kept));
    EXPECT_TRUE(fs::is_directory(managed));
}
