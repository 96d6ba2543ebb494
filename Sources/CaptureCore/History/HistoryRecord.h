#pragma once
// One entry of the capture history: the media item of a capture, recording or edited copy with
// the facts only the history keeps. Rows of the history database and elements of the legacy list
// map onto it; it has no JSON form of its own.
//
//   HistoryRecord r{.item = item, .byteSize = 1024, .deleted = false};

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

struct HistoryRecord {
    MediaItem item;
    std::optional<int64_t> byteSize;  // the file's size as last measured
    std::optional<Url> thumbnail;     // the thumbnail file in the "Thumbnails" folder
    bool deleted = false;             // removed from the history; the row waits for retention

    const Uuid& id() const { return item.id; }
    // The last path component of the item's file URL, extension included.
    std::string fileName() const { return item.url.lastPathComponent(); }

    friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;
};

}  // namespace capture

template <>
struct std::hash<capture::HistoryRecord> {
    size_t operator()(const capture::HistoryRecord& record) const noexcept;
};
