#pragma once
// Records for the history tests: a fixed "now", and items whose fields are spelled out only where
// a test cares.

#include <string>

#include "CaptureCore/History/HistoryRecord.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::test {

inline const Date kNow = Date::fromUnixSeconds(1767225600);  // 2026-01-01 00:00:00 UTC

inline HistoryRecord historyRecord(const std::string& path, double secondsAgo = 60,
                                   MediaItem::Kind kind = MediaItem::Kind::image, bool deleted = false) {
    HistoryRecord r;
    r.item.id = Uuid::random();
    r.item.url = Url::fileURL(path);
    r.item.kind = kind;
    r.item.source = MediaItem::Source::area;
    r.item.created = kNow.adding(-secondsAgo);
    r.deleted = deleted;
    return r;
}

}  // namespace capture::test
