#pragma once
// Which history entries a list shows: a kind, an age counted back from a moment the caller hands
// in (fixed numbers of seconds, never calendar days), a file-name text and a limit. The panel
// applies it to the library's records; the database answers the same filter in one query and
// falls back to `HistoryFilter::matches` for text outside ASCII.
//
// Pure values; thread: any. Nothing here reads the clock.
//
//   HistoryFilter f{HistoryKindFilter::screenshot, HistoryTimeFilter::week, "shot", 20};
//   auto shown = f.apply(records, clock.now());

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/History/HistoryRecord.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

enum class HistoryKindFilter { all, screenshot, video, gif };
enum class HistoryTimeFilter { all, day, week, month };

namespace HistoryKindFilters {
const std::array<HistoryKindFilter, 4>& allCases();
std::string_view rawValue(HistoryKindFilter filter);  // also the id
std::optional<HistoryKindFilter> fromRaw(std::string_view raw);
std::string_view title(HistoryKindFilter filter);
// The kinds a query asks for: empty for `all` (no condition), else the one kind.
std::vector<MediaItem::Kind> kinds(HistoryKindFilter filter);
bool matches(HistoryKindFilter filter, MediaItem::Kind kind);
}  // namespace HistoryKindFilters

namespace HistoryTimeFilters {
const std::array<HistoryTimeFilter, 4>& allCases();
std::string_view rawValue(HistoryTimeFilter filter);  // also the id
std::optional<HistoryTimeFilter> fromRaw(std::string_view raw);
std::string_view title(HistoryTimeFilter filter);
// The earliest creation date that passes; nothing for `all`.
std::optional<Date> since(HistoryTimeFilter filter, Date now);
}  // namespace HistoryTimeFilters

void to_json(Json& j, HistoryKindFilter filter);
void from_json(const Json& j, HistoryKindFilter& filter);
void to_json(Json& j, HistoryTimeFilter filter);
void from_json(const Json& j, HistoryTimeFilter& filter);

struct HistoryFilter {
    HistoryKindFilter kind = HistoryKindFilter::all;
    HistoryTimeFilter time = HistoryTimeFilter::all;
    std::string text;   // as typed, untrimmed
    int64_t limit = 0;  // 0 or less: no limit

    // Not deleted, of a passing kind, created at or after the cut-off, and with a file name that
    // holds the trimmed text (see HistoryTextMatch).
    bool matches(const HistoryRecord& record, Date now) const;
    // The passing records, newest first (a stable sort: equal dates keep their input order), at
    // most `limit` of them.
    std::vector<HistoryRecord> apply(const std::vector<HistoryRecord>& records, Date now) const;

    friend bool operator==(const HistoryFilter&, const HistoryFilter&) = default;
};

}  // namespace capture
