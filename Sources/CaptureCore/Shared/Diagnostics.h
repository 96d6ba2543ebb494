#pragma once
// The diagnostic log: one plain-text file a day in the logs folder, written on a serial queue so a
// caller never waits for the disk, old days pruned, and a session marker by which the next launch
// learns that this one did not end normally. Lines hold events, counts, file names and error texts,
// never screen contents or recognised text.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Date.h"

namespace capture {

class Diagnostics {
public:
    enum class Level { debug, info, warning, error, crash };
    static std::string_view rawValue(Level level);

    // Creates nothing on disk. `timeZoneId` names the zone of the day files (an ICU/Olson id);
    // empty means the zone that is current now.
    explicit Diagnostics(std::string folder, std::string timeZoneId = {});
    ~Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // Over AppFolders::logs(), created on first use.
    static Diagnostics& shared();

    const std::string& folder() const { return folder_; }

    // Reads and writes wait on the log's queue: never call them from work running on it.
    bool enabled();
    void setEnabled(bool enabled);
    int retentionDays();
    void setRetentionDays(int days);  // clamped to 1…30

    // Queues one event; returns at once.
    void log(Level level, std::string category, std::string message, Date date);
    // Waits until every queued event is written and synchronised to disk.
    void flush();
    // Deletes day files older than the retention (the current day plus that many past days stay).
    void prune(Date now);
    // Writes the marker with this process's id; true when a marker of a process that is gone was
    // there (the previous session ended unexpectedly), which is also logged as a crash line. A
    // marker of a live instance of this program is not a crash and is left to its owner.
    bool beginSession();
    // Flushes, then removes the marker if it is this process's own.
    void endSession();

    // Zips the day files with a Korean read-me into Reports/; returns the archive's path.
    // Throws std::system_error (or std::runtime_error for archive failures); no staging folder
    // is ever left behind.
    std::string makeReport(const std::string& appVersion, Date date);

    // The local day of `date` as "yyyy-MM-dd" in this log's zone.
    std::string dayString(Date date) const;
    // ISO 8601 in UTC with milliseconds, e.g. 2024-05-10T03:04:05.678Z.
    static std::string stamp(Date date);
    static std::string formatLine(Level level, std::string_view category, std::string_view message, Date date);

private:
    void write(Level level, const std::string& category, const std::string& message, Date date);
    void closeHandle();

    std::string folder_;
    std::string timeZoneId_;
    std::unique_ptr<SerialQueue> queue_;
    // Only touched on the queue.
    int handle_ = -1;
    std::string day_;
    bool enabled_ = true;
    int retentionDays_ = 3;
};

// Writes one line to the shared log. Never blocks on file work and never fails.
void logEvent(std::string_view category, std::string_view message,
              Diagnostics::Level level = Diagnostics::Level::info);

// A caught error's own words for a log line or a notice: what() of a std::exception, otherwise
// (anything else thrown, or no error at all) `fallback`.
std::string exceptionText(const std::exception_ptr& error, std::string_view fallback = "unknown error");

}  // namespace capture
