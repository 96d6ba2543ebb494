#pragma once
// The rules of history retention, with no database and no file changes (they only resolve
// paths): which entries expire under an age and a count limit, which unsaved capture files the
// expired entries leave behind, and which thumbnails no live entry owns. The store applies them
// (HistoryStore::applyRetention, HistoryStore::cleanFiles). Pure; thread: any.

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CaptureCore/History/HistoryRecord.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

struct HistoryRetentionResult {
    std::vector<Uuid> removedIDs;   // rows removed, in order of removal
    std::vector<Url> deletedFiles;  // capture files actually deleted, in order
    int deletedThumbnails = 0;
    // Expired entries whose unsaved file is still inside the grace: kept as deleted rows (hidden
    // from every listing) until a later pass, so their file is removed with them then.
    std::vector<Uuid> tombstonedIDs;

    friend bool operator==(const HistoryRetentionResult&, const HistoryRetentionResult&) = default;
};

namespace HistoryRetention {

// Marked-deleted and too old entries first (in the given order), then the surplus over
// `maxCount` among the rest, newest of the surplus first. `retentionDays` or `maxCount` below 1
// sets no such limit.
std::vector<HistoryRecord> expired(const std::vector<HistoryRecord>& records, int64_t retentionDays,
                                   int64_t maxCount, Date now);

// Whether `file` lies strictly inside `managedFolder`, both standardised with symbolic links
// resolved. Anything doubtful owns nothing: a URL that is not a file URL, a folder that resolves
// to "" or "/", a path that still holds "/../".
bool ownsFile(const Url& file, const Url& managedFolder);

// The unsaved files of removed entries that may go: owned by the managed folder, used by no
// remaining entry, not protected (standardised paths), older than `grace` seconds; each once.
std::vector<Url> filesToDelete(const std::vector<HistoryRecord>& removed,
                               const std::vector<HistoryRecord>& remaining, const Url& managedFolder,
                               const std::unordered_set<std::string>& protectedPaths, Date now, double grace);
// The same, with the remaining entries asked through `referenced` (a standardised path that some
// remaining entry uses), so that they need not all be at hand.
std::vector<Url> filesToDelete(const std::vector<HistoryRecord>& removed,
                               const std::function<bool(const std::string&)>& referenced, const Url& managedFolder,
                               const std::unordered_set<std::string>& protectedPaths, Date now, double grace);

// The files whose name without extension is UUID text (either case) of no live entry.
std::vector<Url> orphanThumbnails(const std::vector<Url>& files, const std::unordered_set<Uuid>& liveIDs);

}  // namespace HistoryRetention

}  // namespace capture
