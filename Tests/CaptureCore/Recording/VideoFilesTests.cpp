#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;
namespace fs = std::filesystem;

namespace {
std::string contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string make(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    return path;
}
// 2026-12-27 10:00:00 local time is not needed: any fixed date names both files alike.
const Date kSecond = Date::fromUnixSeconds(1798365600);
}  // namespace

TEST(VideoFiles, WorkingFilesAreNewUuidNamesInAPrivateFolder) {
    test::ScopedHome home;
    const Url a = VideoFiles::workingFile("mp4"), b = VideoFiles::workingFile("mp4");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.deletingLastPathComponent().path(), AppFolders::support().path() + "/Working");
    EXPECT_EQ(a.pathExtension(), "mp4");
    EXPECT_EQ(a.lastPathComponent().size(), 36u + 4u);
    EXPECT_FALSE(fs::exists(a.path())) << "only the name is reserved";
    struct stat st{};
    ASSERT_EQ(::stat(VideoFiles::workingFolder().path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(VideoFiles, KeepingTwiceInOneSecondNumbersTheSecondAndReplacesNothing) {
    test::ScopedHome home;
    test::TempDir dir;
    const Url folder = Url::fileURL(dir.file("Movies/Brisklet 녹화"));
    const Url first = VideoFiles::keep(Url::fileURL(make(dir.file("a.mp4"), "first")), folder, "브리스클릿 영상 편집", kSecond);
    const Url second = VideoFiles::keep(Url::fileURL(make(dir.file("b.mp4"), "second")), folder, "브리스클릿 영상 편집", kSecond);
    const std::string stem = deletingPathExtension(first.lastPathComponent());
    EXPECT_EQ(first.lastPathComponent().rfind("브리스클릿 영상 편집 ", 0), 0u) << "creates the folder and names it";
    EXPECT_EQ(second.lastPathComponent(), stem + " (2).mp4");
    EXPECT_EQ(contents(first.path()), "first") << "the earlier file is untouched";
    EXPECT_EQ(contents(second.path()), "second");
    EXPECT_FALSE(fs::exists(dir.file("a.mp4")));
    const Url third = VideoFiles::keep(Url::fileURL(make(dir.file("c.mp4"), "third")), folder, "브리스클릿 영상 편집", kSecond);
    EXPECT_EQ(third.lastPathComponent(), stem + " (3).mp4");
}

TEST(VideoFiles, AReadOnlyFolderFailsAtOnceAndKeepsTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::TempDir dir;
    const std::string folder = dir.file("locked");
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0500);
    const std::string file = make(dir.file("a.mp4"), "movie");
    EXPECT_THROW(VideoFiles::keep(Url::fileURL(file), Url::fileURL(folder), "p", kSecond), std::system_error);
    EXPECT_EQ(contents(file), "movie");
    EXPECT_TRUE(fs::is_empty(folder)) << "no numbered names were tried into it";
    ::chmod(folder.c_str(), 0700);
}

TEST(VideoFiles, AFailingMoveIsThrownWithoutNumberedTries) {
    test::TempDir dir;
    {
        // A name the filesystem refuses fails the move itself, not by a clash.
        const std::string file = make(dir.file("long.mp4"), "movie");
        const std::string folder = dir.file("out");
        EXPECT_THROW(VideoFiles::keep(Url::fileURL(file), Url::fileURL(folder), std::string(300, 'n'), kSecond),
                     std::system_error);
        EXPECT_EQ(contents(file), "movie");
        EXPECT_TRUE(fs::is_empty(folder)) << "no numbered names were tried";
    }
    // A folder path through a regular file can never be made: the failure is not a clash.
    const std::string blocker = make(dir.file("file"), "x");
    const std::string file = make(dir.file("a.mp4"), "movie");
    EXPECT_THROW(VideoFiles::keep(Url::fileURL(file), Url::fileURL(blocker + "/sub"), "p", kSecond), std::system_error);
    EXPECT_EQ(contents(file), "movie");
}

TEST(VideoFiles, KeepingAcrossFilesystemsCopiesAndRemovesTheOriginal) {
    test::TempDir dir;
    struct stat a{}, b{};
    if (::stat("/dev/shm", &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second filesystem here";
    const std::string from = make("/dev/shm/brisklet-keep-" + std::to_string(::getpid()) + ".mov", "across");
    const Url kept = VideoFiles::keep(Url::fileURL(from), Url::fileURL(dir.file("out")), "p", kSecond);
    EXPECT_EQ(contents(kept.path()), "across");
    EXPECT_FALSE(fs::exists(from));
}

// Movies with pictures are kept (see the working movie tests of the platform, which write them);
// here, what is not a movie is removed and nothing of this run, no link and no folder is touched.
TEST(VideoFiles, TheStartUpPassRemovesWhatAnEarlierRunLeftButNothingOfThisRun) {
    test::ScopedHome home;
    const std::string working = VideoFiles::workingFolder().path();
    fs::create_directories(working);
    const auto now = fs::file_time_type::clock::now();
    auto aged = [&](const std::string& name, std::chrono::seconds age) {
        const std::string path = make(working + "/" + name, "x");
        fs::last_write_time(path, now - age);
        return path;
    };
    const std::string gif = aged("half.gif", std::chrono::seconds(60));
    const std::string movie = aged("cut.mp4", std::chrono::seconds(60));
    const std::string temporary = aged("take.mp4.indexing", std::chrono::seconds(60));
    const std::string fresh = aged("fresh.gif", std::chrono::seconds(-5));
    test::TempDir outside;
    const std::string target = make(outside.file("precious.mp4"), "x");
    fs::last_write_time(target, now - std::chrono::hours(100));
    fs::create_symlink(target, working + "/link.mp4");
    fs::create_directories(working + "/folder");

    const Url recordings = Url::fileURL(outside.file("Recordings"));
    EXPECT_TRUE(VideoFiles::recoverWorkingFolder(recordings, "브리스클릿 녹화", Date::systemNow()).empty());
    EXPECT_FALSE(fs::exists(gif));
    EXPECT_FALSE(fs::exists(movie)) << "nothing in it plays";
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(fresh)) << "changed after the launch: this run's";
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(working + "/link.mp4"));
    EXPECT_TRUE(fs::is_directory(working + "/folder"));
    EXPECT_FALSE(fs::exists(recordings.path()));
}

TEST(VideoFileError, SaysWhatWentWrongInKorean) {
    EXPECT_STREQ(VideoFileError(VideoFileError::empty).what(), "저장할 영상이 없어요.");
    EXPECT_EQ(VideoFileError::errorDescription(VideoFileError::unsupported), "이 형식으로 동영상을 내보낼 수 없어요.");
    EXPECT_EQ(VideoFileError::errorDescription(VideoFileError::writerFailed), "녹화 파일을 만들 수 없어요.");
}
