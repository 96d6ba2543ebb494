#include "CaptureCore/History/HistoryFilter.h"

#include <algorithm>

#include "CaptureCore/History/HistoryTextMatch.h"

namespace capture {

namespace {

struct KindInfo {
    HistoryKindFilter filter;
    std::string_view raw;
    std::string_view title;
};
constexpr std::array<KindInfo, 4> kKinds{{{HistoryKindFilter::all, "all", "전체"},
                                          {HistoryKindFilter::screenshot, "screenshot", "스크린샷"},
                                          {HistoryKindFilter::video, "video", "동영상"},
                                          {HistoryKindFilter::gif, "gif", "GIF"}}};

struct TimeInfo {
    HistoryTimeFilter filter;
    std::string_view raw;
    std::string_view title;
    double seconds;  // 0: no bound
};
constexpr std::array<TimeInfo, 4> kTimes{{{HistoryTimeFilter::all, "all", "전체", 0},
                                          {HistoryTimeFilter::day, "day", "24시간", 86400},
                                          {HistoryTimeFilter::week, "week", "7일", 604800},
                                          {HistoryTimeFilter::month, "month", "30일", 2592000}}};

bool passesAllButText(const HistoryFilter& filter, const HistoryRecord& record, Date now) {
    if (record.deleted) return false;
    if (!HistoryKindFilters::matches(filter.kind, record.item.kind)) return false;
    if (auto cutoff = HistoryTimeFilters::since(filter.time, now); cutoff && record.item.created < *cutoff)
        return false;
    return true;
}

}  // namespace

namespace HistoryKindFilters {

const std::array<HistoryKindFilter, 4>& allCases() {
    static const std::array<HistoryKindFilter, 4> cases{HistoryKindFilter::all, HistoryKindFilter::screenshot,
                                                        HistoryKindFilter::video, HistoryKindFilter::gif};
    return cases;
}
std::string_view rawValue(HistoryKindFilter filter) {
    return kKinds[static_cast<size_t>(filter)].raw;
}
std::string_view title(HistoryKindFilter filter) {
    return kKinds[static_cast<size_t>(filter)].title;
}
std::optional<HistoryKindFilter> fromRaw(std::string_view raw) {
    for (const auto& k : kKinds)
        if (k.raw == raw) return k.filter;
    return std::nullopt;
}

std::vector<MediaItem::Kind> kinds(HistoryKindFilter filter) {
    switch (filter) {
        case HistoryKindFilter::all:
            return {};
        case HistoryKindFilter::screenshot:
            return {MediaItem::Kind::image};
        case HistoryKindFilter::video:
            return {MediaItem::Kind::video};
        case HistoryKindFilter::gif:
            return {MediaItem::Kind::gif};
    }
    return {};
}

bool matches(HistoryKindFilter filter, MediaItem::Kind kind) {
    auto wanted = kinds(filter);
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), kind) != wanted.end();
}

}  // namespace HistoryKindFilters

namespace HistoryTimeFilters {

const std::array<HistoryTimeFilter, 4>& allCases() {
    static const std::array<HistoryTimeFilter, 4> cases{HistoryTimeFilter::all, HistoryTimeFilter::day,
                                                        HistoryTimeFilter::week, HistoryTimeFilter::month};
    return cases;
}
std::string_view rawValue(HistoryTimeFilter filter) {
    return kTimes[static_cast<size_t>(filter)].raw;
}
std::string_view title(HistoryTimeFilter filter) {
    return kTimes[static_cast<size_t>(filter)].title;
}
std::optional<HistoryTimeFilter> fromRaw(std::string_view raw) {
    for (const auto& t : kTimes)
        if (t.raw == raw) return t.filter;
    return std::nullopt;
}

std::optional<Date> since(HistoryTimeFilter filter, Date now) {
    double seconds = kTimes[static_cast<size_t>(filter)].seconds;
    if (seconds == 0) return std::nullopt;
    return now.adding(-seconds);
}

}  // namespace HistoryTimeFilters

void to_json(Json& j, HistoryKindFilter filter) {
    j = std::string(HistoryKindFilters::rawValue(filter));
}
void from_json(const Json& j, HistoryKindFilter& filter) {
    filter = coding::decodeRaw<HistoryKindFilter>(j, HistoryKindFilters::fromRaw);
}
void to_json(Json& j, HistoryTimeFilter filter) {
    j = std::string(HistoryTimeFilters::rawValue(filter));
}
void from_json(const Json& j, HistoryTimeFilter& filter) {
    filter = coding::decodeRaw<HistoryTimeFilter>(j, HistoryTimeFilters::fromRaw);
}

bool HistoryFilter::matches(const HistoryRecord& record, Date now) const {
    if (!passesAllButText(*this, record, now)) return false;
    HistoryTextMatch match(historySearchText(text));
    return match.matches(record.fileName());
}

std::vector<HistoryRecord> HistoryFilter::apply(const std::vector<HistoryRecord>& records, Date now) const {
    HistoryTextMatch match(historySearchText(text));
    std::vector<HistoryRecord> out;
    for (const auto& record : records)
        // Without a text, no file name is decoded at all.
        if (passesAllButText(*this, record, now) && (match.isEmpty() || match.matches(record.fileName())))
            out.push_back(record);
    std::stable_sort(out.begin(), out.end(), [](const HistoryRecord& a, const HistoryRecord& b) {
        return a.item.created > b.item.created;
    });
    if (limit > 0 && out.size() > static_cast<size_t>(limit)) out.resize(static_cast<size_t>(limit));
    return out;
}

}  // namespace capture
