#include "CaptureCore/Shared/Diagnostics.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {

constexpr const char* kMarkerName = "session.running";
// A marker holds a process id; a day's log is lines of at most a few hundred bytes.
constexpr uint64_t kMarkerMaxBytes = 4096;
constexpr uint64_t kLogFileMaxBytes = uint64_t(256) << 20;

// The proleptic Gregorian date of a count of days since 1970-01-01.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

std::string formatDay(int64_t days) {
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buf;
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Offset of the zone from UTC at `date`, in milliseconds.
int64_t zoneOffsetMillis(const std::string& zoneId, Date date) {
    std::unique_ptr<icu::TimeZone> zone(zoneId.empty() ? icu::TimeZone::createDefault()
                                                       : icu::TimeZone::createTimeZone(zoneId.c_str()));
    if (!zone) return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(date.unixSeconds() * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return static_cast<int64_t>(raw) + dst;
}

std::string currentZoneId() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

size_t codePointCount(std::string_view s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::vector<std::string> listNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string executableOf(pid_t pid) {
    char buf[4096];
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

// A marker belongs to a running session when its process is alive and runs this same program.
bool markerOwnerIsRunning(const std::string& markerPath) {
    auto bytes = readFileBytes(markerPath, kMarkerMaxBytes, FileLinks::refuse);
    if (!bytes) return false;
    std::string text(bytes->begin(), bytes->end());
    char* end = nullptr;
    long pid = std::strtol(text.c_str(), &end, 10);
    if (pid <= 0 || end == text.c_str() || pid == ::getpid()) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    std::string theirs = executableOf(static_cast<pid_t>(pid));
    std::string ours = executableOf(::getpid());
    // A deleted-and-replaced binary reads as "path (deleted)".
    auto strip = [](std::string s) {
        const std::string suffix = " (deleted)";
        if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
            s.resize(s.size() - suffix.size());
        return s;
    };
    return !theirs.empty() && strip(theirs) == strip(ours);
}

std::string osDescription() {
    std::string pretty;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                pretty = line.substr(12);
                if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\''))
                    pretty = pretty.substr(1, pretty.size() - 2);
                break;
            }
        }
        if (!pretty.empty()) break;
    }
    utsname u{};
    std::string kernel = ::uname(&u) == 0 ? std::string(u.release) : std::string();
    if (pretty.empty()) pretty = "Linux";
    return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
}

// The staging folder of a report goes away on every way out.
struct RemoveTree {
    std::string path;
    ~RemoveTree() {
        for (const auto& name : listNames(path)) ::unlink(appendingPathComponent(path, name).c_str());
        ::rmdir(path.c_str());
    }
};

// The archive being written, its hidden temporary and the temporary's descriptor: on every way
// out that did not place the archive, the handle is freed and the temporary removed. The
// descriptor is ours, not libarchive's: after a fatal write libarchive never calls its client's
// close, and a descriptor left open keeps the removed temporary's disk space until quit.
struct PendingArchive {
    archive* handle = archive_write_new();
    std::string path;
    int fd = -1;
    ~PendingArchive() {
        if (handle) archive_write_free(handle);
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
    [[noreturn]] void fail(const std::string& what) {
        const char* detail = archive_error_string(handle);
        throw std::runtime_error(what + ": " + (detail ? detail : ""));
    }
};

struct EntryGuard {
    archive_entry* entry = archive_entry_new();
    ~EntryGuard() { archive_entry_free(entry); }
};

void zipFolder(const std::string& folder, const std::string& archivePath) {
    PendingArchive pending;
    if (!pending.handle) throw std::bad_alloc();
    archive* a = pending.handle;
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "hdrcharset=UTF-8");
    const std::string tmp = temporarySiblingPath(archivePath);
    pending.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (pending.fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create the archive");
    pending.path = tmp;
    if (archive_write_open_fd(a, pending.fd) != ARCHIVE_OK) pending.fail("cannot create the archive");
    const std::string top = lastPathComponent(folder);
    for (const auto& name : listNames(folder)) {
        std::string path = appendingPathComponent(folder, name);
        std::error_code readError;
        auto bytes = readFileBytes(path, readError, kLogFileMaxBytes, FileLinks::refuse);
        if (!bytes) throw std::system_error(readError, "cannot read " + name);
        EntryGuard guard;
        archive_entry* entry = guard.entry;
        archive_entry_set_pathname_utf8(entry, (top + "/" + name).c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes->size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0600);
        archive_entry_set_mtime(entry, ::time(nullptr), 0);
        if (archive_write_header(a, entry) != ARCHIVE_OK) pending.fail("cannot add " + name);
        if (!bytes->empty() &&
            archive_write_data(a, bytes->data(), bytes->size()) != static_cast<la_ssize_t>(bytes->size()))
            pending.fail("cannot write " + name);
    }
    if (archive_write_close(a) != ARCHIVE_OK) pending.fail("cannot finish the archive");
    archive_write_free(a);
    pending.handle = nullptr;
    const int fd = std::exchange(pending.fd, -1);
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot finish the archive");
    if (::rename(tmp.c_str(), archivePath.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot place the archive");
    pending.path.clear();
}

}  // namespace

std::string_view Diagnostics::rawValue(Level level) {
    switch (level) {
        case Level::debug: return "debug";
        case Level::info: return "info";
        case Level::warning: return "warning";
        case Level::error: return "error";
        case Level::crash: return "crash";
    }
    return "info";
}

Diagnostics::Diagnostics(std::string folder, std::string timeZoneId)
    : folder_(standardizedPath(folder)),
      timeZoneId_(timeZoneId.empty() ? currentZoneId() : std::move(timeZoneId)),
      queue_(std::make_unique<SerialQueue>("com.brisklet.capture.diagnostics")) {}

Diagnostics::~Diagnostics() {
    queue_->sync([this] { closeHandle(); });
}

Diagnostics& Diagnostics::shared() {
    // Never destroyed: worker threads may still log while the process exits.
    static Diagnostics* instance = new Diagnostics(AppFolders::logs().path());
    return *instance;
}

bool Diagnostics::enabled() {
    bool v = true;
    queue_->sync([&] { v = enabled_; });
    return v;
}

void Diagnostics::setEnabled(bool enabled) {
    queue_->sync([&] {
        enabled_ = enabled;
        if (!enabled) closeHandle();
    });
}

int Diagnostics::retentionDays() {
    int v = 3;
    queue_->sync([&] { v = retentionDays_; });
    return v;
}

void Diagnostics::setRetentionDays(int days) {
    queue_->sync([&] { retentionDays_ = std::clamp(days, 1, 30); });
}

void Diagnostics::log(Level level, std::string category, std::string message, Date date) {
    queue_->async([this, level, category = std::move(category), message = std::move(message), date] {
        write(level, category, message, date);
    });
}

void Diagnostics::flush() {
    queue_->sync([this] {
        if (handle_ >= 0) ::fsync(handle_);
    });
}

void Diagnostics::closeHandle() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

std::string Diagnostics::dayString(Date date) const {
    int64_t localMillis = static_cast<int64_t>(std::floor(date.unixSeconds() * 1000.0)) +
                          zoneOffsetMillis(timeZoneId_, date);
    return formatDay(floorDiv(localMillis, 86'400'000));
}

std::string Diagnostics::stamp(Date date) {
    int64_t millis = static_cast<int64_t>(std::floor(date.unixSeconds() * 1000.0));
    int64_t days = floorDiv(millis, 86'400'000);
    int64_t rest = millis - days * 86'400'000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%03dZ", formatDay(days).c_str(),
                  static_cast<int>(rest / 3'600'000), static_cast<int>(rest / 60'000 % 60),
                  static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    return buf;
}

std::string Diagnostics::formatLine(Level level, std::string_view category, std::string_view message, Date date) {
    std::string line = stamp(date);
    line += " [";
    line += rawValue(level);
    line += "] [";
    line += category;
    line += "] ";
    for (char c : message) line.push_back(c == '\n' ? ' ' : c);
    line.push_back('\n');
    return line;
}

void Diagnostics::write(Level level, const std::string& category, const std::string& message, Date date) {
    if (!enabled_) return;
    std::string day = dayString(date);
    if (day != day_ || handle_ < 0) {
        closeHandle();
        day_ = day;
        createPrivateDirectory(folder_);
        std::string path = appendingPathComponent(folder_, day + ".log");
        handle_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    if (handle_ < 0) return;
    const std::string line = formatLine(level, category, message, date);
    writeAll(handle_, line.data(), line.size());
}

void Diagnostics::prune(Date now) {
    queue_->sync([this, now] {
        int64_t localMillis = static_cast<int64_t>(std::floor(now.unixSeconds() * 1000.0)) +
                              zoneOffsetMillis(timeZoneId_, now);
        std::string cutoff = formatDay(floorDiv(localMillis, 86'400'000) - retentionDays_);
        for (const auto& name : listNames(folder_)) {
            if (pathExtension(name) != "log") continue;
            std::string stem = name.substr(0, name.size() - 4);
            if (codePointCount(stem) == 10 && stem < cutoff)
                ::unlink(appendingPathComponent(folder_, name).c_str());
        }
    });
}

bool Diagnostics::beginSession() {
    createPrivateDirectory(folder_);
    std::string marker = appendingPathComponent(folder_, kMarkerName);
    bool existed = fileExists(marker);
    if (existed && markerOwnerIsRunning(marker)) return false;
    std::string pid = std::to_string(::getpid());
    writeFileAtomically(marker, pid.data(), pid.size(), 0600);
    if (existed) log(Level::crash, "app", "previous session ended unexpectedly", Date::systemNow());
    return existed;
}

void Diagnostics::endSession() {
    flush();
    std::string marker = appendingPathComponent(folder_, kMarkerName);
    auto bytes = readFileBytes(marker, kMarkerMaxBytes, FileLinks::refuse);
    if (bytes && std::string(bytes->begin(), bytes->end()) == std::to_string(::getpid()))
        ::unlink(marker.c_str());
}

std::string Diagnostics::makeReport(const std::string& appVersion, Date date) {
    flush();
    const std::string reports = appendingPathComponent(folder_, "Reports");
    const std::string name = "브리스클릿 캡처 문제 보고 " + dayString(date) + "-" +
                             std::to_string(static_cast<long long>(std::trunc(date.unixSeconds())));
    const std::string staging = appendingPathComponent(reports, name);
    if (auto ec = createPrivateDirectory(staging)) throw std::system_error(ec, "cannot create the report folder");
    RemoveTree cleanup{staging};

    for (const auto& entry : listNames(folder_)) {
        if (pathExtension(entry) != "log") continue;
        std::string from = appendingPathComponent(folder_, entry);
        if (auto ec = copyFileNoReplace(from, appendingPathComponent(staging, entry), 0600))
            throw std::system_error(ec, "cannot copy " + entry);
    }
    const std::string readme = std::string("브리스클릿 캡처 문제 보고\n") + "앱 버전: " + appVersion + "\n" +
                               "Linux: " + osDescription() + "\n" + "만든 시각: " + stamp(date) + "\n" + "\n" +
                               "이 폴더에는 최근 진단 로그만 들어 있어요. 화면 내용과 인식한 글자는 기록하지 않아요.\n" +
                               "자동으로 보내지 않아요. 지원 메일에 직접 첨부해 주세요.";
    if (auto ec = writeNewFileNoReplace(appendingPathComponent(staging, "읽어 주세요.txt"), readme.data(),
                                        readme.size(), 0600))
        throw std::system_error(ec, "cannot write the read-me");

    const std::string archivePath = staging + ".zip";
    zipFolder(staging, archivePath);  // replaces an archive of the same name in one step
    return archivePath;
}

void logEvent(std::string_view category, std::string_view message, Diagnostics::Level level) {
    Diagnostics::shared().log(level, std::string(category), std::string(message), Date::systemNow());
}

std::string exceptionText(const std::exception_ptr& error, std::string_view fallback) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return std::string(fallback);
}

}  // namespace capture
