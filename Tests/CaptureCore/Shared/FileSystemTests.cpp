#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {
std::string contents(const std::string& path) {
    auto b = readFileBytes(path);
    return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
}
}  // namespace

TEST(StandardizedPath, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/./b/../c/", "/a/c"}, {"//a//b", "/a/b"}, {"/..", "/"}, {"/a/b/../../..", "/"},
        {"a/../../b", "../b"},     {".", "."},         {"/", "/"},  {"/a/.hidden/./x", "/a/.hidden/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(standardizedPath(c.in), c.out) << c.in;
    EXPECT_EQ(pathExtension("/a/b.tar.gz"), "gz");
    EXPECT_EQ(pathExtension("/a/.profile"), "");
    EXPECT_EQ(deletingPathExtension("/a/b.png"), "/a/b");
    EXPECT_EQ(parentPath("/a/b"), "/a");
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
}

TEST(MoveNoReplace, ExistingTargetIsNeverReplaced) {
    test::TempDir dir;
    std::string from = dir.write("from.png", "new");
    std::string to = dir.write("to.png", "old");
    auto ec = moveItemNoReplace(from, to);
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(contents(to), "old");
    EXPECT_EQ(contents(from), "new");

    std::string free = dir.file("free.png");
    EXPECT_FALSE(moveItemNoReplace(from, free));
    EXPECT_EQ(contents(free), "new");
    EXPECT_FALSE(fileExists(from));
}

TEST(MoveNoReplace, TargetCreatedBetweenCheckAndMoveSurvives) {
    // A racing writer creates the target after our "is it free?" check; the move must still fail.
    test::TempDir dir;
    for (int round = 0; round < 50; ++round) {
        std::string from = dir.write("src" + std::to_string(round), "ours");
        std::string to = dir.file("dst" + std::to_string(round));
        ASSERT_FALSE(fileExists(to));  // the check
        std::thread racer([&] { std::ofstream(to) << "theirs"; });
        racer.join();
        auto ec = moveItemNoReplace(from, to);
        EXPECT_EQ(ec, std::errc::file_exists);
        EXPECT_EQ(contents(to), "theirs");
    }
}

TEST(MoveNoReplace, ConcurrentMovesToOneNameLeaveExactlyOneWinner) {
    test::TempDir dir;
    std::string to = dir.file("shared.png");
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        std::string from = dir.write(std::string("m").append(std::to_string(i)), std::to_string(i));
        threads.emplace_back([&, from] {
            if (!moveItemNoReplace(from, to)) ++wins;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 1);
}

TEST(MoveNoReplace, AcrossFilesystemsCopiesThenRemovesSource) {
    test::TempDir dir;
    struct stat a, b;
    if (stat("/dev/shm", &a) != 0 || stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second filesystem to move across";
    std::string from = "/dev/shm/brisklet-move-" + std::to_string(getpid());
    std::ofstream(from) << "across";
    std::string to = dir.file("arrived");
    EXPECT_FALSE(moveItemNoReplace(from, to));
    EXPECT_EQ(contents(to), "across");
    EXPECT_FALSE(fileExists(from));

    std::ofstream(from) << "second";
    EXPECT_EQ(moveItemNoReplace(from, to), std::errc::file_exists);
    EXPECT_EQ(contents(to), "across");
    unlink(from.c_str());
}

TEST(WriteNoReplace, NewFileAndAtomicReplace) {
    test::TempDir dir;
    std::string p = dir.file("x.bin");
    EXPECT_FALSE(writeNewFileNoReplace(p, "abc", 3));
    EXPECT_EQ(writeNewFileNoReplace(p, "zzz", 3), std::errc::file_exists);
    EXPECT_EQ(contents(p), "abc");
    EXPECT_FALSE(writeFileAtomically(p, std::vector<uint8_t>{'d'}, 0600));
    EXPECT_EQ(contents(p), "d");
    struct stat st;
    stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporaries are left beside the file.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
    EXPECT_EQ(entries, 1);

    EXPECT_TRUE(writeNewFileNoReplace(dir.file("missing/dir/x"), "a", 1));
}

TEST(PrivateDirectory, CreatedWith0700AndSameFileByInode) {
    test::TempDir dir;
    std::string p = dir.file("a/b/c");
    ASSERT_FALSE(createPrivateDirectory(p));
    struct stat st;
    stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string f = dir.write("f", "1");
    symlink(f.c_str(), dir.file("link").c_str());
    EXPECT_TRUE(isSameFile(f, dir.file("link")));
    EXPECT_TRUE(isSameFile(f, dir.path() + "/a/../f"));
    EXPECT_FALSE(isSameFile(f, p));
}

// Another program may put anything in the place of a file read whole: a FIFO blocked the open
// for ever, a link to /dev/zero grew without end. Each is refused at once with its reason.
TEST(ReadFileBytes, TakesOnlyRegularFilesWithinTheLimit) {
    test::TempDir dir;
    const std::string plain = dir.write("plain.json", "[1,2]");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_EQ(::symlink(plain.c_str(), dir.file("link.json").c_str()), 0);
    ASSERT_FALSE(createDirectories(dir.file("folder")));
    struct Case {
        std::string name;
        uint64_t limit;
        FileLinks links;
        std::optional<std::string> bytes;
        std::errc error;
    } cases[] = {
        {"plain.json", 5, FileLinks::follow, "[1,2]", {}},
        {"plain.json", 4, FileLinks::follow, std::nullopt, std::errc::file_too_large},
        {"link.json", 5, FileLinks::follow, "[1,2]", {}},
        {"link.json", 5, FileLinks::refuse, std::nullopt, std::errc::too_many_symbolic_link_levels},
        {"fifo", kDefaultReadLimit, FileLinks::follow, std::nullopt, std::errc::invalid_argument},
        {"zero", kDefaultReadLimit, FileLinks::follow, std::nullopt, std::errc::invalid_argument},
        {"folder", kDefaultReadLimit, FileLinks::follow, std::nullopt, std::errc::is_a_directory},
        {"missing", kDefaultReadLimit, FileLinks::follow, std::nullopt, std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        std::error_code error;
        auto bytes = readFileBytes(dir.file(c.name), error, c.limit, c.links);
        EXPECT_EQ(bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt,
                  c.bytes)
            << c.name << " " << c.limit;
        EXPECT_EQ(error, c.bytes ? std::error_code() : std::make_error_code(c.error)) << c.name << " " << c.limit;
    }
}

// Readers of headers take the start of a file: the same refusals as a whole read, and whether the
// end was reached, which decides whether the rest must be read.
TEST(ReadFilePrefix, TakesTheStartOfARegularFileAndSaysWhetherThatWasAll) {
    test::TempDir dir;
    dir.write("plain", "abcdef");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_FALSE(createDirectories(dir.file("folder")));
    struct Case {
        std::string name;
        size_t limit;
        std::optional<std::string> bytes;
        bool whole;
    } cases[] = {
        {"plain", 10, "abcdef", true},  {"plain", 6, "abcdef", true}, {"plain", 5, "abcde", false},
        {"plain", 0, "", false},        {"fifo", 10, std::nullopt, false}, {"zero", 10, std::nullopt, false},
        {"folder", 10, std::nullopt, false}, {"missing", 10, std::nullopt, false},
    };
    for (const auto& c : cases) {
        bool whole = !c.whole;
        auto bytes = readFilePrefix(dir.file(c.name), c.limit, whole);
        EXPECT_EQ(bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt,
                  c.bytes)
            << c.name << " " << c.limit;
        EXPECT_EQ(whole, c.whole) << c.name << " " << c.limit;
    }
}
