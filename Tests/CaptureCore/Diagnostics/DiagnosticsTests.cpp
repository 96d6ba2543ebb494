#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <system_error>

#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;
namespace fs = std::filesystem;

namespace {

// 2024-05-10 12:00:00 UTC
const Date kNoon = Date::fromUnixSeconds(1715342400);

std::string read(const std::string& path) {
    auto b = readFileBytes(path);
    return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::map<std::string, std::string> readZip(const std::string& path) {
    std::map<std::string, std::string> out;
    setlocale(LC_CTYPE, "C.UTF-8");  // so libarchive hands back the UTF-8 names
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, path.c_str(), 10240) != ARCHIVE_OK) {
        archive_read_free(a);
        return out;
    }
    archive_entry* entry;
    int status;
    // Names that the C locale cannot convert come with a warning, not an error.
    while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        std::string content;
        char buf[4096];
        la_ssize_t n;
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
        const char* name = archive_entry_pathname_utf8(entry);
        out[name ? name : archive_entry_pathname(entry)] = content;
    }
    archive_read_free(a);
    return out;
}

}  // namespace

TEST(DiagnosticsLine, FormatKeepsCarriageReturnsAndFoldsLineFeeds) {
    Date d = Date::fromUnixSeconds(1715310245.678);  // 2024-05-10T03:04:05.678Z
    EXPECT_EQ(Diagnostics::formatLine(Diagnostics::Level::warning, "files", "first\nsecond\r\nthird", d),
              "2024-05-10T03:04:05.678Z [warning] [files] first second\r third\n");
    EXPECT_EQ(Diagnostics::stamp(Date::fromUnixSeconds(-0.5)), "1969-12-31T23:59:59.500Z");
}

TEST(DiagnosticsLine, UtcStampInTheFileOfTheLocalDay) {
    test::TempDir dir;
    Diagnostics log(dir.path(), "Asia/Seoul");
    Date evening = Date::fromUnixSeconds(1715286600);  // 2024-05-09T20:30:00Z, already the 10th in Seoul
    log.log(Diagnostics::Level::info, "app", "launch 1.0", evening);
    log.flush();
    EXPECT_EQ(read(dir.file("2024-05-10.log")), "2024-05-09T20:30:00.000Z [info] [app] launch 1.0\n");
    struct stat st;
    stat(dir.file("2024-05-10.log").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    stat(dir.path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    Diagnostics newYork(dir.path(), "America/New_York");
    EXPECT_EQ(newYork.dayString(evening), "2024-05-09");
}

TEST(DiagnosticsLine, ExceptionTextIsTheErrorsOwnWordsOrTheFallback) {
    struct NotAnException {};
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string expected;
    };
    const Case cases[] = {
        {"a standard error", std::make_exception_ptr(std::runtime_error("디스크가 가득 찼어요")), "디스크가 가득 찼어요"},
        {"a derived error keeps its words",
         std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied), "open")),
         std::system_error(std::make_error_code(std::errc::permission_denied), "open").what()},
        {"something that is not an exception", std::make_exception_ptr(NotAnException{}), "unknown error"},
        {"an int", std::make_exception_ptr(42), "unknown error"},
        {"no error at all", nullptr, "unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exceptionText(c.error), c.expected);
    }
    EXPECT_EQ(exceptionText(std::make_exception_ptr(42), "알 수 없는 오류"), "알 수 없는 오류");
    EXPECT_EQ(exceptionText(nullptr, "알 수 없는 오류"), "알 수 없는 오류");
    EXPECT_EQ(exceptionText(std::make_exception_ptr(std::logic_error("x")), "알 수 없는 오류"), "x");
}

TEST(Diagnostics, RetentionIsClamped) {
    test::TempDir dir;
    Diagnostics log(dir.path(), "UTC");
    for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 1}, {-4, 1}, {1, 1}, {7, 7}, {30, 30}, {31, 30}}) {
        log.setRetentionDays(in);
        EXPECT_EQ(log.retentionDays(), out) << in;
    }
}

TEST(Diagnostics, DisabledWritesNothingAndResumesAppending) {
    test::TempDir dir;
    Diagnostics log(dir.path(), "UTC");
    log.setEnabled(false);
    log.log(Diagnostics::Level::info, "app", "hidden", kNoon);
    log.flush();
    EXPECT_TRUE(names(dir.path()).empty());
    EXPECT_FALSE(log.enabled());

    log.setEnabled(true);
    log.log(Diagnostics::Level::info, "app", "one", kNoon);
    log.setEnabled(false);
    log.setEnabled(true);
    log.log(Diagnostics::Level::error, "app", "two", kNoon.adding(1));
    log.flush();
    EXPECT_EQ(read(dir.file("2024-05-10.log")),
              "2024-05-10T12:00:00.000Z [info] [app] one\n2024-05-10T12:00:01.000Z [error] [app] two\n");
}

TEST(Diagnostics, NewDayOpensItsOwnFile) {
    test::TempDir dir;
    Diagnostics log(dir.path(), "UTC");
    log.log(Diagnostics::Level::info, "capture", "a", kNoon);
    log.log(Diagnostics::Level::info, "capture", "b", kNoon.adding(86400));
    log.flush();
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"2024-05-10.log", "2024-05-11.log"}));
    EXPECT_NE(read(dir.file("2024-05-11.log")).find("] b"), std::string::npos);
}

TEST(Diagnostics, PruneTable) {
    test::TempDir dir;
    for (auto n : {"2024-05-10.log", "2024-05-09.log", "2024-05-08.log", "2024-04-01.log", "notes.log",
                   "2024-05-01.txt", "session.running"})
        dir.write(n, "x");
    fs::create_directories(dir.file("Reports"));
    Diagnostics log(dir.path(), "UTC");
    log.setRetentionDays(1);
    log.prune(kNoon);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"2024-05-01.txt", "2024-05-09.log", "2024-05-10.log",
                                                           "Reports", "notes.log", "session.running"}));
    log.setRetentionDays(3);
    dir.write("2024-05-07.log", "x");
    dir.write("2024-05-06.log", "x");
    log.prune(kNoon);
    EXPECT_TRUE(fs::exists(dir.file("2024-05-07.log"))) << "D-3 equals the cut-off and stays";
    EXPECT_FALSE(fs::exists(dir.file("2024-05-06.log")));
}

TEST(DiagnosticsSession, LeftoverMarkerReportsACrashOnce) {
    test::TempDir dir;
    Diagnostics log(dir.path(), "UTC");
    EXPECT_FALSE(log.beginSession());
    EXPECT_EQ(read(dir.file("session.running")), std::to_string(getpid()));
    EXPECT_TRUE(log.beginSession()) << "a marker left by this same process is a session that never ended";
    log.flush();
    std::string day = read(dir.file(log.dayString(Date::systemNow()) + ".log"));
    EXPECT_NE(day.find("[crash] [app] previous session ended unexpectedly"), std::string::npos) << day;

    log.endSession();
    EXPECT_FALSE(fs::exists(dir.file("session.running")));
    log.endSession();  // no marker: nothing happens
    EXPECT_FALSE(log.beginSession());
}

TEST(DiagnosticsSession, MarkerOfADeadProcessIsACrash) {
    test::TempDir dir;
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    dir.write("session.running", std::to_string(child));
    Diagnostics log(dir.path(), "UTC");
    EXPECT_TRUE(log.beginSession());
    EXPECT_EQ(read(dir.file("session.running")), std::to_string(getpid()));
}

TEST(DiagnosticsSession, MarkerOfALiveInstanceIsNotACrashAndStaysItsOwn) {
    test::TempDir dir;
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    dir.write("session.running", std::to_string(child));
    Diagnostics log(dir.path(), "UTC");
    EXPECT_FALSE(log.beginSession());
    log.endSession();
    EXPECT_EQ(read(dir.file("session.running")), std::to_string(child)) << "another instance's marker is left alone";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(DiagnosticsReport, ArchiveHoldsDayFilesAndReadMeButNotTheMarker) {
    test::TempDir dir;
    for (auto n : {"2024-05-08.log", "2024-05-09.log", "2024-05-10.log"}) dir.write(n, std::string("lines of ") + n);
    dir.write("session.running", "123");
    Diagnostics log(dir.path(), "UTC");
    std::string archive = log.makeReport("1.4.2", kNoon.adding(0.9));
    EXPECT_EQ(lastPathComponent(archive), "브리스클릿 캡처 문제 보고 2024-05-10-1715342400.zip");
    EXPECT_EQ(names(dir.file("Reports")), (std::vector<std::string>{lastPathComponent(archive)}));

    auto entries = readZip(archive);
    std::vector<std::string> listed;
    for (auto& [name, _] : entries) listed.push_back(lastPathComponent(name));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"2024-05-08.log", "2024-05-09.log", "2024-05-10.log", "읽어 주세요.txt"}));
    const std::string folder = "브리스클릿 캡처 문제 보고 2024-05-10-1715342400/";
    EXPECT_EQ(entries[folder + "2024-05-09.log"], "lines of 2024-05-09.log");
    std::string readme = entries[folder + "읽어 주세요.txt"];
    EXPECT_EQ(readme.rfind("브리스클릿 캡처 문제 보고\n앱 버전: 1.4.2\nLinux: ", 0), 0u) << readme;
    EXPECT_NE(readme.find("\n만든 시각: 2024-05-10T12:00:00.900Z\n\n이 폴더에는 최근 진단 로그만 들어 있어요."),
              std::string::npos);
    EXPECT_EQ(readme.back(), '.') << "no line end after the last line";
    EXPECT_EQ(readme.find("macOS"), std::string::npos);
}

TEST(DiagnosticsReport, EmptyFolderSameSecondAndForcedFailure) {
    test::TempDir dir;
    Diagnostics log(dir.path(), "UTC");
    std::string first = log.makeReport("1", kNoon);
    EXPECT_EQ(readZip(first).size(), 1u) << "only the read-me";

    dir.write("2024-05-10.log", "later");
    std::string second = log.makeReport("1", kNoon.adding(0.5));
    EXPECT_EQ(first, second);
    EXPECT_EQ(readZip(second).size(), 2u) << "the second report of a second replaces the first";

    fs::create_directories(dir.file("2024-05-11.log"));  // a day "file" that cannot be copied
    EXPECT_ANY_THROW(log.makeReport("1", kNoon.adding(10)));
    EXPECT_EQ(names(dir.file("Reports")), (std::vector<std::string>{lastPathComponent(first)}))
        << "no staging folder remains after a failure";
}

namespace {

size_t openDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

// A failure while the archive is being written (here an entry of the staging folder that cannot be
// read, as a folder left from an earlier run of the same second) closes the archive and removes
// its hidden temporary; the previous report of that name is left as it was.
TEST(DiagnosticsReport, FailureWhileZippingLeavesNoTemporaryAndNoOpenArchive) {
    test::TempDir dir;
    dir.write("2024-05-10.log", "lines");
    Diagnostics log(dir.path(), "UTC");
    const std::string name = "브리스클릿 캡처 문제 보고 2024-05-10-1715342400";
    dir.write("Reports/" + name + ".zip", "the earlier report");
    fs::create_directories(dir.file("Reports/" + name + "/unreadable entry"));

    const size_t before = openDescriptors();
    EXPECT_ANY_THROW(log.makeReport("1", kNoon));
    EXPECT_EQ(openDescriptors(), before) << "the archive handle is closed";
    EXPECT_EQ(names(dir.file("Reports")), (std::vector<std::string>{name, name + ".zip"}))
        << "no hidden temporary zip is left";
    EXPECT_EQ(read(dir.file("Reports/" + name + ".zip")), "the earlier report");
}

// The archive outgrows the file-size limit while each day's log still fits: every attempt fails,
// and none may keep the removed temporary open (libarchive skips its client's close after a
// fatal write), nor leave anything in Reports/.
TEST(DiagnosticsReport, AZipWriteThatFailsClosesItsTemporary) {
    test::TempDir dir;
    std::mt19937 rng(1);
    for (int day = 1; day <= 4; ++day) {
        std::string noise(60000, '\0');
        for (auto& c : noise) c = static_cast<char>(rng());
        dir.write("2024-05-0" + std::to_string(day) + ".log", noise);
    }
    Diagnostics log(dir.path(), "UTC");
    log.makeReport("1", kNoon);  // the folders exist before the limit
    fs::remove_all(dir.file("Reports"));
    ASSERT_FALSE(createDirectories(dir.file("Reports")));

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto* previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const size_t before = openDescriptors();
    int failures = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            log.makeReport("1", kNoon.adding(attempt + 1));
        } catch (const std::exception&) {
            ++failures;
        }
    }
    const size_t after = openDescriptors();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(failures, 3);
    EXPECT_EQ(after, before) << "a failed archive keeps its temporary's descriptor";
    EXPECT_EQ(names(dir.file("Reports")), std::vector<std::string>{});
}
