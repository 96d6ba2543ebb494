#include "BriskletCapture/Library/MediaLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "CaptureCore/History/HistoryRetention.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app {

namespace {

constexpr const char* kCategory = "history";

void log(const std::string& message, Diagnostics::Level level) { logEvent(kCategory, message, level); }

std::string describe(const std::exception& error) { return error.what(); }

// Bytes the regular files below `folder` take on disk (their length where the block count is
// unknown); links and folders count nothing, an unreadable folder counts 0.
int64_t folderSize(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) return 0;
    int64_t total = 0;
    for (; it != end; it.increment(error)) {
        if (error) break;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        total += info.st_blocks > 0 ? int64_t(info.st_blocks) * 512 : int64_t(info.st_size);
    }
    return total;
}

bool isImageFile(const MediaItem& item) { return item.kind == MediaItem::Kind::image; }

// Thumbnail deletions are best effort: a file left behind is an orphan the next retention removes.
void removeFileIfPresent(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace

template <class Work, class Then>
void MediaLibrary::detached(Work work, Then then) {
    std::weak_ptr<MediaLibrary> weak = weak_from_this();
    deps_.background->post([weak, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        MainActor::post([weak, then = std::move(then), result = std::move(result)]() mutable {
            if (auto self = weak.lock()) then(*self, std::move(result));
        });
    });
}

std::shared_ptr<MediaLibrary> MediaLibrary::create(Dependencies deps) {
    std::shared_ptr<MediaLibrary> library(new MediaLibrary(std::move(deps)));
    library->open();
    return library;
}

MediaLibrary::MediaLibrary(Dependencies deps) : deps_(std::move(deps)) {
    if (!deps_.clock) deps_.clock = SystemClock::shared();
    if (!deps_.background) deps_.background = std::make_shared<TaskPoolExecutor>();
    if (!deps_.defaults) deps_.defaults = &UserDefaults::standard();
    if (!deps_.memory) deps_.memory = &ThumbnailMemory::shared();
    preferences_ = HistoryPreferences::current(*deps_.defaults);
}

MediaLibrary::~MediaLibrary() {
    if (pendingRetention_) pendingRetention_->cancel();
    if (maintenance_) maintenance_->cancel();
    availabilityGeneration_->fetch_add(1);
}

void MediaLibrary::observe(std::function<void(Published)> observer) { observers_.push_back(std::move(observer)); }

void MediaLibrary::publish(Published what) {
    for (const auto& observer : observers_) observer(what);
}

HistoryStoreError MediaLibrary::notOpenFailure() const {
    if (openError_) return *openError_;
    return HistoryStoreError(HistoryStoreError::Reason::notOpen, 0, "");
}

// MARK: opening and reading

void MediaLibrary::open(Recovery recovery) {
    opening_ = true;
    publish(Published::opening);
    struct Opened {
        std::shared_ptr<HistoryStore> store;
        std::optional<HistoryStoreError> error;
        bool recoveryFailed = false;
    };
    detached(
        [recovery, database = databaseURL(), recoveryRoot = deps_.folder.appending("Recovery"),
         now = deps_.clock->now(), legacy = deps_.folder.appending("History.json")] {
            Opened opened;
            // The salvage reads every row that can be read and the reset moves files: both wait on
            // the disk, so they run here, before the open of what they leave.
            if (std::optional<HistoryStoreError> failed = recover(recovery, database, recoveryRoot, now)) {
                opened.error = std::move(failed);
                opened.recoveryFailed = true;
                return opened;
            }
            try {
                opened.store = std::make_shared<HistoryStore>(database);
            } catch (const HistoryStoreError& error) {
                opened.error = error;
                return opened;
            } catch (const std::exception& error) {
                // The folder could not be made: nothing is damaged, the user may go on without history.
                opened.error = HistoryStoreError(HistoryStoreError::Reason::open, 0, error.what());
                return opened;
            }
            try {
                const int count = opened.store->importLegacyJSON(legacy);
                if (count > 0)
                    log("migrated " + std::to_string(count) + " entries from History.json", Diagnostics::Level::info);
            } catch (const std::exception& error) {
                log("History.json migration failed: " + describe(error), Diagnostics::Level::warning);
            }
            return opened;
        },
        [](MediaLibrary& self, Opened opened) {
            if (opened.recoveryFailed) return self.recoveryFailed(std::move(*opened.error));
            self.finishOpen(std::move(opened.store), std::move(opened.error));
        });
}

std::optional<HistoryStoreError> MediaLibrary::recover(Recovery recovery, const Url& database,
                                                       const Url& recoveryRoot, Date now) {
    if (recovery == Recovery::salvage) {
        try {
            const int count = HistoryStore::salvage(database, recoveryRoot, now);
            log("salvaged " + std::to_string(count) + " entries", Diagnostics::Level::info);
        } catch (const HistoryStoreError& error) {
            log("salvage failed: " + error.errorDescription(), Diagnostics::Level::error);
            return error;
        } catch (const std::exception& error) {
            log(std::string("salvage failed: ") + error.what(), Diagnostics::Level::error);
            return HistoryStoreError(HistoryStoreError::Reason::salvage, 0, error.what());
        }
    } else if (recovery == Recovery::reset) {
        try {
            const Url moved = HistoryStore::moveAside(database, recoveryRoot, now);
            log("reset; old files moved to " + moved.lastPathComponent(), Diagnostics::Level::info);
        } catch (const HistoryStoreError& error) {
            return error;
        } catch (const std::exception& error) {
            return HistoryStoreError(HistoryStoreError::Reason::open, 0, error.what());
        }
    }
    return std::nullopt;
}

// The files are as they were (or as far as the failure left them): still not open, and still as
// damaged as before, so the alert offers salvage and reset again, with this failure's text.
void MediaLibrary::recoveryFailed(HistoryStoreError error) {
    opening_ = false;
    openError_ = std::move(error);
    publish(Published::openError);
    runWaiting();
}

void MediaLibrary::finishOpen(std::shared_ptr<HistoryStore> store, std::optional<HistoryStoreError> error) {
    opening_ = false;
    if (error) {
        store_.reset();
        damaged_ = error->isDamage();
        openError_ = std::move(error);
        publish(Published::openError);
        log("open failed: " + openError_->errorDescription(), Diagnostics::Level::error);
    } else {
        store_ = std::move(store);
        damaged_ = false;
        openError_.reset();
        publish(Published::openError);
        reload();
        backfillThumbnails();
    }
    runWaiting();
}

void MediaLibrary::runWaiting() {
    // Work queued while opening may queue more (a recovery opens again): only this round runs.
    std::vector<std::function<void()>> waiting = std::move(whenOpen_);
    whenOpen_.clear();
    for (auto& work : waiting) work();
}

void MediaLibrary::whenOpen(std::function<void()> work) {
    if (!opening_) return work();
    whenOpen_.push_back(std::move(work));
}

template <class Work>
void MediaLibrary::later(Work work) {
    std::weak_ptr<MediaLibrary> weak = weak_from_this();
    whenOpen([weak, work = std::move(work)] {
        auto self = weak.lock();
        if (!self) return;
        try {
            work(*self);
        } catch (const std::exception& error) {
            log("history change failed: " + describe(error), Diagnostics::Level::error);
        }
    });
}

void MediaLibrary::reload() {
    if (!store_) return;
    try {
        const size_t wanted = std::max(size_t(kFirstLoad), records_.size());
        std::vector<HistoryRecord> live;
        std::optional<HistoryStore::PageEnd> after;
        do {
            HistoryStore::Page page = store_->page(false, after, kPageSize);
            live.insert(live.end(), std::make_move_iterator(page.records.begin()),
                        std::make_move_iterator(page.records.end()));
            after = std::move(page.next);
        } while (after && live.size() < wanted);
        records_ = std::move(live);
        olderFrom_ = std::move(after);
        publish(Published::records);
        items_.clear();
        items_.reserve(records_.size());
        for (const HistoryRecord& record : records_) items_.push_back(record.item);
        publish(Published::items);
    } catch (const std::exception& error) {
        log("read failed: " + describe(error), Diagnostics::Level::error);
    }
    refreshAvailability();
}

void MediaLibrary::loadOlder() {
    if (!store_ || !olderFrom_) return;
    try {
        HistoryStore::Page page = store_->page(false, olderFrom_, kPageSize);
        olderFrom_ = std::move(page.next);
        if (page.records.empty()) return;
        for (const HistoryRecord& record : page.records) items_.push_back(record.item);
        records_.insert(records_.end(), std::make_move_iterator(page.records.begin()),
                        std::make_move_iterator(page.records.end()));
        publish(Published::records);
        publish(Published::items);
    } catch (const std::exception& error) {
        log("read failed: " + describe(error), Diagnostics::Level::error);
    }
    refreshAvailability();
}

void MediaLibrary::reloadOne(const Uuid& id) {
    std::optional<HistoryRecord> stored;
    try {
        stored = store_->record(id);
    } catch (const std::exception&) {
    }
    if (!stored || stored->deleted) return reload();
    std::erase_if(records_, [&](const HistoryRecord& r) { return r.id() == id; });
    // The store's order: created descending, then the id text descending.
    const std::string text = id.string();
    auto at = std::find_if(records_.begin(), records_.end(), [&](const HistoryRecord& r) {
        if (r.item.created != stored->item.created) return r.item.created < stored->item.created;
        return r.id().string() < text;
    });
    const size_t index = size_t(at - records_.begin());
    records_.insert(at, *stored);
    publish(Published::records);
    std::erase_if(items_, [&](const MediaItem& item) { return item.id == id; });
    items_.insert(items_.begin() + std::ptrdiff_t(index), stored->item);
    publish(Published::items);
    refreshAvailability();
}

void MediaLibrary::refreshAvailability() {
    const uint64_t generation = availabilityGeneration_->fetch_add(1) + 1;
    std::vector<std::pair<Uuid, std::string>> snapshot;
    snapshot.reserve(records_.size());
    for (const HistoryRecord& record : records_) snapshot.emplace_back(record.id(), record.item.url.path());
    auto current = availabilityGeneration_;
    detached(
        [snapshot = std::move(snapshot), current, generation] {
            std::unordered_set<Uuid> gone;
            for (const auto& [id, path] : snapshot) {
                if (current->load() != generation) break;  // a newer check replaces this one
                if (!fileExists(path)) gone.insert(id);
            }
            return gone;
        },
        [generation](MediaLibrary& self, std::unordered_set<Uuid> gone) {
            if (self.availabilityGeneration_->load() != generation) return;
            if (gone == self.missing_) return;
            self.missing_ = std::move(gone);
            self.publish(Published::missing);
        });
}

// MARK: recording

void MediaLibrary::record(const MediaItem& item) {
    if (!preferences_.enabled) return;
    // A capture of the first seconds waits for the store; its failure can then only be logged.
    if (opening_) return later([item](MediaLibrary& self) { self.record(item); });
    if (!store_) throw notOpenFailure();
    auto existing = std::find_if(records_.begin(), records_.end(),
                                 [&](const HistoryRecord& record) { return record.id() == item.id; });
    std::optional<int64_t> byteSize;
    if (item.url.isFileURL())
        if (std::optional<uint64_t> size = fileSize(item.url.path())) byteSize = int64_t(*size);
    const bool found = existing != records_.end();
    const bool sameFile = found && existing->item.url.standardized() == item.url.standardized();
    HistoryRecord entry{.item = item,
                        .byteSize = byteSize ? byteSize : (found ? existing->byteSize : std::nullopt),
                        .thumbnail = sameFile ? existing->thumbnail : std::nullopt,
                        .deleted = false};
    store_->upsert(entry);
    reloadOne(item.id);
    makeThumbnail(item, found && !sameFile);
    if (preferences_.maxCount > 0 && int64_t(records_.size()) > preferences_.maxCount)
        scheduleRetention(kOverLimitDelay);
}

void MediaLibrary::makeThumbnail(const MediaItem& item, bool replace) {
    if (!store_ || !deps_.movies) return;
    detached(
        [item, replace, store = store_, folder = thumbnailFolder(), movies = deps_.movies] {
            if (replace)
                if (std::optional<Url> old = HistoryThumbnailer::existing(item.id, folder)) removeFileIfPresent(old->path());
            HistoryThumbnailer::Facts facts = HistoryThumbnailer::make(item, folder, HistoryThumbnailer::maxPixel, *movies);
            save(facts, item, *store);
            return facts;
        },
        [id = item.id](MediaLibrary& self, HistoryThumbnailer::Facts facts) { self.apply(facts, id); });
}

void MediaLibrary::save(const HistoryThumbnailer::Facts& facts, const MediaItem& item, HistoryStore& store) {
    try {
        if (facts.thumbnail) store.setThumbnail(facts.thumbnail, item.id);
    } catch (...) {
        // The backfill of the next open tries again.
    }
    try {
        store.updateMetadata(item.id, facts.byteSize, item.pixelSize ? std::nullopt : facts.pixelSize,
                             item.duration ? std::nullopt : facts.duration);
    } catch (...) {
        // The facts still reach the published entry.
    }
}

void MediaLibrary::apply(const HistoryThumbnailer::Facts& facts, const Uuid& id) {
    auto it = std::find_if(records_.begin(), records_.end(), [&](const HistoryRecord& r) { return r.id() == id; });
    if (it == records_.end()) return;
    HistoryRecord merged = *it;
    if (facts.thumbnail) merged.thumbnail = facts.thumbnail;
    if (facts.byteSize) merged.byteSize = facts.byteSize;
    if (!merged.item.pixelSize) merged.item.pixelSize = facts.pixelSize;
    if (!merged.item.duration) merged.item.duration = facts.duration;
    if (merged == *it) return;
    const size_t index = size_t(it - records_.begin());
    records_[index] = merged;
    publish(Published::records);
    items_[index] = merged.item;
    publish(Published::items);
}

void MediaLibrary::fileMoved(const Url& from, const Url& to) {
    if (opening_) return later([from, to](MediaLibrary& self) { self.fileMoved(from, to); });
    if (!store_) return;
    try {
        if (!store_->moveFile(from, to).empty()) reload();
    } catch (const std::exception& error) {
        log("path update failed: " + describe(error), Diagnostics::Level::warning);
    }
}

bool MediaLibrary::contains(const Url& file) {
    const std::string path = file.standardized().path();
    return std::any_of(records_.begin(), records_.end(),
                       [&](const HistoryRecord& r) { return r.item.url.standardized().path() == path; });
}

void MediaLibrary::forget(const std::vector<MediaItem>& items) {
    if (items.empty()) return;
    if (opening_) return later([items](MediaLibrary& self) { self.forget(items); });
    if (!store_) throw notOpenFailure();
    std::vector<Uuid> ids;
    for (const MediaItem& item : items) ids.push_back(item.id);
    store_->markDeleted(ids);
    const std::unordered_set<Uuid> gone(ids.begin(), ids.end());
    std::erase_if(records_, [&](const HistoryRecord& r) { return gone.count(r.id()) > 0; });
    publish(Published::records);
    std::erase_if(items_, [&](const MediaItem& item) { return gone.count(item.id) > 0; });
    publish(Published::items);
    for (const Uuid& id : ids) missing_.erase(id);
    publish(Published::missing);
    deps_.background->post([ids, folder = thumbnailFolder()] {
        for (const Uuid& id : ids)
            if (std::optional<Url> thumbnail = HistoryThumbnailer::existing(id, folder))
                removeFileIfPresent(thumbnail->path());
    });
    deps_.memory->forget(ids);
}

std::vector<Url> MediaLibrary::deleteItems(const std::vector<MediaItem>& items) {
    forget(items);
    std::vector<Url> failed;
    std::vector<Url> removedImages;
    for (const MediaItem& item : items) {
        const std::string path = item.url.path();
        if (!item.url.isFileURL() || !fileExists(path)) continue;
        // Deleted when the user says so, as the confirmation says: the grace and the clipboard
        // only hold back what retention expires by itself.
        const bool managed = HistoryRetention::ownsFile(item.url, deps_.managedFolder);
        try {
            if (managed)
                deps_.removeFile(path);
            else
                deps_.moveToTrash(path);
            if (isImageFile(item)) removedImages.push_back(item.url);
        } catch (const std::exception& error) {
            failed.push_back(item.url);
            log("delete failed (." + item.url.pathExtension() + "): " + describe(error), Diagnostics::Level::warning);
        }
    }
    imagesRemoved(removedImages);
    return failed;
}

void MediaLibrary::imagesRemoved(const std::vector<Url>& files) {
    if (!onImageRemoved) return;
    for (const Url& file : files) onImageRemoved(file);
}

// MARK: preferences

void MediaLibrary::setPreferences(const HistoryPreferences& preferences) {
    const HistoryPreferences previous = preferences_;
    preferences_ = preferences;
    publish(Published::preferences);
    preferencesChanged(previous);
}

void MediaLibrary::preferencesChanged(const HistoryPreferences& previous) {
    if (preferences_ == previous) return;
    const HistoryPreferences clamped = preferences_.clamped();
    if (!(clamped == preferences_)) {
        const HistoryPreferences unclamped = preferences_;
        preferences_ = clamped;
        publish(Published::preferences);
        preferencesChanged(unclamped);
        return;
    }
    preferences_.save(*deps_.defaults);
    if (preferences_.retentionDays != previous.retentionDays || preferences_.maxCount != previous.maxCount)
        scheduleRetention(kSettingsDelay);
}

std::unordered_set<std::string> MediaLibrary::clipboardPaths() const {
    std::unordered_set<std::string> paths;
    if (!deps_.clipboardFiles) return paths;
    for (const Url& file : deps_.clipboardFiles())
        if (file.isFileURL()) paths.insert(file.standardized().path());
    return paths;
}

// MARK: maintenance

void MediaLibrary::startMaintenance() {
    if (maintenance_) maintenance_->cancel();
    runRetention();
    std::weak_ptr<MediaLibrary> weak = weak_from_this();
    maintenance_ = deps_.scheduler->scheduleRepeating(kMaintenanceInterval, [weak] {
        if (auto self = weak.lock()) self->runRetention();
    });
}

void MediaLibrary::scheduleRetention(double seconds) {
    if (pendingRetention_) pendingRetention_->cancel();
    std::weak_ptr<MediaLibrary> weak = weak_from_this();
    pendingRetention_ = deps_.scheduler->schedule(seconds, [weak] {
        if (auto self = weak.lock()) {
            self->pendingRetention_.reset();
            self->runRetention();
        }
    });
}

void MediaLibrary::runRetention() {
    if (opening_) return later([](MediaLibrary& self) { self.runRetention(); });
    if (!store_) return;
    struct Summary {
        size_t removed = 0, files = 0;
        int thumbnails = 0;
        bool failed = false;
    };
    std::weak_ptr<MediaLibrary> weak = weak_from_this();
    detached(
        [weak, store = store_, days = preferences_.retentionDays, maxCount = preferences_.maxCount,
         now = deps_.clock->now(), managed = deps_.managedFolder, thumbnails = thumbnailFolder(),
         protectedPaths = clipboardPaths()]() -> Summary {
            // Each batch reaches the lists as soon as it is done: years of history expire in
            // thousands of batches, and none of them is held until the end.
            Summary summary;
            auto batchDone = [&](HistoryRetentionResult batch) {
                summary.removed += batch.removedIDs.size();
                summary.files += batch.deletedFiles.size();
                summary.thumbnails += batch.deletedThumbnails;
                MainActor::post([weak, batch = std::move(batch)]() mutable {
                    if (auto self = weak.lock()) self->retentionBatchDone(std::move(batch));
                });
            };
            try {
                store->applyRetention(days, maxCount, now, managed, thumbnails, protectedPaths, kGrace, batchDone);
            } catch (...) {
                summary.failed = true;  // that batch was rolled back; the next run tries again
            }
            return summary;
        },
        [](MediaLibrary& self, Summary summary) {
            const bool changed = summary.removed > 0 || summary.thumbnails > 0 || self.retentionHidLive_;
            self.retentionHidLive_ = false;
            if (!changed) return;
            if (summary.removed > 0 || summary.thumbnails > 0)
                log("retention removed " + std::to_string(summary.removed) + " entries, " +
                        std::to_string(summary.files) + " temp files, " + std::to_string(summary.thumbnails) +
                        " thumbnails",
                    Diagnostics::Level::info);
            self.reload();
        });
}

void MediaLibrary::retentionBatchDone(HistoryRetentionResult batch) {
    // An entry retention hid keeps its row until its file can go, but leaves the lists (and so
    // the panel, its cards and contains()) at once.
    const std::unordered_set<Uuid> hidden(batch.tombstonedIDs.begin(), batch.tombstonedIDs.end());
    if (std::any_of(records_.begin(), records_.end(), [&](const HistoryRecord& r) { return hidden.count(r.id()) > 0; }))
        retentionHidLive_ = true;
    std::vector<Uuid> gone = std::move(batch.removedIDs);
    gone.insert(gone.end(), batch.tombstonedIDs.begin(), batch.tombstonedIDs.end());
    deps_.memory->forget(gone);
    imagesRemoved(batch.deletedFiles);
}

void MediaLibrary::backfillThumbnails() {
    if (!store_ || !deps_.movies) return;
    std::vector<MediaItem> pending;
    for (const HistoryRecord& record : records_)
        if (!record.thumbnail) pending.push_back(record.item);
    if (pending.empty()) return;
    std::weak_ptr<MediaLibrary> weak = weak_from_this();
    deps_.background->post([weak, pending = std::move(pending), store = store_, folder = thumbnailFolder(),
                            movies = deps_.movies] {
        for (const MediaItem& item : pending) {
            if (!item.url.isFileURL() || !fileExists(item.url.path())) continue;
            HistoryThumbnailer::Facts facts = HistoryThumbnailer::make(item, folder, HistoryThumbnailer::maxPixel, *movies);
            save(facts, item, *store);
            if (weak.expired()) continue;
            MainActor::post([weak, facts, id = item.id] {
                if (auto self = weak.lock()) self->apply(facts, id);
            });
        }
    });
}

void MediaLibrary::storageUsage(std::function<void(StorageUsage)> done) {
    const Url thumbnails = thumbnailFolder(), managed = deps_.managedFolder, database = databaseURL();
    detached(
        [thumbnails, managed, database] {
            StorageUsage usage;
            usage.thumbnails = folderSize(thumbnails.path());
            usage.temporaryCaptures = folderSize(managed.path());
            for (const Url& file : HistoryStore::databaseFiles(database))
                if (std::optional<uint64_t> size = fileSize(file.path())) usage.database += int64_t(*size);
            return usage;
        },
        [done = std::move(done)](MediaLibrary&, StorageUsage usage) {
            if (done) done(usage);
        });
}

void MediaLibrary::clearAll() {
    if (opening_) return later([](MediaLibrary& self) { self.clearAll(); });
    if (!store_) throw notOpenFailure();
    std::vector<HistoryRecord> removed = store_->removeAll();
    records_.clear();
    publish(Published::records);
    items_.clear();
    publish(Published::items);
    missing_.clear();
    publish(Published::missing);
    deps_.memory->clear();
    detached(
        [removed = std::move(removed), managed = deps_.managedFolder, thumbnails = thumbnailFolder(),
         now = deps_.clock->now()] {
            // The user cleared the history: its unsaved captures go now, as the confirmation
            // says, whether or not they are young or on the clipboard; no row is left for a later
            // pass to find them by.
            HistoryRetentionResult result = HistoryStore::cleanFiles(
                removed, {}, managed, thumbnails, {}, now, -std::numeric_limits<double>::infinity());
            log("cleared " + std::to_string(removed.size()) + " entries, " + std::to_string(result.deletedFiles.size()) +
                    " temp files",
                Diagnostics::Level::info);
            return result.deletedFiles;
        },
        [](MediaLibrary& self, std::vector<Url> deleted) { self.imagesRemoved(deleted); });
}

void MediaLibrary::resolveOpenFailureIfNeeded() {
    if (!openError_ || store_ || opening_ || !deps_.alerts) return;
    Alert alert;
    alert.message = "캡처 기록을 열지 못했어요";
    if (damaged_) {
        alert.informativeText =
            "기록 파일이 손상됐을 수 있어요. 복구를 시도하거나 기록을 새로 시작할 수 있어요.\n"
            "초기화하면 기존 파일은 날짜가 붙은 복구 폴더로 옮겨져요.\n\n" +
            openError_->errorDescription();
        alert.buttons = {kSalvageButton, kResetButton, kContinueButton, kQuitButton};
    } else {
        // Nothing is damaged (busy, read-only, a full disk): a salvage or reset would only
        // move a good file aside.
        alert.informativeText = openError_->errorDescription();
        alert.buttons = {kContinueButton, kQuitButton};
    }
    const size_t chosen = deps_.alerts->runModal(alert);
    const std::string button = chosen < alert.buttons.size() ? alert.buttons[chosen] : kQuitButton;
    if (button == kSalvageButton || button == kResetButton)
        return reopenAndResolve(button == kSalvageButton ? Recovery::salvage : Recovery::reset);
    if (button == kContinueButton) return;  // not open: each recording fails with the open error's description
    if (deps_.terminate) deps_.terminate();
}

// The user is asked again, with the new error, until the store opens or the user quits.
void MediaLibrary::reopenAndResolve(Recovery recovery) {
    open(recovery);
    later([](MediaLibrary& self) { self.resolveOpenFailureIfNeeded(); });
}

}  // namespace capture::app
