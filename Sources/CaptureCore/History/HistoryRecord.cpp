#include "CaptureCore/History/HistoryRecord.h"

#include "CaptureCore/Shared/Geometry.h"

size_t std::hash<capture::HistoryRecord>::operator()(const capture::HistoryRecord& record) const noexcept {
    using capture::hashCombine;
    size_t seed = std::hash<capture::MediaItem>{}(record.item);
    // Absence has a marker of its own, so an absent size never hashes like a present one.
    hashCombine(seed, record.byteSize ? 1u : 0u);
    if (record.byteSize) hashCombine(seed, std::hash<int64_t>{}(*record.byteSize));
    hashCombine(seed, record.thumbnail ? 1u : 0u);
    if (record.thumbnail) hashCombine(seed, std::hash<capture::Url>{}(*record.thumbnail));
    hashCombine(seed, record.deleted ? 1u : 0u);
    return seed;
}
