#pragma once
// CaptureCore/History: the capture history: its SQLite store, records, retention, filters, layout.
// The capture history: one row per recorded capture in the table `captures` of one SQLite file
// ("History.sqlite"), over one connection. Every instance operation runs synchronously on the
// store's serial queue "com.brisklet.capture.history", so callers on any thread are serialised
// and the connection (opened without SQLite's own mutex) is never used by two threads at once.
// Operations throw HistoryStoreError and never log (but for the count of legacy entries the
// import had to skip); the static file operations (recovery, clean-up) use no connection.
//
// The folder of the database is made private (0700) and the database with its "-wal" and
// "-shm" companions 0600. Every connection is defensive (SQLITE_DBCONFIG_DEFENSIVE, no trusted
// schema), since the file it opens may be damaged or not ours. Every value reaches SQL as a bound
// parameter.
//
// Thread: any, except from inside another operation of the same store.
//
//   HistoryStore store(AppFolders::support().appending("History.sqlite"));
//   store.upsert(HistoryRecord{.item = item});
//   auto live = store.records(false);

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "CaptureCore/History/HistoryFilter.h"
#include "CaptureCore/History/HistoryRecord.h"
#include "CaptureCore/History/HistoryRetention.h"
#include "CaptureCore/History/HistoryStoreError.h"
#include "CaptureCore/History/HistoryTextMatch.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

// SQLite's handles, declared here so users of the store need not include SQLite.
struct sqlite3;
struct sqlite3_stmt;

namespace capture {

class HistoryStore {
public:
    struct Null {
        friend bool operator==(Null, Null) { return true; }
    };
    using SQLValue = std::variant<std::string, int64_t, double, Null>;

    // Creates the folder (std::system_error on failure), opens or creates the database, checks
    // it and brings its schema to version 1. Throws HistoryStoreError: `open` when SQLite cannot
    // open the file or it is busy, locked or read-only; `corrupt` only for a damaged file. A
    // failed construction leaves nothing open and an existing file as it was (only its mode is
    // made private). Runs on the caller's thread.
    explicit HistoryStore(Url url);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const Url& url() const { return url_; }

    // Inserts or replaces by id (a replaced row keeps nothing of its old values).
    void upsert(const HistoryRecord& record);
    // All in one transaction: one failing record stores none of them.
    void upsert(const std::vector<HistoryRecord>& records);
    // Newest first (created, then id, descending).
    std::vector<HistoryRecord> records(bool includeDeleted);
    // Where a page of the listing ends: the stored creation time and id text of its last row.
    struct PageEnd {
        double created = 0;
        std::string id;
        friend bool operator==(const PageEnd&, const PageEnd&) = default;
    };
    struct Page {
        std::vector<HistoryRecord> records;
        std::optional<PageEnd> next;  // nothing once the listing is done
    };
    // The listing of records(includeDeleted) a page at a time, so that no caller holds every
    // row at once: at most `limit` (at least 1) rows after `after`, the first page without it.
    // A row that does not decode counts towards the page but is not in it.
    Page page(bool includeDeleted, const std::optional<PageEnd>& after, int64_t limit);
    std::optional<HistoryRecord> record(const Uuid& id);
    // The filter answered by SQLite; text outside ASCII is matched in memory (HistoryTextMatch)
    // over every live row of the kind and age, the limit applied after the match.
    std::vector<HistoryRecord> records(const HistoryFilter& matching, Date now);
    int64_t count(bool includeDeleted);
    void markDeleted(const std::vector<Uuid>& ids);
    void remove(const std::vector<Uuid>& ids);
    // Every row, deleted or not, as it was before the delete.
    std::vector<HistoryRecord> removeAll();
    // Repoints every row of the old (standardised) path; returns their ids.
    std::vector<Uuid> moveFile(const Url& from, const Url& to);
    void setThumbnail(const std::optional<Url>& thumbnail, const Uuid& id);
    // Absent values keep the stored ones.
    void updateMetadata(const Uuid& id, std::optional<int64_t> byteSize, std::optional<Size> pixelSize,
                        std::optional<double> duration);

    // Expires entries (HistoryRetention::expired) in one transaction, then cleans their files on
    // the caller's thread. An expired entry whose unsaved file still exists and is younger than
    // `grace` or protected stays as a deleted row (hidden, listed in `tombstonedIDs`) until a later
    // pass can delete row and file, so no unsaved file is left without a row.
    // SQLite selects the expired rows through the indexes, so a pass reads the rows that expire
    // (and with a count limit steps over the kept ones in the index), never the whole history.
    // The first pass of an open store also makes the sweeps that must look at everything: rows
    // whose id is not UUID text are deleted, and thumbnails of no entry (a crash between a
    // thumbnail and its row); later passes remove only the removed entries' own thumbnails.
    //
    // The rows go `kRetentionBatch` at a time, each batch in a transaction of its own with its
    // files cleaned before the next is read, so other work on the store waits at most one batch
    // and a pass over millions of rows holds no more than one batch. With `batchDone`, each batch's
    // result goes there as soon as it is done (on the caller's thread) and the pass returns an
    // empty result; without it, the pass returns all of them together. A batch that fails throws:
    // it is rolled back, the batches before it stand.
    using RetentionBatchDone = std::function<void(HistoryRetentionResult)>;
    static constexpr int64_t kRetentionBatch = 2000;
    HistoryRetentionResult applyRetention(int64_t retentionDays, int64_t maxCount, Date now,
                                          const Url& managedFolder, const Url& thumbnailFolder,
                                          const std::unordered_set<std::string>& protectedPaths,
                                          double grace, const RetentionBatchDone& batchDone = nullptr);
    // Orphan thumbnails first, then the unsaved files HistoryRetention::filesToDelete allows.
    // Never fails; a file that cannot be deleted stays and is not listed.
    static HistoryRetentionResult cleanFiles(const std::vector<HistoryRecord>& removed,
                                             const std::vector<HistoryRecord>& remaining,
                                             const Url& managedFolder, const Url& thumbnailFolder,
                                             const std::unordered_set<std::string>& protectedPaths, Date now,
                                             double grace);

    // Imports the legacy list (a JSON array of media items) once: element by element, only file
    // URLs, skipping ids already present; then moves the list to "<name>.migrated" (or
    // ".migrated-<unix seconds>"). Returns the number imported; 0 without a list. A list that is
    // no JSON array, or a failed write, throws and leaves the list in place.
    int importLegacyJSON(const Url& list);

    // Finalizes every statement and closes; later operations throw `notOpen`. Harmless twice.
    void close();

    // The database, then the same path + "-wal" and + "-shm".
    static std::array<Url, 3> databaseFiles(const Url& database);
    // Moves the database files into a new dated folder under `recoveryRoot` and returns it.
    // Throws std::system_error. Only for a damaged database that no store has open.
    static Url moveAside(const Url& database, const Url& recoveryRoot, Date date);
    // Copies the damaged files into a new dated folder, reads what it can from the copy, builds a
    // new database of those rows and renames it over the damaged one. Returns the rows written.
    // The user is never left without a database: a rebuilt file that cannot be put in place stays
    // beside it and the error says where.
    static int salvage(const Url& database, const Url& recoveryRoot, Date date);

private:
    template <class F>
    auto onQueue(F&& work) -> decltype(work());

    // cleanFiles() with the remaining entries asked for: `referenced` for a standardised path,
    // `liveIDs` for the sweep of the whole thumbnail folder (empty: only the thumbnails named by
    // the removed entries' ids go).
    static HistoryRetentionResult cleanFiles(const std::vector<HistoryRecord>& removed,
                                             const std::function<bool(const std::string&)>& referenced,
                                             const std::function<std::unordered_set<Uuid>()>& liveIDs,
                                             const Url& managedFolder, const Url& thumbnailFolder,
                                             const std::unordered_set<std::string>& protectedPaths, Date now,
                                             double grace);

    void openSequence();
    void migrate();
    // Every column of the schema is there; a missing one throws `corrupt`.
    void checkSchema();
    void addIndexes();
    static std::unordered_set<std::string> tableColumns(sqlite3* db);
    // The column list with NULL for each column the table lacks, for reading what is left.
    static std::string selectWhatExistsSQL(sqlite3* db);
    void closeHandle();
    void execute(const std::string& sql);
    std::optional<std::string> scalarText(const std::string& sql);
    int64_t scalarInt(const std::string& sql);
    // Runs a query and reads the first row with `read`; no row gives the empty value.
    template <class Read>
    auto firstColumn(const std::string& sql, Read read) -> decltype(read(nullptr));
    sqlite3_stmt* prepared(const std::string& sql);
    void bind(sqlite3_stmt* statement, const std::vector<SQLValue>& values);
    // prepared() with the values bound; reset again when a bind fails.
    sqlite3_stmt* bound(const std::string& sql, const std::vector<SQLValue>& values);
    void run(const std::string& sql, const std::vector<SQLValue>& values);
    // With a statement from prepared(), for loops that run one text many times.
    void run(sqlite3_stmt* statement, const std::vector<SQLValue>& values);
    // `keep`, when given, sees the raw path of each row before it is decoded.
    std::vector<HistoryRecord> select(const std::string& sql, const std::vector<SQLValue>& values,
                                      const HistoryTextMatch* keep = nullptr, int64_t limit = 0);
    void write(const HistoryRecord& record, sqlite3_stmt* insert = nullptr);
    static const std::string& insertSQL();
    template <class Body>
    void transaction(Body&& body);
    HistoryStoreError queryError(int code) const;
    // The end of stepping `statement`, whose last step answered `rc`: reset for its next use, and
    // the query's error thrown unless the steps ran to SQLITE_DONE.
    void endSteps(sqlite3_stmt* statement, int rc);

    // Folds the write-ahead log into the database file, so the file alone holds every row.
    void checkpoint();

    static const std::string& selectAllSQL();
    static bool hasFiniteNumbers(const MediaItem& item);
    static void makeDefensive(sqlite3* db);
    static std::optional<HistoryRecord> row(sqlite3_stmt* statement);
    // The rows of a select whose last column is the rowid: `read` counts every row (also those that
    // do not decode), `lastRowid` (when given) gets the last rowid read.
    std::vector<HistoryRecord> scan(const std::string& sql, const std::vector<SQLValue>& values, size_t& read,
                                    int64_t* lastRowid);
    static std::string escapeLike(const std::string& text);
    static std::optional<std::vector<HistoryRecord>> readWhatYouCan(const Url& database);
    static Url uniqueRecoveryFolder(const Url& database, const Url& root, Date date);

    Url url_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::unique_ptr<SerialQueue> queue_;
    bool swept_ = false;  // a retention pass swept the whole table and thumbnail folder; on the queue
};

}  // namespace capture
