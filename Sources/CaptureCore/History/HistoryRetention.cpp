#include "CaptureCore/History/HistoryRetention.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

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
            if (a.first->item.created != b.first->item.created)
                return a.first->item.created > b.first->item.created;
            return a.second > b.second;
        });
        for (size_t i = static_cast<size_t>(maxCount); i < keyed.size(); ++i) out.push_back(*keyed[i].first);
    }
    return out;
}

namespace {

// The managed folder resolved once, with "/" appended; empty when it can own nothing.
std::string ownerPrefix(const Url& managedFolder) {
    if (!managedFolder.isFileURL()) return {};
    std::string folder = ManagedCaptures::resolvedPath(standardizedPath(managedFolder.path()));
    if (folder.empty() || folder == "/") return {};
    return folder + "/";
}

// Resolves symbolic links as ManagedCaptures::resolvedPath does, but each folder only once: a
// pass over thousands of entries in one capture folder then costs one lstat() an entry.
class LinkResolver {
public:
    std::string resolve(const std::string& path) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return ManagedCaptures::resolvedPath(path);
        std::string parent = parentPath(path);
        auto it = folders_.find(parent);
        if (it == folders_.end()) it = folders_.emplace(parent, ManagedCaptures::resolvedPath(parent)).first;
        return appendingPathComponent(it->second, lastPathComponent(path));
    }

private:
    std::unordered_map<std::string, std::string> folders_;
};

bool ownedBy(const Url& file, const std::string& prefix, LinkResolver& resolver) {
    if (prefix.empty() || !file.isFileURL()) return false;
    std::string standard = standardizedPath(file.path());
    if (standard.empty() || standard == "/") return false;
    std::string path = resolver.resolve(standard);
    if (path.find("/../") != std::string::npos) return false;
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ownsFile(const Url& file, const Url& managedFolder) {
    LinkResolver resolver;
    return ownedBy(file, ownerPrefix(managedFolder), resolver);
}

std::vector<Url> filesToDelete(const std::vector<HistoryRecord>& removed,
                               const std::vector<HistoryRecord>& remaining, const Url& managedFolder,
                               const std::unordered_set<std::string>& protectedPaths, Date now,
                               double grace) {
    std::optional<std::unordered_set<std::string>> paths;  // built at the first owned file
    auto referenced = [&](const std::string& path) {
        if (!paths) {
            paths.emplace();
            for (const auto& live : remaining) paths->insert(standardizedPath(live.item.url.path()));
        }
        return paths->count(path) > 0;
    };
    return filesToDelete(removed, referenced, managedFolder, protectedPaths, now, grace);
}

std::vector<Url> filesToDelete(const std::vector<HistoryRecord>& removed,
                               const std::function<bool(const std::string&)>& referenced, const Url& managedFolder,
                               const std::unordered_set<std::string>& protectedPaths, Date now, double grace) {
    std::unordered_set<std::string> chosen;
    std::vector<Url> out;
    const std::string prefix = ownerPrefix(managedFolder);
    if (prefix.empty()) return out;
    LinkResolver resolver;
    for (const auto& r : removed) {
        Url url = r.item.url.standardized();
        if (!ownedBy(url, prefix, resolver)) continue;
        std::string path = url.path();
        if (protectedPaths.count(path) || referenced(path)) continue;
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
                                                const std::vector<HistoryRecord>& remaining,
                                                const Url& managedFolder, const Url& thumbnailFolder,
                                                const std::unordered_set<std::string>& protectedPaths,
                                                Date now, double grace) {
    std::optional<std::unordered_set<std::string>> paths;
    auto referenced = [&](const std::string& path) {
        if (!paths) {
            paths.emplace();
            for (const auto& live : remaining) paths->insert(standardizedPath(live.item.url.path()));
        }
        return paths->count(path) > 0;
    };
    auto liveIDs = [&] {
        std::unordered_set<Uuid> live;
        for (const auto& r : remaining) live.insert(r.id());
        return live;
    };
    return cleanFiles(removed, referenced, liveIDs, managedFolder, thumbnailFolder, protectedPaths, now, grace);
}

HistoryRetentionResult HistoryStore::cleanFiles(const std::vector<HistoryRecord>& removed,
                                                const std::function<bool(const std::string&)>& referenced,
                                                const std::function<std::unordered_set<Uuid>()>& liveIDs,
                                                const Url& managedFolder, const Url& thumbnailFolder,
                                                const std::unordered_set<std::string>& protectedPaths,
                                                Date now, double grace) {
    HistoryRetentionResult result;
    for (const auto& r : removed) result.removedIDs.push_back(r.id());

    const std::string folder = thumbnailFolder.path();
    if (liveIDs) {
        std::vector<Url> thumbnails;
        bool named = false;  // some file carries UUID text: only then are the live ids needed
        if (DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                named = named || Uuid::parse(deletingPathExtension(name)).has_value();
                thumbnails.push_back(Url::fileURL(appendingPathComponent(folder, name)));
            }
            ::closedir(dir);
        }
        // unlink() only: a folder that happens to carry a UUID name is never emptied.
        std::optional<std::unordered_set<Uuid>> live;
        if (named) try {
                live = liveIDs();
            } catch (...) {
                // Without the ids every thumbnail could look orphaned: none goes this time.
            }
        if (live)
            for (const auto& thumbnail : HistoryRetention::orphanThumbnails(thumbnails, *live))
                if (::unlink(thumbnail.path().c_str()) == 0) ++result.deletedThumbnails;
    } else if (!folder.empty()) {
        // The names the thumbnailer gives; a removed entry's id belongs to no row any more.
        for (const auto& r : removed)
            for (const char* extension : {".png", ".jpg"})
                if (::unlink(appendingPathComponent(folder, r.id().string() + extension).c_str()) == 0)
                    ++result.deletedThumbnails;
    }

    for (const auto& file :
         HistoryRetention::filesToDelete(removed, referenced, managedFolder, protectedPaths, now, grace)) {
        struct stat st;
        const std::string path = file.path();
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) result.deletedFiles.push_back(file);
    }
    return result;
}

}  // namespace capture
