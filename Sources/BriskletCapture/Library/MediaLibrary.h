#pragma once
// BriskletCapture/Library: the capture history's owner, thumbnails, clipboard and file work.
// The owner of the capture history on the main actor: every capture, recording and edited copy
// is recorded here with its thumbnail and file facts; the published lists (`records`, `items`,
// `missing`, `openError`, `preferences`) follow the database, and the maintenance keeps it
// healthy (hourly and debounced retention, thumbnail backfill, clearing, storage usage, the
// recovery prompt after a failed open). Observers hear which property was published.
//
// The store opens on the injected background executor (its integrity check reads the whole file,
// seconds for years of history), so creating the library never waits on the disk; until the open
// has ended the lists are empty and what changes the history waits in `whenOpen`. The salvage or
// reset chosen in the recovery alert runs there too, before the open of what it leaves.
//
// File-system and image work runs on the injected background executor; results come back on
// the main actor through tasks that hold the library weakly. Timers come from the injected
// scheduler, "now" from the injected clock.
//
//   auto library = MediaLibrary::create(deps);   // opens "History.sqlite" in deps.folder
//   library->record(item);                        // throws HistoryStoreError
//
// Thread: main actor only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "BriskletCapture/Library/History/HistoryThumbnailer.h"
#include "BriskletCapture/Library/MediaLibraryService.h"
#include "BriskletCapture/Library/ThumbnailMemory.h"
#include "BriskletCapture/Services/AlertPresenter.h"
#include "CaptureCore/History/HistoryPreferences.h"
#include "CaptureCore/History/HistoryRecord.h"
#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/History/HistoryStoreError.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Platform/MovieReader.h"

namespace capture::app {

class MediaLibrary : public MediaLibraryService, public std::enable_shared_from_this<MediaLibrary> {
public:
    static constexpr double kMaintenanceInterval = 3600;
    static constexpr double kGrace = 600;
    static constexpr double kOverLimitDelay = 1;
    static constexpr double kSettingsDelay = 3;

    struct Dependencies {
        Url folder;         // database, "Thumbnails", "Recovery", "History.json"
        Url managedFolder;  // unsaved captures
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<Executor> background;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<const platform::MovieReader> movies;
        std::shared_ptr<AlertPresenter> alerts;
        UserDefaults* defaults = nullptr;     // empty: the standard defaults
        ThumbnailMemory* memory = nullptr;    // empty: the shared one
        std::function<std::vector<Url>()> clipboardFiles;
        std::function<void(const std::string& path)> removeFile;   // throws with a description
        std::function<void(const std::string& path)> moveToTrash;  // throws with a description
        std::function<void()> terminate;
    };

    // `opening`: the store's opening (or a recovery before it) started or ended; isOpening() says which.
    enum class Published { items, records, missing, openError, preferences, opening };

    struct StorageUsage {
        int64_t thumbnails = 0;
        int64_t temporaryCaptures = 0;
        int64_t database = 0;
        friend bool operator==(const StorageUsage&, const StorageUsage&) = default;
    };

    // The alert's buttons. A damaged database is offered salvage and reset; any other failure
    // (busy, read-only, full disk) only continuing without history or quitting.
    static constexpr const char* kSalvageButton = "복구 시도";
    static constexpr const char* kResetButton = "초기화";
    static constexpr const char* kContinueButton = "기록 없이 계속";
    static constexpr const char* kQuitButton = "종료";

    static std::shared_ptr<MediaLibrary> create(Dependencies deps);
    ~MediaLibrary() override;

    // The newest live entries are read a page at a time, at most kFirstLoad of them when the list
    // is read anew (more when older ones were asked for since), so a history of millions of rows
    // never loads whole on the main actor; loadOlder() appends the next page.
    static constexpr int64_t kPageSize = 1000;
    static constexpr int64_t kFirstLoad = 10000;
    bool hasOlder() const { return olderFrom_.has_value(); }
    void loadOlder();

    // Published state.
    std::vector<MediaItem> items() override { return items_; }
    const std::vector<HistoryRecord>& records() const { return records_; }
    const std::unordered_set<Uuid>& missing() const { return missing_; }
    const std::optional<HistoryStoreError>& openError() const { return openError_; }
    const HistoryPreferences& preferences() const { return preferences_; }
    // Assigning runs the change handler: clamps (publishing again), saves, reschedules retention.
    void setPreferences(const HistoryPreferences& preferences);
    void observe(std::function<void(Published)> observer);

    // Called on the main actor with each image file the library deleted or trashed and each
    // capture file a retention or clearing pass deleted, so the edit sidecars can follow.
    std::function<void(const Url& file)> onImageRemoved;

    bool isOpen() const { return store_ != nullptr; }
    // Whether the store's opening, or the salvage or reset before it, is still running in the
    // background.
    bool isOpening() const { return opening_; }
    void whenOpen(std::function<void()> work) override;
    Url thumbnailFolder() const { return HistoryThumbnailer::folder(deps_.folder); }
    Url databaseURL() const { return deps_.folder.appending("History.sqlite"); }

    void record(const MediaItem& item) override;
    void fileMoved(const Url& from, const Url& to) override;
    bool contains(const Url& file) override;
    void forget(const std::vector<MediaItem>& items);
    std::vector<Url> deleteItems(const std::vector<MediaItem>& items) override;
    void refreshAvailability();

    int64_t retentionDays() override { return preferences_.retentionDays; }
    bool openAtLaunch() override { return preferences_.openAtLaunch; }

    // Maintenance.
    void startMaintenance() override;
    void runRetention();
    void scheduleRetention(double seconds);
    void storageUsage(std::function<void(StorageUsage)> done);
    void clearAll();
    void resolveOpenFailureIfNeeded() override;

private:
    explicit MediaLibrary(Dependencies deps);
    enum class Recovery { none, salvage, reset };
    // Starts opening the store in the background, after the recovery the user chose; finishOpen()
    // or recoveryFailed() takes the outcome on the main actor.
    void open(Recovery recovery = Recovery::none);
    // Thread: background. The salvage or reset with its log line; its failure, none on success.
    static std::optional<HistoryStoreError> recover(Recovery recovery, const Url& database, const Url& recoveryRoot,
                                                    Date now);
    void finishOpen(std::shared_ptr<HistoryStore> store, std::optional<HistoryStoreError> error);
    void recoveryFailed(HistoryStoreError error);
    // Runs what waited for the open to end.
    void runWaiting();
    // Runs `work(*this)` once the open has ended, while the library lives; a failure is logged.
    template <class Work>
    void later(Work work);
    void reopenAndResolve(Recovery recovery);
    void reload();
    // What reload() gives after one entry was written, without reading every row again: the
    // stored row read back by id and put where the store's order puts it.
    void reloadOne(const Uuid& id);
    void makeThumbnail(const MediaItem& item, bool replace);
    static void save(const HistoryThumbnailer::Facts& facts, const MediaItem& item, HistoryStore& store);
    void apply(const HistoryThumbnailer::Facts& facts, const Uuid& id);
    void backfillThumbnails();
    void preferencesChanged(const HistoryPreferences& previous);
    std::unordered_set<std::string> clipboardPaths() const;
    HistoryStoreError notOpenFailure() const;
    void publish(Published what);
    void imagesRemoved(const std::vector<Url>& files);
    // One batch of a retention pass, on the main thread: its entries leave the memory of
    // thumbnails and its deleted images their sidecars; the lists reload once the pass is over.
    void retentionBatchDone(HistoryRetentionResult batch);
    bool retentionHidLive_ = false;  // a batch of the running pass hid an entry of the lists
    // Runs `work` on the background executor and `then` on the main actor while the library lives.
    template <class Work, class Then>
    void detached(Work work, Then then);

    Dependencies deps_;
    std::vector<MediaItem> items_;
    std::vector<HistoryRecord> records_;
    std::optional<HistoryStore::PageEnd> olderFrom_;  // where the unread older entries begin
    std::unordered_set<Uuid> missing_;
    std::optional<HistoryStoreError> openError_;
    bool damaged_ = false;  // the last open failed on a damaged file: salvage and reset apply
    HistoryPreferences preferences_;
    std::shared_ptr<HistoryStore> store_;
    bool opening_ = false;
    std::vector<std::function<void()>> whenOpen_;  // waiting for the open to end, in order
    std::shared_ptr<TimerHandle> maintenance_;
    std::shared_ptr<TimerHandle> pendingRetention_;
    std::shared_ptr<std::atomic<uint64_t>> availabilityGeneration_ = std::make_shared<std::atomic<uint64_t>>(0);
    std::vector<std::function<void(Published)>> observers_;
};

}  // namespace capture::app
