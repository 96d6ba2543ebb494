#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <unicode/timezone.h>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Fixtures.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;
namespace fs = std::filesystem;

namespace {

// 7 March 2025 14:05:09 in Seoul.
const Date kShot = Date::fromUnixSeconds(1741323909);

std::string text(const std::string& path) {
    auto b = readFileBytes(path);
    return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class SeoulTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
        setenv("TZ", "Asia/Seoul", 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Seoul"));
    }
    void TearDown() override {
        if (had_) setenv("TZ", saved_.c_str(), 1); else unsetenv("TZ");
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    }
    std::string saved_;
    bool had_ = false;
};

}  // namespace

TEST_F(SeoulTime, DefaultNamesUseAsciiDigitsAnd24Hours) {
    setenv("LANG", "ar_EG.UTF-8", 1);  // a locale with its own digits must not leak in
    EXPECT_EQ(CaptureFiles::filename("브리스클릿 캡처", kShot, "png"), "브리스클릿 캡처 2025-03-07 14.05.09.png");
    unsetenv("LANG");
}

TEST_F(SeoulTime, DestinationFollowsTheNamingRule) {
    Url folder = Url::fileURL("/pics");
    struct Case {
        std::optional<std::string> name;
        const char* ext;
        const char* path;
    } cases[] = {
        {std::nullopt, "png", "/pics/캡처 2025-03-07 14.05.09.png"},
        {"2025/March/Shot", "png", "/pics/2025/March/Shot.png"},
        {"shot.final", "jpg", "/pics/shot.final.jpg"},
        {" ../../etc/passwd", "png", "/pics/etc/passwd.png"},  // dots and blanks are trimmed away
        {"a:b*c", "tiff", "/pics/a_b_c.tiff"},
        {"//..// . /", "png", "/pics/캡처 2025-03-07 14.05.09.png"},  // nothing survives: the default stem
        {"Shot", "", "/pics/Shot"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureFiles::destination(folder, c.name, "캡처", kShot, c.ext).path(), c.path)
            << (c.name ? *c.name : "<none>");
}

TEST(CaptureFiles, NumberedGoesBeforeTheLastExtension) {
    struct Case {
        const char* in;
        int n;
        const char* out;
    } cases[] = {{"/f/Shot.png", 1, "/f/Shot.png"}, {"/f/Shot.png", 0, "/f/Shot.png"}, {"/f/Shot.png", 2, "/f/Shot_2.png"},
                 {"/f/a.tar.gz", 2, "/f/a.tar_2.gz"}, {"/f/Shot", 3, "/f/Shot_3"}, {"/f/Shot.png", 10000, "/f/Shot_10000.png"}};
    for (const auto& c : cases) EXPECT_EQ(CaptureFiles::numbered(Url::fileURL(c.in), c.n).path(), c.out) << c.in;
}

TEST(CaptureFiles, SameNameTwiceKeepsTheFirstFileUntouched) {
    TempDir dir;
    Url preferred = Url::fileURL(dir.file("sub/Name.png"));
    Url first = CaptureFiles::writeNewFile(bytes("first"), preferred);
    Url second = CaptureFiles::writeNewFile(bytes("second"), preferred);
    EXPECT_EQ(first.path(), dir.file("sub/Name.png"));
    EXPECT_EQ(second.path(), dir.file("sub/Name_2.png"));
    EXPECT_EQ(text(first.path()), "first");
    EXPECT_EQ(text(second.path()), "second");
    // Nothing else is left in the folder: no temporaries.
    EXPECT_EQ(entries(dir.file("sub")), (std::vector<std::string>{"Name.png", "Name_2.png"}));
}

TEST(CaptureFiles, ConcurrentWritersOfOneNameEachKeepTheirFile) {
    TempDir dir;
    constexpr int kWriters = 8;
    std::vector<std::thread> threads;
    std::vector<std::string> written(kWriters);
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&, i] {
            written[i] = CaptureFiles::writeNewFile(bytes("writer " + std::to_string(i)),
                                                    Url::fileURL(dir.file("Shot.png"))).path();
        });
    for (auto& t : threads) t.join();
    std::set<std::string> names(written.begin(), written.end());
    EXPECT_EQ(names.size(), size_t(kWriters));
    for (int i = 0; i < kWriters; ++i) EXPECT_EQ(text(written[i]), "writer " + std::to_string(i));
    EXPECT_EQ(entries(dir.path()).size(), size_t(kWriters));
}

TEST(CaptureFiles, MoveIntoATakenNameTakesTheNextNumber) {
    TempDir dir;
    dir.write("out/Shot.png", "existing");
    std::string source = dir.write("Shot.png", "moved");
    Url moved = CaptureFiles::moveToNewFile(Url::fileURL(source), Url::fileURL(dir.file("out/Shot.png")));
    EXPECT_EQ(moved.path(), dir.file("out/Shot_2.png"));
    EXPECT_EQ(text(dir.file("out/Shot.png")), "existing");
    EXPECT_EQ(text(moved.path()), "moved");
    EXPECT_FALSE(fileExists(source));
}

TEST(CaptureFiles, ANameAppearingDuringTheMoveIsNeverOverwritten) {
    // Another program creates the preferred name at the moment we move there: whichever wins, both
    // contents survive.
    TempDir dir;
    for (int round = 0; round < 200; ++round) {
        std::string folder = dir.file(std::string("r").append(std::to_string(round)));
        std::string source = dir.write("src" + std::to_string(round), "ours");
        std::string preferred = folder + "/Shot.png";
        fs::create_directories(folder);
        bool theirsCreated = false;
        std::thread racer([&] {
            int fd = ::open(preferred.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                theirsCreated = ::write(fd, "theirs", 6) == 6;
                ::close(fd);
            }
        });
        Url moved = CaptureFiles::moveToNewFile(Url::fileURL(source), Url::fileURL(preferred));
        racer.join();
        ASSERT_EQ(text(moved.path()), "ours") << round;
        if (theirsCreated) {
            ASSERT_NE(moved.path(), preferred) << round;
            ASSERT_EQ(text(preferred), "theirs") << round;
        }
    }
}

TEST(CaptureFiles, AnEmptyResultIsSaveFailedLoggedOnceAndLeavesNothing) {
    TempDir dir;
    const std::string line = "saved file missing or empty after 3 checks";
    int before = logLinesContaining(line);
    try {
        CaptureFiles::writeNewFile({}, Url::fileURL(dir.file("Empty.png")));
        ADD_FAILURE() << "an empty write was reported as success";
    } catch (const CaptureFileError& e) {
        EXPECT_EQ(e.code(), CaptureFileError::saveFailed);
        EXPECT_STREQ(e.what(), "캡처를 저장하지 못했어요.");
    }
    EXPECT_EQ(logLinesContaining(line), before + 1);
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(CaptureFiles, ATruncatedWriteIsNoSpaceLoggedOnceAndLeavesNothing) {
    // The file-size limit cuts the write short, as a full disk would.
    TempDir dir;
    const std::string line = "saved file incomplete";
    int before = logLinesContaining(line);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CaptureFileError::Code code = CaptureFileError::Code(-1);
    try {
        CaptureFiles::writeNewFile(std::vector<uint8_t>(256 * 1024, 7), Url::fileURL(dir.file("Big.png")));
    } catch (const CaptureFileError& e) {
        code = e.code();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, CaptureFileError::noSpace) << "the cause, for the notice";
    EXPECT_EQ(logLinesContaining(line), before + 1);
    // Only this write is given up (the caller may keep the capture elsewhere): the line names where.
    EXPECT_EQ(logLinesContaining(line + " (File too large), nothing written in " + dir.path()), 1);
    // Only this write is given up (the caller may keep the capture elsewhere): the line names where.
    EXPECT_EQ(logLinesContaining(line + " (File too large), nothing written in " + dir.path()), 1);
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(CaptureFiles, VerifyWrittenChecksTheGivenNumberOfTimes) {
    TempDir dir;
    std::string empty = dir.write("zero.png", "");
    std::string full = dir.write("full.png", "x");
    EXPECT_NO_THROW(CaptureFiles::verifyWritten(Url::fileURL(full), 3, 0.05));
    struct Case {
        std::string path;
        int attempts;
        double minSeconds;
    } cases[] = {{empty, 3, 0.1}, {dir.file("missing.png"), 0, 0.0}, {empty, -2, 0.0}};
    for (const auto& c : cases) {
        const std::string line = "saved file missing or empty after " + std::to_string(c.attempts) + " checks";
        int before = logLinesContaining(line);
        auto start = std::chrono::steady_clock::now();
        try {
            CaptureFiles::verifyWritten(Url::fileURL(c.path), c.attempts, 0.05);
            ADD_FAILURE() << c.path;
        } catch (const CaptureFileError& e) {
            EXPECT_EQ(e.code(), CaptureFileError::saveFailed);
        }
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(took, c.minSeconds * 0.9) << c.attempts;
        EXPECT_EQ(logLinesContaining(line), before + 1) << c.attempts;
    }
    EXPECT_TRUE(fileExists(empty));  // the check itself removes nothing
}

TEST(CaptureFiles, SaveImageWritesUnderTheRenderedName) {
    TempDir dir;
    Image img = toImage(Rgba::filled(6, 4, 10, 20, 30));
    Url a = CaptureFiles::saveImage(img, Url::fileURL(dir.path()), CaptureImageFormat::png, kShot, 2, "캡처",
                                    std::string("2025/March/Shot"), 0.9);
    Url b = CaptureFiles::saveImage(img, Url::fileURL(dir.path()), CaptureImageFormat::png, kShot, 2, "캡처",
                                    std::string("2025/March/Shot"), 0.9);
    EXPECT_EQ(a.path(), dir.file("2025/March/Shot.png"));
    EXPECT_EQ(b.path(), dir.file("2025/March/Shot_2.png"));
    Image back = CaptureFiles::readImage(a);
    EXPECT_EQ(back.width(), 6);
    EXPECT_EQ(back.pixel(2, 2), (PixelBGRA{30, 20, 10, 255}));
}
