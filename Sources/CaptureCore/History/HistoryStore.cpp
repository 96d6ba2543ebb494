#include "CaptureCore/History/HistoryStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <ctime>
#include <system_error>
#include <type_traits>
#include <unordered_map>

#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

namespace {

// Every query and insert names the columns in the schema's order through this one list.
constexpr const char* kColumns =
    "id, kind, source, path, file_name, byte_size, width, height, duration, thumbnail_path, "
    "created, deleted, screen_x, screen_y, screen_w, screen_h";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS captures (\n"
    "    id TEXT PRIMARY KEY NOT NULL,\n"
    "    kind TEXT NOT NULL,\n"
    "    source TEXT NOT NULL,\n"
    "    path TEXT NOT NULL,\n"
    "    file_name TEXT NOT NULL,\n"
    "    byte_size INTEGER,\n"
    "    width REAL,\n"
    "    height REAL,\n"
    "    duration REAL,\n"
    "    thumbnail_path TEXT,\n"
    "    created REAL NOT NULL,\n"
    "    deleted INTEGER NOT NULL DEFAULT 0,\n"
    "    screen_x REAL, screen_y REAL, screen_w REAL, screen_h REAL\n"
    ")";

// The names of kColumns, in order.
const std::vector<std::string>& columnNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        std::string list = kColumns;
        size_t start = 0;
        while (start < list.size()) {
            size_t end = list.find(", ", start);
            if (end == std::string::npos) end = list.size();
            out.push_back(list.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }();
    return names;
}

// Values longer than these were never written by this store: a path is at most PATH_MAX, a kind
// or source a short name. A row holding more is read as damaged (a path) or without the value,
// and the bytes are never copied out of SQLite.
constexpr int kMaxPathBytes = 4096;
constexpr int kMaxIdBytes = 64;
constexpr int kMaxNameBytes = 64;

int bytesOf(sqlite3_stmt* statement, int column) { return sqlite3_column_bytes(statement, column); }

std::string text(sqlite3_stmt* statement, int column) {
    const unsigned char* bytes = sqlite3_column_text(statement, column);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

bool isNull(sqlite3_stmt* statement, int column) {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

// The file name a row's URL would have, without building the URL: the stored path is already
// standard for every row this store wrote.
std::string fileNameOfPath(std::string_view path) {
    bool standard = !path.empty() && path.back() != '/' && path.find("//") == std::string_view::npos &&
                    path.find("/.") == std::string_view::npos;
    return standard ? lastPathComponent(path) : lastPathComponent(standardizedPath(path));
}

// Group and others lose every bit of an existing file of the database; a missing one is left for
// SQLite, which gives its companions the database's own mode.
void makePrivate(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077))
        ::chmod(path.c_str(), st.st_mode & 0700);
}

// Missing folders are made 0700; an existing one is tightened only when it is ours and not a
// shared sticky folder such as /tmp, so a database opened in an odd place never locks others out.
std::error_code createHistoryFolder(const std::string& folder) {
    if (auto ec = createDirectories(folder, 0700)) return ec;
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid() && !(st.st_mode & S_ISVTX) &&
        (st.st_mode & 077))
        ::chmod(folder.c_str(), 0700);
    return {};
}

void createPrivateDatabaseFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

constexpr uint64_t kLegacyListMaxBytes = uint64_t(64) << 20;

bool isDamageCode(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

const std::string& HistoryStore::selectAllSQL() {
    static const std::string sql = std::string("SELECT ") + kColumns + " FROM captures";
    return sql;
}

void HistoryStore::makeDefensive(sqlite3* db) {
    // A damaged or foreign file must not be able to run schema code with side effects, nor let
    // SQL write the file's structure directly.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr));
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, static_cast<int*>(nullptr));
}

template <class F>
auto HistoryStore::onQueue(F&& work) -> decltype(work()) {
    using R = decltype(work());
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        queue_->sync([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        queue_->sync([&] {
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

// MARK: opening and closing

HistoryStore::HistoryStore(Url url)
    : url_(std::move(url)), queue_(std::make_unique<SerialQueue>("com.brisklet.capture.history")) {
    openSequence();
}

HistoryStore::~HistoryStore() {
    queue_.reset();  // nothing can be queued any more: every operation waits for its own work
    closeHandle();
}

void HistoryStore::openSequence() {
    const std::string path = url_.path();
    if (auto ec = createHistoryFolder(parentPath(path)))
        throw std::system_error(ec, "cannot create the history folder");
    createPrivateDatabaseFile(path);
    for (const auto& file : databaseFiles(url_)) makePrivate(file.path());

    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK || !handle) {
        std::string message = handle ? sqlite3_errmsg(handle) : "sqlite";
        sqlite3_close_v2(handle);
        throw HistoryStoreError(HistoryStoreError::Reason::open, rc, message);
    }
    db_ = handle;
    makeDefensive(db_);
    sqlite3_busy_timeout(db_, 2000);
    try {
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=NORMAL");
        auto check = scalarText("PRAGMA quick_check");
        if (!check || *check != "ok")
            throw HistoryStoreError(HistoryStoreError::Reason::corrupt, SQLITE_CORRUPT, check.value_or(""));
        migrate();
        checkSchema();
        addIndexes();
    } catch (const HistoryStoreError& e) {
        closeHandle();
        // Only a damaged file is `corrupt`; a busy, locked or read-only one is reported as what
        // it is, so nobody offers to reset a database that is merely in use.
        if (e.reason == HistoryStoreError::Reason::query)
            throw HistoryStoreError(
                isDamageCode(e.code) ? HistoryStoreError::Reason::corrupt : HistoryStoreError::Reason::open,
                e.code, e.message);
        throw;
    }
}

void HistoryStore::migrate() {
    if (scalarInt("PRAGMA user_version") > 0) return;
    execute(kCreateTable);
    execute("CREATE INDEX IF NOT EXISTS captures_created ON captures(created DESC)");
    execute("CREATE INDEX IF NOT EXISTS captures_path ON captures(path)");
    execute("PRAGMA user_version = 1");
}

// Indexes that came after version 1: an index changes no row, so the version stays and any store
// of version 1 keeps working on the file. A later version keeps the indexes it chose.
void HistoryStore::addIndexes() {
    if (scalarInt("PRAGMA user_version") > 1) return;
    // Only the rows marked deleted, which retention reads on every pass: few, whatever the history holds.
    execute("CREATE INDEX IF NOT EXISTS captures_deleted ON captures(deleted) WHERE deleted <> 0");
}

// A file whose version says 1 but whose table lacks a column opened and then failed every read
// for ever ("no such column"): it is damage like any other, so the user is offered the repair.
void HistoryStore::checkSchema() {
    const auto present = tableColumns(db_);
    for (const auto& column : columnNames())
        if (!present.count(column))
            throw HistoryStoreError(HistoryStoreError::Reason::corrupt, SQLITE_CORRUPT,
                                    "the table captures has no column " + column);
}

std::unordered_set<std::string> HistoryStore::tableColumns(sqlite3* db) {
    std::unordered_set<std::string> out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(captures)", -1, &statement, nullptr) == SQLITE_OK && statement)
        while (sqlite3_step(statement) == SQLITE_ROW)
            if (const unsigned char* name = sqlite3_column_text(statement, 1))
                out.insert(reinterpret_cast<const char*>(name));
    sqlite3_finalize(statement);
    return out;
}

std::string HistoryStore::selectWhatExistsSQL(sqlite3* db) {
    const auto present = tableColumns(db);
    std::string sql = "SELECT ";
    bool first = true;
    for (const auto& column : columnNames()) {
        sql += first ? "" : ", ";
        sql += present.count(column) ? column : "NULL";
        first = false;
    }
    return sql + " FROM captures";
}

void HistoryStore::close() {
    onQueue([this] { closeHandle(); });
}

void HistoryStore::closeHandle() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// MARK: building blocks (on the queue)

HistoryStoreError HistoryStore::queryError(int code) const {
    return HistoryStoreError(HistoryStoreError::Reason::query, code, db_ ? sqlite3_errmsg(db_) : "closed");
}

void HistoryStore::execute(const std::string& sql) {
    if (!db_) throw HistoryStoreError(HistoryStoreError::Reason::notOpen, 0, "");
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw queryError(rc);
}

sqlite3_stmt* HistoryStore::prepared(const std::string& sql) {
    if (!db_) throw HistoryStoreError(HistoryStoreError::Reason::notOpen, 0, "");
    if (auto it = statements_.find(sql); it != statements_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        throw queryError(rc);
    }
    statements_.emplace(sql, statement);
    return statement;
}

void HistoryStore::bind(sqlite3_stmt* statement, const std::vector<SQLValue>& values) {
    int index = 1;
    for (const auto& value : values) {
        int rc = std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>)
                    return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                               SQLITE_UTF8);
                else if constexpr (std::is_same_v<T, int64_t>)
                    return sqlite3_bind_int64(statement, index, v);
                else if constexpr (std::is_same_v<T, double>)
                    return sqlite3_bind_double(statement, index, v);
                else
                    return sqlite3_bind_null(statement, index);
            },
            value);
        if (rc != SQLITE_OK) throw queryError(rc);
        ++index;
    }
}

void HistoryStore::endSteps(sqlite3_stmt* statement, int rc) {
    if (rc != SQLITE_DONE) {
        // The error's text is the connection's until the reset: read it first.
        HistoryStoreError error = queryError(rc);
        sqlite3_reset(statement);
        throw error;
    }
    sqlite3_reset(statement);
}

template <class Read>
auto HistoryStore::firstColumn(const std::string& sql, Read read) -> decltype(read(nullptr)) {
    sqlite3_stmt* statement = prepared(sql);
    int rc = sqlite3_step(statement);
    decltype(read(nullptr)) out{};
    if (rc == SQLITE_ROW) {
        out = read(statement);
        rc = SQLITE_DONE;
    }
    endSteps(statement, rc);
    return out;
}

std::optional<std::string> HistoryStore::scalarText(const std::string& sql) {
    return firstColumn(sql, [](sqlite3_stmt* st) {
        return isNull(st, 0) ? std::optional<std::string>() : std::optional<std::string>(text(st, 0));
    });
}

int64_t HistoryStore::scalarInt(const std::string& sql) {
    return firstColumn(sql,
                       [](sqlite3_stmt* st) { return static_cast<int64_t>(sqlite3_column_int64(st, 0)); });
}

void HistoryStore::run(const std::string& sql, const std::vector<SQLValue>& values) {
    run(prepared(sql), values);
}

void HistoryStore::run(sqlite3_stmt* statement, const std::vector<SQLValue>& values) {
    try {
        bind(statement, values);
    } catch (...) {
        sqlite3_reset(statement);
        throw;
    }
    const int rc = sqlite3_step(statement);
    endSteps(statement, rc == SQLITE_ROW ? SQLITE_DONE : rc);
}

sqlite3_stmt* HistoryStore::bound(const std::string& sql, const std::vector<SQLValue>& values) {
    sqlite3_stmt* statement = prepared(sql);
    try {
        bind(statement, values);
    } catch (...) {
        sqlite3_reset(statement);
        throw;
    }
    return statement;
}

std::vector<HistoryRecord> HistoryStore::select(const std::string& sql, const std::vector<SQLValue>& values,
                                                const HistoryTextMatch* keep, int64_t limit) {
    sqlite3_stmt* statement = bound(sql, values);
    std::vector<HistoryRecord> out;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (keep) {
            if (isNull(statement, 3) || bytesOf(statement, 3) > kMaxPathBytes) continue;
            if (!keep->matches(fileNameOfPath(text(statement, 3)))) continue;
        }
        if (auto record = row(statement)) {
            out.push_back(std::move(*record));
            if (limit > 0 && out.size() >= static_cast<size_t>(limit)) {
                rc = SQLITE_DONE;
                break;
            }
        }
    }
    endSteps(statement, rc);
    return out;
}

template <class Body>
void HistoryStore::transaction(Body&& body) {
    run("BEGIN IMMEDIATE", {});
    try {
        body();
        run("COMMIT", {});
    } catch (...) {
        try {
            run("ROLLBACK", {});
        } catch (...) {
        }
        throw;
    }
}

// SQLite would store a NaN as NULL and keep an infinity: such a record is refused rather than
// stored as a row that reads back different.
bool HistoryStore::hasFiniteNumbers(const MediaItem& item) {
    auto finite = [](double v) { return std::isfinite(v); };
    return finite(item.created.secondsSinceReferenceDate) &&
           (!item.pixelSize || (finite(item.pixelSize->width) && finite(item.pixelSize->height))) &&
           (!item.duration || finite(*item.duration)) &&
           (!item.screenRect ||
            (finite(item.screenRect->origin.x) && finite(item.screenRect->origin.y) &&
             finite(item.screenRect->size.width) && finite(item.screenRect->size.height)));
}

// A row of a file we did not write may hold an infinity: the row reads as if the value were
// absent (a creation time is required, so without one the row is skipped), so that every
// record read back can be written again, by a salvage for one.
std::optional<HistoryRecord> HistoryStore::row(sqlite3_stmt* statement) {
    if (isNull(statement, 0) || isNull(statement, 3) || isNull(statement, 10)) return std::nullopt;
    if (bytesOf(statement, 0) > kMaxIdBytes || bytesOf(statement, 3) > kMaxPathBytes) return std::nullopt;
    auto id = Uuid::parse(text(statement, 0));
    if (!id) return std::nullopt;
    HistoryRecord record;
    MediaItem& item = record.item;
    item.id = *id;
    item.url = Url::fileURL(text(statement, 3));
    const double created = sqlite3_column_double(statement, 10);
    if (!std::isfinite(created)) return std::nullopt;
    item.created = Date::fromUnixSeconds(created);
    auto name = [&](int column) { return bytesOf(statement, column) > kMaxNameBytes ? std::string() : text(statement, column); };
    item.kind = MediaItem::kindFromRaw(name(1)).value_or(MediaItem::Kind::image);
    item.source = MediaItem::sourceFromRaw(name(2)).value_or(MediaItem::Source::imported);
    auto real = [&](int column) -> std::optional<double> {
        if (isNull(statement, column)) return std::nullopt;
        double v = sqlite3_column_double(statement, column);
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    };
    if (auto w = real(6), h = real(7); w && h) item.pixelSize = Size{*w, *h};
    if (auto x = real(12), y = real(13), w = real(14), h = real(15); x && y && w && h)
        item.screenRect = Rect(*x, *y, *w, *h);
    item.duration = real(8);
    if (!isNull(statement, 5)) record.byteSize = sqlite3_column_int64(statement, 5);
    if (!isNull(statement, 9) && bytesOf(statement, 9) <= kMaxPathBytes)
        record.thumbnail = Url::fileURL(text(statement, 9));
    record.deleted = sqlite3_column_int64(statement, 11) != 0;
    return record;
}

std::string HistoryStore::escapeLike(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

const std::string& HistoryStore::insertSQL() {
    static const std::string sql = std::string("INSERT OR REPLACE INTO captures (") + kColumns +
                                   ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return sql;
}

void HistoryStore::write(const HistoryRecord& record, sqlite3_stmt* statement) {
    const MediaItem& item = record.item;
    // SQLite would store a NaN as NULL and keep an infinity: refuse both rather than store a
    // row that reads back different.
    if (!hasFiniteNumbers(item))
        throw HistoryStoreError(HistoryStoreError::Reason::query, SQLITE_MISMATCH, "non-finite number");

    const std::string path = standardizedPath(item.url.path());
    std::vector<SQLValue> values;
    values.reserve(16);
    values.emplace_back(item.id.string());
    values.emplace_back(std::string(MediaItem::rawValue(item.kind)));
    values.emplace_back(std::string(MediaItem::rawValue(item.source)));
    values.emplace_back(path);
    values.emplace_back(lastPathComponent(path));
    values.emplace_back(record.byteSize ? SQLValue(*record.byteSize) : SQLValue(Null{}));
    values.emplace_back(item.pixelSize ? SQLValue(item.pixelSize->width) : SQLValue(Null{}));
    values.emplace_back(item.pixelSize ? SQLValue(item.pixelSize->height) : SQLValue(Null{}));
    values.emplace_back(item.duration ? SQLValue(*item.duration) : SQLValue(Null{}));
    values.emplace_back(record.thumbnail ? SQLValue(standardizedPath(record.thumbnail->path()))
                                         : SQLValue(Null{}));
    values.emplace_back(item.created.unixSeconds());
    values.emplace_back(int64_t(record.deleted ? 1 : 0));
    if (item.screenRect) {
        Rect r = item.screenRect->standardized();
        values.emplace_back(r.origin.x);
        values.emplace_back(r.origin.y);
        values.emplace_back(r.size.width);
        values.emplace_back(r.size.height);
    } else {
        for (int i = 0; i < 4; ++i) values.emplace_back(Null{});
    }
    run(statement ? statement : prepared(insertSQL()), values);
}

// MARK: operations

void HistoryStore::upsert(const HistoryRecord& record) {
    onQueue([&] { write(record); });
}

void HistoryStore::upsert(const std::vector<HistoryRecord>& records) {
    onQueue([&] {
        transaction([&] {
            sqlite3_stmt* insert = prepared(insertSQL());
            for (const auto& record : records) write(record, insert);
        });
    });
}

std::vector<HistoryRecord> HistoryStore::records(bool includeDeleted) {
    static const std::string live = selectAllSQL() + " WHERE deleted = 0 ORDER BY created DESC, id DESC";
    static const std::string all = selectAllSQL() + " ORDER BY created DESC, id DESC";
    return onQueue([&] { return select(includeDeleted ? all : live, {}); });
}

HistoryStore::Page HistoryStore::page(bool includeDeleted, const std::optional<PageEnd>& after, int64_t limit) {
    static const std::string order = " ORDER BY created DESC, id DESC LIMIT ?";
    static const std::string resume = "(created < ? OR (created = ? AND id < ?))";
    static const std::string firstLive = selectAllSQL() + " WHERE deleted = 0" + order;
    static const std::string firstAll = selectAllSQL() + order;
    static const std::string nextLive = selectAllSQL() + " WHERE deleted = 0 AND " + resume + order;
    static const std::string nextAll = selectAllSQL() + " WHERE " + resume + order;
    limit = std::max<int64_t>(limit, 1);
    std::vector<SQLValue> values;
    if (after) values = {after->created, after->created, after->id};
    values.emplace_back(limit);
    const std::string& sql = after ? (includeDeleted ? nextAll : nextLive) : (includeDeleted ? firstAll : firstLive);
    return onQueue([&] {
        sqlite3_stmt* statement = bound(sql, values);
        Page page;
        PageEnd last;
        int64_t stepped = 0;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            ++stepped;
            // A row whose id cannot be compared again ends the listing here rather than repeat it.
            if (isNull(statement, 0) || bytesOf(statement, 0) > kMaxIdBytes) {
                rc = SQLITE_DONE;
                stepped = 0;
                break;
            }
            last = PageEnd{sqlite3_column_double(statement, 10), text(statement, 0)};
            if (auto record = row(statement)) page.records.push_back(std::move(*record));
        }
        endSteps(statement, rc);
        if (stepped == limit) page.next = std::move(last);
        return page;
    });
}

std::optional<HistoryRecord> HistoryStore::record(const Uuid& id) {
    static const std::string sql = selectAllSQL() + " WHERE id = ?";
    auto rows = onQueue([&] { return select(sql, {id.string()}); });
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<HistoryRecord> HistoryStore::records(const HistoryFilter& matching, Date now) {
    std::vector<std::string> conditions{"deleted = 0"};
    std::vector<SQLValue> values;
    auto kinds = HistoryKindFilters::kinds(matching.kind);
    if (!kinds.empty()) {
        std::string placeholders;
        for (auto kind : kinds) {
            placeholders += placeholders.empty() ? "?" : ", ?";
            values.emplace_back(std::string(MediaItem::rawValue(kind)));
        }
        conditions.push_back("kind IN (" + placeholders + ")");
    }
    if (auto cutoff = HistoryTimeFilters::since(matching.time, now)) {
        conditions.push_back("created >= ?");
        values.emplace_back(cutoff->unixSeconds());
    }
    const std::string trimmed = historySearchText(matching.text);
    const bool ascii = isAsciiText(trimmed);
    if (!trimmed.empty() && ascii) {
        conditions.push_back("file_name LIKE ? ESCAPE '\\'");
        values.emplace_back("%" + escapeLike(trimmed) + "%");
    }
    std::string sql = selectAllSQL() + " WHERE ";
    for (size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : "") + conditions[i];
    sql += " ORDER BY created DESC, id DESC";
    if (matching.limit > 0 && (trimmed.empty() || ascii)) {
        sql += " LIMIT ?";
        values.emplace_back(matching.limit);
    }
    if (trimmed.empty() || ascii) return onQueue([&] { return select(sql, values); });
    // Kind and age are already SQL's; the text is matched on each row's file name before the row
    // is decoded, and the limit counts matches.
    HistoryTextMatch match(trimmed);
    return onQueue([&] { return select(sql, values, &match, matching.limit); });
}

int64_t HistoryStore::count(bool includeDeleted) {
    return onQueue([&] {
        return scalarInt(includeDeleted ? "SELECT COUNT(*) FROM captures"
                                        : "SELECT COUNT(*) FROM captures WHERE deleted = 0");
    });
}

void HistoryStore::markDeleted(const std::vector<Uuid>& ids) {
    if (ids.empty()) return;
    onQueue([&] {
        transaction([&] {
            sqlite3_stmt* update = prepared("UPDATE captures SET deleted = 1 WHERE id = ?");
            for (const auto& id : ids) run(update, {id.string()});
        });
    });
}

void HistoryStore::remove(const std::vector<Uuid>& ids) {
    if (ids.empty()) return;
    onQueue([&] {
        transaction([&] {
            sqlite3_stmt* remove = prepared("DELETE FROM captures WHERE id = ?");
            for (const auto& id : ids) run(remove, {id.string()});
        });
    });
}

std::vector<HistoryRecord> HistoryStore::removeAll() {
    return onQueue([&] {
        auto rows = select(selectAllSQL(), {});
        run("DELETE FROM captures", {});
        return rows;
    });
}

std::vector<Uuid> HistoryStore::moveFile(const Url& from, const Url& to) {
    static const std::string find = selectAllSQL() + " WHERE path = ?";
    const std::string oldPath = standardizedPath(from.path());
    const std::string newPath = standardizedPath(to.path());
    return onQueue([&] {
        std::vector<Uuid> ids;
        for (const auto& record : select(find, {oldPath})) ids.push_back(record.id());
        if (ids.empty()) return ids;
        run("UPDATE captures SET path = ?, file_name = ? WHERE path = ?",
            {newPath, lastPathComponent(newPath), oldPath});
        return ids;
    });
}

void HistoryStore::setThumbnail(const std::optional<Url>& thumbnail, const Uuid& id) {
    SQLValue path = thumbnail ? SQLValue(standardizedPath(thumbnail->path())) : SQLValue(Null{});
    onQueue([&] { run("UPDATE captures SET thumbnail_path = ? WHERE id = ?", {path, id.string()}); });
}

void HistoryStore::updateMetadata(const Uuid& id, std::optional<int64_t> byteSize,
                                  std::optional<Size> pixelSize, std::optional<double> duration) {
    static const std::string sql =
        "UPDATE captures SET byte_size = COALESCE(?, byte_size), width = COALESCE(?, width),\n"
        "height = COALESCE(?, height), duration = COALESCE(?, duration) WHERE id = ?";
    std::vector<SQLValue> values{byteSize ? SQLValue(*byteSize) : SQLValue(Null{}),
                                 pixelSize ? SQLValue(pixelSize->width) : SQLValue(Null{}),
                                 pixelSize ? SQLValue(pixelSize->height) : SQLValue(Null{}),
                                 duration ? SQLValue(*duration) : SQLValue(Null{}), id.string()};
    onQueue([&] { run(sql, values); });
}

void HistoryStore::checkpoint() {
    onQueue([&] {
        // The first column is 1 when another connection kept the log from being folded in.
        if (scalarInt("PRAGMA wal_checkpoint(TRUNCATE)") != 0)
            throw HistoryStoreError(HistoryStoreError::Reason::query, SQLITE_BUSY, "checkpoint blocked");
    });
}

// MARK: retention (the database step)

HistoryRetentionResult HistoryStore::applyRetention(int64_t retentionDays, int64_t maxCount, Date now,
                                                    const Url& managedFolder, const Url& thumbnailFolder,
                                                    const std::unordered_set<std::string>& protectedPaths,
                                                    double grace, const RetentionBatchDone& batchDone) {
    // Any id that Uuid::parse accepts; every other row could never be listed or removed by id.
    static const std::string uuidGlob = [] {
        std::string hex = "[0-9A-Fa-f]", out;
        for (int group : {8, 4, 4, 4, 12}) {
            if (!out.empty()) out += "-";
            for (int i = 0; i < group; ++i) out += hex;
        }
        return out;
    }();
    // Marked ones through the partial index of deleted rows (after a rowid, as those that must wait
    // stay marked), too old ones through the index of creation times, the surplus over the cap by
    // stepping over the kept ones in that index; a batch at a time. The rows a batch expires leave
    // the too-old and surplus selections, so those need no cursor.
    static const std::string withRowid = std::string("SELECT ") + kColumns + ", rowid FROM captures";
    static const std::string markedSQL = withRowid + " WHERE deleted <> 0 AND rowid > ? ORDER BY rowid LIMIT ?";
    static const std::string tooOldSQL = withRowid + " WHERE deleted = 0 AND created < ? LIMIT ?";
    static const std::string surplusSQL =
        withRowid + " WHERE deleted = 0 AND created >= ? ORDER BY created DESC, id DESC LIMIT ? OFFSET ?";
    static const std::string usersSQL = "SELECT id FROM captures WHERE path = ?";
    static const std::string anyUserSQL = "SELECT 1 FROM captures WHERE path = ? LIMIT 1";
    std::optional<Date> cutoff;
    if (retentionDays >= 1) cutoff = now.adding(-static_cast<double>(retentionDays) * 86400.0);
    const double from = cutoff ? cutoff->unixSeconds() : -std::numeric_limits<double>::infinity();

    HistoryRetentionResult total;
    auto deliver = [&](HistoryRetentionResult part) {
        if (batchDone) return batchDone(std::move(part));
        total.removedIDs.insert(total.removedIDs.end(), part.removedIDs.begin(), part.removedIDs.end());
        total.deletedFiles.insert(total.deletedFiles.end(), part.deletedFiles.begin(), part.deletedFiles.end());
        total.deletedThumbnails += part.deletedThumbnails;
        total.tombstonedIDs.insert(total.tombstonedIDs.end(), part.tombstonedIDs.begin(), part.tombstonedIDs.end());
    };

    enum class Phase { marked, tooOld, surplus, done };
    Phase phase = Phase::marked;
    int64_t markedAfter = std::numeric_limits<int64_t>::min();
    struct Outcome {
        std::vector<HistoryRecord> removed;
        std::vector<Uuid> tombstoned;
        std::unordered_set<std::string> referenced;  // paths of removed entries that rows still use
    };
    while (phase != Phase::done) {
        // One batch, in a transaction of its own: the queue is free for the application between
        // batches, and no more than a batch of rows is held at any time.
        Outcome outcome = onQueue([&] {
            Outcome o;
            size_t read = 0;
            std::vector<HistoryRecord> expired;
            switch (phase) {
                case Phase::marked:
                    expired = scan(markedSQL, {markedAfter, kRetentionBatch}, read, &markedAfter);
                    break;
                case Phase::tooOld:
                    expired = scan(tooOldSQL, {from, kRetentionBatch}, read, nullptr);
                    break;
                case Phase::surplus:
                    expired = scan(surplusSQL, {from, kRetentionBatch, maxCount}, read, nullptr);
                    break;
                case Phase::done:
                    break;
            }
            std::unordered_set<Uuid> expiredIDs;
            for (const auto& r : expired) expiredIDs.insert(r.id());
            // An expired entry whose unsaved file may not go yet (inside the grace, or on the
            // clipboard) keeps its row, hidden as a deleted one, until a later pass removes row and
            // file together; removing the row now would leave the file with nobody to delete it. A
            // file that is gone already has nothing to wait for, nor has one a live entry still uses.
            auto usedByLive = [&](const std::string& path) {
                sqlite3_stmt* users = bound(usersSQL, {path});
                bool used = false;
                int rc = SQLITE_ROW;
                while (!used && (rc = sqlite3_step(users)) == SQLITE_ROW) {
                    const auto id = isNull(users, 0) || bytesOf(users, 0) > kMaxIdBytes
                                        ? std::nullopt
                                        : Uuid::parse(text(users, 0));
                    used = id && !expiredIDs.count(*id);
                }
                endSteps(users, rc == SQLITE_ROW ? SQLITE_DONE : rc);
                return used;
            };
            std::vector<HistoryRecord> keep;
            for (auto& r : expired) {
                const std::string path = standardizedPath(r.item.url.path());
                const bool waits = now.secondsSince(r.item.created) < grace || protectedPaths.count(path) > 0;
                if (waits && HistoryRetention::ownsFile(r.item.url, managedFolder) && !usedByLive(path) &&
                    fileExists(path)) {
                    keep.push_back(std::move(r));
                    continue;
                }
                o.removed.push_back(std::move(r));
            }
            size_t changed = o.removed.size();
            transaction([&] {
                sqlite3_stmt* remove = prepared("DELETE FROM captures WHERE id = ?");
                for (const auto& r : o.removed) run(remove, {r.id().string()});
                sqlite3_stmt* hide = prepared("UPDATE captures SET deleted = 1 WHERE id = ?");
                for (const auto& r : keep)
                    if (!r.deleted) {
                        run(hide, {r.id().string()});
                        ++changed;
                    }
            });
            // What is left decides which files may go: a path some row still holds keeps its file.
            for (const auto& r : o.removed) {
                const std::string path = standardizedPath(r.item.url.path());
                if (o.referenced.count(path)) continue;
                sqlite3_stmt* user = bound(anyUserSQL, {path});
                const int rc = sqlite3_step(user);
                endSteps(user, rc == SQLITE_ROW ? SQLITE_DONE : rc);
                if (rc == SQLITE_ROW) o.referenced.insert(path);
            }
            for (const auto& r : keep) o.tombstoned.push_back(r.id());
            // A phase ends with a batch that was not full; the too-old and surplus ones also when
            // a batch changed nothing (rows that do not decode stay where they are).
            const bool full = read >= size_t(kRetentionBatch);
            const bool more = phase == Phase::marked ? full : full && changed > 0;
            if (!more) {
                phase = phase == Phase::marked && cutoff  ? Phase::tooOld
                        : phase != Phase::surplus && maxCount >= 1 ? Phase::surplus
                                                                   : Phase::done;
            }
            return o;
        });
        const auto referenced = [&](const std::string& path) { return outcome.referenced.count(path) > 0; };
        HistoryRetentionResult result = cleanFiles(outcome.removed, referenced, nullptr, managedFolder, thumbnailFolder,
                                                   protectedPaths, now, grace);
        result.tombstonedIDs = std::move(outcome.tombstoned);
        if (!result.removedIDs.empty() || !result.tombstonedIDs.empty() || !result.deletedFiles.empty() ||
            result.deletedThumbnails > 0)
            deliver(std::move(result));
    }

    // The sweeps that must look at everything, once per open store and after the expiry, when the
    // fewest rows are left: rows whose id is not UUID text (GLOB cannot use an index; only another
    // program or damage writes such rows), and thumbnails of no entry.
    const bool sweep = onQueue([&] {
        if (swept_) return false;
        transaction([&] { run("DELETE FROM captures WHERE id IS NULL OR id NOT GLOB ?", {uuidGlob}); });
        swept_ = true;
        return true;
    });
    if (sweep) {
        auto liveIDs = [this] {
            return onQueue([&] {
                std::unordered_set<Uuid> live;
                sqlite3_stmt* ids = prepared("SELECT id FROM captures");
                int rc;
                while ((rc = sqlite3_step(ids)) == SQLITE_ROW)
                    if (!isNull(ids, 0) && bytesOf(ids, 0) <= kMaxIdBytes)
                        if (auto id = Uuid::parse(text(ids, 0))) live.insert(*id);
                endSteps(ids, rc);
                return live;
            });
        };
        HistoryRetentionResult result = cleanFiles({}, [](const std::string&) { return true; }, liveIDs,
                                                   managedFolder, thumbnailFolder, protectedPaths, now, grace);
        if (result.deletedThumbnails > 0) deliver(std::move(result));
    }
    return total;
}

std::vector<HistoryRecord> HistoryStore::scan(const std::string& sql, const std::vector<SQLValue>& values,
                                              size_t& read, int64_t* lastRowid) {
    sqlite3_stmt* statement = bound(sql, values);
    const int rowidColumn = sqlite3_column_count(statement) - 1;
    std::vector<HistoryRecord> out;
    read = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++read;
        if (lastRowid) *lastRowid = sqlite3_column_int64(statement, rowidColumn);
        if (auto record = row(statement)) out.push_back(std::move(*record));
    }
    endSteps(statement, rc);
    return out;
}

// MARK: legacy import

int HistoryStore::importLegacyJSON(const Url& list) {
    const std::string path = list.path();
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return 0;
    // Only ever written by this program, beside the database: a link there is refused, and a
    // list of tens of thousands of entries is still far below the limit.
    std::error_code readError;
    auto bytes = readFileBytes(path, readError, kLegacyListMaxBytes, FileLinks::refuse);
    if (!bytes) throw std::system_error(readError, "cannot read " + lastPathComponent(path));
    Json document = coding::parse(*bytes);
    if (!document.is_array()) throw DecodingError("expected an array of media items");

    // Element by element: one bad entry must not hold back all the good ones.
    std::vector<MediaItem> items;
    size_t skipped = 0;
    for (const auto& element : document) {
        try {
            MediaItem item = coding::decode<MediaItem>(element);
            if (item.url.isFileURL() && !item.url.path().empty() && hasFiniteNumbers(item))
                items.push_back(std::move(item));
            else
                ++skipped;
        } catch (const std::exception&) {
            ++skipped;
        }
    }

    std::unordered_set<Uuid> present;
    for (const auto& record : onQueue([&] { return select(selectAllSQL(), {}); }))
        present.insert(record.id());
    std::vector<HistoryRecord> records;
    for (auto& item : items) {
        if (!present.insert(item.id).second) continue;  // already there, or listed twice
        std::optional<int64_t> size;
        if (auto bytesOnDisk = fileSize(item.url.path())) size = static_cast<int64_t>(*bytesOnDisk);
        records.push_back(
            HistoryRecord{.item = std::move(item), .byteSize = size, .thumbnail = {}, .deleted = false});
    }
    upsert(records);
    if (skipped > 0)
        logEvent("history",
                 "skipped " + std::to_string(skipped) + " unreadable entries of " + lastPathComponent(path),
                 Diagnostics::Level::warning);

    std::string target = path + ".migrated";
    if (::lstat(target.c_str(), &st) == 0)
        target = path + ".migrated-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    if (auto ec = moveItemNoReplace(path, target))
        throw std::system_error(ec, "cannot move " + lastPathComponent(path));
    return static_cast<int>(records.size());
}

std::array<Url, 3> HistoryStore::databaseFiles(const Url& database) {
    const std::string path = database.path();
    return {database, Url::fileURL(path + "-wal"), Url::fileURL(path + "-shm")};
}

}  // namespace capture
