#include "CaptureCore/History/HistoryRetention.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "CaptureCore/Files/ManagedCaptures.h"
#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace HistoryRetention {

std::vector<HistoryRecord> expired(const std::vector<HistoryRecord>& records, int64_t retentionDays,
                                   int64_t maxCount, Date now) {
    std::optional<Date> cutoff;
    if (retentionDays >= 1) cutoff = now.adding(-static_cast<double>(retentionDays) * 86400.0);
    std::vector<HistoryRecord> out;
    std::vector<const HistoryRecord*> retained;
    for (const auto& record : records) {
        if (record.deleted || (cutoff && record.item.created < *cutoff))
            out.push_back(record);
        else
            retained.push_back(&record);
    }
    if (maxCount >= 1 && retained.size() > static_cast<size_t>(maxCount)) {
        std::vector<std::pair<const HistoryRecord*, std::string>> keyed;
        keyed.reserve(retained.size());
        for (const auto* r : retained) keyed.emplace_back(r, r->id().string());
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.first->item.created != b.first->item.created) return a.first->item.created > b.first->item.created;
            return a.second > b.second;
        });
        for (size_t i = static_cast<size_t>(maxCount); i < keyed.size(); ++i) out.push_back(*keyed[i].first);
    }
    return out;
}

bool ownsFile(const Url& file, const Url& managedFolder) {
    if (!file.isFileURL() || !managedFolder.isFileURL()) return false;
    std::string folder = ManagedCaptures::resolvedPath(standardizedPath(managedFolder.path()));
    if (folder.empty() || folder == "/") return false;
    std::string path = ManagedCaptures::resolvedPath(standardizedPath(file.path()));
    if (path.find("/../") != std::string::npos) return false;
    folder += "/";
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

std::vector<Url> filesToDelete(const std::vector<HistoryRecord>& removed, const std::vector<HistoryRecord>& remaining,
                               const Url& managedFolder, const std::unordered_set<std::string>& protectedPaths,
                               Date now, double grace) {
    std::unordered_set<std::string> referenced;
    for (const auto& r : remaining) referenced.insert(standardizedPath(r.item.url.path()));
    std::unordered_set<std::string> chosen;
    std::vector<Url> out;
    for (const auto& r : removed) {
        Url url = r.item.url.standardized();
        if (!url.isFileURL() || !ownsFile(url, managedFolder)) continue;
        std::string path = url.path();
        if (referenced.count(path) || protectedPaths.count(path)) continue;
        if (now.secondsSince(r.item.created) < grace) continue;
        if (!chosen.insert(path).second) continue;
        out.push_back(url);
    }
    return out;
}

std::vector<Url> orphanThumbnails(const std::vector<Url>& files, const std::unordered_set<Uuid>& liveIDs) {
    std::vector<Url> out;
    for (const auto& file : files) {
        auto id = Uuid::parse(deletingPathExtension(file.lastPathComponent()));
        if (!id || liveIDs.count(*id)) continue;
        out.push_back(file);
    }
    return out;
}

}  // namespace HistoryRetention

HistoryRetentionResult HistoryStore::cleanFiles(const std::vector<HistoryRecord>& removed,
                                                const std::vector<HistoryRecord>& remaining, const Url& managedFolder,
                                                const Url& thumbnailFolder,
                                                const std::unordered_set<std::string>& protectedPaths, Date now,
                                                double grace) {
    HistoryRetentionResult result;
    for (const auto& r : removed) result.removedIDs.push_back(r.id());

    std::vector<Url> thumbnails;
    const std::string folder = thumbnailFolder.path();
    if (DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") thumbnails.push_back(Url::fileURL(appendingPathComponent(folder, name)));
        }
        ::closedir(dir);
    }
    std::unordered_set<Uuid> live;
    for (const auto& r : remaining) live.insert(r.id());
    // unlink() only: a folder that happens to carry a UUID name is never emptied.
    for (const auto& thumbnail : HistoryRetention::orphanThumbnails(thumbnails, live))
        if (::unlink(thumbnail.path().c_str()) == 0) ++result.deletedThumbnails;

    for (const auto& file : HistoryRetention::filesToDelete(removed, remaining, managedFolder, protectedPaths, now, grace)) {
        struct stat st;
        const std::string path = file.path();
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) result.deletedFiles.push_back(file);
    }
    return result;
}

}  // namespace capture
